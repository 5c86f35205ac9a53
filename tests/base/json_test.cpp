/*
 * Checks the json module. Decoding into structs goes through Fields, with case-insensitive names,
 * later duplicates winning and null leaving a value alone. A type error fails the decode but still
 * lets the other members fill in, while a syntax error decodes nothing. It also covers the repair
 * of bad UTF-8 and unpaired surrogates, the nesting limit, and what Writer and quoteJson produce.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/json.h"
#include "base/text.h"

namespace ostrel {
namespace {

struct Inner {
  std::string Name;
  int64_t N = 0;
};
// Binds Inner's members to the JSON names name and n. The label passed to decode names this object
// in error messages.
Status decodeJson(const json::Value& v, Inner& o) {
  return json::Fields().add("name", o.Name).add("n", o.N).decode(v, "inner");
}

// Count starts at 7, so a case can tell a member left alone (absent or null) from one that was
// set.
struct Rec {
  std::string text;
  int64_t Count = 7;
  bool Flag = false;
  std::vector<std::string> List;
  std::map<std::string, Inner> Map;
};
// The JSON names given to add, not the C++ member names, are what documents are matched against.
// Member text being lowercase beside capitalised members makes no difference.
Status decodeJson(const json::Value& v, Rec& o) {
  return json::Fields()
      .add("text", o.text)
      .add("count", o.Count)
      .add("flag", o.Flag)
      .add("list", o.List)
      .add("map", o.Map)
      .decode(v, "rec");
}

TEST(JsonRead, LenientRules) {
  struct Case {
    const char* doc;
    std::string text;
    int64_t count;
    bool flag;
  };
  // Each row gives a document and the text, count and flag expected after decoding it into a fresh
  // Rec. Seven and false are Rec's defaults and mark members left untouched.
  const Case cases[] = {
      {R"({"text":"a","count":1})", "a", 1, false},
      {R"({"TEXT":"b"})", "b", 7, false},                          // names match ignoring case
      {R"({"text":"a","Text":"c"})", "c", 7, false},               // the later of two names wins
      {R"({"text":null,"count":null,"flag":true})", "", 7, true},  // null leaves the value
      {R"({"unknown":{"deep":[1,2,{"x":null}]},"flag":true})", "", 7, true},
  };
  for (auto& c : cases) {
    Rec r;
    ASSERT_TRUE(json::decodeDocument(c.doc, r)) << c.doc;
    EXPECT_EQ(r.text, c.text) << c.doc;
    EXPECT_EQ(r.Count, c.count) << c.doc;
    EXPECT_EQ(r.Flag, c.flag) << c.doc;
  }
}

TEST(JsonRead, ExactMatchPreferredOverFolded) {
  // "Count" and "count" are both fields: each member goes to its exact twin.
  struct Two {
    int64_t Upper = 0, Lower = 0;
  } t;
  auto doc = json::parse(R"({"count":1,"Count":2,"COUNT":3})");
  ASSERT_TRUE(doc);
  // The fields are added as Count, then count. The exact names send 2 to Upper and 1 to Lower.
  ASSERT_TRUE(json::Fields().add("Count", t.Upper).add("count", t.Lower).decode(*doc, "two"));
  // "COUNT" has no exact twin and folds to the first matching field.
  EXPECT_EQ(t.Upper, 3);
  EXPECT_EQ(t.Lower, 1);
}

TEST(JsonRead, WrongTypesAreErrorsButTheRestDecodes) {
  // Each document breaks one rule: a quoted number, a fraction, an exponent even with a whole
  // value, a number for a bool, a string for a list, a number for a string, an integer beyond
  // int64, and an array at the top level.
  const char* bad[] = {R"({"count":"5"})",
                       R"({"count":1.5})",
                       R"({"count":1e3})",
                       R"({"flag":1})",
                       R"({"list":"x"})",
                       R"({"text":5})",
                       R"({"count":99999999999999999999})",
                       R"([1])"};
  for (auto* d : bad) {
    Rec r;
    EXPECT_FALSE(json::decodeDocument(d, r)) << d;
  }
  Rec r;
  // The bad count fails the whole decode, yet text and both map entries are still filled in.
  // Callers must not assume that an error left the target unchanged.
  auto s =
      json::decodeDocument(R"({"count":"x","text":"kept","map":{"b":{"name":"B","n":2},"a":{"n":1}}})", r);
  EXPECT_FALSE(s);
  EXPECT_EQ(r.text, "kept");
  ASSERT_EQ(r.Map.size(), 2u);
  EXPECT_EQ(r.Map["b"].Name, "B");
  EXPECT_EQ(r.Map["a"].N, 1);
}

TEST(JsonRead, SyntaxErrorsDecodeNothing) {
  // Covers truncated, trailing-comma, trailing-garbage, empty and unclosed documents. text staying
  // empty shows that nothing is decoded before a syntax error.
  for (const char* d : {"{", R"({"text":"a",})", R"({"text":"a"} x)", "", R"({"text":"a")"}) {
    Rec r;
    EXPECT_FALSE(json::decodeDocument(d, r)) << d;
    EXPECT_EQ(r.text, "") << d;
  }
}

TEST(JsonRead, UnpairedSurrogateEscapesBecomeReplacementCharacters) {
  struct {
    const char* doc;
    std::string want;
  } cases[] = {
      {R"({"text":"a\udc00b"})",
       "a\xEF\xBF\xBD"
       "b"},
      {R"({"text":"\ud800"})", "\xEF\xBF\xBD"},
      {R"({"text":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},  // a proper pair stays
      {R"({"text":"\\udc00"})", "\\udc00"},                // an escaped backslash, no escape
      {R"({"text":"\ud800\u0041"})",
       "\xEF\xBF\xBD"
       "A"},
  };
  for (auto& c : cases) {
    Rec r;
    ASSERT_TRUE(json::decodeDocument(c.doc, r)) << c.doc;
    EXPECT_EQ(r.text, c.want) << c.doc;
    // validUtf8 confirms that the repaired text is well formed, not only that it equals the
    // expected bytes.
    EXPECT_TRUE(validUtf8(r.text)) << c.doc;
  }
}

TEST(JsonRead, InvalidUtf8BytesBecomeReplacementCharacters) {
  struct {
    std::string doc;
    std::string want;
  } cases[] = {
      {"{\"text\":\"a\xff"
       "b\"}",
       "a\xEF\xBF\xBD"
       "b"},
      {"{\"text\":\"\xC3\"}", "\xEF\xBF\xBD"},                                  // cut sequence
      {"{\"text\":\"\xED\xA0\x80\"}", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"{\"text\":\"\xC3\xA9\"}", "\xC3\xA9"},                                  // valid text stays
  };
  // The encoded surrogate is refused byte by byte, giving one replacement character for each of
  // its three bytes.
  for (auto& c : cases) {
    Rec r;
    ASSERT_TRUE(json::decodeDocument(c.doc, r)) << c.doc;
    EXPECT_EQ(r.text, c.want) << c.doc;
  }
}

// Deep nesting is a syntax error like any other, not a crash of the recursive reader.
TEST(JsonRead, NestingIsBounded) {
  Rec r;
  // 130000 open brackets go past the limit early. The reported offset 64 is the index of the first
  // bracket beyond kMaxDepth levels (offsets 0 to 63).
  auto deep = json::decodeDocument(std::string(130000, '['), r);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "invalid json: nesting deeper than 64 levels at offset 64");
  // Exactly kMaxDepth levels parse and one more wrapping bracket fails, so the limit counts levels
  // inclusively.
  std::string ok64 = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
  EXPECT_TRUE(json::parse(ok64));
  std::string deeper = "[" + ok64 + "]";
  EXPECT_FALSE(json::parse(deeper));
  // Brackets inside strings are text.
  EXPECT_TRUE(json::decodeDocument("{\"text\":\"" + std::string(1000, '[') + "\\\"{\"}", r));
  EXPECT_EQ(r.text, std::string(1000, '[') + "\"{");
}

TEST(JsonWrite, CompactAndIndentedForms) {
  json::Writer c;
  c.beginObject().key("a").string("<x> & \"y\"\n").key("n").integer(-3).key("e").beginArray().endArray();
  c.key("o").beginObject().endObject().key("l").beginArray().integer(1).boolean(false).endArray().endObject();
  EXPECT_EQ(c.text(), R"({"a":"\u003cx\u003e \u0026 \"y\"\n","n":-3,"e":[],"o":{},"l":[1,false]})");

  // Writer(true) indents two spaces per level and puts a space after each colon, but an empty
  // container stays on one line as {}.
  json::Writer w(true);
  w.beginObject().key("a").integer(1).key("l").beginArray().string("x").endArray().key("o").beginObject();
  w.key("k").boolean(true).endObject().key("e").beginObject().endObject().endObject();
  EXPECT_EQ(w.text(),
            "{\n  \"a\": 1,\n  \"l\": [\n    \"x\"\n  ],\n  \"o\": {\n    \"k\": true\n  },\n  \"e\": {}\n}");
}

TEST(JsonWrite, StringEscapes) {
  EXPECT_EQ(json::quoteJson(std::string("\x01\t\\", 3)), R"("\u0001\t\\")");
  // Valid multibyte text passes through raw except U+2028, which is escaped.
  EXPECT_EQ(json::quoteJson("caf\xC3\xA9 \xE2\x80\xA8"), "\"caf\xC3\xA9 \\u2028\"");
  EXPECT_EQ(json::quoteJson("bad\xFF"), R"("bad\ufffd")");
}

}  // namespace
}  // namespace ostrel
