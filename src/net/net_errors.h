// Transport failures of both HTTP backends, said one way. The page shows its network
// message for errors holding one of a few words ("no such host", "timeout", "connection",
// "EOF", "TLS", "network", ...): every network kind's text holds one, so no backend's own
// wording reaches a player as a raw error.
#pragma once

#include <string_view>

#include "base/error.h"

namespace ostrel {

enum class NetFailure {
  NoHost,       // name resolution failed
  Refused,      // no connection could be made
  Timeout,      // a connect, header or data time limit ran out
  Reset,        // the connection broke while sending or receiving
  EarlyEnd,     // the body ended before its announced length
  Tls,          // handshake or certificate failure
  Redirects,    // redirect loop or a redirect that could not be followed
  BadResponse,  // the server's answer was not HTTP we can read
  Proxy,        // the proxy failed
  Other,        // any other transport failure
  BadUrl,       // not a transport failure: the address itself cannot be requested
};

inline constexpr NetFailure kNetFailures[] = {
    NetFailure::NoHost,   NetFailure::Refused, NetFailure::Timeout,   NetFailure::Reset,
    NetFailure::EarlyEnd, NetFailure::Tls,     NetFailure::Redirects, NetFailure::BadResponse,
    NetFailure::Proxy,    NetFailure::Other,   NetFailure::BadUrl,
};

// The fixed text of a kind; every kind but BadUrl is a network failure.
const char* netFailureText(NetFailure f);

// "get <url>: <kind's text> (<backend's detail>)": the page sees the kind's words, the
// command line and the log also the cause. The detail is left out when empty.
Error transportError(std::string_view url, NetFailure f, std::string_view detail);

// The kind of a backend's error code. Each backend defines its own: a libcurl CURLcode on
// Linux, a WinHTTP error on Windows.
NetFailure classifyTransportError(unsigned long code);

}  // namespace ostrel
