// A window host that records what the application object asks of it.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sys/shell.h"
#include "sys/window_host.h"

namespace ostrel::test {

class FakeHost : public WindowHost, public Shell {
 public:
  void bind(const std::string& name, Binding fn) override;
  void eval(const std::string& script) override;
  // Runs dispatched work at once, on the calling thread.
  void dispatch(std::function<void()> fn) override;
  void setHtml(const std::string& html) override;
  void run() override {}
  void terminate() override { note("terminate"); }
  void show() override { note("show"); }
  void hide() override { note("hide"); }
  void minimize() override { note("minimize"); }
  void restore() override { note("restore"); }
  void bringToFront() override { note("front"); }
  void startDrag() override { note("drag"); }
  void* nativeHandle() override { return this; }

  void openURL(const std::string& link) override { note("url " + link); }
  void openFolder(const std::string& path) override { note("folder " + path); }
  std::string pickFolder(const std::string& title, const std::string& initial) override {
    note("pick " + title + " " + initial);
    return pickAnswer;
  }

  // What was recorded so far.
  std::vector<std::string> scripts();
  std::vector<std::string> actions();
  std::vector<std::string> bound();
  // How many scripts begin with `prefix`.
  size_t countScripts(const std::string& prefix);
  // The last "window.onState" push's JSON; empty when none.
  std::string lastState();
  void clear();

  std::string pickAnswer;

 private:
  void note(const std::string& a);
  std::mutex mu_;
  std::vector<std::string> scripts_;
  std::vector<std::string> actions_;
  std::vector<std::string> bound_;
};

}  // namespace ostrel::test
