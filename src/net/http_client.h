// The one process-wide HTTP client. Backends (libcurl, WinHTTP) only move bytes with the
// shared settings; retries, resumption, watchdogs and speed limits belong to callers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "build_config.h"

namespace ostrel {

// The launcher version text and the "User-Agent" built from it. Defined in one small object
// (base/version.cpp) so that a second build with another version relinks only that object.
extern const char kLauncherVersion[];
extern const char kUserAgent[];

struct HttpRequest {
  std::string url;
  // Extra headers; "User-Agent" is always set by the client.
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpResponseHead {
  int status = 0;
  int64_t contentLength = -1;  // -1 when the server did not say
  std::vector<std::pair<std::string, std::string>> headers;
  // First header with that name (ignoring case), or empty.
  std::string header(std::string_view name) const;
};

// Receives one response. onHead runs once before any body bytes; returning false from
// either callback ends the transfer, and `get` then returns the error the callback left
// in `abortError` (or "transfer aborted"). Both run on the thread that called `get`, inside
// that call.
struct HttpHandler {
  std::function<bool(const HttpResponseHead&)> onHead;
  std::function<bool(const char* data, size_t n)> onData;
  Error abortError{"transfer aborted"};
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // One GET. Returns once the body has ended, the context ended (its error), the
  // transport failed, or a callback asked to stop.
  virtual Status get(const Context& ctx, const HttpRequest& req, HttpHandler& handler) = 0;
};

// The shared client, created on first use and never replaced.
HttpClient& httpClient();

// Settings every backend applies.
inline constexpr int kTlsHandshakeSeconds = 20;
inline constexpr int kResponseHeaderSeconds = 30;
inline constexpr int kIdleConnsPerHost = 32;
// Active connections a backend may open to one server: the installer's 16 large-file and 24
// small-file workers at once, with room for the page's own fetches beside them.
inline constexpr int kMaxConnsPerHost = 48;
inline constexpr int kIdleConnSeconds = 60;
inline constexpr int kMaxRedirects = 10;

// Proxy for a URL from HTTPS_PROXY / HTTP_PROXY / NO_PROXY (upper or lower case); empty
// for a direct connection.
std::string proxyForUrl(std::string_view url);

}  // namespace ostrel
