#include "entry/cli_run.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "installer/errors.h"
#include "installer/installer.h"

namespace ostrel {
namespace {

// Prints a progress line on every phase change and otherwise at most every 2 seconds; the
// lock keeps the last-phase fields and the lines of concurrent reports whole.
class ProgressPrinter {
 public:
  explicit ProgressPrinter(CliOutput& out) : out_(out) {}
  void report(const Progress& p) {
    std::lock_guard lk(mu_);
    auto now = std::chrono::steady_clock::now();
    if (p.phase == lastPhase_ && printed_ && now - lastPrint_ <= std::chrono::seconds(2)) return;
    out_.linef("%s %lld/%lld files %lld/%lld MB speed %.1f MB/s eta %llds", p.phase.c_str(),
               static_cast<long long>(p.filesDone), static_cast<long long>(p.filesTotal),
               static_cast<long long>(p.done >> 20), static_cast<long long>(p.total >> 20),
               p.speed / 1048576.0, static_cast<long long>(p.eta));
    lastPhase_ = p.phase;
    lastPrint_ = now;
    printed_ = true;
  }

 private:
  CliOutput& out_;
  std::mutex mu_;
  std::string lastPhase_;
  std::chrono::steady_clock::time_point lastPrint_{};
  bool printed_ = false;
};

}  // namespace

int runInstallCommand(CliOutput& out, const Context& work, const Channel& ch, const Manifest& m,
                      const std::string& dir, bool repair, int64_t stopAfterMB) {
  ProgressPrinter printer(out);
  std::atomic<bool> pauseAsked{false};
  std::thread pauser;
  std::unique_ptr<Installer> inst;
  inst = newInstaller(dir, [&](Progress p) {
    printer.report(p);
    // The pause runs on a task of its own: the report never waits for it.
    if (stopAfterMB >= 0 && p.phase == "download" && (p.done >> 20) >= stopAfterMB &&
        !pauseAsked.exchange(true))
      pauser = std::thread([&inst] { inst->pause(); });
  });

  auto start = std::chrono::steady_clock::now();
  Status st = inst->run(work, ch, m, ch.workers, repair);
  if (pauser.joinable()) pauser.join();
  Progress snap = inst->snapshot();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (!st && st.error().is(kPausedTag)) {
    out.linef("PAUSED at %lld MB after %.0fs", static_cast<long long>(snap.done >> 20), secs);
    return 10;
  }
  if (!st && st.error().is(kBusyTag)) {
    // The bare token says little on a console: name the folder and what holds it.
    out.line("ERROR busy: another launcher is installing or repairing in " + quote(dir));
    return 1;
  }
  if (!st) {
    out.line("ERROR " + st.error().message());
    return 1;
  }
  out.linef("DONE version %s files %zu fixed %lld in %.0fs", m.version.c_str(), m.files.size(),
            static_cast<long long>(snap.fixed), secs);
  return 0;
}

}  // namespace ostrel
