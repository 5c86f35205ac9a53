#include "media/social.h"

#include "base/text.h"
#include "build_config.h"
#include "channel/cdn.h"
#include "media/links.h"

namespace ostrel {

namespace {

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool inviteChar(char c) { return isAlnum(c) || c == '_' || c == '-'; }
bool groupChar(char c) { return isAlnum(c) || c == '.' || c == '_' || c == '-'; }
bool pageChar(char c) { return isAlnum(c) || c == '.'; }

// The match of `https://` + one of the heads + one or more tail characters starting at `at`
// (an "https://"), trying the heads in order; its length, or 0.
template <class Pred>
size_t matchAt(std::string_view s, size_t at, std::initializer_list<std::string_view> heads, Pred tail) {
  for (std::string_view head : heads) {
    if (s.compare(at, head.size(), head) != 0) continue;
    size_t end = at + head.size();
    while (end < s.size() && tail(s[end])) ++end;
    if (end > at + head.size()) return end - at;
  }
  return 0;
}

}  // namespace

FoundSocial findSocialLinks(std::string_view page) {
  const std::string fb = OSTREL_FACEBOOK_HOST;
  const std::string invite = std::string("https://") + OSTREL_DISCORD_INVITE_HOST + "/";
  const std::string group = "https://www." + fb + "/groups/", groupBare = "https://" + fb + "/groups/";
  const std::string fbPage = "https://www." + fb + "/", fbPageBare = "https://" + fb + "/";
  FoundSocial found;
  // Every match starts with "https://", so one pass over its occurrences finds each pattern's
  // leftmost match. A tail may end in the letters "https" of a following link, though: the
  // page is the first of the page pattern's successive matches that is neither a group nor a
  // share link, and the next such match starts only after a rejected one ends.
  size_t pageFrom = 0;
  for (size_t at = page.find("https://"); at != std::string_view::npos; at = page.find("https://", at + 1)) {
    if (!found.discord)
      if (size_t n = matchAt(page, at, {invite}, inviteChar)) found.discord = std::string(page.substr(at, n));
    if (!found.group)
      if (size_t n = matchAt(page, at, {group, groupBare}, groupChar))
        found.group = std::string(page.substr(at, n));
    if (!found.fanpage && at >= pageFrom)
      if (size_t n = matchAt(page, at, {fbPage, fbPageBare}, pageChar)) {
        std::string_view m = page.substr(at, n);
        if (m.find("/groups") == std::string_view::npos && m.find("/sharer") == std::string_view::npos)
          found.fanpage = std::string(m);
        else
          pageFrom = at + n;
      }
    if (found.discord && found.group && found.fanpage) break;
  }
  return found;
}

std::map<std::string, std::string> fetchSocial(const Context& ctx, const SettingsAccess& settings) {
  auto links = builtInSocial();
  for (auto& [key, value] : settings.get()->social) links[key] = value;
  auto page = fetchBytes(ctx, siteBase(), kPageLimit);
  if (!page) return links;
  FoundSocial found = findSocialLinks(*page);
  if (found.discord) links["discord"] = *found.discord;
  if (found.group) links["group"] = *found.group;
  if (found.fanpage) links["fanpage"] = *found.fanpage;
  settings.update([&](Settings& s) { s.social = links; });
  return links;
}

std::map<std::string, std::string> socialRequest(const Context& appCtx, const SettingsAccess& settings) {
  Context ctx = appCtx.withTimeout(kSocialDeadline);
  auto links = fetchSocial(ctx, settings);
  ctx.cancel();
  return links;
}

}  // namespace ostrel
