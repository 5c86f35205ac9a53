// The start-up suggestions: computed once by the entry before any other thread exists and only
// read afterwards, so they need no lock.
#pragma once

#include <string>

namespace ostrel {

struct Suggestions {
  std::string lang = "en";  // language from the display language
  int gfx = 2;              // graphics level 1..3 from the machine profile
  std::string gpu;          // the best display adapter's name
};

// The values; the defaults above until the entry sets them.
const Suggestions& suggestions();
// Called once by the entry at start.
void setSuggestions(Suggestions s);

}  // namespace ostrel
