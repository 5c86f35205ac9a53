// Error values: a short lower-case English message, a kind set where the error is made, an
// optional wrapped cause, and an optional identity tag for the few sentinel errors callers
// compare. Results are [[nodiscard]]: a dropped result is a decision written in the code.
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

// What went wrong, in classes callers decide on; the message stays the text users see.
enum class ErrorKind {
  Other,
  Network,       // no connection, timeout, reset, TLS, early end of a body
  HttpStatus,    // the server answered with a status other than the expected one
  Integrity,     // a digest, size or signature does not match
  NoSpace,       // the disk is full or would be
  GameRunning,   // the game holds its files
  Paused,        // the user paused the run
  Canceled,      // the run's context ended (cancel, deadline)
  Busy,          // another run works on the folder
  InvalidInput,  // a document, argument or setting that is malformed or out of bounds
  Io,            // a file-system or operating-system call failed
};

// The kind's name, for logs and tests.
const char* kindName(ErrorKind k);

// Identity of a sentinel error; compared by address. Errors made with a tag get its kind.
struct ErrorTag {
  const char* name;
  ErrorKind kind = ErrorKind::Other;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(ErrorKind kind, std::string message) : message_(std::move(message)), kind_(kind) {}
  Error(const ErrorTag* tag, std::string message)
      : message_(std::move(message)), tag_(tag), kind_(tag ? tag->kind : ErrorKind::Other) {}
  // A sentinel whose kind differs from its tag's (a cancel whose canceller knows the cause).
  Error(const ErrorTag* tag, ErrorKind kind, std::string message)
      : message_(std::move(message)), tag_(tag), kind_(kind) {}

  // The full text shown to the user ("context: cause").
  const std::string& message() const { return message_; }
  const ErrorTag* tag() const { return tag_; }
  const Error* cause() const { return cause_.get(); }
  // The kind given where the error was made; wrapping keeps it.
  ErrorKind kind() const { return kind_; }

  // Returns an error whose message is prefix + ": " + this message and whose cause is this
  // error, so `is` still finds sentinels through the wrapping.
  Error wrap(const std::string& prefix) const;

  // True when this error or any error it wraps carries the tag.
  bool is(const ErrorTag& tag) const;

 private:
  std::string message_;
  const ErrorTag* tag_ = nullptr;
  ErrorKind kind_ = ErrorKind::Other;
  std::shared_ptr<const Error> cause_;
};

// A value or an error. A distinct type rather than an alias so that it can be [[nodiscard]].
template <class T>
class [[nodiscard]] Result : public expected<T, Error> {
 public:
  using Base = expected<T, Error>;
  using Base::Base;
  Result() = default;
  Result(const Base& b) : Base(b) {}
  Result(Base&& b) : Base(std::move(b)) {}
};
using Status = Result<void>;

inline unexpected<Error> fail(std::string message) { return unexpected(Error(std::move(message))); }
inline unexpected<Error> fail(ErrorKind kind, std::string message) {
  return unexpected(Error(kind, std::move(message)));
}
inline unexpected<Error> fail(Error e) { return unexpected(std::move(e)); }
inline Status ok() { return {}; }

// Drops a result on purpose; `why` is the reason, kept in the code where it is decided.
template <class R>
inline void ignoreResult(R&&, const char* /*why*/) {}

}  // namespace ostrel

// Propagates the error of an expression of type Result<T>/Status.
#define OSTREL_TRY(expr)                                                    \
  do {                                                                      \
    auto ostrel_try_r_ = (expr);                                            \
    if (!ostrel_try_r_) return ::ostrel::unexpected(ostrel_try_r_.error()); \
  } while (0)

#define OSTREL_CONCAT_INNER(a, b) a##b
#define OSTREL_CONCAT(a, b) OSTREL_CONCAT_INNER(a, b)
// Declares `var` from the value of a Result<T> or returns its error.
#define OSTREL_ASSIGN_OR_RETURN(var, expr)                                   \
  auto OSTREL_CONCAT(ostrel_r_, __LINE__) = (expr);                          \
  if (!OSTREL_CONCAT(ostrel_r_, __LINE__))                                   \
    return ::ostrel::unexpected(OSTREL_CONCAT(ostrel_r_, __LINE__).error()); \
  var = std::move(*OSTREL_CONCAT(ostrel_r_, __LINE__))
