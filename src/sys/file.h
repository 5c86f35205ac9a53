// Small file services with UTF-8 paths on both platforms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace ostrel {

// A file opened write-only for whole-line appends (the logs). Writes go straight to the
// operating system, unbuffered.
class AppendFile {
 public:
  // truncate=false appends to an existing file; both create a missing file with mode 0644.
  static std::optional<AppendFile> open(const std::string& path, bool truncate);
  AppendFile(AppendFile&& o) noexcept : h_(o.h_) { o.h_ = kInvalid; }
  AppendFile& operator=(AppendFile&& o) noexcept;
  AppendFile(const AppendFile&) = delete;
  ~AppendFile();
  void write(std::string_view s);

 private:
  static constexpr intptr_t kInvalid = -1;
  explicit AppendFile(intptr_t h) : h_(h) {}
  intptr_t h_ = kInvalid;
};

Result<std::string> readFile(const std::string& path);
// Creates or truncates the file (mode 0644) and writes all bytes.
Status writeFile(const std::string& path, std::string_view bytes);
// Renames, replacing an existing target.
Status replaceFile(const std::string& from, const std::string& to);
// Creates a folder with all missing parents (0755).
Status makeDirs(const std::string& path);

}  // namespace ostrel
