// Time-stamped command-line output: "hh:mm:ss message" to cli.log, then standard output.
#pragma once
#include <memory>
#include <mutex>
#include <optional>

#include "base/text.h"
#include <string>

#include "sys/file.h"

namespace ostrel {
class CliOutput {
 public:
  explicit CliOutput(const std::string& logPath);
  void line(const std::string& message);
  void linef(const char* fmt, ...) __attribute__((format(OSTREL_PRINTF, 2, 3)));

 private:
  std::mutex mu_;  // keeps lines of concurrent progress reports whole
  std::optional<AppendFile> log_;
};
}  // namespace ostrel
