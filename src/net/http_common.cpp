#include "base/text.h"
#include "net/http_client.h"
#include "sys/env.h"

namespace ostrel {

// The first header whose name matches, ignoring ASCII case, wins. A missing header and an empty
// value both give an empty string.
std::string HttpResponseHead::header(std::string_view name) const {
  for (auto& [k, v] : headers)
    if (equalFoldAscii(k, name)) return v;
  return {};
}

namespace {

// The upper-case variable wins unless it is empty; the result is trimmed of surrounding space.
std::string envEither(const char* upper, const char* lower) {
  std::string v = getEnv(upper);
  if (v.empty()) v = getEnv(lower);
  return std::string(trimSpace(v));
}

// Host (without port or brackets) and port of an absolute URL.
void hostPort(std::string_view url, std::string& host, std::string& port, bool& https) {
  https = startsWith(toLowerAscii(url.substr(0, 8)), "https://");
  auto p = url.find("://");
  std::string_view rest = p == std::string_view::npos ? url : url.substr(p + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' ends any user part, so "user:p@ss@host:8080" leaves "host:8080".
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // A bracketed address such as "[::1]:8443" gives host "::1" and port "8443".
  if (!rest.empty() && rest[0] == '[') {
    auto close = rest.find(']');
    host = std::string(rest.substr(1, close - 1));
    rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    port = startsWith(rest, ":") ? std::string(rest.substr(1)) : "";
  } else {
    // For "example.com:8080" the host is "example.com" and the port "8080"; with no colon the
    // whole text is the host and the port is empty.
    auto colon = rest.rfind(':');
    host = std::string(rest.substr(0, colon));
    port = colon == std::string_view::npos ? "" : std::string(rest.substr(colon + 1));
  }
  host = toLowerAscii(host);
  if (port.empty()) port = https ? "443" : "80";
}

bool noProxyMatches(const std::string& noProxy, const std::string& host, const std::string& port) {
  size_t start = 0;
  // Using <= reads the piece after a trailing comma too; empty pieces are skipped.
  while (start <= noProxy.size()) {
    size_t end = noProxy.find(',', start);
    if (end == std::string::npos) end = noProxy.size();
    std::string entry = toLowerAscii(trimSpace(std::string_view(noProxy).substr(start, end - start)));
    start = end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    // A port is split off only when the entry has exactly one colon and no ']', so "host:8080"
    // splits while "::1" stays a whole host.
    std::string ehost = entry, eport;
    if (auto c = entry.rfind(':');
        c != std::string::npos && entry.find(']') == std::string::npos && entry.find(':') == c) {
      ehost = entry.substr(0, c);
      eport = entry.substr(c + 1);
    }
    if (!ehost.empty() && ehost.front() == '[' && ehost.back() == ']')
      ehost = ehost.substr(1, ehost.size() - 2);
    // An entry with a port matches only that port, compared as text with hostPort's port.
    if (!eport.empty() && eport != port) continue;
    // "example.com", ".example.com" and "*.example.com" all match example.com and a.example.com,
    // but not badexample.com, because the suffix must follow a dot.
    if (ehost.front() == '.') ehost = ehost.substr(1);
    if (startsWith(ehost, "*.")) ehost = ehost.substr(2);
    if (host == ehost || endsWith(host, "." + ehost)) return true;
  }
  return false;
}

}  // namespace

// An empty result means connect directly. NO_PROXY is consulted only when a proxy variable is set.
std::string proxyForUrl(std::string_view url) {
  std::string host, port;
  bool https;
  hostPort(url, host, port, https);
  std::string proxy = https ? envEither("HTTPS_PROXY", "https_proxy") : envEither("HTTP_PROXY", "http_proxy");
  if (proxy.empty()) return {};
  if (noProxyMatches(envEither("NO_PROXY", "no_proxy"), host, port)) return {};
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  return proxy;
}

}  // namespace ostrel
