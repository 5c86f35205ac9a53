// Game launch and the game watch.
#include "app/app.h"
#include "base/log.h"
#include "base/paths.h"
#include "sys/fs_probe.h"
#include "sys/process.h"
#include "sys/window_host.h"

namespace ostrel {

namespace {
constexpr const char* kGameTitle = "Ostrel: Pyreclash";

// The game program named by the install state, only when the name stays inside the game
// folder: the state file is outside input and must not start an arbitrary program.
std::string gameExe(Installer& inst) {
  LocalState st = inst.stateCopy();
  if (st.exe.empty() || !safeRelPath(st.exe)) return "";
  return joinRel(inst.dir(), st.exe);
}
}  // namespace

int normFps(int gfx, int fps) {
  if (gfx == 1) return 30;
  if (gfx == 2) return fps == 30 ? 30 : 60;
  return fps == 60 || fps == 120 ? fps : 60;
}

std::vector<std::string> gameArgs(const Settings& s) {
  std::vector<std::string> out;
  if (!s.setupDone) return out;
  out.push_back("-qivLang");
  out.push_back(s.lang == "pt" ? "pt-br" : s.lang);
  if (s.gfx >= 1 && s.gfx <= 3) {
    out.push_back("-qivGfx");
    out.push_back(std::to_string(s.gfx));
    out.push_back("-qivFps");
    out.push_back(std::to_string(normFps(s.gfx, s.fps)));
  }
  return out;
}

std::string App::play() {
  std::shared_ptr<Installer> inst;
  {
    std::lock_guard lk(mu_);
    if (!inst_ || gameRunning_ || gamePID_ != 0) return "busy";
    inst = inst_;
  }
  if (!inst->installedVersion()) return "not-installed";
  std::string exe = gameExe(*inst);
  if (exe.empty()) return "not-installed";
  std::vector<std::string> args = inst->args();
  auto set = getSettings();
  for (auto& a : gameArgs(*set)) args.push_back(a);
  logf("play %s %s", exe.c_str(), listText(args).c_str());

  // The manifest carries no file modes: the game program may have arrived without its mark.
  ensureExecutable(exe);
  auto started = startProcess(exe, args, inst->dir());
  if (!started) return started.error().message();
  std::shared_ptr<ChildProcess> child = std::move(*started);
  {
    std::lock_guard lk(mu_);
    gameRunning_ = true;
    gamePID_ = child->pid();
  }
  push();
  bool closeOnPlay = getSettings()->closeOnPlay;
  if (w_) {
    if (closeOnPlay)
      w_->hide();
    else
      w_->minimize();
  }
  // The exit waiter and the launch monitor in one task: the wait for the process's end
  // times out at every monitor tick, which retitles the game's window.
  spawn([this, child, closeOnPlay] {
    for (;;) {
      if (child->wait(tuning_.gameTick)) break;
      if (ctx_.done()) return;  // the launcher closes while the game plays on
      if (hooks_.retitleGame) hooks_.retitleGame(child->pid(), kGameTitle);
    }
    gameEnded(closeOnPlay);
  });
  return "";
}

void App::gameEnded(bool closeOnPlay) {
  {
    std::lock_guard lk(mu_);
    gameRunning_ = false;
    gamePID_ = 0;
  }
  if (closeOnPlay) {
    onHost([](WindowHost& w) { w.terminate(); });
    return;
  }
  onHost([](WindowHost& w) {
    w.restore();
    w.bringToFront();
  });
  push();
  refresh();
}

void App::startWatcher() {
  spawn([this] { watch(); });
}

void App::watch() {
  refresh();
  while (ctx_.sleepFor(tuning_.watchEvery)) {
    std::shared_ptr<Installer> inst;
    {
      std::lock_guard lk(mu_);
      if (!inst_ || gamePID_ != 0 || inst_->running()) continue;
      inst = inst_;
    }
    std::string exe = gameExe(*inst);
    bool running = !exe.empty() && fileInUse(exe);
    bool changed;
    {
      std::lock_guard lk(mu_);
      // A launch between the two looks is the monitor's to report.
      if (gamePID_ != 0) continue;
      changed = gameRunning_ != running;
      gameRunning_ = running;
    }
    if (changed) push();
  }
}

}  // namespace ostrel
