// File digests for the scan and for verifying downloads.
#pragma once

#include <string>

#include "base/error.h"
#include "installer/scratch.h"
#include "sys/file.h"

namespace ostrel {

inline constexpr size_t kHashBuffer = 1 << 20;

// SHA-256 of the whole file as 64 lower-case hex digits; `info`, when given, receives what
// the open file reports once read (the file hashed, also if the name changes meanwhile).
Result<std::string> hashFile(const std::string& path, Scratch& scratch, FileInfo* info = nullptr);

}  // namespace ostrel
