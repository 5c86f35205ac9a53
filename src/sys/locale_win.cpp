/*
 * The language id comes from Windows; localeName always stays empty.
 */
#include <windows.h>

#include "sys/locale.h"

namespace ostrel {

SystemUiLocale systemUiLocale() { return {GetUserDefaultUILanguage(), {}}; }

}  // namespace ostrel
