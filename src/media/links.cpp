#include "media/links.h"

#include <array>

#include "base/text.h"
#include "build_config.h"
#include "media/html_text.h"
#include "sys/env.h"

namespace ostrel {

namespace {

std::string withSlash(std::string s) {
  if (!endsWith(s, "/")) s += '/';
  return s;
}

// "scheme://authority/" of an address, or empty when it has no "://".
std::string originOf(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  size_t end = url.find_first_of("/?#", scheme + 3);
  if (end == std::string_view::npos) end = url.size();
  return std::string(url.substr(0, end)) + "/";
}

// Characters a link never needs and a command line, a quoted argument or a browser's address
// bar may read as something else.
bool refusedAscii(unsigned char c) {
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '"':
    case '\'':
    case '`':
    case '\\':
    case '<':
    case '>':
    case '^':
    case '{':
    case '}':
    case '|':
      return true;
    default:
      return false;
  }
}

// Invisible or direction-changing characters that would make a link read as another one.
bool refusedCodePoint(int32_t cp) {
  if (cp < 0) return true;                    // invalid UTF-8
  if (cp >= 0x80 && cp <= 0xA0) return true;  // C1 controls, no-break space
  if (isUnicodeSpace(cp)) return true;
  return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) ||
         cp == 0xFEFF;
}

}  // namespace

std::string siteBase() {
  std::string v(trimSpace(getEnv("OSTREL_LAUNCHER_SITE")));
  if (v.empty()) return withSlash(OSTREL_SITE_URL);
  return withSlash(std::move(v));
}

std::string feedURL() { return siteBase() + "rss.xml"; }

std::map<std::string, std::string> builtInSocial() {
  return {
      {"site", siteBase()}, {"discord", OSTREL_DISCORD_URL}, {"fanpage", OSTREL_FACEBOOK_URL}, {"group", ""}};
}

std::string openTarget(std::string_view name) {
  if (name == "news") return siteBase() + "news";
  if (name == "site") return siteBase();
  if (name == "discord") return OSTREL_DISCORD_URL;
  if (name == "support") return std::string("mailto:") + OSTREL_SUPPORT_MAIL;
  if (name == "facebook") return OSTREL_FACEBOOK_URL;
  return "";
}

bool shellSafeLink(std::string_view url) {
  if (!startsWith(url, "https://") && !startsWith(url, "http://") && !startsWith(url, "mailto:"))
    return false;
  for (size_t i = 0; i < url.size();) {
    auto c = static_cast<unsigned char>(url[i]);
    if (c < 0x80) {
      if (refusedAscii(c)) return false;
      ++i;
      continue;
    }
    size_t len;
    if (refusedCodePoint(utf8At(url, i, len))) return false;
    i += len;
  }
  return true;
}

bool allowedLink(std::string_view url) {
  if (!shellSafeLink(url)) return false;
  // Each prefix is a whole origin followed by "/", so no longer host can share it.
  const std::array<std::string, 6> prefixes = {
      originOf(siteBase()),
      originOf(OSTREL_MAKER_URL),
      std::string("https://") + OSTREL_DISCORD_INVITE_HOST + "/",
      std::string("https://www.") + OSTREL_FACEBOOK_HOST + "/",
      std::string("https://") + OSTREL_FACEBOOK_HOST + "/",
      "mailto:",
  };
  for (auto& p : prefixes)
    if (p != "/" && !p.empty() && startsWith(url, p)) return true;
  return false;
}

bool allowedNewsLink(std::string_view url) {
  if (!shellSafeLink(url)) return false;
  // Both bases end in "/", so the origin is always compared whole.
  return startsWith(url, siteBase()) || startsWith(url, withSlash(OSTREL_MAKER_URL));
}

}  // namespace ostrel
