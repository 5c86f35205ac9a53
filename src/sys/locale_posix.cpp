// Linux has no display-language setting of its own: the locale environment decides, in the
// order gettext reads it.
#include "sys/env.h"
#include "sys/locale.h"

namespace ostrel {

SystemUiLocale systemUiLocale() {
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string v = getEnv(var);
    // LANGUAGE is a priority list ("de:en"); its first entry is the user's choice.
    if (std::string_view(var) == "LANGUAGE") v = v.substr(0, v.find(':'));
    if (!v.empty()) return {0, v};
  }
  return {};
}

}  // namespace ostrel
