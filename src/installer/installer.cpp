#include "installer/installer.h"

#include "base/paths.h"
#include "localdata/atomic_file.h"
#include "sys/file.h"
#include "sys/fs_probe.h"

namespace ostrel {

Installer::Installer(std::string dir, ChangeFn onChange, InstallerTuning tuning)
    : dir_(std::move(dir)), onChange_(std::move(onChange)), tuning_(tuning), state_(loadState(dir_)) {}

std::unique_ptr<Installer> newInstaller(const std::string& dir, Installer::ChangeFn onChange,
                                        InstallerTuning tuning) {
  return std::make_unique<Installer>(dir, std::move(onChange), tuning);
}

std::optional<std::string> Installer::installedVersion() {
  std::lock_guard lk(mu_);
  if (state_.complete && !state_.version.empty()) return state_.version;
  return std::nullopt;
}

bool Installer::hasPartial() {
  std::lock_guard lk(mu_);
  return !state_.pending.empty() && !running_;
}

std::string Installer::exePath() {
  std::lock_guard lk(mu_);
  // The state file is outside input too: a program path must obey the manifest's path rules.
  if (state_.exe.empty() || !safeRelPath(state_.exe)) return "";
  return joinRel(dir_, state_.exe);
}

std::vector<std::string> Installer::args() {
  std::lock_guard lk(mu_);
  return state_.args;
}

bool Installer::running() {
  std::lock_guard lk(mu_);
  return running_;
}

Progress Installer::snapshot() {
  std::lock_guard lk(mu_);
  return prog_;
}

LocalState Installer::stateCopy() {
  std::lock_guard lk(mu_);
  return state_;
}

uint64_t Installer::stateWrites() {
  std::lock_guard lk(saveMu_);
  return stateWrites_;
}

void Installer::pause() {
  std::optional<Context> c;
  {
    std::lock_guard lk(mu_);
    c = cancel_;
  }
  if (c) c->cancel();
}

void Installer::reportError(const std::string& message) {
  set([&](Progress& p) {
    p.phase = "error";
    p.error = message;
  });
}

void Installer::set(const std::function<void(Progress&)>& change) {
  Progress copy;
  {
    std::lock_guard lk(mu_);
    change(prog_);
    copy = prog_;
  }
  if (onChange_) onChange_(std::move(copy));
}

std::pair<std::string, uint64_t> Installer::encodeStateLocked(bool incremental) {
  return {incremental ? encoder_.encode(state_) : encodeState(state_), ++saveSeq_};
}

Status Installer::writeState(std::string text, uint64_t seq) {
  std::lock_guard lk(saveMu_);
  // A newer snapshot already reached the disk; this older one must not overwrite it.
  if (seq < savedSeq_) return ok();
  // The same text as this run's last successful write is on disk already: the folder lock
  // keeps other processes from writing it meanwhile.
  if (lastWritten_ && *lastWritten_ == text) {
    savedSeq_ = seq;
    return ok();
  }
  std::string folder = joinPath(dir_, ".ostrel");
  OSTREL_TRY(makeRealDir(folder));
  hideFile(folder);
  lastWritten_.reset();
  OSTREL_TRY(writeFileAtomic(statePath(dir_), text));
  savedSeq_ = seq;
  lastWritten_ = std::move(text);  // kept without a copy: the saves during a download are large
  ++stateWrites_;
  return ok();
}

Status Installer::saveState() {
  std::pair<std::string, uint64_t> enc;
  {
    std::lock_guard lk(mu_);
    enc = encodeStateLocked();
  }
  return writeState(std::move(enc.first), enc.second);
}

}  // namespace ostrel
