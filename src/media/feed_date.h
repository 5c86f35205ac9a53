// Dates of the news feed.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// A date in the RFC 1123 form with a numeric zone ("Sat, 01 Mar 2025 09:30:00 +0700") written
// in RFC 3339 form with that offset ("2025-03-01T09:30:00+07:00"; "Z" for a zero offset), or
// empty when it does not read (a zone name, a missing weekday, a day the month does not have).
std::string rfc1123ToRfc3339(std::string_view text);

}  // namespace ostrel
