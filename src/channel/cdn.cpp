#include "channel/cdn.h"

#include <algorithm>

#include "base/text.h"
#include "build_config.h"
#include "net/http_client.h"
#include "sys/env.h"

namespace ostrel {

std::string cdnBase() {
  std::string v(trimSpace(getEnv("OSTREL_LAUNCHER_CDN")));
  if (v.empty()) return OSTREL_DEFAULT_CDN;
  if (!endsWith(v, "/")) v += '/';
  return v;
}

std::string defaultCDNBase() { return OSTREL_DEFAULT_CDN; }

std::string channelPath() {
  std::string v(trimSpace(getEnv("OSTREL_LAUNCHER_CHANNEL")));
  if (startsWith(v, "pc/beta/") && endsWith(v, ".json") && v.find("..") == std::string::npos) return v;
  return "pc/latest.json";
}

Result<std::string> fetchBytes(const Context& parent, const std::string& url, int64_t limit) {
  Context ctx = parent.withTimeout(std::chrono::seconds(45));
  HttpRequest req{url, {{"Cache-Control", "no-cache"}}};
  std::string body;
  int status = 0;
  bool cut = false;
  HttpHandler h;
  h.onHead = [&](const HttpResponseHead& head) {
    status = head.status;
    // A body of announced size is received without copying as it grows; the announcement
    // is the server's word, so the limit still bounds it.
    if (status == 200 && head.contentLength > 0)
      body.reserve(static_cast<size_t>(std::min(head.contentLength, limit)));
    return status == 200;
  };
  h.onData = [&](const char* data, size_t n) {
    auto room = static_cast<size_t>(limit) - body.size();
    if (n >= room) {
      body.append(data, room);
      cut = true;
      return false;  // the rest is neither read nor reported
    }
    body.append(data, n);
    return true;
  };
  Status st = httpClient().get(ctx, req, h);
  ctx.cancel();
  if (status != 0 && status != 200)
    return fail(ErrorKind::HttpStatus, strf("HTTP %d: %s", status, url.c_str()));
  if (!st && !cut) return fail(st.error());
  return body;
}

}  // namespace ostrel
