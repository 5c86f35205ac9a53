// The process-wide launcher log: "yyyy/mm/dd hh:mm:ss message" lines, unbuffered, one
// whole line at a time so lines of different threads never mix.
#pragma once

#include <string>

#include "base/text.h"

namespace ostrel {

// Opens (truncating) the log file; on failure lines keep going to standard error.
bool openLogFile(const std::string& path);
// Closes the log file (so its folder can be deleted); later lines go to standard error.
void closeLogFile();
void logLine(const std::string& message);
void logf(const char* fmt, ...) __attribute__((format(OSTREL_PRINTF, 1, 2)));

// Local wall-clock helpers shared by the loggers.
std::string localDateTimeText();  // 2026/11/29 20:28:44
std::string localTimeText();      // 20:28:44

}  // namespace ostrel
