// The progress record of an install run, as the page receives it.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// What the page shows during and after a run.
struct Progress {
  std::string phase = "idle";  // idle scan download finish done error paused
  int64_t done = 0;
  int64_t total = 0;
  double speed = 0;  // bytes per second, smoothed
  int64_t eta = -1;  // seconds; -1 unknown
  int64_t filesDone = 0;
  int64_t filesTotal = 0;
  std::string message;  // always empty
  std::string error;
  std::string version;
  bool repair = false;
  int64_t fixed = 0;
};
// The page's JSON form of a progress record.
std::string encodeProgress(const Progress& p);

}  // namespace ostrel
