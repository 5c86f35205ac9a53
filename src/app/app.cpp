/*
 * Holds the launcher's live state and moves it to the page. state() gathers the settings, channel,
 * manifest and installer into one snapshot, and push() sends that snapshot as a script call
 * through the window host. refresh() fetches the channel with retries, may hand over to a self
 * update, and otherwise starts the media synchronisation and fetches the manifest, storing both
 * under mu_. Background work goes through spawn(), and shutdown() joins those threads after
 * pausing a run and cancelling the shared context. Installers are created and swapped under mu_,
 * and their progress comes back through onProgress().
 */
#include "app/app.h"

#include "base/log.h"
#include "base/paths.h"
#include "localdata/folders.h"
#include "media/media_cache.h"
#include "net/http_client.h"
#include "profile/machine.h"
#include "profile/suggest.h"
#include "sys/env.h"
#include "sys/window_host.h"

namespace ostrel {

// Total memory is read once here; each snapshot in state() reports it converted by ramGB.
App::App(WindowHost* w, Shell* shell, Context ctx, AppTuning tuning, AppHooks hooks)
    : w_(w),
      shell_(shell),
      ctx_(std::move(ctx)),
      tuning_(std::move(tuning)),
      hooks_(std::move(hooks)),
      ram_(totalRAM()) {}

App::~App() { shutdown(); }

std::chrono::steady_clock::time_point App::now() const {
  // When a tuning clock is set, the progress throttle follows it instead of the real steady clock.
  return tuning_.now ? tuning_.now() : std::chrono::steady_clock::now();
}

void App::spawn(std::function<void()> fn) {
  std::lock_guard lk(tasksMu_);
  // Once shutdown has set stopped_, new work is dropped without running, so no thread starts that
  // nobody would join.
  if (stopped_) return;
  // Finished tasks are joined here so the list stays short over a long session.
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  // The flag is shared with the thread and set only after fn returns, so a later spawn joins only
  // threads that have finished and never blocks on one still running.
  auto done = std::make_shared<std::atomic<bool>>(false);
  tasks_.push_back({std::thread([fn = std::move(fn), done] {
                      fn();
                      done->store(true);
                    }),
                    done});
}

UIState App::state() {
  auto set = getSettings();  // before mu_: the settings lock is never held with it
  // Every field below is read under one hold of mu_, so the channel, manifest and installer values
  // all come from the same moment.
  std::lock_guard lk(mu_);
  UIState s;
  s.launcherVersion = kLauncherVersion;
  s.lang = set->lang;
  s.defaultDir = defaultInstallDir();
  s.installDir = set->installDir.empty() ? s.defaultDir : set->installDir;
  s.online = ch_ != nullptr;
  s.checking = checking_;
  s.channelError = chErr_;
  s.selfPct = selfPct_;
  s.gameRunning = gameRunning_;
  s.closeOnPlay = set->closeOnPlay;
  s.musicOff = set->musicOff;
  s.sfxOff = set->sfxOff;
  s.limitMBs = set->limitMBs;
  s.setupDone = set->setupDone;
  s.gfx = set->gfx;
  s.fps = set->fps;
  s.gfxSuggest = suggestions().gfx;
  s.gpu = suggestions().gpu;
  s.langSuggest = suggestions().lang;
  s.rtx = isRTX(s.gpu);
  s.RamGB = ramGB(ram_);
  s.gfxPics = gfxPicsBase();
  if (ch_) {
    s.latest = ch_->game.version;
    s.maint = ch_->maintenance;
    s.notice = noticeFor(*ch_, set->lang);
  }
  if (man_) std::tie(s.DlTotal, s.FullSize) = manifestSizes(*man_);
  if (inst_) {
    s.installed = inst_->installedVersion().value_or("");
    s.partial = inst_->hasPartial();
    s.busy = inst_->running();
    s.prog = inst_->snapshot();
  }
  return s;
}

void App::push() { eval("window.onState&&window.onState(" + encodeUIState(state()) + ")"); }

void App::eval(const std::string& script) {
  if (w_) w_->eval(script);
}

void App::onHost(const std::function<void(WindowHost&)>& fn) {
  if (w_) w_->dispatch([w = w_, fn] { fn(*w); });
}

// Example with progressEvery at 150 ms: a report at 0 ms in phase A is sent, one at 100 ms in A is
// dropped, and one at 160 ms in A goes out as a progress call. A report in phase B at any time
// triggers a full push.
void App::onProgress(Progress p) {
  bool changed;
  {
    std::lock_guard lk(mu_);
    auto t = now();
    if (p.phase == lastPhase_ && t - lastPush_ < tuning_.progressEvery) return;
    changed = p.phase != lastPhase_;
    lastPush_ = t;
    lastPhase_ = p.phase;
  }
  if (changed)
    push();
  else
    eval("window.onProgress&&window.onProgress(" + encodeProgress(p) + ")");
}

void App::refresh() {
  {
    std::lock_guard lk(mu_);
    if (checking_) return;
    checking_ = true;
  }
  push();

  // Starts as a failure, so zero attempts still reports an error.
  Result<Channel> got = fail("no attempt");
  // With the defaults there are three fetches, with sleeps of 2, 4 and 6 seconds after the first,
  // second and third failure.
  for (int k = 1; k <= tuning_.channelAttempts; ++k) {
    got = fetchChannel(ctx_);
    if (got) break;
    // Ends early when the window closes: nobody is left to show the result.
    ctx_.sleepFor(tuning_.channelRetryUnit * k);
  }
  if (!got) {
    logf("channel: %s", got.error().message().c_str());
    std::lock_guard lk(mu_);
    chErr_ = got.error().message();
  } else {
    auto ch = std::make_shared<const Channel>(std::move(*got));
    bool updated = false;
    // A self update needs both hooks and the environment variable left unset.
    bool newer = hooks_.selfUpdate && hooks_.launcherNewer && hooks_.launcherNewer(*ch) &&
                 getEnv("OSTREL_LAUNCHER_NO_SELFUPDATE").empty();
    if (newer) {
      std::shared_ptr<Installer> inst;
      {
        std::lock_guard lk(mu_);
        inst = inst_;
        if (inst && inst->running())
          newer = false;  // never under a running install
        else
          selfPct_ = 0;
      }
    }
    if (newer) {
      push();
      // The percent callback pushes only when the value changes, so repeated reports of the same
      // percent send nothing.
      Status st = hooks_.selfUpdate(ctx_, *ch, [this](int pct) {
        bool changed;
        {
          std::lock_guard lk(mu_);
          changed = selfPct_ != pct;
          selfPct_ = pct;
        }
        if (changed) push();
      });
      if (st) {
        // Success skips the media sync and the manifest, because the window is being closed for
        // the new launcher.
        updated = true;
        onHost([](WindowHost& w) { w.terminate(); });
      } else {
        logf("self update: %s", st.error().message().c_str());
        std::lock_guard lk(mu_);
        selfPct_ = -1;
      }
    }
    if (!updated) {
      // The media synchronisation runs on its own task while the manifest is fetched here.
      startMediaSync(ch);
      auto man = fetchManifest(ctx_, *ch);
      std::lock_guard lk(mu_);
      if (!man) {
        chErr_ = man.error().message();
        ch_.reset();  // the page shows "offline"; the old manifest stays
      } else {
        ch_ = ch;
        man_ = std::make_shared<const Manifest>(std::move(*man));
        chErr_.clear();
      }
    }
  }
  {
    // Cleared on every path (failure, self update or manifest result), so a later refresh can
    // start.
    std::lock_guard lk(mu_);
    checking_ = false;
  }
  push();
}

void App::startMediaSync(std::shared_ptr<const Channel> ch) {
  {
    std::lock_guard lk(mediaMu_);
    if (mediaBusy_) {
      // Two synchronisations would write the same cache files; the running one takes the
      // newest channel when it is done.
      mediaNext_ = std::move(ch);
      return;
    }
    mediaBusy_ = true;
  }
  // mediaNext_ is taken and mediaBusy_ is cleared under the same lock that startMediaSync checks.
  // A channel left during a sync is therefore either picked up by this loop or starts a new task.
  spawn([this, ch = std::move(ch)]() mutable {
    // Media errors are not shown: the page keeps what it has.
    for (;;) {
      if (!ctx_.done())
        syncMediaAndNotify(ctx_, dataDir(), ch.get(), [this](const std::string& js) { eval(js); });
      std::lock_guard lk(mediaMu_);
      if (!mediaNext_ || ctx_.done()) {
        mediaBusy_ = false;
        mediaNext_.reset();
        return;
      }
      ch = std::move(mediaNext_);
    }
  });
}

std::shared_ptr<Installer> App::newInstallerLocked(const std::string& folder) {
  // Callers hold mu_. The previous installer is only dropped from inst_; any task still holding
  // its pointer keeps it alive.
  inst_ = std::shared_ptr<Installer>(newInstaller(
      folder, [this](Progress p) { onProgress(std::move(p)); }, tuning_.installer));
  return inst_;
}

std::shared_ptr<Installer> App::installer(const std::string& folder) {
  std::lock_guard lk(mu_);
  // The file system's own rule decides sameness: case matters on Linux, not on Windows.
  if (inst_ && samePathText(cleanPath(inst_->dir()), cleanPath(folder))) return inst_;
  // A running installer is kept even for another folder, so callers may get one whose dir()
  // differs from folder.
  if (inst_ && inst_->running()) return inst_;
  return newInstallerLocked(folder);
}

std::shared_ptr<Installer> App::currentInstaller() {
  std::lock_guard lk(mu_);
  return inst_;
}

void App::adoptStoredFolder() {
  std::string dir = getSettings()->installDir;
  if (dir.empty()) return;
  // settings.json is outside input: a folder the install rule refuses is not used.
  if (!acceptableDir(dir)) {
    logf("stored game folder %s refused", quote(dir).c_str());
    return;
  }
  std::lock_guard lk(mu_);
  newInstallerLocked(dir);
}

void App::startRun(bool repair) {
  spawn([this, repair] { runTask(repair); });
}

void App::runTask(bool repair) {
  bool have;
  {
    std::lock_guard lk(mu_);
    have = ch_ && man_;
  }
  // A missing channel or manifest triggers a blocking refresh on this task, and the pointers are
  // then read again.
  if (!have) refresh();
  std::shared_ptr<const Channel> ch;
  std::shared_ptr<const Manifest> man;
  std::shared_ptr<Installer> inst;
  {
    std::lock_guard lk(mu_);
    ch = ch_;
    man = man_;
    inst = inst_;
  }
  if (!inst) return;
  if (ch && man) {
    int64_t workers = getSettings()->workers;
    // A stored worker count of 0 means the channel's own count is used.
    if (workers == 0) workers = ch->workers;
    Status st = inst->run(ctx_, *ch, *man, workers, repair);
    if (st && hooks_.registerUninstall) {
      int64_t kib = 0;
      // Each file is rounded down on its own: a 1500-byte file adds 1 KiB and a 900-byte file adds
      // 0.
      for (auto& f : man->files) kib += f.size / 1024;
      hooks_.registerUninstall(inst->dir(), kib);
    }
  } else {
    inst->reportError("network: update server unreachable");
  }
  push();
}

void App::shutdown() {
  std::shared_ptr<Installer> inst = currentInstaller();
  if (inst && inst->running()) {
    // The run is paused first and given up to shutdownSteps times shutdownStep (40 × 50 ms by
    // default) to stop before the context is cancelled.
    inst->pause();
    for (int i = 0; i < tuning_.shutdownSteps && inst->running(); ++i)
      std::this_thread::sleep_for(tuning_.shutdownStep);
  }
  ctx_.cancel();
  std::vector<Task> tasks;
  {
    std::lock_guard lk(tasksMu_);
    stopped_ = true;
    // Threads are joined outside tasksMu_, so a finishing task that calls spawn cannot block the
    // join; once stopped_ is set, that spawn returns at once.
    tasks.swap(tasks_);
  }
  for (auto& t : tasks) t.thread.join();
}

}  // namespace ostrel
