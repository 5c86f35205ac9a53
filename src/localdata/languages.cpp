// Display language to interface language: one table of primary languages for both the
// Windows LANGID and the POSIX locale name.
#include <cctype>
#include <string>

#include "base/text.h"
#include "localdata/texts.h"
#include "sys/locale.h"

namespace ostrel {

namespace {

struct Primary {
  uint16_t langId;   // Windows primary language (LANGID & 0x3FF)
  const char* iso;   // ISO 639-1 code in locale names
  const char* code;  // interface language
};

// Chinese is not in the table: its script follows the region.
constexpr Primary kPrimaries[] = {
    {0x07, "de", "de"}, {0x0A, "es", "es"}, {0x0C, "fr", "fr"}, {0x11, "ja", "ja"}, {0x12, "ko", "ko"},
    {0x16, "pt", "pt"}, {0x1E, "th", "th"}, {0x21, "id", "id"}, {0x2A, "vi", "vi"},
};

constexpr uint16_t kChinese = 0x04;

}  // namespace

std::string uiLanguage() {
  SystemUiLocale l = systemUiLocale();
  if (l.langId != 0) return langFromLangId(l.langId);
  if (!l.localeName.empty()) return langFromLocale(l.localeName);
  return "en";
}

std::string langFromLangId(uint16_t langId) {
  uint16_t primary = langId & 0x3FF;
  if (primary == kChinese) return langId == 0x0804 || langId == 0x1004 ? "zh-cn" : "zh-tw";
  for (auto& p : kPrimaries)
    if (p.langId == primary) return p.code;
  return "en";
}

std::string langFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]; "-" is accepted in place of "_".
  size_t end = locale.find_first_of(".@");
  std::string_view name = locale.substr(0, end);
  size_t sep = name.find_first_of("_-");
  std::string lang = toLowerAscii(name.substr(0, sep));
  std::string region = sep == std::string_view::npos ? "" : toLowerAscii(name.substr(sep + 1));
  if (lang == "zh") return region == "cn" || region == "sg" ? "zh-cn" : "zh-tw";
  // Older systems name Indonesian "in".
  if (lang == "in") lang = "id";
  for (auto& p : kPrimaries)
    if (lang == p.iso) return p.code;
  return "en";
}

}  // namespace ostrel
