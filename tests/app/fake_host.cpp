/*
 * Records what the application asks of its window host and shell, so tests can read it back.
 * Bindings, scripts and action notes go into three lists under one mutex, and each reader returns
 * a copy taken under that lock. Every window and shell request becomes a short note in the action
 * list. Nothing runs a page, so a script counts only as recorded text.
 */
#include "fake_host.h"

namespace ostrel::test {

void FakeHost::bind(const std::string& name, Binding) {
  std::lock_guard lk(mu_);
  bound_.push_back(name);
}
void FakeHost::eval(const std::string& script) {
  std::lock_guard lk(mu_);
  scripts_.push_back(script);
}
// Takes no lock, because fn may call eval or note, which lock mu_ themselves; holding the mutex
// here would deadlock.
void FakeHost::dispatch(std::function<void()> fn) { fn(); }
void FakeHost::setHtml(const std::string&) { note("html"); }
void FakeHost::note(const std::string& a) {
  std::lock_guard lk(mu_);
  actions_.push_back(a);
}
std::vector<std::string> FakeHost::scripts() {
  std::lock_guard lk(mu_);
  return scripts_;
}
std::vector<std::string> FakeHost::actions() {
  std::lock_guard lk(mu_);
  return actions_;
}
std::vector<std::string> FakeHost::bound() {
  std::lock_guard lk(mu_);
  return bound_;
}
size_t FakeHost::countScripts(const std::string& prefix) {
  std::lock_guard lk(mu_);
  size_t n = 0;
  for (auto& s : scripts_)
    if (s.rfind(prefix, 0) == 0) ++n;
  return n;
}
std::string FakeHost::lastState() {
  static const std::string kPrefix = "window.onState&&window.onState(";
  std::lock_guard lk(mu_);
  for (auto it = scripts_.rbegin(); it != scripts_.rend(); ++it)
    if (it->rfind(kPrefix, 0) == 0) return it->substr(kPrefix.size(), it->size() - kPrefix.size() - 1);
  return "";
}
void FakeHost::clear() {
  // bound_ is not cleared, so bindings made before a clear still show.
  std::lock_guard lk(mu_);
  scripts_.clear();
  actions_.clear();
}

}  // namespace ostrel::test
