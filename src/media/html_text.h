// Plain text out of the HTML fragments of a news feed, with small linear scanners: the feed
// is outside input, and a backtracking expression engine overflows its stack on one long tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Decodes HTML character references (named, decimal and hexadecimal) as a browser's parser
// does in text, or in an attribute value when `inAttribute` (a name without ";" followed by
// "=" or a letter or digit then stays as written).
std::string decodeHtmlEntities(std::string_view s, bool inAttribute = false);

// The first group of the leftmost match of `<img[^>]+src="([^"]+)"` (greedy), or nothing.
std::optional<std::string_view> firstImgSrc(std::string_view html);

// Every match of `<[^>]+>` replaced with one space.
std::string replaceTags(std::string_view html);

// Every run of tab, line feed, form feed, carriage return and space replaced with one space.
std::string collapseSpace(std::string_view s);

// Without the Unicode white space at both ends (ASCII white space, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::string_view trimUnicodeSpace(std::string_view s);

// The text with every invalid UTF-8 sequence and every NUL replaced by U+FFFD.
std::string validUtf8Text(std::string_view s);

// Texts of more than `max` code points keep their first `max - 3` followed by "…" (U+2026).
// Expects valid UTF-8.
std::string cutCodePoints(std::string_view s, size_t max = 180);

// The code point of the UTF-8 sequence at s[i] and its length in `len`; -1 (length 1) for an
// invalid sequence. i must be inside s.
int32_t utf8At(std::string_view s, size_t i, size_t& len);

// Whether a code point is Unicode white space as trimUnicodeSpace counts it.
bool isUnicodeSpace(int32_t cp);

// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value past U+10FFFF).
void appendUtf8(std::string& out, uint32_t cp);

}  // namespace ostrel
