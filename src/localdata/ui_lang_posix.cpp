// Linux has no display-language setting of its own: the locale environment decides, in the
// order gettext reads it.
#include <string>

#include "localdata/texts.h"
#include "sys/env.h"

namespace ostrel {

std::string windowsLang() {
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string v = getEnv(var);
    // LANGUAGE is a priority list ("de:en"); its first entry is the user's choice.
    if (std::string_view(var) == "LANGUAGE") v = v.substr(0, v.find(':'));
    if (!v.empty()) return langFromLocale(v);
  }
  return "en";
}

}  // namespace ostrel
