/*
 * Downloads the channel's launcher build next to the running executable, swaps it in by renames
 * and starts it with "--updated". The download is checked for size and SHA-256 as it streams.
 * selfUpdate parks the started update in a mutex-guarded global until finishSelfUpdate, called
 * after the window closes, hands it to awaitNewSelf. The new copy writes E + ".started" holding
 * its pid, and only that pid counts as proof that it started. Without that proof, the builds are
 * renamed back, the version is stored as failed so launcherOffered skips it, and the old build
 * restarts; the leftovers are removed once a copy has reported.
 */
#include "selfmanage/self_update.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "app/app.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "channel/cdn.h"
#include "crypto/crypto.h"
#include "installer/stall_watch.h"
#include "localdata/settings.h"
#include "net/http_client.h"
#include "sys/file.h"

namespace ostrel {

namespace {

// Incoming bytes are gathered into 128 KiB batches, so each file write and hash update covers a
// full buffer rather than one network callback.
constexpr size_t kChunk = 131072;
constexpr const char* kMismatch = "launcher update checksum mismatch";
// Step for polling both the child's exit and the marker's removal.
constexpr auto kPoll = std::chrono::milliseconds(100);

// One version part: a plain decimal integer with an optional sign, anything else 0. Values
// beyond 64 bits saturate rather than wrap, so a huge part still compares as huge.
int64_t versionPart(std::string_view p) {
  bool neg = false;
  if (!p.empty() && (p[0] == '+' || p[0] == '-')) {
    neg = p[0] == '-';
    p.remove_prefix(1);
  }
  // Any non-digit makes the whole part 0, e.g. "3rc1" or a bare "-"; since only digits reach
  // from_chars, its only failure is overflow, e.g. "99999999999999999999" becomes INT64_MAX.
  if (p.empty() || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
  (void)end;
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (ec != std::errc() || v > kMax) v = kMax;
  return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// Always yields at least one part: "" gives one empty part (value 0), "1..2" gives "1", "", "2",
// and a trailing dot adds an empty last part.
std::vector<std::string_view> splitDots(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    auto dot = s.find('.');
    out.push_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

// Fetches the build into `target` and checks it. On any error `target` is gone.
Status download(const Context& ctx, const ChannelLauncher& l, const std::string& target,
                const std::function<void(int)>& progress, const SelfUpdateTuning& t) {
  // The transfer runs under its own cancellable child of ctx, and that child is what the
  // stall-watch entry is given.
  Context scope = ctx.withCancel();
  HttpRequest req;
  req.url = cdnBase() + l.url;

  FileHandle file;
  bool created = false;
  Sha256 sha;
  int64_t total = 0;
  std::string buf;
  buf.reserve(kChunk);
  std::optional<Error> stop;  // why a callback ended the transfer

  // Writes and hashes one chunk. A positive size is a ceiling: the chunk that would pass it
  // is reported (its percent above 100) but never written.
  auto flush = [&]() -> bool {
    if (buf.empty()) return true;
    auto n = static_cast<int64_t>(buf.size());
    // Example: with l.size 1000 and total 900, a 200-byte chunk reports 110% and stops with the
    // integrity error before any of it reaches the file.
    if (l.size > 0 && total + n > l.size) {
      if (progress) progress(static_cast<int>((total + n) * 100 / l.size));
      stop = Error(ErrorKind::Integrity, kMismatch);
      return false;
    }
    // The fixed cap only applies when the channel gives no positive size; otherwise the size
    // itself is the ceiling.
    if (l.size <= 0 && total + n > t.unknownSizeCap) {
      stop = Error(strf("launcher update larger than %lld bytes", static_cast<long long>(t.unknownSizeCap)));
      return false;
    }
    if (auto w = file.writeAll(buf.data(), buf.size()); !w) {
      stop = w.error();
      return false;
    }
    sha.update(buf.data(), buf.size());
    total += n;
    buf.clear();
    if (l.size > 0 && progress) progress(static_cast<int>(total * 100 / l.size));
    return true;
  };

  Status st;
  {
    StallWatch watch(t.stallLimit, t.stallCheck);
    StallWatch::Entry entry(scope);
    watch.add(&entry);
    HttpHandler h;
    // Only a 200 answer creates the file, so after any other status `created` stays false and the
    // failure path removes nothing at `target`.
    h.onHead = [&](const HttpResponseHead& head) {
      if (head.status != 200) {
        stop = Error(ErrorKind::HttpStatus, strf("HTTP %d", head.status));
        return false;
      }
      auto f = FileHandle::open(target, FileHandle::Mode::Truncate);
      if (!f) {
        stop = f.error();
        return false;
      }
      file = std::move(*f);
      created = true;
      return true;
    };
    // Each callback marks progress for the stall watch, then splits the bytes across the buffer,
    // flushing whenever it fills; a false return ends the transfer with `stop` set.
    h.onData = [&](const char* d, size_t n) {
      entry.touch();
      while (n > 0) {
        size_t take = std::min(n, kChunk - buf.size());
        buf.append(d, take);
        d += take;
        n -= take;
        if (buf.size() == kChunk && !flush()) return false;
      }
      return true;
    };
    st = httpClient().get(scope, req, h);
    watch.remove(&entry);
  }
  // The final partial buffer is flushed only after a successful transfer; if that flush fails, its
  // stored reason becomes the result.
  if (st && !flush()) st = fail(*stop);
  if (!st) {
    // When a handler ended the transfer, `stop` holds its reason, so that reason is preferred over
    // the error get returned.
    Error e = stop ? *stop : st.error();
    if (created) {
      (void)file.close();
      removeFile(target);
    }
    return fail(e);
  }
  if (auto c = file.close(); !c) {
    removeFile(target);
    return c;
  }
  // The hex digest is compared ignoring ASCII case; with a known size the total must also match
  // exactly, which catches a body shorter than announced.
  if (!equalFoldAscii(sha.hexDigest(), l.sha256) || (l.size > 0 && total != l.size)) {
    removeFile(target);
    return fail(ErrorKind::Integrity, kMismatch);
  }
  return ok();
}

// Carries the started update from selfUpdate to finishSelfUpdate; the mutex guards that hand-over.
std::mutex gPendingMu;
std::optional<StartedUpdate> gPending;

}  // namespace

// Example: "1.10" vs "1.9" compares 1=1, then 10>9, so true; "1.2" vs "1.2.0" pads the missing
// part with 0, is equal throughout, so false.
bool versionNewer(std::string_view a, std::string_view b) {
  auto pa = splitDots(a), pb = splitDots(b);
  for (size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
    int64_t x = i < pa.size() ? versionPart(pa[i]) : 0;
    int64_t y = i < pb.size() ? versionPart(pb[i]) : 0;
    if (x != y) return x > y;
  }
  return false;
}

// A failed build blocks only itself and older ones: with failed "2.0", a channel offering "2.0" is
// refused and "2.1" is offered; an empty `failed` blocks nothing.
bool launcherOffered(const Channel& ch, std::string_view own, std::string_view failed) {
  if (!ch.launcher || !versionNewer(ch.launcher->version, own)) return false;
  return failed.empty() || versionNewer(ch.launcher->version, failed);
}

std::vector<std::string> restartArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out{"--updated"};
  for (auto& a : args)
    if (a == "--portable") out.push_back(a);
  return out;
}

Result<StartedUpdate> selfUpdateAt(const Context& ctx, const Channel& ch,
                                   const std::function<void(int)>& progress, const std::string& exe,
                                   const std::vector<std::string>& args, const SelfUpdateTuning& tuning) {
  if (exe.empty()) return fail("no exe path");
  if (!ch.launcher || ch.launcher->url.empty() || ch.launcher->sha256.empty())
    return fail("channel has no launcher");
  const std::string nw = exe + ".new", old = exe + ".old";

  OSTREL_TRY(download(ctx, *ch.launcher, nw, progress, tuning));
  ensureExecutable(nw);

  // An earlier ".old" is discarded first, and its result is not checked.
  removeFile(old);
  // The running build moves aside first; if that fails, only the download has changed, and it is
  // removed.
  if (auto r = replaceFile(exe, old); !r) {
    removeFile(nw);
    return fail(r.error());
  }
  if (auto r = replaceFile(nw, exe); !r) {
    (void)replaceFile(old, exe);  // ".new" stays for the next start to delete
    return fail(r.error());
  }
  StartedUpdate u{exe, ch.launcher->version, restartArgs(args), nullptr};
  // The child starts in exe's folder with the restart arguments, so it keeps ".old" until it has
  // reported.
  auto child = startProcess(exe, u.restartArgs, parentDir(exe));
  // On a failed start both renames are undone in reverse: the new build goes back to ".new", then
  // ".old" back to exe.
  if (!child) {
    (void)replaceFile(exe, nw);
    (void)replaceFile(old, exe);
    return fail(child.error());
  }
  u.child = std::move(*child);
  return u;
}

Status selfUpdate(const Context& ctx, const Channel& ch, std::function<void(int)> progress,
                  const std::vector<std::string>& args) {
  OSTREL_ASSIGN_OR_RETURN(StartedUpdate u, selfUpdateAt(ctx, ch, progress, selfPath(), args));
  std::lock_guard lk(gPendingMu);
  // Any update already pending is replaced.
  gPending = std::move(u);
  return ok();
}

bool awaitNewSelf(StartedUpdate& u, std::chrono::milliseconds timeout) {
  const std::string marker = u.exe + ".started";
  // The child's pid, as decimal text, is compared with the trimmed marker content, which
  // readOwnFile reads only up to 64 bytes.
  const std::string want = std::to_string(u.child->pid());
  // Only a report naming the process we started counts; a file left by anyone else is not one.
  auto reported = [&] {
    auto got = readOwnFile(marker, 64);
    return got && trimSpace(*got) == want;
  };
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool ended = false;
  // Each round checks the marker, then waits up to kPoll for the child to exit, so a crash is
  // noticed within about 100 ms rather than at the deadline.
  for (;;) {
    if (reported()) break;
    if (u.child->wait(kPoll)) {
      ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  // The report may have come just before the copy ended.
  if (reported()) {
    removeFile(marker);
    return true;
  }

  logf("self update: launcher %s %s; going back to %s", u.version.c_str(),
       ended ? "ended without starting" : "did not report its start", kLauncherVersion);
  // Recording the version makes launcherOffered refuse it until a newer build appears.
  updateSettings([&](Settings& s) { s.failedLauncher = u.version; });
  const std::string nw = u.exe + ".new", old = u.exe + ".old";
  // Without a plain ".old" (missing, a link, or hard-linked) the new build stays in place.
  if (!plainFile(old)) {
    logLine("self update: the earlier launcher is gone; nothing to go back to");
    return false;
  }
  // A failure here is only logged: the rename of ".old" onto exe below is what restores the old
  // build.
  if (auto r = replaceFile(u.exe, nw); !r) logf("self update: %s", r.error().message().c_str());
  if (auto r = replaceFile(old, u.exe); !r) {
    logf("self update: %s", r.error().message().c_str());
    return false;
  }
  // Started like the new copy was, so it waits for a copy that is still ending.
  if (auto r = startDetached(u.exe, u.restartArgs, parentDir(u.exe)); !r)
    logf("self update: %s", r.error().message().c_str());
  // Even after a successful rollback the answer is false: the update did not take.
  return false;
}

// The pending update is swapped out under the lock and awaited outside it, so a second call finds
// nothing.
void finishSelfUpdate() {
  std::optional<StartedUpdate> u;
  {
    std::lock_guard lk(gPendingMu);
    u.swap(gPending);
  }
  if (u) awaitNewSelf(*u, SelfUpdateTuning{}.startProof);
}

void cleanupOldSelfAt(const std::string& exe, int attempts, std::chrono::milliseconds pause) {
  if (exe.empty()) return;
  const std::string old = exe + ".old";
  for (int i = 0; i < attempts; ++i) {
    // Stops once ".old" is deleted or already absent; otherwise it retries, e.g. 10 tries 300 ms
    // apart wait about 3 s.
    if (removeFile(old) || !pathExists(old)) break;
    std::this_thread::sleep_for(pause);  // the old process may still be ending
  }
  // ".new" and ".started" get a single attempt each, without retries.
  removeFile(exe + ".new");
  removeFile(exe + ".started");
}

void cleanupOldSelf() { cleanupOldSelfAt(selfPath()); }

Status announceStartedAt(const std::string& exe) {
  // The marker holds just the decimal pid, the form awaitNewSelf compares against.
  return writeFile(exe + ".started", std::to_string(currentPid()));
}

void cleanupAfterAnnounceAt(const std::string& exe, std::chrono::milliseconds timeout) {
  const std::string marker = exe + ".started";
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The old process deletes the marker when it accepts the report, so its disappearance means
  // ".old" is free; the deadline bounds the wait when nobody removes it.
  while (pathExists(marker) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kPoll);
  cleanupOldSelfAt(exe);
}

void startupCleanup(const std::vector<std::string>& args) {
  if (!hasArgFold(args, "--updated")) cleanupOldSelf();
}

void reportUpdatedStart(const std::vector<std::string>& args) {
  if (!hasArgFold(args, "--updated")) return;
  std::string exe = selfPath();
  if (exe.empty()) return;
  if (auto r = announceStartedAt(exe); !r) logf("self update: %s", r.error().message().c_str());
  // Nobody may be waiting (a manual "--updated"): the clean-up then runs after the wait.
  auto wait = SelfUpdateTuning{}.startProof + std::chrono::seconds(5);
  // The detached thread captures exe and wait by value, since it outlives this call.
  std::thread([exe, wait] { cleanupAfterAnnounceAt(exe, wait); }).detach();
}

void addSelfUpdateHooks(AppHooks& hooks, const std::vector<std::string>& args) {
  hooks.launcherNewer = [](const Channel& ch) {
    auto s = getSettings();
    bool offered = launcherOffered(ch, kLauncherVersion, s->failedLauncher);
    // A newer build refused only because it failed before is logged once per process, through the
    // static flag's exchange.
    if (!offered && ch.launcher && versionNewer(ch.launcher->version, kLauncherVersion)) {
      static std::atomic<bool> logged{false};
      if (!logged.exchange(true))
        logf("self update: launcher %s failed to start before; waiting for a newer build",
             ch.launcher->version.c_str());
    }
    return offered;
  };
  // The hook keeps a copy of this launcher's arguments for the restart.
  hooks.selfUpdate = [args](const Context& ctx, const Channel& ch, std::function<void(int)> percent) {
    return selfUpdate(ctx, ch, std::move(percent), args);
  };
}

}  // namespace ostrel
