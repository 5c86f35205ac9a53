// Streaming file access and file-system queries with UTF-8 paths, for the installer's
// heavy I/O: large sequential reads and writes, and one cheap query per file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/error.h"

namespace ostrel {

struct FileInfo {
  bool regular = false;
  bool dir = false;
  int64_t size = 0;
  int64_t mtimeNs = 0;  // last write, nanoseconds since 1970-01-01 UTC
};

// One query; an error when the path is missing or cannot be queried.
Result<FileInfo> fileInfo(const std::string& path);
bool pathExists(const std::string& path);
// Deletes a file (not a folder); true when it is gone afterwards for that reason.
bool removeFile(const std::string& path);
// Deletes an empty folder.
bool removeDir(const std::string& path);
// Lets a following replace succeed on a file marked read-only (Windows); no-op elsewhere.
void clearReadOnly(const std::string& path);

// Sizes of the regular files directly in a folder, by name; empty when it cannot be listed.
// One listing instead of a query per file.
std::map<std::string, int64_t> listFileSizes(const std::string& folder);

// An owned open file. Reads and writes go straight to the system: callers batch them.
class FileHandle {
 public:
  enum class Mode { Read, Truncate, Append };
  // Truncate and Append create a missing file as a normal, writable file.
  static Result<FileHandle> open(const std::string& path, Mode mode);

  FileHandle() = default;
  FileHandle(FileHandle&& o) noexcept : h_(o.h_), path_(std::move(o.path_)) { o.h_ = kInvalid; }
  FileHandle& operator=(FileHandle&& o) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool isOpen() const { return h_ != kInvalid; }
  // Bytes read, 0 at the end.
  Result<size_t> read(char* buf, size_t n);
  Status writeAll(const char* data, size_t n);
  // Closes and reports what closing reports (a late write error).
  Status close();

 private:
  static constexpr intptr_t kInvalid = -1;
  intptr_t h_ = kInvalid;
  std::string path_;
};

}  // namespace ostrel
