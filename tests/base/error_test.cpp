// Errors carry the kind set where they were made, through wrapping and cancellation.
#include <gtest/gtest.h>

#include <cerrno>

#include "base/context.h"
#include "base/error.h"
#include "base/json.h"
#include "net/net_errors.h"
#include "sys/file.h"
#include "sys/os_error.h"

namespace ostrel {
namespace {

// Errors made with this tag report its kind, Busy; is() looks for this tag object, not for
// matching text.
const ErrorTag kTestTag{"test-sentinel", ErrorKind::Busy};

TEST(ErrorKinds, SetWhereMadeAndKeptThroughWrapping) {
  Error plain("something");
  EXPECT_EQ(plain.kind(), ErrorKind::Other);
  Error tagged(&kTestTag, "busy");
  EXPECT_EQ(tagged.kind(), ErrorKind::Busy);
  // Each wrap puts its word and a colon in front, so the outermost wrap comes first in the
  // message, while the kind and the tag pass through unchanged.
  Error wrapped = tagged.wrap("install").wrap("run");
  EXPECT_EQ(wrapped.message(), "run: install: busy");
  EXPECT_EQ(wrapped.kind(), ErrorKind::Busy);
  EXPECT_TRUE(wrapped.is(kTestTag));
  EXPECT_STREQ(kindName(wrapped.kind()), "busy");
}

TEST(ErrorKinds, TheFactoriesOfEachLayer) {
  struct Case {
    const char* what;
    Error err;
    ErrorKind want;
  };
  // The object is cut off inside the array, so parsing fails and its error serves as the
  // malformed-json case.
  auto parsed = json::parse("{\"a\": [1, }");
  ASSERT_FALSE(parsed);
  // The parent folder does not exist, so the open fails with an error whose kind is expected to be
  // Io.
  auto missing = FileHandle::open("/nonexistent-folder-for-kinds/x", FileHandle::Mode::Read);
  ASSERT_FALSE(missing);
  const Case cases[] = {
      {"malformed json", parsed.error(), ErrorKind::InvalidInput},
      {"transport", transportError("http://127.0.0.1/x", NetFailure::Refused, ""), ErrorKind::Network},
      {"file not found", missing.error(), ErrorKind::Io},
#ifndef _WIN32
      {"disk full", errnoError("write", "/x", ENOSPC), ErrorKind::NoSpace},
#else
      {"disk full", winError("write", "C:\\x", 112 /* ERROR_DISK_FULL */), ErrorKind::NoSpace},
#endif
  };
  // The case label and the full message are printed on a mismatch, so a wrong kind can be traced
  // to the layer that made it.
  for (const auto& c : cases) EXPECT_EQ(c.err.kind(), c.want) << c.what << ": " << c.err.message();
}

TEST(ErrorKinds, ACancelSaysItsCause) {
  Context root = Context::background();
  Context plain = root.withCancel();
  plain.cancel();
  ASSERT_TRUE(plain.err());
  EXPECT_EQ(plain.err()->kind(), ErrorKind::Canceled);
  EXPECT_TRUE(plain.err()->is(kCanceledTag));

  Context parent = root.withCancel();
  Context child = parent.withCancel();
  // A cancel with a reason replaces the default message and kind, and a child context reports
  // both.
  parent.cancel("network timeout: no data for 45 s", ErrorKind::Network);
  ASSERT_TRUE(child.err());
  EXPECT_EQ(child.err()->message(), "network timeout: no data for 45 s");
  EXPECT_EQ(child.err()->kind(), ErrorKind::Network);
  EXPECT_TRUE(child.err()->is(kCanceledTag));  // still recognised as a cancel by identity
}

}  // namespace
}  // namespace ostrel
