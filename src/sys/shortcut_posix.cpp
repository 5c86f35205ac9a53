#include <string_view>

#include "base/paths.h"
#include "base/text.h"
#include "sys/env.h"
#include "sys/file.h"
#include "sys/folders.h"
#include "sys/process.h"
#include "sys/shortcut.h"

namespace ostrel {
namespace {
// The desktop file id; the launcher window's class carries the same name (StartupWMClass).
constexpr const char* kEntryName = "ostrel-pyreclash-launcher.desktop";

std::string homeDir() { return getEnv("HOME"); }

// The user's desktop folder as xdg-user-dirs records it ("$HOME/..." or an absolute path);
// ~/Desktop when nothing is recorded. Empty when the folder does not exist or is the home
// folder itself (the user switched the desktop off): we create no desktop of our own.
std::string desktopDir() {
  std::string home = homeDir();
  if (home.empty()) return "";
  std::string dir = joinPath(home, "Desktop");
  std::string config = getEnv("XDG_CONFIG_HOME");
  if (config.empty() || !isAbsPath(config)) config = joinPath(home, ".config");
  if (auto text = readFile(joinPath(config, "user-dirs.dirs")); text && text->size() < 65536) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      size_t nl = rest.find('\n');
      std::string_view line = trimSpace(rest.substr(0, nl));
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
      if (!startsWith(line, kKey) || line.size() < kKey.size() + 1 || line.back() != '"') continue;
      std::string_view v = line.substr(kKey.size(), line.size() - kKey.size() - 1);
      if (startsWith(v, "$HOME"))
        dir = home + std::string(v.substr(5));
      else if (isAbsPath(v))
        dir = std::string(v);
    }
  }
  dir = cleanPath(dir);
  auto info = fileInfo(dir);
  if (!info || !info->dir || samePathText(dir, cleanPath(home))) return "";
  return dir;
}

// One argument of an Exec line: quoted with the characters the format reserves escaped, then
// escaped again as a string value, with "%" doubled so it is never a field code.
std::string execArg(std::string_view s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    q += c;
  }
  q += '"';
  std::string out;
  for (char c : q) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out;
}

std::string stringValue(std::string_view s) {
  std::string out;
  for (char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

bool lineSafe(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}
}  // namespace

ShortcutPaths shortcutPaths() {
  ShortcutPaths out;
  if (auto d = desktopDir(); !d.empty()) out.desktop = joinPath(d, kEntryName);
  out.menu = joinPath(fallbackDataBase(), "applications", kEntryName);
  return out;
}

Status createShortcut(const std::string& link, const std::string& target, const std::string& args,
                      const std::string& workDir, const std::string& description) {
  // A line break in a value would start a line of its own choosing.
  if (!lineSafe(target) || !lineSafe(args) || !lineSafe(workDir) || !lineSafe(description))
    return fail("save shortcut: unusable character in " + quote(target));
  std::string exec = execArg(target);
  if (!args.empty()) exec += " " + execArg(args);
  // The "Uninstall" action is this platform's entry in a list of installed programs: the
  // desktop offers it beside the launcher and it runs the full uninstall.
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + stringValue(description) +
                     "\nComment=" + stringValue(description) + "\nExec=" + exec +
                     "\nPath=" + stringValue(workDir) +
                     "\nTerminal=false\nCategories=Game;\nStartupWMClass=ostrel-pyreclash-launcher\n"
                     "Actions=Uninstall;\n\n[Desktop Action Uninstall]\nName=Uninstall\nExec=" +
                     execArg(target) + " --uninstall\n";
  (void)makeDirs(parentDir(link));
  std::string tmp = link + ".tmp";
  if (auto s = writeFile(tmp, text); !s) return fail(s.error().wrap("save shortcut"));
  // File managers start an entry on the desktop only when it is marked runnable.
  ensureExecutable(tmp);
  if (auto s = replaceFile(tmp, link); !s) {
    removeFile(tmp);
    return fail(s.error().wrap("save shortcut"));
  }
  return ok();
}

// Desktops watch the entry folders themselves.
void notifyShortcutsChanged() {}

}  // namespace ostrel
