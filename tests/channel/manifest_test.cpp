#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

#include "base/json.h"
#include "base/text.h"
#include "channel/manifest.h"

namespace ostrel {

namespace {

// Peak resident memory of the process so far; on Linux the peak is reset first when asked.
uint64_t peakMemory(bool reset) {
#ifdef _WIN32
  (void)reset;
  PROCESS_MEMORY_COUNTERS pmc{};
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return pmc.PeakWorkingSetSize;
#else
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  unsigned long long kb = 0;
  while (std::getline(status, line))
    if (std::sscanf(line.c_str(), "VmHWM: %llu kB", &kb) == 1) break;
  return kb * 1024;
#endif
}

TEST(SafeRelPath, AcceptsAndRejects) {
  for (const char* p : {"Data/level1.pak", "video/intro.mp4", "x/.ostrel/y", ".hidden/a", " lead/x",
                        "名前/ファイル.bin", "a/.b", ".ostre", "console/a", "com10/lpt0", "prnt.txt",
                        "aux_/x", "~1/a", "a~b1", "x~1y", "nul_.dat", "COM/x"})
    EXPECT_TRUE(safeRelPath(p)) << p;
  for (const char* p : {"",          "/abs.txt",   "C:/game.exe", "data\\file.bin",
                        "a//b",      "a/",         "./a",         "a/../b",
                        "a/b.",      "a /b",       "a/b ",        ".ostrel/state.json",
                        ".OSTREL/x", ".ostrelfoo", ".ostrel",     "..",
                        "a*b",       "a?b",        "a\"b",        "a<b",
                        "a>b",       "a|b",        "a:b"})
    EXPECT_FALSE(safeRelPath(p)) << p;
}

// Names Linux accepts but Windows cannot hold as the manifest says, or that are not text.
TEST(SafeRelPath, RejectsWhatWindowsCannotNameOrWouldAlias) {
  for (std::string p : {std::string("Game/run.exe\0x", 14),
                        std::string("a\nDONE"),
                        std::string("a\rb"),
                        std::string("a\tb"),
                        std::string("a\x7f"
                                    "b"),
                        std::string("\x01"),
                        std::string("a\xffz"),
                        std::string("CON"),
                        std::string("con.txt"),
                        std::string("x/LPT9.dat"),
                        std::string("Nul"),
                        std::string("aux.tar.gz"),
                        std::string("com1"),
                        std::string("PRN/a"),
                        std::string("CON .txt"),
                        std::string("COM\xC2\xB9"),
                        std::string("a./b"),
                        std::string("b "),
                        std::string("OSTREL~1/x"),
                        std::string("ostrel~1.dat/state.json"),
                        std::string("d/PROGRA~12.TXT"),
                        std::string(".Ostrel/x")})
    EXPECT_FALSE(safeRelPath(p)) << quote(p);
}

// Each document is decoded by the streaming decoder and by the tree reference; the records
// and errors must be the same. The cases cover the lenient rules one by one.
TEST(ManifestDecode, MatchesTheTreeDecoderOnEveryRule) {
  const char* docs[] = {
      // names ignoring case, unknown members (also nested ones holding known names) ignored
      R"({"Schema":1,"EXE":"g.exe","Product":"p","VERSION":"1","build":"b","args":["-a","-b"],
          "extra":{"files":[1,{"p":"evil"}],"exe":"no"},"more":[{"schema":9},[[]]],
          "files":[{"P":"a","S":5,"H":"AB","O":"o/1","Z":"gz","ZS":3,"junk":{"p":"x"}},{"p":"b"}]})",
      // later duplicates win, whole lists are replaced, null leaves a value
      R"({"schema":1,"exe":"first","EXE":"second","exe":null,"args":["x"],"args":[],"args":null,
          "files":[{"p":"old"}],"files":[{"p":"new","s":1,"s":2,"s":null}],"files":null})",
      // null entries keep default values
      R"({"schema":1,"exe":"e","args":[null,"a"],"files":[null,{"p":"a"}]})",
      // wrong types: the first error is reported after the rest was decoded
      R"({"schema":"1","exe":"e","files":[{"p":"a"}]})",
      R"({"schema":1.0,"exe":"e","files":[{"p":"a"}]})",
      R"({"schema":1,"exe":5,"files":[{"p":"a"}]})",
      R"({"schema":1,"exe":"e","files":{"p":"a"}})",
      R"({"schema":1,"exe":"e","files":[{"p":"a","s":"5"},{"p":7}]})",
      R"({"schema":1,"exe":"e","files":[{"p":"a","zs":-1,"s":18446744073709551615}]})",
      R"({"schema":1,"exe":"e","files":[{"p":"a","s":9223372036854775807,"zs":-9223372036854775808}]})",
      R"({"schema":1,"exe":"e","files":[[],"x",{"p":"a"}]})",
      R"({"schema":1,"exe":"e","args":[1,{"a":1},["b"],"ok"],"files":[{"p":"a"}]})",
      R"({"schema":1,"exe":"e","args":"x","files":[{"p":"a","h":{"a":[1]},"o":true}]})",
      // not an object, or null
      R"([{"schema":1}])",
      R"("manifest")",
      R"(null)",
      // syntax and encoding errors: nothing is decoded
      R"({"schema":1,"exe":"e")",
      R"({"schema":1,"exe":"e"} x)",
      "",
      "{\"schema\":1,\"exe\":\"\xff\"}",
  };
  for (const char* doc : docs) {
    Manifest tree;
    Status want = decodeManifestTree(doc, tree);
    Manifest streamed;
    Status got = decodeManifestJson(doc, streamed);
    ASSERT_EQ(got.has_value(), want.has_value()) << doc << "\n" << (got ? "" : got.error().message());
    if (!want) {
      EXPECT_EQ(got.error().message(), want.error().message()) << doc;
      if (want.error().message().starts_with("invalid json"))
        continue;  // nothing is used after a syntax error
    }
    EXPECT_TRUE(streamed == tree) << doc;
  }
}

TEST(ManifestDecode, RecordsAndTypeErrorTexts) {
  Manifest m;
  ASSERT_TRUE(decodeManifestJson(
      R"({"schema":1,"exe":"Game.exe","files":[{"p":"a","s":10,"h":"AA","o":"o/a","z":"gz","zs":4},{"p":"b","s":3}]})",
      m));
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(netSize(m.files[0]), 4);
  EXPECT_EQ(netSize(m.files[1]), 3);

  struct Case {
    const char* doc;
    const char* error;
  } cases[] = {
      {R"({"schema":"1"})", "json: cannot decode string into schema of type integer"},
      {R"({"files":[{"s":1.5}]})", "json: cannot decode number into s of type integer"},
      {R"({"files":[{"p":"a"},3]})", "json: cannot decode number into files of type object"},
      {R"({"args":[true]})", "json: cannot decode boolean into args of type string"},
      {R"({"files":{}})", "json: cannot decode object into files of type array"},
      {R"([])", "json: cannot decode array into manifest of type object"},
  };
  for (auto& c : cases) {
    Manifest x;
    auto s = decodeManifestJson(c.doc, x);
    ASSERT_FALSE(s) << c.doc;
    EXPECT_EQ(s.error().message(), c.error) << c.doc;
  }
}

TEST(ManifestDecode, FormatChecks) {
  struct Case {
    std::string doc;
    std::string error;  // empty: accepted
  } cases[] = {
      {R"({"schema":1,"exe":"G.exe","files":[{"p":"Data/level1.pak"}]})", ""},
      {R"({"schema":2,"exe":"G.exe","files":[{"p":"a"}]})", "unknown manifest format"},
      {R"({"exe":"G.exe","files":[{"p":"a"}]})", "unknown manifest format"},
      {R"({"schema":1,"files":[{"p":"a"}]})", "unknown manifest format"},
      {R"({"schema":1,"exe":"","files":[{"p":"a"}]})", "unknown manifest format"},
      {R"({"schema":1,"exe":"G.exe","files":[]})", "unknown manifest format"},
      {R"({"schema":1,"exe":"G.exe"})", "unknown manifest format"},
      {R"(null)", "unknown manifest format"},
      // the first unsafe path in list order is quoted
      {R"({"schema":1,"exe":"G.exe","files":[{"p":"ok"},{"p":"a/../b"},{"p":"/abs"}]})",
       R"(unsafe path in manifest: "a/../b")"},
      {R"({"schema":1,"exe":"G.exe","files":[{"p":"x\\y\"\n"}]})", R"(unsafe path in manifest: "x\\y\"\n")"},
      {R"({"schema":1,"exe":"G.exe","files":[{"s":1}]})", R"(unsafe path in manifest: "")"},
      {R"({"schema":1,"exe":"G.exe","files":[{"p":".OSTREL/state.json"}]})",
       R"(unsafe path in manifest: ".OSTREL/state.json")"},
      // the game program passes the same rules, after the files
      {R"({"schema":1,"exe":"bin/../../x.exe","files":[{"p":"a"}]})",
       R"(unsafe path in manifest: "bin/../../x.exe")"},
      {R"({"schema":1,"exe":"CON.exe","files":[{"p":"a/../b"}]})", R"(unsafe path in manifest: "a/../b")"},
      {R"({"schema":1,"exe":"Game/run.exe\u0000x","files":[{"p":"a"}]})",
       R"(unsafe path in manifest: "Game/run.exe\x00x")"},
      {R"({"schema":1,"exe":"G.exe","files":[{"p":"a\nDONE b"}]})",
       R"(unsafe path in manifest: "a\nDONE b")"},
      {R"({"schema":1,"exe":"G.exe","files":[{"p":"a"}])",
       "invalid json: Missing a comma or '}' after an object member. at offset 45"},
  };
  for (auto& c : cases) {
    auto m = decodeManifest(c.doc);
    if (c.error.empty()) {
      EXPECT_TRUE(m) << c.doc << ": " << m.error().message();
    } else {
      ASSERT_FALSE(m) << c.doc;
      EXPECT_EQ(m.error().message(), c.error) << c.doc;
    }
  }
}

// Entries are checked as they close: a flood of empty entries costs no memory per entry,
// and the error is the one a full decode would give.
TEST(ManifestDecode, FloodOfEmptyEntriesStaysSmall) {
  std::string doc = R"({"schema":1,"exe":"e","files":[{"p":"ok"},{"p":"a\\b"})";
  doc.reserve(64 << 20);
  while (doc.size() < (64 << 20) - 16) doc += ",{},null";
  doc += R"(,{"p":"c"}]})";
  uint64_t before = peakMemory(true);
  auto m = decodeManifest(doc);
  uint64_t after = peakMemory(false);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message(), R"(unsafe path in manifest: "a\\b")");
  EXPECT_LT(after - before, uint64_t{256} << 20);

  // A later "files" list replaces the earlier one whole, unsafe entries and all.
  auto later = decodeManifest(R"({"schema":1,"exe":"e","files":[{},{}],"files":[{"p":"a"},{"p":"b"}]})");
  ASSERT_TRUE(later) << later.error().message();
  EXPECT_EQ(later->files.size(), 2u);
  // A type error inside the flood still comes first.
  auto typed = decodeManifest(R"({"schema":1,"exe":"e","files":[{},{},{"s":"x"}]})");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().message(), "json: cannot decode string into s of type integer");
}

// Short safe entries pass the path checks, so their number is what bounds the memory.
TEST(ManifestDecode, MoreEntriesThanTheLimitAreRefused) {
  std::string doc = R"({"schema":1,"exe":"e","files":[{"p":"a"})";
  doc.reserve(11 * (kMaxManifestFiles + 2) + 64);
  for (size_t i = 0; i < kMaxManifestFiles; ++i) doc += R"(,{"p":"a"})";
  doc += "]}";
  uint64_t before = peakMemory(true);
  auto m = decodeManifest(doc);
  uint64_t after = peakMemory(false);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message(), "manifest lists more than 1000000 files");
  EXPECT_LT(after - before, uint64_t{256} << 20);
}

TEST(ManifestDecode, DeepNestingIsASyntaxError) {
  std::string doc = R"({"schema":1,"exe":"e","files":[{"p":"a","x":)" + std::string(130000, '[');
  Manifest tree, streamed;
  auto want = decodeManifestTree(doc, tree);
  auto got = decodeManifestJson(doc, streamed);
  ASSERT_FALSE(want);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), want.error().message());
  EXPECT_TRUE(got.error().message().starts_with("invalid json: nesting deeper than 64 levels"));
}

TEST(ManifestDecode, KeepsDocumentOrderAndDuplicatePaths) {
  std::string doc = R"({"schema":1,"exe":"e","files":[)";
  for (int i = 0; i < 3000; ++i) doc += strf(R"(%s{"p":"d/f%d","s":%d})", i ? "," : "", 2999 - i, i);
  doc += R"(,{"p":"d/f0","s":-1}]})";
  auto m = decodeManifest(doc);
  ASSERT_TRUE(m) << m.error().message();
  ASSERT_EQ(m->files.size(), 3001u);
  EXPECT_EQ(m->files[0].path, "d/f2999");
  EXPECT_EQ(m->files[2999].path, "d/f0");
  EXPECT_EQ(m->files[2999].size, 2999);
  EXPECT_EQ(m->files[3000].size, -1);
}

}  // namespace
}  // namespace ostrel
