// Text helpers: printf-style formatting and the few value forms messages need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/platform.h"

namespace ostrel {

// printf-style formatting into a std::string.
std::string strf(const char* fmt, ...) __attribute__((format(OSTREL_PRINTF, 1, 2)));

// A text in double quotes with backslash escapes for quotes, backslashes and control
// characters (the "%q" form).
std::string quote(std::string_view s);

// A list as "[a b c]" (the "%v" form of a list of texts).
std::string listText(const std::vector<std::string>& items);

std::string_view trimSpace(std::string_view s);
std::string toLowerAscii(std::string_view s);
bool equalFoldAscii(std::string_view a, std::string_view b);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);

// Simple Unicode case folding of a whole UTF-8 text for argument comparison; ASCII and
// the Latin-1/Greek/Cyrillic letters fold, everything else compares as is.
bool equalFold(std::string_view a, std::string_view b);
// Whether any of `args` equals `word` by equalFold (the way command-line switches compare).
bool hasArgFold(const std::vector<std::string>& args, std::string_view word);

// Decimal integer in the form a script would write it; anything else gives 0.
int64_t parseIntOrZero(std::string_view s);

std::string hexLower(const unsigned char* data, size_t n);

// Whether s is valid UTF-8.
bool validUtf8(std::string_view s);

// Replaces every byte that is not part of a valid UTF-8 sequence with U+FFFD. Returns
// nothing when the text is valid (the common case, no copy).
std::optional<std::string> replaceInvalidUtf8(std::string_view s);

// a + b for non-negative sizes, held at INT64_MAX instead of overflowing.
constexpr int64_t saturatingAdd(int64_t a, int64_t b) {
  if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
  if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
  return a + b;
}

}  // namespace ostrel
