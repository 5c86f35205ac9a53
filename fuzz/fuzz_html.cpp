// The HTML helpers of the news feed and the community links. The character-reference decoder
// keeps text valid UTF-8 and never grows it more than the table allows; the linear scanners
// give what the expressions they stand for give, checked against std::regex on inputs short
// enough for its backtracking.
#include <cstdint>
#include <regex>
#include <string>

#include "base/text.h"
#include "build_config.h"
#include "fuzz_check.h"
#include "media/html_text.h"
#include "media/social.h"

using namespace ostrel;

namespace {

constexpr size_t kRegexMax = 1024;

std::string regexEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string_view(".^$|()[]{}*+?\\/").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::optional<std::string> firstMatch(const std::string& text, const std::regex& re, int group = 0) {
  std::smatch m;
  if (!std::regex_search(text, m, re)) return std::nullopt;
  return m[group].str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  for (bool attr : {false, true}) {
    std::string out = decodeHtmlEntities(in, attr);
    // The largest expansion in the table is a 5-byte reference ("&nGt;") to 6 bytes.
    FUZZ_CHECK(out.size() <= in.size() * 6 / 5 + 6);
    if (validUtf8(in)) FUZZ_CHECK(validUtf8(out));
    if (in.find('&') == std::string::npos) FUZZ_CHECK(out == in);
  }
  std::string clean = validUtf8Text(in);
  FUZZ_CHECK(validUtf8(clean));
  FUZZ_CHECK(validUtf8(cutCodePoints(clean)));
  FUZZ_CHECK(validUtf8(std::string(trimUnicodeSpace(clean))));

  auto src = firstImgSrc(in);
  std::string tags = replaceTags(in);
  std::string spaces = collapseSpace(in);
  FoundSocial found = findSocialLinks(in);
  if (size > kRegexMax) return 0;

  static const std::regex img(R"re(<img[^>]+src="([^"]+)")re");
  static const std::regex tag("<[^>]+>");
  static const std::regex space("[\t\n\f\r ]+");
  auto want = firstMatch(in, img, 1);
  FUZZ_CHECK(src.has_value() == want.has_value());
  if (src) FUZZ_CHECK(std::string(*src) == *want);
  FUZZ_CHECK(tags == std::regex_replace(in, tag, " "));
  FUZZ_CHECK(spaces == std::regex_replace(in, space, " "));

  static const std::string fb = regexEscape(OSTREL_FACEBOOK_HOST);
  static const std::regex invite("https://" + regexEscape(OSTREL_DISCORD_INVITE_HOST) + "/[A-Za-z0-9_-]+");
  static const std::regex group("https://(www\\.)?" + fb + "/groups/[A-Za-z0-9._-]+");
  static const std::regex page("https://(www\\.)?" + fb + "/[A-Za-z0-9.]+");
  FUZZ_CHECK(found.discord == firstMatch(in, invite));
  FUZZ_CHECK(found.group == firstMatch(in, group));
  std::optional<std::string> fanpage;
  for (auto it = std::sregex_iterator(in.begin(), in.end(), page); it != std::sregex_iterator(); ++it) {
    std::string m = it->str();
    if (m.find("/groups") == std::string::npos && m.find("/sharer") == std::string::npos) {
      fanpage = m;
      break;
    }
  }
  FUZZ_CHECK(found.fanpage == fanpage);
  return 0;
}
