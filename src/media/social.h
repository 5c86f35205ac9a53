// The community links: built-in addresses, refreshed from the links on the game site's home
// page and kept in the settings so that a link found once stays known.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "media/settings_access.h"

namespace ostrel {

inline constexpr std::chrono::seconds kSocialDeadline{15};

struct FoundSocial {
  std::optional<std::string> discord;  // first Discord invite link
  std::optional<std::string> group;    // first Facebook group link
  std::optional<std::string> fanpage;  // first Facebook page link that is no group or share link
};

// Searches a home page for the three kinds of link, in linear time.
FoundSocial findSocialLinks(std::string_view page);

// The built-in map overlaid with the settings' "social" map, then with the links found on the
// built-in site's home page (4 MiB at most); the result is stored as "social" when the page
// was read. Never fails: without the page the overlaid map is returned and nothing stored.
std::map<std::string, std::string> fetchSocial(const Context& ctx, const SettingsAccess& settings = {});

// The page's social request: fetchSocial within 15 s of `appCtx`.
std::map<std::string, std::string> socialRequest(const Context& appCtx, const SettingsAccess& settings = {});

}  // namespace ostrel
