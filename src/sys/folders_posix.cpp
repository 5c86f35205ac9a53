#include <pwd.h>
#include <unistd.h>

#include "base/paths.h"
#include "sys/env.h"
#include "sys/folders.h"

namespace ostrel {
namespace {
std::string homeDir() {
  std::string h = getEnv("HOME");
  if (!h.empty()) return h;
  if (auto* pw = getpwuid(getuid())) return pw->pw_dir;
  return "/tmp";
}
}  // namespace

std::string tempDir() {
  std::string t = getEnv("TMPDIR");
  return t.empty() ? "/tmp" : cleanPath(t);
}

std::string fallbackDataBase() {
  std::string x = getEnv("XDG_DATA_HOME");
  if (!x.empty() && isAbsPath(x)) return cleanPath(x);
  return joinPath(homeDir(), ".local", "share");
}

// Linux launchers put games under ~/Games; the fixed part then adds "Ostrel Pyreclash".
std::string fallbackGamesBase() { return joinPath(homeDir(), "Games"); }
}  // namespace ostrel
