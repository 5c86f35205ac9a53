#include "media/news_feed.h"

#include <rapidxml/rapidxml.hpp>

#include "base/text.h"
#include "channel/cdn.h"
#include "media/feed_date.h"
#include "media/html_text.h"
#include "media/links.h"
#include "media/xml_depth.h"

namespace ostrel {

namespace {

using XmlNode = rapidxml::xml_node<char>;

// The five XML entities and numeric references are decoded; nothing else is expanded (RapidXML
// reads no DTD), and closing tags must name the element they close.
constexpr int kFeedParseFlags = rapidxml::parse_validate_closing_tags;

// The character data of the first child element of that name: its text and CDATA sections
// joined, as valid UTF-8. Empty when there is no such child.
std::string childText(const XmlNode* parent, const char* name) {
  const XmlNode* child = parent->first_node(name);
  if (!child) return "";
  std::string text;
  for (const XmlNode* n = child->first_node(); n; n = n->next_sibling())
    if (n->type() == rapidxml::node_data || n->type() == rapidxml::node_cdata)
      text.append(n->value(), n->value_size());
  return validUtf8Text(text);
}

std::string trimmed(std::string_view s) { return std::string(trimUnicodeSpace(s)); }

}  // namespace

std::string newsSummary(std::string_view descriptionHtml) {
  std::string text = collapseSpace(decodeHtmlEntities(replaceTags(descriptionHtml)));
  return cutCodePoints(trimUnicodeSpace(text), kSummaryMax);
}

std::string newsImage(std::string_view descriptionHtml) {
  auto src = firstImgSrc(descriptionHtml);
  if (!src) return "";
  std::string url = decodeHtmlEntities(*src, /*inAttribute=*/true);
  return startsWith(url, "https://") ? url : "";
}

Result<std::vector<News>> parseFeed(std::string_view bytes, size_t count) {
  OSTREL_TRY(checkXmlDepth(bytes, kFeedMaxDepth));
  // RapidXML parses in place and needs a terminating NUL.
  std::string buf(bytes);
  rapidxml::xml_document<char> doc;
  try {
    doc.parse<kFeedParseFlags>(buf.data());
  } catch (const rapidxml::parse_error& e) {
    return fail(strf("invalid feed: %s", e.what()));
  }
  const XmlNode* root = doc.first_node();
  while (root && root->type() != rapidxml::node_element) root = root->next_sibling();
  if (!root) return fail("invalid feed: no root element");
  std::vector<News> out;
  const XmlNode* channel = root->first_node("channel");
  if (!channel) return out;
  for (const XmlNode* item = channel->first_node("item"); item && out.size() < count;
       item = item->next_sibling("item")) {
    News n;
    n.link = trimmed(childText(item, "link"));
    if (!startsWith(n.link, "https://")) continue;
    n.title = trimmed(childText(item, "title"));
    n.cat = trimmed(childText(item, "category"));
    n.date = rfc1123ToRfc3339(trimUnicodeSpace(childText(item, "pubDate")));
    std::string description = childText(item, "description");
    n.image = newsImage(description);
    n.text = newsSummary(description);
    out.push_back(std::move(n));
  }
  return out;
}

Result<std::vector<News>> fetchNews(const Context& ctx, size_t count) {
  OSTREL_ASSIGN_OR_RETURN(std::string bytes, fetchBytes(ctx, feedURL(), kPageLimit));
  return parseFeed(bytes, count);
}

std::vector<News> newsRequest(const Context& appCtx, const SettingsAccess& settings) {
  Context ctx = appCtx.withTimeout(kNewsDeadline);
  auto got = fetchNews(ctx, kNewsCount);
  ctx.cancel();
  if (!got || got->empty()) return settings.get()->lastNews;
  settings.update([&](Settings& s) { s.lastNews = *got; });
  return std::move(*got);
}

}  // namespace ostrel
