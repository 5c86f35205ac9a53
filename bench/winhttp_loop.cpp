// The plainest WinHTTP downloads we can write, as the yardstick for the launcher's own
// downloads on the same system: every byte is received and thrown away, nothing is checked
// or written. Prints one line per run with the rate in MB/s (10^6 bytes).
//
//   winhttp_loop [--mode M] [--conc N] [--buf KIB] [--split K] URL...
//     --mode   sync        synchronous reads straight into the buffer (default)
//              sync-avail  synchronous, asking for the bytes available before each read
//              async       asynchronous session, reads straight into the buffer
//              async-avail asynchronous, waiting for data before each read (as the launcher)
//     --conc   transfers at once (default 1), one thread each
//     --buf    read size in KiB (default 256)
//     --split  fetch each URL as K byte ranges of about equal size (default 1: whole)
//
// Exit status 0 when every transfer received all its bytes, 1 otherwise.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every worker thread adds to it and it is read only after all of them are joined, so relaxed
// increments are enough; it totals reads over all pieces and threads.
std::atomic<long long> reads{0};  // completed WinHttpReadData calls that delivered bytes

enum class Mode { Sync, SyncAvail, Async, AsyncAvail };

struct Target {
  std::wstring host, path;
  INTERNET_PORT port = 80;
  bool https = false;
};

// `target` points into the `targets` vector of main, so that vector must not grow once pieces have
// been built from it.
struct Piece {
  const Target* target;
  long long from = 0, to = -1;  // inclusive range; to < 0: the whole object
  long long expect = -1;        // bytes the piece must deliver, -1 when unknown
};

// With -1 as the length, the first call counts the terminator too; the string is sized without it,
// and the second call writes the terminator into the slot std::wstring keeps past its end. A
// failed count gives 0 and an empty string.
std::wstring widen(const char* s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

// With the lengths set to -1, WinHttpCrackUrl returns pointers into `w` instead of copies, so `w`
// must outlive the assigns below. The query string is kept in the path so the request sends it,
// and an empty path becomes "/".
bool crack(const char* url, Target& t) {
  std::wstring w = widen(url);
  URL_COMPONENTS uc{};
  uc.dwStructSize = sizeof uc;
  uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(w.c_str(), 0, 0, &uc)) return false;
  t.host.assign(uc.lpszHostName, uc.dwHostNameLength);
  t.path.assign(uc.lpszUrlPath, uc.dwUrlPathLength);
  if (uc.lpszExtraInfo) t.path.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
  if (t.path.empty()) t.path = L"/";
  t.port = uc.nPort;
  t.https = uc.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

// Closes a WinHTTP handle when the scope ends.
struct Handle {
  // Null means there is nothing to close, so wrapping a failed WinHTTP call is fine; copying is
  // deleted so each handle is closed once.
  HINTERNET h = nullptr;
  explicit Handle(HINTERNET v) : h(v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// ESCAPE_DISABLE sends the path exactly as cracked; SECURE is added only for https targets.
HINTERNET openRequest(HINTERNET conn, const Target& t) {
  return WinHttpOpenRequest(conn, L"GET", t.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                            WINHTTP_DEFAULT_ACCEPT_TYPES,
                            WINHTTP_FLAG_ESCAPE_DISABLE | (t.https ? WINHTTP_FLAG_SECURE : 0));
}

// A piece from 0 to 499 gives "Range: bytes=0-499\r\n"; a whole-object piece sends no header at
// all.
std::wstring rangeHeader(const Piece& p) {
  if (p.to < 0) return L"";
  return L"Range: bytes=" + std::to_wstring(p.from) + L"-" + std::to_wstring(p.to) + L"\r\n";
}

// Returns -1 when the header is absent or does not fit in 32 wide characters; the header arrives
// as text and is parsed as decimal.
long long contentLength(HINTERNET req) {
  wchar_t buf[32];
  DWORD size = sizeof buf;
  if (!WinHttpQueryHeaders(req, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, buf, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return -1;
  return std::wcstoll(buf, nullptr, 10);
}

// ---- synchronous

long long fetchSync(HINTERNET session, const Piece& p, std::vector<char>& buf, bool askAvailable) {
  Handle conn(WinHttpConnect(session, p.target->host.c_str(), p.target->port, 0));
  if (!conn.h) return -1;
  Handle req(openRequest(conn.h, *p.target));
  if (!req.h) return -1;
  std::wstring range = rangeHeader(p);
  // A header length of -1 tells WinHTTP the header string is null-terminated.
  if (!WinHttpSendRequest(req.h, range.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : range.c_str(),
                          range.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(req.h, nullptr))
    return -1;
  // With askAvailable, each read is capped at what is already buffered, and an available count of
  // 0 ends the body; otherwise a read returning 0 bytes ends it. The result is the byte count, or
  // -1 on any failed call.
  long long got = 0;
  for (;;) {
    DWORD want = static_cast<DWORD>(buf.size());
    if (askAvailable) {
      DWORD avail = 0;
      if (!WinHttpQueryDataAvailable(req.h, &avail)) return -1;
      if (avail == 0) break;
      if (avail < want) want = avail;
    }
    DWORD n = 0;
    if (!WinHttpReadData(req.h, buf.data(), want, &n)) return -1;
    if (n == 0) break;
    reads.fetch_add(1, std::memory_order_relaxed);
    got += n;
  }
  return got;
}

// ---- asynchronous: the worker issues each call and sleeps until its completion arrives

struct AsyncState {
  SRWLOCK mu = SRWLOCK_INIT;
  CONDITION_VARIABLE cv = CONDITION_VARIABLE_INIT;
  // Each call issued on the request expects exactly one counted completion, so the nth call waits
  // until `done` reaches n.
  int done = 0;  // completions seen
  DWORD value = 0;
  // Once set it stays set, so every later await on this state fails at once.
  DWORD error = 0;
  // Set by HANDLE_CLOSING, which is not counted in `done`; fetchAsync waits on it before its stack
  // state can go away.
  bool closed = false;
};

// Runs on WinHTTP's threads with the request's context value. Statuses not listed return without
// waking anyone, and an error code of 0 is stored as 1 so that await still sees a failure.
void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* s = reinterpret_cast<AsyncState*>(context);
  if (!s) return;
  AcquireSRWLockExclusive(&s->mu);
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      ++s->done;
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      s->value = *static_cast<DWORD*>(info);
      ++s->done;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      s->value = length;
      ++s->done;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      s->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      if (!s->error) s->error = 1;
      ++s->done;
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      s->closed = true;
      break;
    default:
      ReleaseSRWLockExclusive(&s->mu);
      return;
  }
  ReleaseSRWLockExclusive(&s->mu);
  WakeAllConditionVariable(&s->cv);
}

// Waits for completion number `n`; false on a request error.
bool await(AsyncState& s, int n, DWORD& value) {
  // Wakes for any completion but keeps sleeping until the count reaches n or an error arrives.
  AcquireSRWLockExclusive(&s.mu);
  while (s.done < n && !s.error) SleepConditionVariableSRW(&s.cv, &s.mu, INFINITE, 0);
  bool ok = !s.error;
  value = s.value;
  ReleaseSRWLockExclusive(&s.mu);
  return ok;
}

// The steps run in order: the send completes as step 1, the headers as step 2, then each query and
// each read adds one more step. The result is the byte count or -1.
long long fetchAsync(HINTERNET session, const Piece& p, std::vector<char>& buf, bool askAvailable) {
  AsyncState s;
  long long got = -1;
  HINTERNET conn = WinHttpConnect(session, p.target->host.c_str(), p.target->port, 0);
  if (!conn) return -1;
  HINTERNET req = openRequest(conn, *p.target);
  if (req) {
    // The same pointer to the stack state is set as the request's context and passed to the send,
    // so every callback for this request finds `s`.
    DWORD_PTR ctx = reinterpret_cast<DWORD_PTR>(&s);
    WinHttpSetOption(req, WINHTTP_OPTION_CONTEXT_VALUE, &ctx, sizeof ctx);
    std::wstring range = rangeHeader(p);
    int step = 0;
    DWORD v = 0;
    if (WinHttpSendRequest(req, range.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : range.c_str(),
                           range.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, ctx) &&
        await(s, ++step, v) && WinHttpReceiveResponse(req, nullptr) && await(s, ++step, v)) {
      got = 0;
      for (;;) {
        DWORD want = static_cast<DWORD>(buf.size());
        if (askAvailable) {
          // The available count is given as nullptr because it arrives in the DATA_AVAILABLE
          // callback and comes back through `v`.
          if (!WinHttpQueryDataAvailable(req, nullptr) || !await(s, ++step, v)) {
            got = -1;
            break;
          }
          if (v == 0) break;
          if (v < want) want = v;
        }
        if (!WinHttpReadData(req, buf.data(), want, nullptr) || !await(s, ++step, v)) {
          got = -1;
          break;
        }
        if (v == 0) break;
        reads.fetch_add(1, std::memory_order_relaxed);
        got += v;
      }
    }
    // The request goes first and is waited for: its state lives on this stack.
    WinHttpCloseHandle(req);
    // Only after HANDLE_CLOSING has arrived can no callback touch `s` any more.
    AcquireSRWLockExclusive(&s.mu);
    while (!s.closed) SleepConditionVariableSRW(&s.cv, &s.mu, INFINITE, 0);
    ReleaseSRWLockExclusive(&s.mu);
  }
  WinHttpCloseHandle(conn);
  return got;
}

// The object's size from a HEAD request on a synchronous session.
long long objectSize(HINTERNET session, const Target& t) {
  Handle conn(WinHttpConnect(session, t.host.c_str(), t.port, 0));
  if (!conn.h) return -1;
  Handle req(WinHttpOpenRequest(conn.h, L"HEAD", t.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES,
                                WINHTTP_FLAG_ESCAPE_DISABLE | (t.https ? WINHTTP_FLAG_SECURE : 0)));
  // This HEAD request always runs on the synchronous session, because these calls block until they
  // finish.
  if (!req.h ||
      !WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(req.h, nullptr))
    return -1;
  // -1 when the server sends no Content-Length; main then fetches that object whole.
  return contentLength(req.h);
}

HINTERNET openSession(bool async, int conc) {
  HINTERNET s = WinHttpOpen(L"winhttp_loop", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, async ? WINHTTP_FLAG_ASYNC : 0);
  if (!s) return nullptr;
  // A concurrency of 1 still allows two connections per server.
  DWORD conns = static_cast<DWORD>(conc < 2 ? 2 : conc);
  WinHttpSetOption(s, WINHTTP_OPTION_MAX_CONNS_PER_SERVER, &conns, sizeof conns);
  // Handle events are requested as well so that HANDLE_CLOSING reaches onStatus.
  if (async)
    WinHttpSetStatusCallback(s, onStatus,
                             WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0);
  return s;
}

const char* modeName(Mode m) {
  switch (m) {
    case Mode::Sync:
      return "sync";
    case Mode::SyncAvail:
      return "sync-avail";
    case Mode::Async:
      return "async";
    case Mode::AsyncAvail:
      return "async-avail";
  }
  return "?";
}

// Exit status 2 marks a usage error, as apart from 1 for failed transfers.
int usage() {
  std::fprintf(stderr,
               "usage: winhttp_loop [--mode sync|sync-avail|async|async-avail] [--conc N] [--buf KIB] "
               "[--split K] URL...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Mode mode = Mode::Sync;
  int conc = 1, split = 1;
  long bufKiB = 256;
  std::vector<Target> targets;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given as the last argument has no value; it then fails the option tests and ends
    // in usage() through the "--" branch.
    bool more = i + 1 < argc;
    if (a == "--mode" && more) {
      std::string m = argv[++i];
      if (m == "sync")
        mode = Mode::Sync;
      else if (m == "sync-avail")
        mode = Mode::SyncAvail;
      else if (m == "async")
        mode = Mode::Async;
      else if (m == "async-avail")
        mode = Mode::AsyncAvail;
      else
        return usage();
    } else if (a == "--conc" && more) {
      // A non-numeric value gives 0, which the range check below rejects.
      conc = std::atoi(argv[++i]);
    } else if (a == "--buf" && more) {
      bufKiB = std::atol(argv[++i]);
    } else if (a == "--split" && more) {
      split = std::atoi(argv[++i]);
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      Target t;
      if (!crack(argv[i], t)) {
        std::fprintf(stderr, "winhttp_loop: not a URL: %s\n", argv[i]);
        return 2;
      }
      targets.push_back(std::move(t));
    }
  }
  if (targets.empty() || conc < 1 || conc > 256 || bufKiB < 1 || bufKiB > 65536 || split < 1 || split > 4096)
    return usage();

  bool async = mode == Mode::Async || mode == Mode::AsyncAvail;
  bool askAvailable = mode == Mode::SyncAvail || mode == Mode::AsyncAvail;
  // The synchronous session is always opened for the HEAD size queries; in the synchronous modes
  // it also carries the transfers.
  HINTERNET sync = openSession(false, conc);
  HINTERNET session = async ? openSession(true, conc) : sync;
  if (!sync || !session) {
    std::fprintf(stderr, "winhttp_loop: WinHttpOpen failed: %lu\n", GetLastError());
    return 1;
  }

  // The work list: every object whole, or in `split` ranges of its size.
  std::vector<Piece> pieces;
  for (const Target& t : targets) {
    long long size = objectSize(sync, t);
    // An unknown size (-1) gives one whole piece with an unchecked length; a size of 0 gives one
    // piece that must deliver 0 bytes.
    if (split == 1 || size <= 0) {
      pieces.push_back({&t, 0, -1, size});
      continue;
    }
    // Example: size 1000 with split 3 gives a step of 334 and pieces 0-333, 334-667 and 668-999
    // (334, 334 and 332 bytes). If the size is smaller than split, the step is 1 and there are
    // fewer pieces than split.
    long long step = (size + split - 1) / split;
    for (long long from = 0; from < size; from += step) {
      long long to = from + step < size ? from + step - 1 : size - 1;
      pieces.push_back({&t, from, to, to - from + 1});
    }
  }

  // The shared work queue index: each worker claims the next piece with fetch_add until the index
  // passes the end.
  std::atomic<size_t> next{0};
  std::atomic<long long> total{0};
  std::atomic<int> failures{0};
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < conc; ++w) {
    workers.emplace_back([&] {
      // Each worker has its own buffer, since reads land in it concurrently.
      std::vector<char> buf(static_cast<size_t>(bufKiB) * 1024);
      for (size_t i; (i = next.fetch_add(1)) < pieces.size();) {
        const Piece& p = pieces[i];
        long long got =
            async ? fetchAsync(session, p, buf, askAvailable) : fetchSync(session, p, buf, askAvailable);
        // A piece fails on an error or when its byte count differs from a known expected length.
        if (got < 0 || (p.expect >= 0 && got != p.expect)) {
          failures.fetch_add(1);
          std::fprintf(stderr, "winhttp_loop: piece %zu: received %lld of %lld bytes (error %lu)\n", i, got,
                       p.expect, GetLastError());
        }
        // Bytes from a failed piece still count toward the total and the rate.
        if (got > 0) total.fetch_add(got);
      }
    });
  }
  for (auto& t : workers) t.join();
  // The time covers the work list being drained by all threads, but not the HEAD requests made
  // before it.
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("mode=%s conc=%d buf=%ldKiB split=%d pieces=%zu bytes=%lld reads=%lld seconds=%.3f MB/s=%.1f\n",
              modeName(mode), conc, bufKiB, split, pieces.size(), total.load(), reads.load(), secs,
              secs > 0 ? total.load() / secs / 1e6 : 0.0);
  std::fflush(stdout);
  // In the synchronous modes `session` is the same handle as `sync`, so it is closed only once.
  if (async) WinHttpCloseHandle(session);
  WinHttpCloseHandle(sync);
  return failures.load() ? 1 : 0;
}
