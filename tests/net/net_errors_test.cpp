#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/paths.h"
#include "net/net_errors.h"
#include "test_support.h"

namespace ostrel {
namespace {

// The words the page's error rule looks for (page/app.js), compared the way it compares.
bool pageSaysNetwork(const std::string& text) {
  static const char* words[] = {"dial tcp", "timeout", "connection", "no such host",
                                "eof",      "reset",   "tls",        "network"};
  std::string lower;
  for (char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  for (const char* w : words)
    if (lower.find(w) != std::string::npos) return true;
  for (size_t i = 0; i + 5 < lower.size(); ++i)
    if (lower.compare(i, 5, "http ") == 0 && lower[i + 5] >= '0' && lower[i + 5] <= '9') return true;
  return false;
}

// The messages the backends and the stall watchdog make, as the page test feeds them to
// the page's own rule.
std::vector<std::string> expectedTexts() {
  std::vector<std::string> out;
  for (NetFailure f : kNetFailures)
    if (f != NetFailure::BadUrl)
      out.push_back(transportError("https://cdn.test/pc/latest.json", f, "").message());
  out.push_back("Data/level1.pak: network timeout: no data for 45 s");
  return out;
}

TEST(NetErrors, EveryTransportKindReadsAsANetworkProblem) {
  for (NetFailure f : kNetFailures) {
    std::string text = netFailureText(f);
    EXPECT_EQ(pageSaysNetwork(text), f != NetFailure::BadUrl) << text;
  }
  EXPECT_EQ(transportError("https://h/x", NetFailure::NoHost, "could not resolve host: h").message(),
            "get https://h/x: no such host (could not resolve host: h)");
  EXPECT_EQ(transportError("https://h/x", NetFailure::Reset, "").message(),
            "get https://h/x: connection reset");
}

// tests/page/net_error_texts.json is what the page test runs through the real page; it
// must list exactly what the launcher says.
TEST(NetErrors, PageFixtureListsTheLauncherTexts) {
  std::string path =
      joinPath(test::testEnvPath("OSTREL_TEST_SOURCE"), "tests", "page", "net_error_texts.json");
  auto doc = json::parse(test::readText(path));
  ASSERT_TRUE(doc) << doc.error().message();
  std::vector<std::string> listed;
  ASSERT_TRUE(json::decodeValue(*doc, listed, "texts"));
  EXPECT_EQ(listed, expectedTexts());
  for (auto& t : listed) EXPECT_TRUE(pageSaysNetwork(t)) << t;
}

}  // namespace
}  // namespace ostrel
