/*
 * Runs a loopback HTTP/1.1 server whose replies come from a test-supplied handler and can be
 * shaped to misbehave: a wrong or missing Content-Length, stalls, resets and slow delivery. The
 * constructor binds a free port and starts an acceptor thread. Each accepted socket gets its own
 * thread running Impl::serve, which parses request heads, records them in a shared log, asks the
 * handler for a FaultResponse and writes it out. The mutex mu guards the handler, the log, the
 * open-socket list and the thread list. The stopping flag and the condition variable cv let the
 * destructor wake every wait before it joins the threads.
 */
#include "fault_server.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using SockT = SOCKET;
// Marks "no socket": accept returns it on failure, and a finished connection thread writes it over
// its own entry in open so the destructor skips that entry.
constexpr SockT kBadSock = INVALID_SOCKET;
constexpr int kSendFlags = 0;
static void closeSock(SockT s) { closesocket(s); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
using SockT = int;
constexpr SockT kBadSock = -1;
// A client that aborts on purpose must not kill the test process with SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
static void closeSock(SockT s) { ::close(s); }
#endif

#include "base/text.h"

namespace ostrel::test {

// The name is matched ASCII case-insensitively and the first match wins; an absent header gives an
// empty string, which callers cannot tell apart from an empty value.
std::string FaultRequest::header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (equalFoldAscii(k, name)) return v;
  return {};
}

FaultResponse fileResponse(const FaultRequest& req, const std::string& body, bool honorRange) {
  FaultResponse r;
  std::string range = req.header("Range");
  if (honorRange && startsWith(range, "bytes=")) {
    std::string rangeText = range.substr(6);
    auto dash = rangeText.find('-');
    int64_t from = parseIntOrZero(rangeText.substr(0, dash));
    auto size = static_cast<int64_t>(body.size());
    // With a start of zero, an empty body also lands here, so any range against a zero-length body
    // is answered 416.
    if (from >= size) {
      r.status = 416;
      r.headers.push_back({"Content-Range", strf("bytes */%lld", static_cast<long long>(size))});
      return r;
    }
    r.status = 206;
    r.body = body.substr(static_cast<size_t>(from));
    r.headers.push_back(
        {"Content-Range", strf("bytes %lld-%lld/%lld", static_cast<long long>(from),
                               static_cast<long long>(size - 1), static_cast<long long>(size))});
    return r;
  }
  r.body = body;
  return r;
}

// State shared by the acceptor thread, the connection threads and the destructor; accepted is
// atomic so that connections() can read it without taking mu.
struct FaultServer::Impl {
  SockT listener = kBadSock;
  std::atomic<bool> stopping{false};
  std::atomic<int64_t> accepted{0};
  mutable std::mutex mu;
  std::condition_variable cv;
  Handler handler;
  std::vector<FaultRequest> log;
  std::vector<SockT> open;
  std::vector<std::thread> threads;
  std::thread acceptor;

  // Loops because send may write only part of the buffer; an error or zero return reports failure,
  // and the caller then drops the connection.
  bool sendAll(SockT s, const char* p, size_t n) {
    while (n > 0) {
      int k = ::send(s, p, static_cast<int>(n), kSendFlags);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }

  // Waits up to ms (0: until stop); returns false when the server is stopping.
  bool pause(int ms) {
    // The wait runs under mu with a predicate, and the destructor sets stopping under the same
    // lock, so its later notify_all cannot be missed.
    std::unique_lock lk(mu);
    if (ms <= 0) {
      cv.wait(lk, [&] { return stopping.load(); });
      return false;
    }
    // wait_for returns the predicate's value, so true means stopping was seen; the result is
    // inverted to match the contract.
    return !cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return stopping.load(); });
  }

  // Waits until the socket is readable; false once the server stops. Blocking calls are not
  // woken by closing the socket on every platform, so waits poll the stop flag.
  bool waitReadable(SockT s) {
    for (;;) {
      if (stopping) return false;
      fd_set set;
      FD_ZERO(&set);
      FD_SET(s, &set);
      // The 50 ms timeout bounds how long a thread takes to notice stopping; the set is rebuilt on
      // each pass because select overwrites it.
      timeval tv{0, 50 * 1000};
      int r = ::select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tv);
      if (r > 0) return true;
      if (r < 0) return false;
    }
  }

  // SO_LINGER on with zero time makes the coming close abort the connection with a reset instead
  // of an orderly FIN, which is how resetAfter reaches the client.
  void reset(SockT s) {
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
  }

  // Serves successive requests on one kept-alive connection; buf keeps bytes read past one head
  // for the next request. Request bodies are never read, so any bytes after the blank line count
  // as the start of the next request.
  void serve(SockT s) {
    std::string buf;
    char tmp[8192];
    for (int requestsOnConn = 0; requestsOnConn < 100000 && !stopping; ++requestsOnConn) {
      size_t end;
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        if (!waitReadable(s)) return;
        int k = ::recv(s, tmp, sizeof tmp, 0);
        if (k <= 0) return;
        buf.append(tmp, static_cast<size_t>(k));
        // A head that has not ended within 1 MiB of buffered data ends the connection.
        if (buf.size() > 1 << 20) return;
      }
      std::string head = buf.substr(0, end);
      buf.erase(0, end + 4);
      FaultRequest req;
      size_t lineEnd = head.find("\r\n");
      std::string first = head.substr(0, lineEnd);
      // The request line is split at its first and last spaces: "GET /a?b=1 HTTP/1.1" gives method
      // "GET", target "/a?b=1" and path "/a".
      auto sp1 = first.find(' '), sp2 = first.rfind(' ');
      req.method = first.substr(0, sp1);
      req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
      req.path = req.target.substr(0, req.target.find('?'));
      size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
      while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        // Lines without a colon are skipped; names and values are trimmed and kept in order,
        // duplicates included.
        if (auto c = line.find(':'); c != std::string::npos)
          req.headers.push_back(
              {std::string(trimSpace(line.substr(0, c))), std::string(trimSpace(line.substr(c + 1)))});
        pos = e + 2;
      }
      // The handler is copied under the lock and called outside it, so a slow handler blocks no
      // other connection and setHandler may swap it meanwhile.
      Handler h;
      {
        std::lock_guard lk(mu);
        log.push_back(req);
        h = handler;
      }
      FaultResponse r;
      if (h)
        r = h(req);
      else
        r.status = 404;
      std::string out = strf("HTTP/1.1 %d X\r\n", r.status);
      // -2 sends no Content-Length and -1 announces the body size. Any non-negative value is
      // announced as given even if it differs from what is sent: 100 with a 40-byte body announces
      // 100 and sends 40.
      bool hasLength = r.declaredLength != -2;
      int64_t announced = r.declaredLength >= 0 ? r.declaredLength : static_cast<int64_t>(r.body.size());
      if (hasLength) out += strf("Content-Length: %lld\r\n", static_cast<long long>(announced));
      for (auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
      // Without a length, only the close tells the client where the body ends, so the connection
      // must close after it.
      bool closeAfter = r.close || !hasLength;
      if (closeAfter) out += "Connection: close\r\n";
      out += "\r\n";
      if (!sendAll(s, out.data(), out.size())) return;
      // HEAD replies end after the head and move on to the next request on the same connection.
      if (req.method == "HEAD") continue;
      size_t sent = 0;
      while (sent < r.body.size()) {
        // Each pass sends at most chunkSize bytes, cut further so that no send crosses stallAfter
        // or resetAfter. Example: with chunkSize 65536 and resetAfter 100000, the passes send
        // 65536 bytes, then 34464, and the next pass resets.
        size_t n = std::min(r.chunkSize, r.body.size() - sent);
        if (r.stallAfter >= 0) {
          if (static_cast<int64_t>(sent) >= r.stallAfter) {
            // The connection ends after a stall either way: when stallMs elapses or when the
            // server stops.
            pause(r.stallMs);
            return;
          }
          n = std::min<size_t>(n, static_cast<size_t>(r.stallAfter) - sent);
        }
        if (r.resetAfter >= 0) {
          if (static_cast<int64_t>(sent) >= r.resetAfter) {
            reset(s);
            return;
          }
          n = std::min<size_t>(n, static_cast<size_t>(r.resetAfter) - sent);
        }
        if (n == 0) continue;
        if (!sendAll(s, r.body.data() + sent, n)) return;
        sent += n;
        // No delay follows the last chunk; a delay cut short by stopping ends the connection.
        if (r.chunkDelayMs > 0 && sent < r.body.size() && !pause(r.chunkDelayMs)) return;
      }
      // Handles thresholds at or beyond the end of the body. With stallAfter equal to the body
      // size and a larger declaredLength, the whole body goes out and the client then waits for
      // bytes that never come.
      if (r.stallAfter >= 0 && static_cast<int64_t>(sent) >= r.stallAfter &&
          announced > static_cast<int64_t>(sent)) {
        pause(r.stallMs);
        return;
      }
      if (r.resetAfter >= 0 && static_cast<int64_t>(sent) >= r.resetAfter) {
        reset(s);
        return;
      }
      // After a requested close, a missing length, or an announced length that differs from the
      // body, the stream position is unusable for another request, so the connection ends.
      if (closeAfter || announced != static_cast<int64_t>(r.body.size())) return;
    }
  }
};

FaultServer::FaultServer(Handler handler) : impl_(std::make_unique<Impl>()) {
#ifdef _WIN32
  // Winsock must be started before any socket call; the function-local static runs this once per
  // process.
  static bool wsa = [] {
    WSADATA d;
    return WSAStartup(MAKEWORD(2, 2), &d) == 0;
  }();
  (void)wsa;
#endif
  impl_->handler = std::move(handler);
  SockT l = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(l, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back into port_.
  a.sin_port = 0;
  ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(l, 128);
  socklen_t len = sizeof a;
  getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  impl_->listener = l;
  Impl* impl = impl_.get();
  // The thread holds a raw Impl pointer; this is sound because the destructor joins it before
  // impl_ is freed.
  impl_->acceptor = std::thread([impl] {
    while (!impl->stopping) {
      if (!impl->waitReadable(impl->listener)) return;
      SockT c = ::accept(impl->listener, nullptr, nullptr);
      if (c == kBadSock) {
        if (impl->stopping) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      impl->accepted++;
      int one = 1;
      // TCP_NODELAY sends small heads and chunks at once instead of coalescing them, so
      // chunkDelayMs pacing stays visible to the client.
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
      // The stop check and the registration share mu with the destructor, so each socket is either
      // registered before shutdown runs over open, or closed here.
      std::lock_guard lk(impl->mu);
      if (impl->stopping) {
        closeSock(c);
        return;
      }
      impl->open.push_back(c);
      impl->threads.emplace_back([impl, c] {
        impl->serve(c);
        std::lock_guard lk2(impl->mu);
        // The entry is cleared under mu before the close, so the destructor never calls shutdown
        // on a descriptor number that may already have been reused.
        for (auto& s : impl->open)
          if (s == c) s = kBadSock;
        closeSock(c);
      });
    }
  });
}

// Order matters: set stopping and shut down open sockets, wake the pauses, join the acceptor, and
// only then close the listener it polls; the connection threads are joined last.
FaultServer::~FaultServer() {
  {
    std::lock_guard lk(impl_->mu);
    impl_->stopping = true;
    for (auto s : impl_->open)
      if (s != kBadSock) {
#ifdef _WIN32
        // Shutting both directions makes blocked recv and send calls in connection threads return.
        shutdown(s, SD_BOTH);
#else
        shutdown(s, SHUT_RDWR);
#endif
      }
  }
  impl_->cv.notify_all();
  impl_->acceptor.join();
  closeSock(impl_->listener);
  std::vector<std::thread> ts;
  {
    std::lock_guard lk(impl_->mu);
    // The acceptor is joined by now, so no thread can be appended after this swap.
    ts.swap(impl_->threads);
  }
  for (auto& t : ts) t.join();
}

std::string FaultServer::base() const { return strf("http://127.0.0.1:%d/", port_); }

std::vector<FaultRequest> FaultServer::requests() const {
  std::lock_guard lk(impl_->mu);
  return impl_->log;
}

// Counts each successful accept, including one closed at once because the server was stopping.
int64_t FaultServer::connections() const { return impl_->accepted; }

void FaultServer::setHandler(Handler h) {
  std::lock_guard lk(impl_->mu);
  impl_->handler = std::move(h);
}

}  // namespace ostrel::test
