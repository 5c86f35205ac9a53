// The compiled-in text tables and the language rules.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The interface text table and the graphics chooser table exactly as stored (UTF-8 JSON).
std::string_view interfaceTextTable();
std::string_view gfxTextTable();

// Every English text with the texts of `code` laid over them; unknown codes and missing keys
// give English. The caller owns the returned map.
std::map<std::string, std::string> textsFor(std::string_view code);

// Whether `code` is one of the interface table's languages (case-sensitive; names that begin
// with "_" are never languages).
bool validLang(std::string_view code);

// The language code for the user's display language: GetUserDefaultUILanguage on Windows,
// the locale environment on Linux. Always a valid code.
std::string windowsLang();

// The code for a Windows LANGID (primary language = low ten bits).
std::string langFromLangId(uint16_t langId);
// The code for a POSIX locale name such as "pt_BR.UTF-8" or "zh_SG@stroke"; the same primary
// languages as langFromLangId apply.
std::string langFromLocale(std::string_view locale);

// Fills a text's placeholders in order: "%s" takes the next value (an empty text once the
// values run out) and "%%" becomes "%".
std::string fillText(std::string_view text, const std::vector<std::string>& values);

}  // namespace ostrel
