/*
 * Derives the launcher's folders from LOCALAPPDATA on each call, using the fallback bases when it
 * is unset or empty.
 */
#include "localdata/folders.h"

#include "base/paths.h"
#include "sys/env.h"
#include "sys/folders.h"

namespace ostrel {
namespace {
std::string dataBase() {
  std::string v = getEnv("LOCALAPPDATA");
  return v.empty() ? fallbackDataBase() : v;
}
}  // namespace

std::string dataDir() { return joinPath(dataBase(), "Ostrel", "Launcher"); }
std::string launcherHome() { return joinPath(dataBase(), "Programs", "Ostrel Launcher"); }
// Unlike dataDir, the fallback here is the games base, and that path drops the "Programs" level.
std::string defaultInstallDir() {
  std::string v = getEnv("LOCALAPPDATA");
  if (v.empty()) return joinPath(fallbackGamesBase(), "Ostrel Pyreclash");
  return joinPath(v, "Programs", "Ostrel Pyreclash");
}
}  // namespace ostrel
