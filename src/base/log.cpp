/*
 * Writes timestamped lines to the log file opened by openLogFile or, while none is open, to
 * standard error. gLogMu guards both the file pointer and every write, so opening, closing and
 * logging may run on different threads and each line reaches its output whole.
 */
#include "base/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "base/text.h"
#include "sys/file.h"
#include "sys/platform.h"

namespace ostrel {
namespace {

std::mutex gLogMu;
// Null means lines go to standard error; it is only replaced or deleted while gLogMu is held.
AppendFile* gLogFile = nullptr;  // owned for the life of the process

std::tm localNow() { return localTime(std::time(nullptr)); }

}  // namespace

std::string localDateTimeText() {
  std::tm tm = localNow();
  return strf("%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
              tm.tm_min, tm.tm_sec);
}

std::string localTimeText() {
  std::tm tm = localNow();
  return strf("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The file is opened before the lock is taken; if that fails, any file already open stays in use.
bool openLogFile(const std::string& path) {
  auto f = AppendFile::open(path, /*truncate=*/true);
  std::lock_guard lk(gLogMu);
  if (!f) return false;
  delete gLogFile;
  gLogFile = new AppendFile(std::move(*f));
  return true;
}

void closeLogFile() {
  std::lock_guard lk(gLogMu);
  delete gLogFile;
  gLogFile = nullptr;
}

void logLine(const std::string& message) {
  std::string line = localDateTimeText() + " " + message;
  // A newline is added only when missing, so "done" and "done\n" give the same line.
  if (line.empty() || line.back() != '\n') line += '\n';
  std::lock_guard lk(gLogMu);
  if (gLogFile) {
    gLogFile->write(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

void logf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char buf[1024];
  va_list ap2;
  va_copy(ap2, ap);
  // Most messages fit the stack buffer; a longer one is formatted again from ap2, because this
  // call consumed ap. A formatting error leaves the message empty.
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  std::string s;
  if (n >= 0 && static_cast<size_t>(n) < sizeof buf) {
    s.assign(buf, static_cast<size_t>(n));
  } else if (n > 0) {
    s.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(s.data(), s.size(), fmt, ap2);
    s.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  va_end(ap);
  logLine(s);
}

}  // namespace ostrel
