/*
 * Holds the process-wide start-up suggestions behind one getter and one setter.
 */
#include "profile/suggest.h"

namespace ostrel {

namespace {
Suggestions gSuggestions;
}  // namespace

const Suggestions& suggestions() { return gSuggestions; }
void setSuggestions(Suggestions s) { gSuggestions = std::move(s); }

}  // namespace ostrel
