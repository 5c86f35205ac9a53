#include "base/error.h"

namespace ostrel {

Error Error::wrap(const std::string& prefix) const {
  Error out(prefix + ": " + message_);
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
