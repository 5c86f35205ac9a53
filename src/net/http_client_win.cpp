// WinHTTP backend: one asynchronous session for the process (WinHTTP pools connections per
// session). The caller's thread waits for each completion and gives up at once when its
// context is cancelled or its deadline passes, closing the request handle behind it (the
// documented way to cancel what is in flight).
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <map>
#include <memory>
#include <utility>

#include "base/text.h"
#include "net/http_client.h"
#include "net/net_errors.h"
#include "sys/unique_handle.h"
#include "sys/wide.h"

namespace ostrel {
namespace {

// A session, connection or request handle. In asynchronous mode a close is a request: the
// handle is gone for the caller at once, WinHTTP reports HANDLE_CLOSING when it has let go.
struct InternetTraits {
  using Handle = HINTERNET;
  static Handle invalid() { return nullptr; }
  static bool isValid(Handle h) { return h != nullptr; }
  static bool close(Handle h) { return WinHttpCloseHandle(h) != 0; }
};
using UniqueInternet = UniqueHandle<InternetTraits>;

// How long the caller waits, after closing a request, for WinHTTP to report it closed;
// usually a few milliseconds. Under Wine a read in flight is not interrupted by the close
// and ends only when the server sends or hangs up, so a stalled transfer would hold a
// pause or the stall watchdog: the wait is bounded, and the record outlives it anyway.
constexpr auto kCloseWait = std::chrono::milliseconds(250);

// The system's wording, kept as the detail of our own text for the command line and log.
std::string winhttpErrorText(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      return "operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "server name not resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "cannot connect";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "connection error";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "invalid server response";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "redirect failed";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "secure channel failure";
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return "operation cancelled";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "unsupported protocol scheme";
    case ERROR_WINHTTP_INVALID_URL:
      return "invalid url";
    default:
      return strf("winhttp error %lu", code);
  }
}

// A lock and condition on the system's slim primitives. Every completion of every request
// passes through them; the C runtime's thread library builds its own on kernel events,
// which cost a round trip to the kernel (under Wine, to its server) on each wait and wake.
class SlimLock {
 public:
  void lock() { AcquireSRWLockExclusive(&l_); }
  void unlock() { ReleaseSRWLockExclusive(&l_); }
  SRWLOCK* native() { return &l_; }

 private:
  SRWLOCK l_ = SRWLOCK_INIT;
};

class SlimCondition {
 public:
  void notifyAll() { WakeAllConditionVariable(&c_); }
  // Waits at most `ms` with `lock` held by the caller; false when the time ran out.
  bool waitFor(SlimLock& lock, DWORD ms) { return SleepConditionVariableSRW(&c_, lock.native(), ms, 0) != 0; }

 private:
  CONDITION_VARIABLE c_ = CONDITION_VARIABLE_INIT;
};

// The state of one request in WinHTTP's asynchronous mode. WinHTTP may still call back after
// the caller has given up (a cancelled read finishes on its own time, into `buf`), so the
// record keeps itself alive until WinHTTP reports the request handle closed, the last
// callback a handle gets. It also owns the connection handle, which is closed only then:
// a parent never goes while its request may still be at work (and, should the record end
// with both still held, the request, declared last, closes first).
struct AsyncRequest {
  SlimLock mu;
  SlimCondition cv;
  UniqueInternet connect, handle;
  bool sent = false, headers = false, dataReady = false, readDone = false, closed = false,
       closeRequested = false;
  DWORD readBytes = 0;
  DWORD available = 0;
  DWORD error = 0;
  std::string buf = std::string(256 * 1024, '\0');
  std::shared_ptr<AsyncRequest> self;  // held from the handle's first use until HANDLE_CLOSING

  // Closes the request handle once, then waits a little for WinHTTP to let go of it.
  void closeAndWait() {
    UniqueInternet h;
    {
      std::lock_guard lk(mu);
      if (closeRequested || !handle) return;
      closeRequested = true;
      h = std::move(handle);
    }
    h.reset();
    auto until = std::chrono::steady_clock::now() + kCloseWait;
    std::unique_lock lk(mu);
    while (!closed) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) break;
      cv.waitFor(mu, static_cast<DWORD>(left));
    }
  }
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength) {
  auto* r = reinterpret_cast<AsyncRequest*>(context);
  if (!r) return;  // the session and connection handles carry no record
  // Held until this callback is done with the record, whichever thread drops the last
  // other reference meanwhile.
  std::shared_ptr<AsyncRequest> keep;
  UniqueInternet connect;  // closed below, once the record's lock is released
  {
    std::lock_guard lk(r->mu);
    keep = r->self;
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        r->sent = true;
        break;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        r->headers = true;
        break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        r->available = *static_cast<DWORD*>(info);
        r->dataReady = true;
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        r->readBytes = infoLength;
        r->readDone = true;
        break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        r->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
        if (r->error == 0) r->error = ERROR_WINHTTP_INTERNAL_ERROR;
        break;
      case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        r->closed = true;
        connect = std::move(r->connect);
        r->self.reset();  // the last reference may go when this callback ends
        break;
      default:
        return;
    }
  }
  r->cv.notifyAll();
  connect.reset();
}

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient() : direct_(openSession("")) {}

  Status get(const Context& ctx, const HttpRequest& req, HttpHandler& handler) override;

 private:
  // One request without following redirects; `location` is set when the answer redirects.
  Status once(const Context& ctx, const std::string& url, const HttpRequest& req, HttpHandler& handler,
              std::string& location);
  // One session per proxy (the direct one under ""): a proxy given on a request handle is
  // ignored by some WinHTTP versions, a session's is honoured everywhere. Sessions live for
  // the whole process.
  static UniqueInternet openSession(const std::string& proxy) {
    std::wstring wproxy = widen(proxy);
    UniqueInternet s(WinHttpOpen(
        widen(kUserAgent).c_str(),
        proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
        proxy.empty() ? WINHTTP_NO_PROXY_NAME : wproxy.c_str(), WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (s) {
      WinHttpSetStatusCallback(s.get(), onStatus,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0);
      // WinHTTP's per-server cap counts active connections: every worker must get one.
      DWORD conns = kMaxConnsPerHost;
      WinHttpSetOption(s.get(), WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &conns, sizeof conns);
      WinHttpSetOption(s.get(), WINHTTP_OPTION_MAX_CONNS_PER_1_0_SERVER, &conns, sizeof conns);
      DWORD http2 = WINHTTP_PROTOCOL_FLAG_HTTP2;  // used when offered over TLS; ignored by older systems
      WinHttpSetOption(s.get(), WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &http2, sizeof http2);
    }
    return s;
  }
  HINTERNET sessionFor(const std::string& proxy) {
    if (proxy.empty()) return direct_.get();
    std::lock_guard lk(mu_);
    auto& s = proxied_[proxy];
    if (!s) s = openSession(proxy);
    return s.get();
  }
  UniqueInternet direct_;
  std::mutex mu_;
  std::map<std::string, UniqueInternet> proxied_;
};

// Resolves a Location header against the URL that answered with it.
std::string resolveLocation(const std::string& base, const std::string& loc) {
  if (loc.find("://") != std::string::npos) return loc;
  auto schemeEnd = base.find("://");
  std::string scheme = base.substr(0, schemeEnd);
  if (startsWith(loc, "//")) return scheme + ":" + loc;
  auto pathStart = base.find('/', schemeEnd + 3);
  std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
  if (startsWith(loc, "/")) return origin + loc;
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + loc;
}

// Redirects are followed here rather than by WinHTTP so that the limit of 10 holds on
// every system (some WinHTTP versions ignore the redirect-limit option).
Status WinHttpClient::get(const Context& ctx, const HttpRequest& req, HttpHandler& handler) {
  std::string url = req.url;
  for (int hop = 0;; ++hop) {
    std::string location;
    Status s = once(ctx, url, req, handler, location);
    if (!s || location.empty()) return s;
    if (hop >= kMaxRedirects)
      return fail(strf("get %s: stopped after %d redirects", url.c_str(), kMaxRedirects));
    url = resolveLocation(url, location);
  }
}

Status WinHttpClient::once(const Context& ctx, const std::string& url, const HttpRequest& req,
                           HttpHandler& handler, std::string& location) {
  if (auto e = ctx.err()) return fail(*e);
  std::string proxy = proxyForUrl(url);
  if (!proxy.empty()) {
    proxy = proxy.substr(proxy.find("://") + 3);
    proxy = proxy.substr(0, proxy.find('/'));
    if (auto at = proxy.rfind('@'); at != std::string::npos) proxy = proxy.substr(at + 1);
  }
  HINTERNET session = sessionFor(proxy);
  if (!session) return fail("http client: winhttp unavailable");
  std::wstring wurl = widen(url);
  URL_COMPONENTS uc{};
  uc.dwStructSize = sizeof uc;
  uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wurl.c_str(), 0, 0, &uc)) {
    DWORD code = GetLastError();
    return fail(transportError(url, classifyTransportError(code), winhttpErrorText(code)));
  }
  std::wstring host(uc.lpszHostName, uc.dwHostNameLength);
  std::wstring path(uc.lpszUrlPath, uc.dwUrlPathLength);
  if (uc.lpszExtraInfo) path.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
  if (path.empty()) path = L"/";
  bool https = uc.nScheme == INTERNET_SCHEME_HTTPS;

  auto openError = [&](DWORD code) {
    return fail(transportError(url, classifyTransportError(code), winhttpErrorText(code)));
  };
  UniqueInternet conn(WinHttpConnect(session, host.c_str(), uc.nPort, 0));
  if (!conn) return openError(GetLastError());
  UniqueInternet opened(WinHttpOpenRequest(conn.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           WINHTTP_FLAG_ESCAPE_DISABLE | (https ? WINHTTP_FLAG_SECURE : 0)));
  if (!opened) return openError(GetLastError());
  auto ar = std::make_shared<AsyncRequest>();
  DWORD_PTR ctxValue = reinterpret_cast<DWORD_PTR>(ar.get());
  if (!WinHttpSetOption(opened.get(), WINHTTP_OPTION_CONTEXT_VALUE, &ctxValue, sizeof ctxValue)) {
    // Nothing was started and no callback will name the record: the request goes now,
    // then its connection.
    DWORD code = GetLastError();
    opened.reset();
    conn.reset();
    return openError(code);
  }
  HINTERNET request = opened.get();  // used below while the record owns it
  ar->connect = std::move(conn);
  ar->handle = std::move(opened);
  ar->self = ar;
  // Whatever happens below, the request handle is closed once; the record (and with it the
  // connection handle) lives until WinHTTP reports the request closed.
  struct Closer {
    AsyncRequest& r;
    ~Closer() { r.closeAndWait(); }
  } closer{*ar};

  DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  // Connect and TLS within the handshake limit, headers within their own; the body has no
  // limit here because the installer's stall watchdog owns that decision.
  WinHttpSetTimeouts(request, 0, (kTlsHandshakeSeconds + 10) * 1000, kResponseHeaderSeconds * 1000, 0);
  DWORD headerTimeout = kResponseHeaderSeconds * 1000;
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headerTimeout, sizeof headerTimeout);
  auto failed = [&](DWORD code) -> Status {
    if (auto e = ctx.err()) return fail(*e);
    return fail(transportError(url, classifyTransportError(code), winhttpErrorText(code)));
  };
  // Waits for a completion, polling the context so a cancel or deadline returns at once.
  auto wait = [&](bool AsyncRequest::*flag) -> Status {
    std::unique_lock lk(ar->mu);
    for (;;) {
      // Checked on every pass: while data flows the wait below never times out.
      if (auto e = ctx.err()) return fail(*e);
      if (ar->error) {
        DWORD e = ar->error;
        lk.unlock();
        return failed(e);
      }
      if ((*ar).*flag) {
        (*ar).*flag = false;
        return ok();
      }
      if (!ar->cv.waitFor(*lk.mutex(), 50)) {
        if (auto e = ctx.err()) return fail(*e);
      }
    }
  };

  std::wstring headers;
  for (auto& [k, v] : req.headers) headers += widen(k) + L": " + widen(v) + L"\r\n";
  if (!WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                          ctxValue))
    return failed(GetLastError());
  OSTREL_TRY(wait(&AsyncRequest::sent));
  if (!WinHttpReceiveResponse(request, nullptr)) return failed(GetLastError());
  OSTREL_TRY(wait(&AsyncRequest::headers));

  HttpResponseHead head;
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  head.status = static_cast<int>(status);
  DWORD rawSize = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                      &rawSize, WINHTTP_NO_HEADER_INDEX);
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
          head.headers.emplace_back(std::string(trimSpace(line.substr(0, c))),
                                    std::string(trimSpace(line.substr(c + 1))));
        pos = e;
      }
    }
  }
  std::string len = head.header("Content-Length");
  head.contentLength = len.empty() ? -1 : parseIntOrZero(len);
  bool redirect = (head.status == 301 || head.status == 302 || head.status == 303 || head.status == 307 ||
                   head.status == 308) &&
                  !head.header("Location").empty();
  if (redirect) {
    location = head.header("Location");
    return ok();
  }
  if (handler.onHead && !handler.onHead(head)) return fail(handler.abortError);
  int64_t received = 0;
  for (;;) {
    // Wait for data before reading: some WinHTTP versions perform a read that must wait for
    // the network on the caller's thread, where a cancel cannot reach it.
    if (!WinHttpQueryDataAvailable(request, nullptr)) return failed(GetLastError());
    OSTREL_TRY(wait(&AsyncRequest::dataReady));
    DWORD avail;
    {
      std::lock_guard lk(ar->mu);
      avail = ar->available;
    }
    bool announcedLeft = head.contentLength >= 0 && received < head.contentLength;
    if (avail == 0 && !announcedLeft) return ok();
    // Zero before the announced length: some WinHTTP versions say so while the next bytes are
    // on their way, others because the server closed. A read tells which: it completes with
    // data, or with nothing at the end of the response.
    DWORD want = avail != 0 && avail < ar->buf.size() ? avail : static_cast<DWORD>(ar->buf.size());
    if (!WinHttpReadData(request, ar->buf.data(), want, nullptr)) return failed(GetLastError());
    OSTREL_TRY(wait(&AsyncRequest::readDone));
    DWORD got;
    {
      std::lock_guard lk(ar->mu);
      got = ar->readBytes;
    }
    if (got == 0) {
      if (!announcedLeft) return ok();
      return fail(transportError(url, NetFailure::EarlyEnd,
                                 strf("body ended after %lld of %lld bytes", static_cast<long long>(received),
                                      static_cast<long long>(head.contentLength))));
    }
    received += got;
    if (handler.onData && !handler.onData(ar->buf.data(), got)) return fail(handler.abortError);
  }
}

}  // namespace

NetFailure classifyTransportError(unsigned long code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return NetFailure::NoHost;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return NetFailure::Refused;
    case ERROR_WINHTTP_TIMEOUT:
      return NetFailure::Timeout;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return NetFailure::Reset;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return NetFailure::Tls;
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return NetFailure::Redirects;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
    case ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW:
      return NetFailure::BadResponse;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
      return NetFailure::BadUrl;
    default:
      return NetFailure::Other;
  }
}

HttpClient& httpClient() {
  static WinHttpClient* client = new WinHttpClient();  // lives for the whole process
  return *client;
}

}  // namespace ostrel
