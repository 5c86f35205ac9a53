/*
 * Gives each error kind a stable lowercase name and implements wrapping and sentinel lookup. wrap
 * keeps the kind, prefixes the message and stores a copy of the original as its cause; is walks
 * that cause chain comparing tag addresses.
 */
#include "base/error.h"

namespace ostrel {

const char* kindName(ErrorKind k) {
  switch (k) {
    case ErrorKind::Other:
      return "other";
    case ErrorKind::Network:
      return "network";
    case ErrorKind::HttpStatus:
      return "http-status";
    case ErrorKind::Integrity:
      return "integrity";
    case ErrorKind::NoSpace:
      return "no-space";
    case ErrorKind::GameRunning:
      return "game-running";
    case ErrorKind::Paused:
      return "paused";
    case ErrorKind::Canceled:
      return "canceled";
    case ErrorKind::Busy:
      return "busy";
    case ErrorKind::InvalidInput:
      return "invalid-input";
    case ErrorKind::Io:
      return "io";
  }
  // Reached only for a value outside the listed enumerators.
  return "other";
}

Error Error::wrap(const std::string& prefix) const {
  Error out(kind_, prefix + ": " + message_);
  out.cause_ = std::make_shared<const Error>(*this);
  return out;
}

bool Error::is(const ErrorTag& tag) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->tag_ == &tag) return true;
  }
  return false;
}

}  // namespace ostrel
