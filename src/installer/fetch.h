// Helpers of fetching and placing one object.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "channel/manifest.h"
#include "installer/scratch.h"

namespace ostrel {

inline constexpr size_t kCopyBuffer = 256 * 1024;
inline constexpr size_t kUnpackBuffer = 1 << 20;

// The object key as a URL path: each segment escaped, "+" as %2B, separators kept.
std::string escapeKey(std::string_view key);
// The part file of an entry in the download folder, or empty when the digest or packing
// could not name a file there safely.
std::string partPath(const std::string& dlFolder, const ManifestFile& f);
// Unpacks a gzip file into target (created or emptied), hashing what it writes; returns
// the SHA-256 of the unpacked bytes. A bad header fails before the target is touched;
// output beyond `limit` bytes fails at once with "checksum mismatch".
Result<std::string> gunzipTo(const std::string& source, const std::string& target, int64_t limit,
                             Scratch& scratch);
// Copies a file, hashing what it copies; returns the SHA-256.
Result<std::string> copyFileHashed(const std::string& source, const std::string& target, Scratch& scratch);

}  // namespace ostrel
