// Shortcuts to the launcher where the desktop shows programs: shell links on Windows, desktop
// entries on Linux.
#pragma once

#include <string>

#include "base/error.h"

namespace ostrel {

// The shortcut's description and the name users see.
inline constexpr const char* kShortcutDescription = "Ostrel: Pyreclash";

struct ShortcutPaths {
  std::string desktop;  // on the user's desktop; empty when the desktop folder is unknown
  std::string menu;     // in the user's program menu; empty when unknown
};
ShortcutPaths shortcutPaths();

// Writes (replacing) a shortcut at `link` that starts `target` with `args` in `workDir`,
// creating the link's folder. Errors: "IShellLink", "IPersistFile", "save shortcut" on
// Windows; the file error on Linux.
Status createShortcut(const std::string& link, const std::string& target, const std::string& args,
                      const std::string& workDir, const std::string& description);

// Tells the desktop shell that shortcuts changed, so it refreshes their icons.
void notifyShortcutsChanged();

}  // namespace ostrel
