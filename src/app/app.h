// The application object of the window mode: the launcher's live state, the pushes to the
// page, the channel refresh, run control, game launch and watch, and the page functions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ui_state.h"
#include "base/context.h"
#include "channel/channel.h"
#include "channel/manifest.h"
#include "installer/installer.h"
#include "localdata/settings.h"

namespace ostrel {

class WindowHost;
class Shell;

// Timings of the application object; tests shorten them and may drive the clock.
struct AppTuning {
  std::chrono::milliseconds progressEvery{150};      // per-phase throttle of progress pushes
  std::chrono::milliseconds channelRetryUnit{2000};  // sleep after the k-th failed fetch: k units
  int channelAttempts = 3;
  std::chrono::milliseconds watchEvery{3000};  // the watcher's in-use test
  std::chrono::milliseconds gameTick{1500};    // the launch monitor's tick
  std::chrono::milliseconds shutdownStep{50};  // shutdown waits 40 steps for a run to pause
  int shutdownSteps = 40;
  InstallerTuning installer;
  std::function<std::chrono::steady_clock::time_point()> now;  // empty: the steady clock; any thread
};

// What the platform entry adds to the window mode. Every member may be empty; the page then
// gets an empty answer and the step is skipped.
struct AppHooks {
  // Self-management. launcherNewer and selfUpdate run on the channel refresh's task (the
  // percent callback there too); registerUninstall on the install run's task after a run
  // and on the window's thread after a game uninstall; uninstallGame on the window's thread.
  std::function<bool(const Channel&)> launcherNewer;
  std::function<Status(const Context&, const Channel&, std::function<void(int)> percent)> selfUpdate;
  std::function<void(const std::string& gameDir, int64_t sizeKiB)> registerUninstall;
  std::function<Status(Installer&)> uninstallGame;
  // Gives the game's window the product title; called on every monitor tick (the game
  // monitor's task).
  std::function<void(int64_t pid, const std::string& title)> retitleGame;
};

// The result of "goCheckDir".
struct DirCheck {
  std::string Dir;
  int64_t free = 0;
  int64_t need = 0;
  bool ok = false;
  bool adopt = false;
};
std::string encodeDirCheck(const DirCheck& d);

// The install-folder rule: what the user typed or picked, made a folder for the game, and
// whether it may be used (absolute, local, not a system folder).
std::pair<std::string, bool> normDir(std::string_view text);
// Whether a stored folder obeys the same rule without being changed by it.
bool acceptableDir(const std::string& dir);

// The game's arguments for the settings (after the installed game's own).
std::vector<std::string> gameArgs(const Settings& s);
// The frame rate stored and passed for a graphics level.
int normFps(int gfx, int fps);

// The window size for the screen: the design size scaled by DPI, shrunk to fit.
std::pair<int, int> windowSize(int dpi, int screenW, int screenH);

class App {
 public:
  // `w` and `shell` may be null (nothing reaches a page then); both must outlive the App.
  App(WindowHost* w, Shell* shell, Context ctx, AppTuning tuning = {}, AppHooks hooks = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // A snapshot of the page state; any thread.
  UIState state();
  // Sends the whole state to the page.
  void push();
  // Evaluates script in the page on the window's thread; returns at once.
  void eval(const std::string& script);
  // The installers' change callback: full push on a phase change, else a throttled progress push.
  void onProgress(Progress p);

  // Fetches channel and manifest (one refresh at a time); blocks.
  void refresh();
  // The installer for `folder`, created unless the current one has that folder or is running.
  std::shared_ptr<Installer> installer(const std::string& folder);
  // Runs an install (or repair) on a background task.
  void startRun(bool repair);
  // Starts the game: "" or "busy", "not-installed" or the start error's text.
  std::string play();

  // Registers the 25 page functions with the host.
  void bind();
  // Creates the installer for the stored folder when the folder is acceptable (start-up).
  void adoptStoredFolder();
  // Starts the background watcher: a refresh, then the in-use test of the game.
  void startWatcher();
  // Pauses a run and waits for it to save (bounded), cancels the context and joins every task.
  void shutdown();

  // Page functions by name with their arguments as a JSON array (what the host calls).
  Result<std::string> call(const std::string& name, const std::string& argsJson);
  // Names in registration order.
  static const std::vector<std::string>& functionNames();

  // The current installer, if any (tests and the start-up).
  std::shared_ptr<Installer> currentInstaller();
  // Runs `fn` on a background task that shutdown joins.
  void spawn(std::function<void()> fn);

 private:
  struct Held {
    std::shared_ptr<const Channel> ch;
    std::shared_ptr<const Manifest> man;
  };
  std::chrono::steady_clock::time_point now() const;
  std::shared_ptr<Installer> newInstallerLocked(const std::string& folder);
  DirCheck checkDir(const std::string& folder);
  std::string install(const std::string& folder);
  void runTask(bool repair);
  void watch();
  void gameEnded(bool closeOnPlay);
  void onHost(const std::function<void(WindowHost&)>& fn);
  void startMediaSync(std::shared_ptr<const Channel> ch);
  void openChecked(const std::string& link);

  WindowHost* const w_;
  Shell* const shell_;
  const Context ctx_;
  const AppTuning tuning_;
  const AppHooks hooks_;
  const uint64_t ram_;

  std::mutex mu_;  // guards the fields below; taken before any installer's lock
  std::shared_ptr<const Channel> ch_;
  std::shared_ptr<const Manifest> man_;
  bool checking_ = false;
  std::string chErr_;
  std::shared_ptr<Installer> inst_;
  int selfPct_ = -1;
  int64_t gamePID_ = 0;
  bool gameRunning_ = false;
  std::chrono::steady_clock::time_point lastPush_{};
  std::string lastPhase_;

  // One media synchronisation at a time: a refresh during one leaves its channel for the
  // running task to take next (only the newest is kept).
  std::mutex mediaMu_;  // guards the two fields below only
  bool mediaBusy_ = false;
  std::shared_ptr<const Channel> mediaNext_;

  std::mutex tasksMu_;  // guards tasks_ only
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Task> tasks_;
  bool stopped_ = false;
};

}  // namespace ostrel
