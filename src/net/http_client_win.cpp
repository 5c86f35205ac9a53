// WinHTTP backend: one session for the process (WinHTTP pools connections per session);
// synchronous calls on the caller's thread, woken by closing the request handle when the
// context is cancelled or its deadline passes.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "net/http_client.h"
#include "sys/wide.h"

namespace ostrel {
namespace {

struct InternetHandle {
  HINTERNET h = nullptr;
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET v) : h(v) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (h) WinHttpCloseHandle(h);
  }
};

std::string winhttpErrorText(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "server name not resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "connection refused";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "connection reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "invalid server response";
    case ERROR_WINHTTP_REDIRECT_FAILED: return "redirect failed";
    case ERROR_WINHTTP_SECURE_FAILURE: return "tls handshake failed";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "operation cancelled";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "unsupported protocol scheme";
    case ERROR_WINHTTP_INVALID_URL: return "invalid url";
    default: return strf("winhttp error %lu", code);
  }
}

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient() {
    session_ = WinHttpOpen(widen(kUserAgent).c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
    if (session_) {
      DWORD conns = kIdleConnsPerHost;
      WinHttpSetOption(session_, WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &conns, sizeof conns);
      DWORD redirects = kMaxRedirects;
      WinHttpSetOption(session_, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
      DWORD http2 = WINHTTP_PROTOCOL_FLAG_HTTP2;  // used when offered over TLS; ignored by older systems
      WinHttpSetOption(session_, WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &http2, sizeof http2);
    }
  }

  Status get(const Context& ctx, const HttpRequest& req, HttpHandler& handler) override;

 private:
  HINTERNET session_ = nullptr;  // lives for the whole process
};

// Closes a request handle from another thread to wake a blocked call, exactly once.
class Canceller {
 public:
  explicit Canceller(HINTERNET h) : h_(h) {}
  void fire() {
    std::lock_guard lk(mu_);
    if (h_ && !fired_) {
      fired_ = true;
      WinHttpCloseHandle(h_);
    }
    cv_.notify_all();
  }
  // Closes the handle unless a cancel already did.
  void release() {
    std::lock_guard lk(mu_);
    if (h_ && !fired_) WinHttpCloseHandle(h_);
    h_ = nullptr;
    finished_ = true;
    cv_.notify_all();
  }
  bool fired() {
    std::lock_guard lk(mu_);
    return fired_;
  }
  // Fires at the deadline unless released first.
  void fireAt(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lk(mu_);
    if (cv_.wait_until(lk, deadline, [&] { return finished_ || fired_; })) return;
    lk.unlock();
    fire();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  HINTERNET h_;
  bool fired_ = false;
  bool finished_ = false;
};

Status WinHttpClient::get(const Context& ctx, const HttpRequest& req, HttpHandler& handler) {
  if (auto e = ctx.err()) return fail(*e);
  if (!session_) return fail("http client: winhttp unavailable");
  std::wstring wurl = widen(req.url);
  URL_COMPONENTS uc{};
  uc.dwStructSize = sizeof uc;
  uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wurl.c_str(), 0, 0, &uc))
    return fail(strf("get %s: %s", req.url.c_str(), winhttpErrorText(GetLastError()).c_str()));
  std::wstring host(uc.lpszHostName, uc.dwHostNameLength);
  std::wstring path(uc.lpszUrlPath, uc.dwUrlPathLength);
  if (uc.lpszExtraInfo) path.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
  if (path.empty()) path = L"/";
  bool https = uc.nScheme == INTERNET_SCHEME_HTTPS;

  InternetHandle conn(WinHttpConnect(session_, host.c_str(), uc.nPort, 0));
  if (!conn.h) return fail(strf("get %s: %s", req.url.c_str(), winhttpErrorText(GetLastError()).c_str()));
  HINTERNET request = WinHttpOpenRequest(conn.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         WINHTTP_FLAG_ESCAPE_DISABLE | (https ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return fail(strf("get %s: %s", req.url.c_str(), winhttpErrorText(GetLastError()).c_str()));
  Canceller canceller(request);

  DWORD noCookies = WINHTTP_DISABLE_COOKIES;
  WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &noCookies, sizeof noCookies);
  // Connect and TLS within the handshake limit, headers within their own; the body has no
  // limit here because the installer's stall watchdog owns that decision.
  WinHttpSetTimeouts(request, 0, (kTlsHandshakeSeconds + 10) * 1000, kResponseHeaderSeconds * 1000, 0);
  DWORD headerTimeout = kResponseHeaderSeconds * 1000;
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headerTimeout, sizeof headerTimeout);
  std::string proxy = proxyForUrl(req.url);
  if (!proxy.empty()) {
    std::string hostPort = proxy.substr(proxy.find("://") + 3);
    hostPort = hostPort.substr(0, hostPort.find('/'));
    if (auto at = hostPort.rfind('@'); at != std::string::npos) hostPort = hostPort.substr(at + 1);
    std::wstring wproxy = widen(hostPort);
    WINHTTP_PROXY_INFO info{WINHTTP_ACCESS_TYPE_NAMED_PROXY, wproxy.data(), nullptr};
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
  }

  std::wstring headers;
  for (auto& [k, v] : req.headers) headers += widen(k) + L": " + widen(v) + L"\r\n";

  auto cancelReg = ctx.onCancel([&canceller] { canceller.fire(); });
  std::thread deadlineWatch;
  if (auto dl = ctx.deadline()) deadlineWatch = std::thread([&canceller, d = *dl] { canceller.fireAt(d); });

  auto transportError = [&](DWORD code) -> Status {
    if (auto e = ctx.err()) return fail(*e);
    return fail(strf("get %s: %s", req.url.c_str(), winhttpErrorText(code).c_str()));
  };

  Status result = ok();
  bool sent = WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                 headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
              WinHttpReceiveResponse(request, nullptr);
  if (!sent) {
    result = transportError(GetLastError());
  } else {
    HttpResponseHead head;
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &size, WINHTTP_NO_HEADER_INDEX);
    head.status = static_cast<int>(status);
    DWORD rawSize = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &rawSize,
                        WINHTTP_NO_HEADER_INDEX);
    if (rawSize > 0) {
      std::wstring raw(rawSize / sizeof(wchar_t) + 1, L'\0');
      if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                              &rawSize, WINHTTP_NO_HEADER_INDEX)) {
        std::string text = narrow(std::wstring_view(raw.data(), rawSize / sizeof(wchar_t)));
        size_t pos = text.find("\r\n");  // skip the status line
        while (pos != std::string::npos && pos + 2 < text.size()) {
          size_t e = text.find("\r\n", pos + 2);
          std::string line = text.substr(pos + 2, (e == std::string::npos ? text.size() : e) - pos - 2);
          if (auto c = line.find(':'); c != std::string::npos)
            head.headers.emplace_back(std::string(trimSpace(line.substr(0, c))), std::string(trimSpace(line.substr(c + 1))));
          pos = e;
        }
      }
    }
    std::string len = head.header("Content-Length");
    head.contentLength = len.empty() ? -1 : parseIntOrZero(len);
    if (handler.onHead && !handler.onHead(head)) {
      result = fail(handler.abortError);
    } else {
      std::string buf(256 * 1024, '\0');
      for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(request, buf.data(), static_cast<DWORD>(buf.size()), &got)) {
          result = transportError(GetLastError());
          break;
        }
        if (got == 0) break;
        if (handler.onData && !handler.onData(buf.data(), got)) {
          result = fail(handler.abortError);
          break;
        }
      }
    }
  }
  cancelReg.reset();
  canceller.release();
  if (deadlineWatch.joinable()) deadlineWatch.join();
  if (!result && canceller.fired()) {
    if (auto e = ctx.err()) return fail(*e);
  }
  return result;
}

}  // namespace

HttpClient& httpClient() {
  static WinHttpClient* client = new WinHttpClient();  // lives for the whole process
  return *client;
}

}  // namespace ostrel
