// File-system probes and clean-up helpers of the installer and its neighbours. All are
// silent: a plain answer, never the system's error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// Whether replacing a file by rename succeeds while other processes hold it open (Linux);
// Windows refuses the move instead.
#ifdef _WIN32
inline constexpr bool kReplaceIgnoresOpenFiles = false;
#else
inline constexpr bool kReplaceIgnoresOpenFiles = true;
#endif

// Marks a file or folder hidden (Windows attribute); a leading dot already hides it on Linux.
void hideFile(const std::string& path);
// A junction or symbolic link (Windows), a symbolic link (Linux); false for a missing path.
bool isReparsePoint(const std::string& path);
// Whether a folder between `root` (excluded) and the path's own folder is a reparse point or
// symbolic link; true as well for a path not inside root. Deletions the engine decides on
// never go through such a folder: the user may have moved a big folder elsewhere that way.
bool linkOnPath(const std::string& root, const std::string& path);
// Whether some process (this one included) holds the file open so that it could not be
// opened without sharing; false for a missing file.
bool fileInUse(const std::string& path);
// Bytes free for this user on the volume of the path or of its nearest existing parent;
// nullopt when unknown.
std::optional<int64_t> freeSpace(const std::string& path);
// Whether the folder can be created and written to; leaves nothing behind.
bool canWrite(const std::string& folder);
// Deletes `folder` and its parents while empty, up to but never including `root`; never
// enters or removes a reparse point and never leaves the root.
void removeEmptyParents(const std::string& root, const std::string& folder);
// Deletes the regular files directly in `folder`; subfolders stay.
void cleanDir(const std::string& folder);

}  // namespace ostrel
