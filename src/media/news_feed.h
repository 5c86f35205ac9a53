// The game's news: the site's RSS feed turned into the cards the page shows, with the last
// good list kept in the settings for when the feed cannot be read.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "localdata/news.h"
#include "media/settings_access.h"

namespace ostrel {

inline constexpr size_t kNewsCount = 8;
inline constexpr std::chrono::seconds kNewsDeadline{15};
inline constexpr size_t kSummaryMax = 180;
// Deepest element nesting a feed may have; it bounds the parser's recursion.
inline constexpr int kFeedMaxDepth = 256;

// The plain-text summary of an item's description: tags become spaces, character references
// are decoded, white space runs become one space, the ends are trimmed, and a text of more
// than 180 code points is cut to 177 and "…".
std::string newsSummary(std::string_view descriptionHtml);

// The picture of an item's description: the src of its first img tag with character
// references decoded, when that is an "https://" address; otherwise empty.
std::string newsImage(std::string_view descriptionHtml);

// Reads a feed document: at most `count` records from channel/item in document order, items
// without an "https://" link skipped. Errors for malformed XML or nesting deeper than
// kFeedMaxDepth.
Result<std::vector<News>> parseFeed(std::string_view bytes, size_t count);

// Fetches feedURL() (4 MiB at most) and parses it.
Result<std::vector<News>> fetchNews(const Context& ctx, size_t count);

// The page's news request: fetchNews(8) within 15 s of `appCtx`; a non-empty list is stored
// as "last_news" and returned, anything else returns the stored list unchanged.
std::vector<News> newsRequest(const Context& appCtx, const SettingsAccess& settings = {});

}  // namespace ostrel
