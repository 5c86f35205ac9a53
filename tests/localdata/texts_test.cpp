/*
 * Checks the two compiled-in text tables, interface texts and graphics-menu texts, and the
 * functions that read them. Each table is a JSON object with one member per language code plus
 * underscore-prefixed list members. compareShape walks every language against English so that
 * keys, list lengths and placeholders match. Further tests cover validLang, the fallback of
 * textsFor to English, fillText substitution, and the mapping of Windows language ids, locale
 * names and locale environment variables to one of the twelve codes.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/paths.h"
#include "localdata/texts.h"
#include "test_support.h"

namespace ostrel {
namespace {

// The placeholders of a text in order: "%s", "%%", "{0}", "{1}", and any other "%" sequence
// (which no text may hold) as itself.
std::vector<std::string> placeholders(const std::string& text) {
  // "%.?" takes a percent sign with the one character after it, or alone at the end: "100%" gives
  // "%" and "%s%%" gives "%s" then "%%"; "{\d+}" takes indexed placeholders such as "{0}".
  static const std::regex re(R"(%.?|\{\d+\})");
  std::vector<std::string> out;
  for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.push_back(it->str());
  return out;
}

// The explicit length keeps any embedded NUL that a plain C-string copy would cut off.
std::string str(const json::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

// Compares one language's value with the English one: same shape (objects with the same keys,
// lists of the same length) and the same placeholders in every text.
void compareShape(const json::Value& en, const json::Value& other, const std::string& where) {
  // Lists are compared in order, so the same placeholders in a different order fail too.
  if (en.IsString()) {
    ASSERT_TRUE(other.IsString()) << where;
    EXPECT_EQ(placeholders(str(other)), placeholders(str(en))) << where << ": " << str(other);
    EXPECT_FALSE(str(other).empty()) << where;
    // Only English placeholders are vetted here; since every other language must match them
    // exactly, that covers all languages.
    for (auto& p : placeholders(str(en)))
      EXPECT_TRUE(p == "%s" || p == "%%" || p[0] == '{') << where << ": " << p;
  } else if (en.IsArray()) {
    ASSERT_TRUE(other.IsArray()) << where;
    // ASSERT stops the walk before other[i] could index past a shorter list.
    ASSERT_EQ(other.Size(), en.Size()) << where;
    for (rapidjson::SizeType i = 0; i < en.Size(); ++i)
      compareShape(en[i], other[i], where + "[" + std::to_string(i) + "]");
  } else {
    // Anything that is neither string nor array must be an object on both sides, so numbers,
    // booleans or null in a table fail here.
    ASSERT_TRUE(en.IsObject() && other.IsObject()) << where;
    std::set<std::string> enKeys, otherKeys;
    for (auto it = en.MemberBegin(); it != en.MemberEnd(); ++it) enKeys.insert(str(it->name));
    for (auto it = other.MemberBegin(); it != other.MemberEnd(); ++it) otherKeys.insert(str(it->name));
    EXPECT_EQ(otherKeys, enKeys) << where;
    // Key sets drop duplicates, so only the member count reveals a key written twice.
    EXPECT_EQ(other.MemberCount(), en.MemberCount()) << where << ": a duplicate key";
    for (auto it = en.MemberBegin(); it != en.MemberEnd(); ++it) {
      auto o = other.FindMember(it->name);
      // A key missing from the other language is already reported by the set comparison, so it is
      // skipped rather than looked up.
      if (o != other.MemberEnd()) compareShape(it->value, o->value, where + "." + str(it->name));
    }
  }
}

// The order matters: the table's language members are compared with this vector in document order.
const std::vector<std::string> kCodes = {"en", "pt", "es", "fr", "de",    "id",
                                         "th", "vi", "ja", "ko", "zh-cn", "zh-tw"};

// The tables as compiled in: every language has every key of English with the same
// placeholders, and the language lists name exactly the twelve languages.
TEST(TextTables, EveryLanguageMatchesEnglish) {
  struct Table {
    std::string_view bytes;
    const char* listKey;
    size_t keys;
  } tables[] = {{interfaceTextTable(), "_langs", 97}, {gfxTextTable(), "_menu", 21}};
  for (auto& t : tables) {
    SCOPED_TRACE(t.listKey);
    auto doc = json::parse(t.bytes);
    ASSERT_TRUE(doc) << doc.error().message();
    ASSERT_TRUE(doc->IsObject());
    std::vector<std::string> members;
    for (auto it = doc->MemberBegin(); it != doc->MemberEnd(); ++it)
      if (str(it->name)[0] != '_') members.push_back(str(it->name));
    EXPECT_EQ(members, kCodes);
    ASSERT_TRUE(doc->HasMember("en"));
    EXPECT_EQ((*doc)["en"].MemberCount(), t.keys);
    // English is compared with itself too, which vets its own placeholders and empty texts.
    for (auto& code : members) compareShape((*doc)["en"], (*doc)[code.c_str()], code);

    // "_langs" lists [code, name] in language order; "_menu" lists [code, group, ...] for the
    // twelve languages plus the announced "ar".
    const json::Value& list = (*doc)[t.listKey];
    ASSERT_TRUE(list.IsArray());
    std::set<std::string> listed;
    for (auto& e : list.GetArray()) {
      // Each entry needs at least a code and a second string; entries may carry more.
      ASSERT_TRUE(e.IsArray() && e.Size() >= 2 && e[0].IsString() && e[1].IsString());
      listed.insert(str(e[0]));
    }
    std::set<std::string> want(kCodes.begin(), kCodes.end());
    if (std::string(t.listKey) == "_menu") want.insert("ar");
    EXPECT_EQ(listed, want);
    // Both tables are placed inside a script element as they are.
    EXPECT_EQ(t.bytes.find_first_of("<>&"), std::string_view::npos);
  }
}

TEST(TextTables, CompiledInBytesAreThePageFiles) {
  // OSTREL_TEST_SOURCE names the source tree, so the compiled-in bytes are checked against the
  // page files byte for byte.
  std::string src = test::testEnvPath("OSTREL_TEST_SOURCE");
  EXPECT_EQ(interfaceTextTable(), test::readText(joinPath(src, "page", "texts.json")));
  EXPECT_EQ(gfxTextTable(), test::readText(joinPath(src, "page", "gfx_texts.json")));
}

TEST(Texts, ValidLangAndLookup) {
  // Codes are matched case-sensitively and exactly: list member names, regional variants, a bare
  // "zh" and the announced "ar" are all rejected.
  for (const char* c : {"", "EN", "_langs", "_menu", "ar", "pt-br", "zh", "xx"})
    EXPECT_FALSE(validLang(c)) << c;
  for (auto& c : kCodes) EXPECT_TRUE(validLang(c)) << c;

  auto en = textsFor("en");
  EXPECT_EQ(en.size(), 97u);
  EXPECT_EQ(en.at("btn_play"), "Play");
  EXPECT_EQ(en.at("uninstall_done"), "Ostrel: Pyreclash has been uninstalled.");
  // Any code that validLang rejects gets the English texts.
  EXPECT_EQ(textsFor("ar"), en);
  EXPECT_EQ(textsFor("xx"), en);
  EXPECT_EQ(textsFor("_langs"), en);

  auto doc = json::parse(interfaceTextTable());
  ASSERT_TRUE(doc);
  for (auto& code : kCodes) {
    auto t = textsFor(code);
    EXPECT_EQ(t.size(), 97u) << code;
    EXPECT_EQ(t.at("btn_play"), str((*doc)[code.c_str()]["btn_play"])) << code;
  }
  EXPECT_NE(textsFor("de").at("btn_play"), "Play");

  // Each call returns a map the caller owns.
  auto mine = textsFor("fr");
  mine["btn_play"] = "changed";
  // Changing the returned map leaves later calls untouched, so the tables themselves never change.
  EXPECT_NE(textsFor("fr").at("btn_play"), "changed");
}

TEST(Texts, FillText) {
  // "%s" takes the value and "%%" turns into one percent sign.
  EXPECT_EQ(fillText(textsFor("en").at("st_self"), {"42"}), "Updating the launcher… 42%");
  EXPECT_EQ(fillText(textsFor("en").at("uninstall_confirm"), {"C:\\Games\\Ostrel"}),
            "Uninstall Ostrel: Pyreclash?\n\nThe game files in\nC:\\Games\\Ostrel\nwill be deleted.");
  EXPECT_EQ(fillText("%s / %s files", {"1", "%s"}), "1 / %s files");  // inserted values are not scanned
  // A placeholder with no value left becomes empty.
  EXPECT_EQ(fillText("%s and %s", {"a"}), "a and ");
  // A lone trailing percent sign is not a placeholder and stays as written.
  EXPECT_EQ(fillText("100%", {}), "100%");
}

TEST(Languages, FromWindowsLangId) {
  struct Case {
    uint16_t id;
    const char* code;
  } cases[] = {
      {0x0409, "en"},    {0x0809, "en"},    {0x0401, "en"},    {0x0419, "en"},    {0x0407, "de"},
      {0x0C07, "de"},    {0x040A, "es"},    {0x0C0A, "es"},    {0x080A, "es"},    {0x040C, "fr"},
      {0x0C0C, "fr"},    {0x0411, "ja"},    {0x0412, "ko"},    {0x0416, "pt"},    {0x0816, "pt"},
      {0x041E, "th"},    {0x0421, "id"},    {0x042A, "vi"},    {0x0804, "zh-cn"}, {0x1004, "zh-cn"},
      {0x0404, "zh-tw"}, {0x0C04, "zh-tw"}, {0x1404, "zh-tw"}, {0x7C04, "zh-tw"}, {0x0004, "zh-tw"},
  };
  // Failures print the id in hexadecimal, matching how the table is written.
  for (auto& c : cases) EXPECT_EQ(langFromLangId(c.id), c.code) << std::hex << c.id;
}

TEST(Languages, FromLocaleName) {
  struct Case {
    const char* locale;
    const char* code;
  } cases[] = {
      {"zh_CN.UTF-8", "zh-cn"}, {"zh_SG", "zh-cn"},    {"zh_TW.UTF-8", "zh-tw"},
      {"zh_HK", "zh-tw"},       {"zh", "zh-tw"},       {"pt_PT.UTF-8", "pt"},
      {"pt_BR", "pt"},          {"pt", "pt"},          {"de_AT@euro", "de"},
      {"de-DE", "de"},          {"es_MX.UTF-8", "es"}, {"fr_CA", "fr"},
      {"ja_JP.eucJP", "ja"},    {"ko_KR", "ko"},       {"th_TH", "th"},
      {"id_ID", "id"},          {"in_ID", "id"},       {"vi_VN", "vi"},
      {"en_GB", "en"},          {"ar_EG", "en"},       {"C", "en"},
      {"POSIX", "en"},          {"C.UTF-8", "en"},     {"", "en"},
      {"EN_us", "en"},          {"DE_de", "de"},
  };
  for (auto& c : cases) EXPECT_EQ(langFromLocale(c.locale), c.code) << c.locale;
}

// The first match wins in this order: the first entry of the colon-separated LANGUAGE list, then
// LC_ALL, LC_MESSAGES and LANG. Empty values are skipped, and none at all gives English.
TEST(Languages, LocaleEnvironmentOrder) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reads the display language, not the environment";
#else
  struct Case {
    const char *language, *lcAll, *lcMessages, *lang, *code;
  } cases[] = {
      {"fr:de", "ko_KR", "ja_JP", "de_DE", "fr"},
      {"", "ko_KR.UTF-8", "ja_JP", "de_DE", "ko"},
      {"", "", "ja_JP", "de_DE", "ja"},
      {"", "", "", "zh_SG.UTF-8", "zh-cn"},
      {"", "", "", "", "en"},
  };
  for (auto& c : cases) {
    test::ScopedEnv env(
        {{"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}});
    EXPECT_EQ(uiLanguage(), c.code) << c.language << " " << c.lcAll << " " << c.lcMessages << " " << c.lang;
  }
#endif
}

}  // namespace
}  // namespace ostrel
