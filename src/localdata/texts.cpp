#include "localdata/texts.h"

#include <mutex>

#include "base/json.h"

namespace ostrel {

namespace embedded {
extern const unsigned char kTextsJson[];
extern const std::size_t kTextsJsonSize;
extern const unsigned char kGfxTextsJson[];
extern const std::size_t kGfxTextsJsonSize;
}  // namespace embedded

std::string_view interfaceTextTable() {
  return {reinterpret_cast<const char*>(embedded::kTextsJson), embedded::kTextsJsonSize};
}

std::string_view gfxTextTable() {
  return {reinterpret_cast<const char*>(embedded::kGfxTextsJson), embedded::kGfxTextsJsonSize};
}

namespace {

// The interface table decoded once: top-level member name to its raw value (a later
// duplicate wins). Built on first use and only read afterwards.
struct TextTable {
  json::Document doc;
  std::map<std::string, const json::Value*, std::less<>> members;
};

const TextTable& textTable() {
  static TextTable table;
  static std::once_flag once;
  std::call_once(once, [] {
    auto doc = json::parse(interfaceTextTable());
    if (!doc || !doc->IsObject()) return;  // the compiled-in table is checked by the tests
    table.doc = std::move(*doc);
    for (auto it = table.doc.MemberBegin(); it != table.doc.MemberEnd(); ++it)
      table.members[std::string(it->name.GetString(), it->name.GetStringLength())] = &it->value;
  });
  return table;
}

// Lays the texts of one language object over `out`; anything that is not a text adds nothing,
// so a broken entry keeps the English text instead of blanking it.
void layTexts(const json::Value* lang, std::map<std::string, std::string>& out) {
  if (!lang || !lang->IsObject()) return;
  for (auto it = lang->MemberBegin(); it != lang->MemberEnd(); ++it) {
    if (!it->value.IsString()) continue;
    out[std::string(it->name.GetString(), it->name.GetStringLength())] =
        std::string(it->value.GetString(), it->value.GetStringLength());
  }
}

const json::Value* member(std::string_view name) {
  auto& t = textTable();
  auto it = t.members.find(name);
  return it == t.members.end() ? nullptr : it->second;
}

}  // namespace

std::map<std::string, std::string> textsFor(std::string_view code) {
  std::map<std::string, std::string> out;
  layTexts(member("en"), out);
  if (code != "en" && !code.starts_with("_")) layTexts(member(code), out);
  return out;
}

bool validLang(std::string_view code) {
  return !code.empty() && !code.starts_with("_") && member(code) != nullptr;
}

std::string fillText(std::string_view text, const std::vector<std::string>& values) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      if (text[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (text[i + 1] == 's') {
        if (next < values.size()) out += values[next++];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace ostrel
