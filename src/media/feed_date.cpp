/*
 * Parses an RFC 1123 feed date with a numeric zone and rewrites it in RFC 3339 form. Small readers
 * each consume one piece from the front of a string_view and report a match. The converter chains
 * them in field order and returns an empty string on the first mismatch, on leftover text or on an
 * out-of-range field.
 */
#include "media/feed_date.h"

#include <array>

#include "base/text.h"

namespace ostrel {

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads exactly n decimal digits at the front of s.
bool takeDigits(std::string_view& s, size_t n, int& out) {
  if (s.size() < n) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // Accumulates the digits left to right: "09" gives 0*10+0, then 0*10+9 = 9.
    out = out * 10 + (s[i] - '0');
  }
  s.remove_prefix(n);
  return true;
}

bool takeLiteral(std::string_view& s, std::string_view lit) {
  if (!startsWith(s, lit)) return false;
  s.remove_prefix(lit.size());
  return true;
}

// One or more blanks, as date writers pad fields differently.
bool takeSpaces(std::string_view& s) {
  if (s.empty() || s.front() != ' ') return false;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return true;
}

// A three-letter name out of the list, letter case ignored; its index, or -1.
template <size_t N>
int takeName(std::string_view& s, const std::array<std::string_view, N>& names) {
  if (s.size() < 3) return -1;
  // Compares only the first three characters, so "Sunday" matches "Sun" and leaves "day" in s for
  // the next reader to reject.
  for (size_t i = 0; i < N; ++i)
    if (equalFoldAscii(s.substr(0, 3), names[i])) {
      s.remove_prefix(3);
      return static_cast<int>(i);
    }
  return -1;
}

int daysInMonth(int year, int month) {
  static constexpr int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month is zero-based, so 1 is February: daysInMonth(2024, 1) is 29, while daysInMonth(1900, 1)
  // is 28 because 1900 divides by 100 but not by 400.
  return month == 1 && leap ? 29 : kDaysIn[month];
}

}  // namespace

std::string rfc1123ToRfc3339(std::string_view s) {
  int day, year, hour, minute, second, zh, zm;
  if (takeName(s, kDays) < 0 || !takeLiteral(s, ",") || !takeSpaces(s)) return "";
  if (!takeDigits(s, 2, day) || !takeSpaces(s)) return "";
  int month = takeName(s, kMonths);
  if (month < 0 || !takeSpaces(s)) return "";
  if (!takeDigits(s, 4, year) || !takeSpaces(s)) return "";
  if (!takeDigits(s, 2, hour) || !takeLiteral(s, ":") || !takeDigits(s, 2, minute) || !takeLiteral(s, ":") ||
      !takeDigits(s, 2, second) || !takeSpaces(s))
    return "";
  // The zone must be a signed number; a name such as "GMT" fails here.
  if (s.empty() || (s.front() != '+' && s.front() != '-')) return "";
  char sign = s.front();
  s.remove_prefix(1);
  if (!takeDigits(s, 2, zh) || !takeDigits(s, 2, zm) || !s.empty()) return "";
  // The day check uses the parsed year and month, so "31 Apr 2025" fails because April has 30
  // days; an hour of 24 fails too.
  if (day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59 || zh > 23 ||
      zm > 59)
    return "";
  // takeName gave a zero-based month index, hence month + 1: "Mar" is index 2 and is written as
  // 03.
  std::string out = strf("%04d-%02d-%02dT%02d:%02d:%02d", year, month + 1, day, hour, minute, second);
  // A zero offset prints as Z even when written "-0000", while "+0700" becomes "+07:00".
  if (zh == 0 && zm == 0)
    out += 'Z';
  else
    out += strf("%c%02d:%02d", sign, zh, zm);
  return out;
}

}  // namespace ostrel
