// libcurl backend: one share handle keeps the connection cache and DNS cache for every
// request; each request runs on its thread's own multi handle so a cancelled context wakes
// the wait.
#include <curl/curl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>

#include "base/text.h"
#include "net/http_client.h"
#include "net/net_errors.h"
#include "sys/unique_handle.h"

namespace ostrel {
namespace {

struct EasyTraits {
  using Handle = CURL*;
  static Handle invalid() { return nullptr; }
  static bool isValid(Handle h) { return h != nullptr; }
  static bool close(Handle h) {
    curl_easy_cleanup(h);
    return true;
  }
};
struct MultiTraits {
  using Handle = CURLM*;
  static Handle invalid() { return nullptr; }
  static bool isValid(Handle h) { return h != nullptr; }
  static bool close(Handle h) { return curl_multi_cleanup(h) == CURLM_OK; }
};
struct SlistTraits {
  using Handle = curl_slist*;
  static Handle invalid() { return nullptr; }
  static bool isValid(Handle h) { return h != nullptr; }
  static bool close(Handle h) {
    curl_slist_free_all(h);
    return true;
  }
};
using UniqueEasy = UniqueHandle<EasyTraits>;
using UniqueMulti = UniqueHandle<MultiTraits>;
using UniqueSlist = UniqueHandle<SlistTraits>;

class CurlClient final : public HttpClient {
 public:
  CurlClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlClient::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlClient::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  Status get(const Context& ctx, const HttpRequest& req, HttpHandler& handler) override;

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlClient*>(self)->locks_[static_cast<size_t>(data) % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlClient*>(self)->locks_[static_cast<size_t>(data) % kLocks].unlock();
  }
  static constexpr size_t kLocks = 8;
  std::array<std::mutex, kLocks> locks_;
  CURLSH* share_ = nullptr;
};

struct Transfer {
  HttpHandler* handler = nullptr;
  CURL* easy = nullptr;
  HttpResponseHead head;
  bool headDelivered = false;
  bool aborted = false;
  bool headerLinesDone = false;

  bool deliverHead() {
    if (headDelivered) return !aborted;
    headDelivered = true;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    head.status = static_cast<int>(code);
    curl_off_t len = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    head.contentLength = len;
    if (handler->onHead && !handler->onHead(head)) aborted = true;
    return !aborted;
  }
};

size_t onHeader(char* buf, size_t size, size_t n, void* p) {
  auto* t = static_cast<Transfer*>(p);
  std::string_view line(buf, size * n);
  if (startsWith(line, "HTTP/")) {
    t->head.headers.clear();  // a new response after a redirect or an interim answer
    t->headerLinesDone = false;
  } else if (line == "\r\n" || line == "\n") {
    t->headerLinesDone = true;
    // The head goes out as soon as it is complete, not with the first body byte: a server
    // that answers and then sends nothing must already be under the caller's watch.
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    bool interim = code >= 100 && code < 200;
    bool followed = (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) &&
                    !t->head.header("Location").empty();
    if (!interim && !followed && !t->deliverHead()) return 0;
  } else if (auto c = line.find(':'); c != std::string_view::npos) {
    t->head.headers.emplace_back(std::string(trimSpace(line.substr(0, c))),
                                 std::string(trimSpace(line.substr(c + 1))));
  }
  return size * n;
}

size_t onWrite(char* buf, size_t size, size_t n, void* p) {
  auto* t = static_cast<Transfer*>(p);
  if (!t->deliverHead()) return 0;
  if (t->handler->onData && !t->handler->onData(buf, size * n)) {
    t->aborted = true;
    return 0;
  }
  return size * n;
}

// Each thread runs its requests one at a time on its own multi handle, kept for the thread's
// life: a multi handle costs a socket pair and several system calls to make and to end,
// which a worker fetching thousands of small files would otherwise pay per file.
CURLM* threadMulti() {
  thread_local UniqueMulti multi;
  if (!multi) {
    multi.reset(curl_multi_init());
    // The connection cache lives in the share, but its size limit comes from the multi
    // handle, which otherwise allows four per easy handle it holds: every worker beyond the
    // fourth would close an idle connection and the next request reconnect.
    if (multi) curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(kIdleConnsPerHost));
  }
  return multi.get();
}

Status CurlClient::get(const Context& ctx, const HttpRequest& req, HttpHandler& handler) {
  if (auto e = ctx.err()) return fail(*e);
  // The header list goes after the easy handle that points to it: declared first.
  UniqueSlist headers;
  UniqueEasy owned(curl_easy_init());
  CURLM* multi = threadMulti();
  if (!owned || !multi) return fail("http client: out of resources");
  CURL* easy = owned.get();
  Transfer t;
  t.handler = &handler;
  t.easy = easy;
  char errbuf[CURL_ERROR_SIZE] = {0};

  for (auto& [k, v] : req.headers) {
    curl_slist* longer = curl_slist_append(headers.get(), (k + ": " + v).c_str());
    if (!longer) return fail("http client: out of resources");
    (void)headers.release();  // the longer list begins with the same node
    headers.reset(longer);
  }
  // No Accept header of our own beyond curl's default; no Accept-Encoding at all.
  curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kTlsHandshakeSeconds + 10));
  curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, static_cast<long>(kIdleConnsPerHost));
  curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, static_cast<long>(kIdleConnSeconds));
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  // A proxy's answer to CONNECT is not the server's head.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onWrite);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  std::string proxy = proxyForUrl(req.url);
  // Our own proxy rules replace curl's environment lookup, which ignores HTTP_PROXY.
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());

  curl_multi_add_handle(multi, easy);
  auto wake = ctx.onCancel([multi] { curl_multi_wakeup(multi); });

  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> sentAt;
  Status result = ok();
  bool finished = false;
  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      result = fail(strf("http client: %s", curl_multi_strerror(mc)));
      break;
    }
    int msgs = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &msgs)) {
      if (m->msg == CURLMSG_DONE) {
        finished = true;
        code = m->data.result;
      }
    }
    if (finished || running == 0) break;
    if (auto e = ctx.err()) {
      result = fail(*e);
      break;
    }
    if (!t.headDelivered && !t.headerLinesDone) {
      curl_off_t pre = 0;
      curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &pre);
      if (pre > 0 && !sentAt) sentAt = Clock::now();
      if (sentAt && Clock::now() - *sentAt > std::chrono::seconds(kResponseHeaderSeconds)) {
        result = fail(transportError(req.url, NetFailure::Timeout, "no response headers in time"));
        break;
      }
    }
    int waitMs = 500;
    if (auto dl = ctx.deadline()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*dl - Clock::now()).count();
      if (left < waitMs) waitMs = left < 1 ? 1 : static_cast<int>(left);
    }
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }

  if (result && finished) {
    if (t.aborted) {
      result = fail(handler.abortError);
    } else if (code != CURLE_OK) {
      std::string detail = errbuf[0] ? std::string(trimSpace(errbuf)) : curl_easy_strerror(code);
      if (!detail.empty() && detail[0] >= 'A' && detail[0] <= 'Z')
        detail[0] = static_cast<char>(detail[0] + 32);
      result = fail(transportError(req.url, classifyTransportError(code), detail));
    } else if (!t.deliverHead()) {
      result = fail(handler.abortError);
    }
  }
  curl_multi_remove_handle(multi, easy);
  wake.reset();
  return result;
}

}  // namespace

NetFailure classifyTransportError(unsigned long code) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return NetFailure::NoHost;
    case CURLE_COULDNT_CONNECT:
      return NetFailure::Refused;
    case CURLE_OPERATION_TIMEDOUT:
      return NetFailure::Timeout;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return NetFailure::Reset;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return NetFailure::EarlyEnd;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return NetFailure::Tls;
    case CURLE_TOO_MANY_REDIRECTS:
      return NetFailure::Redirects;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR:
      return NetFailure::BadResponse;
    case CURLE_PROXY:
      return NetFailure::Proxy;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return NetFailure::BadUrl;
    default:
      return NetFailure::Other;
  }
}

HttpClient& httpClient() {
  static CurlClient* client = new CurlClient();  // lives for the whole process
  return *client;
}

}  // namespace ostrel
