// The page-call messages both window hosts receive, and the replies they send back.
#include "sys/page_call.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(PageCall, MessagesThatAreNotACallAreIgnored) {
  // Each text fails one rule: it has no object, no integer id, no string name, or args that are
  // not an array. The last text is cut off before its closing brace.
  for (const char* text :
       {"", "null", "[]", "{\"id\":1}", "{\"name\":\"goState\"}", "{\"id\":\"1\",\"name\":\"goState\"}",
        "{\"id\":1.5,\"name\":\"goState\"}", "{\"id\":1,\"name\":7}",
        "{\"id\":1,\"name\":\"goState\",\"args\":{\"0\":1}}",
        "{\"id\":1,\"name\":\"goState\",\"args\":\"x\"}", "{\"id\":1,\"name\":\"goState\""}) {
    EXPECT_FALSE(parsePageCall(text)) << text;
  }
  // argsJson keeps the args array as raw JSON text, nested values included, for the handler to
  // parse.
  auto call = parsePageCall(R"({"id":7,"name":"goSetup","args":["ja",3,{"a":[1]}]})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, 7);
  EXPECT_EQ(call->name, "goSetup");
  EXPECT_EQ(call->argsJson, R"(["ja",3,{"a":[1]}])");
  // A call without args is given an empty array.
  EXPECT_EQ(parsePageCall(R"({"id":8,"name":"goState"})")->argsJson, "[]");
}

// An empty result becomes JSON null. A failure message is sent as an escaped JSON string. A
// missing handler is answered with an error that names the function.
TEST(PageCall, RepliesAreAlwaysValidJson) {
  PageCall call{3, "goThing", "[1]"};
  std::string seen;
  auto echo = [&](const std::string& args) -> Result<std::string> {
    seen = args;
    return std::string("{\"a\":1}");
  };
  PageReply r = answerPageCall(call, echo);
  EXPECT_EQ(seen, "[1]");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.id, 3);
  EXPECT_EQ(r.valueJson, "{\"a\":1}");

  r = answerPageCall(call, [](const std::string&) -> Result<std::string> { return std::string(); });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.valueJson, "null");

  r = answerPageCall(call, [](const std::string&) -> Result<std::string> { return fail("bad \"dir\"\n"); });
  EXPECT_FALSE(r.ok);
  // The quotes and the newline in the message are escaped so that the reply text stays valid JSON.
  EXPECT_EQ(r.valueJson, "\"bad \\\"dir\\\"\\n\"");

  r = answerPageCall(call, nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.valueJson, "\"unknown function \\\"goThing\\\"\"");
}

}  // namespace
}  // namespace ostrel
