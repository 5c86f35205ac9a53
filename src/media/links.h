// The game's web addresses and the checks a link passes before the shell opens it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ostrel {

// The game site's base address, always ending in "/": the environment variable
// "OSTREL_LAUNCHER_SITE" (trimmed; "/" appended when missing), else the compiled-in site.
std::string siteBase();
// siteBase() + "rss.xml".
std::string feedURL();

// The community map before any refresh: "site", "discord", "fanpage" and an empty "group".
std::map<std::string, std::string> builtInSocial();

// The link for a fixed destination of the page ("news", "site", "discord", "support",
// "facebook"), or empty for any other name.
std::string openTarget(std::string_view name);

// Whether a link may reach the shell at all: "https://", "http://" or "mailto:", and no white
// space, quotes, control characters, backslashes or other characters a command line or a
// browser would treat specially (invalid UTF-8 and Unicode spaces included).
bool shellSafeLink(std::string_view url);

// The community allow-list: shellSafeLink, and the link lies under the game site's origin,
// the maker's, Discord's invite host or Facebook's (with or without "www."), or is "mailto:".
// Origins are compared whole, so "https://site.example.evil.com/" never passes for the site.
bool allowedLink(std::string_view url);

// The news allow-list: shellSafeLink, and the link begins with the game site's base address
// or the maker's site base address.
bool allowedNewsLink(std::string_view url);

}  // namespace ostrel
