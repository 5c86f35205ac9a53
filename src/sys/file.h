// The file service: UTF-8 paths on both platforms, whole-file helpers, streaming access for
// the installer's heavy I/O and one cheap query per file.
//
// The launcher's own files (part files, ".ostrel-new", the state, settings and their
// temporary files) sit in folders other people can write to, so FileHandle never follows a
// link at the final name, never opens anything but a regular file (a FIFO would block, a
// device would never end), and replaces instead of truncating, so a hard link planted at
// the name never carries the write to another file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sys/unique_handle.h"

namespace ostrel {

#ifdef _WIN32
using UniqueFile = UniqueWin32Handle;
#else
using UniqueFile = UniqueFd;
#endif

struct FileInfo {
  bool regular = false;
  bool dir = false;
  int64_t size = 0;
  int64_t mtimeNs = 0;  // last write, nanoseconds since 1970-01-01 UTC
  int64_t links = 1;    // hard links to the file
};

// A file opened write-only for whole-line appends (the logs). Writes go straight to the
// operating system, unbuffered.
class AppendFile {
 public:
  // truncate=false appends to an existing file; both create a missing file with mode 0644.
  static std::optional<AppendFile> open(const std::string& path, bool truncate);
  void write(std::string_view s);

 private:
  explicit AppendFile(UniqueFile h) : h_(std::move(h)) {}
  UniqueFile h_;
};

// Whole file, following links (system files such as /proc and /sys entries are links).
Result<std::string> readFile(const std::string& path);
// Whole file of the launcher's own: no link followed, a regular file only, at most maxBytes.
Result<std::string> readOwnFile(const std::string& path, int64_t maxBytes);
// Replaces whatever is at the path by a new file (mode 0644) holding the bytes.
Status writeFile(const std::string& path, std::string_view bytes);
// Renames, replacing an existing target (a link there is replaced, not followed).
Status replaceFile(const std::string& from, const std::string& to);
// Creates a folder with all missing parents (0755).
Status makeDirs(const std::string& path);
// Makes the path a real folder (missing parents created): a link, file or anything else at
// the name itself is removed first, never followed.
Status makeRealDir(const std::string& path);

// One query, following links; an error when the path is missing or cannot be queried.
Result<FileInfo> fileInfo(const std::string& path);
// Whether a regular file with a single link sits at the path itself (a link is not one).
bool plainFile(const std::string& path);
// The size of such a file in one query; -1 when there is none.
int64_t plainFileSize(const std::string& path);
bool pathExists(const std::string& path);
// Deletes a file or a link (the link itself, also one to a folder), never a folder; true
// when it deleted something.
bool removeFile(const std::string& path);
// Deletes an empty folder.
bool removeDir(const std::string& path);
// Lets a following replace succeed on a file marked read-only (Windows); no-op elsewhere.
void clearReadOnly(const std::string& path);

// Sizes of the plain files (regular, one link) directly in a folder, by name; empty when
// it cannot be listed. One listing instead of a query per file.
std::map<std::string, int64_t> listFileSizes(const std::string& folder);

// An owned open file. Reads and writes go straight to the system: callers batch them.
class FileHandle {
 public:
  // Read opens an existing regular file. Truncate removes whatever is at the name and
  // creates a new file. Append opens or creates a plain file (regular, one link) and
  // writes at its end. None follows a link at the name.
  enum class Mode { Read, Truncate, Append };
  static Result<FileHandle> open(const std::string& path, Mode mode);

  FileHandle() = default;

  bool isOpen() const { return h_.valid(); }
  // What the open file is now (its size as written so far).
  Result<FileInfo> info() const;
  // Bytes read, 0 at the end.
  Result<size_t> read(char* buf, size_t n);
  Status writeAll(const char* data, size_t n);
  // Closes and reports what closing reports (a late write error).
  Status close();

 private:
  UniqueFile h_;
  std::string path_;
};

// An exclusive lock held through an open lock file, released when the object goes away
// or the process ends.
class FileLock {
 public:
  // The lock, or nullopt while another holder (any process, this one included) has it. The
  // lock file is created when missing; a link at its name is removed, never followed.
  static Result<std::optional<FileLock>> tryLock(const std::string& path);

 private:
  explicit FileLock(UniqueFile h) : h_(std::move(h)) {}
  UniqueFile h_;
};

}  // namespace ostrel
