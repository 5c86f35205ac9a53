// Error values: a short lower-case English message, an optional wrapped cause,
// and an optional identity tag for the few sentinel errors callers compare.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
#else
#include "base/expected_fallback.h"
#endif

namespace ostrel {

#if defined(__cpp_lib_expected)
using std::expected;
using std::unexpected;
#endif

// Identity of a sentinel error; compared by address.
struct ErrorTag {
  const char* name;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(const ErrorTag* tag, std::string message) : message_(std::move(message)), tag_(tag) {}

  // The full text shown to the user ("context: cause").
  const std::string& message() const { return message_; }
  const ErrorTag* tag() const { return tag_; }
  const Error* cause() const { return cause_.get(); }

  // Returns an error whose message is prefix + ": " + this message and whose cause is this
  // error, so `is` still finds sentinels through the wrapping.
  Error wrap(const std::string& prefix) const;

  // True when this error or any error it wraps carries the tag.
  bool is(const ErrorTag& tag) const;

 private:
  std::string message_;
  const ErrorTag* tag_ = nullptr;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = expected<T, Error>;
using Status = expected<void, Error>;

inline unexpected<Error> fail(std::string message) { return unexpected(Error(std::move(message))); }
inline unexpected<Error> fail(Error e) { return unexpected(std::move(e)); }
inline Status ok() { return {}; }

}  // namespace ostrel

// Propagates the error of an expression of type Result<T>/Status.
#define OSTREL_TRY(expr)                                          \
  do {                                                            \
    auto ostrel_try_r_ = (expr);                                  \
    if (!ostrel_try_r_) return ::ostrel::unexpected(ostrel_try_r_.error()); \
  } while (0)

#define OSTREL_CONCAT_INNER(a, b) a##b
#define OSTREL_CONCAT(a, b) OSTREL_CONCAT_INNER(a, b)
// Declares `var` from the value of a Result<T> or returns its error.
#define OSTREL_ASSIGN_OR_RETURN(var, expr)                                   \
  auto OSTREL_CONCAT(ostrel_r_, __LINE__) = (expr);                          \
  if (!OSTREL_CONCAT(ostrel_r_, __LINE__))                                   \
    return ::ostrel::unexpected(OSTREL_CONCAT(ostrel_r_, __LINE__).error());      \
  var = std::move(*OSTREL_CONCAT(ostrel_r_, __LINE__))
