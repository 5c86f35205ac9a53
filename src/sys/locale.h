// The user's interface language as the system states it.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// Windows gives a language id; Linux a locale name from the environment. Whichever the
// platform has is set; neither when the system says nothing.
struct SystemUiLocale {
  uint16_t langId = 0;
  std::string localeName;
};

SystemUiLocale systemUiLocale();

}  // namespace ostrel
