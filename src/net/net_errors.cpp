/*
 * Gives each transport failure kind a fixed text, and builds the error the page and the log see
 * from the URL, that text and the backend's detail.
 */
#include "net/net_errors.h"

#include "base/text.h"

namespace ostrel {

const char* netFailureText(NetFailure f) {
  switch (f) {
    case NetFailure::NoHost:
      return "no such host";
    case NetFailure::Refused:
      return "connection refused";
    case NetFailure::Timeout:
      return "network timeout";
    case NetFailure::Reset:
      return "connection reset";
    case NetFailure::EarlyEnd:
      return "unexpected EOF";
    case NetFailure::Tls:
      return "TLS handshake failed";
    case NetFailure::Redirects:
      return "network: redirect failed";
    case NetFailure::BadResponse:
      return "network: invalid server response";
    case NetFailure::Proxy:
      return "network: proxy failed";
    case NetFailure::Other:
      return "network error";
    case NetFailure::BadUrl:
      return "invalid url";
  }
  // Reached only for a value that is not one of the named kinds.
  return "network error";
}

Error transportError(std::string_view url, NetFailure f, std::string_view detail) {
  std::string msg = "get " + std::string(url) + ": " + netFailureText(f);
  // The detail is dropped when it equals the kind's text, so "connection refused" is not repeated
  // in parentheses. Every kind, BadUrl included, yields a Network error.
  if (!detail.empty() && detail != netFailureText(f)) msg += " (" + std::string(detail) + ")";
  return Error(ErrorKind::Network, std::move(msg));
}

}  // namespace ostrel
