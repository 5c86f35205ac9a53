/*
 * Maps the Windows user interface language to an interface language code.
 */
#include <windows.h>

#include "localdata/texts.h"

namespace ostrel {

std::string windowsLang() { return langFromLangId(GetUserDefaultUILanguage()); }

}  // namespace ostrel
