// An installer run against the fault server, which serves a release's objects unless a
// test answers a request itself.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/paths.h"
#include "fault_server.h"
#include "game_fixture.h"
#include "installer/installer.h"
#include "test_support.h"

namespace ostrel::test {

inline InstallerTuning fastTuning() {
  InstallerTuning t;
  t.retryUnit = std::chrono::milliseconds(20);
  t.stallLimit = std::chrono::milliseconds(400);
  t.stallCheck = std::chrono::milliseconds(50);
  return t;
}

class RunFixture : public ::testing::Test {
 protected:
  using Fault = std::function<std::optional<FaultResponse>(const FaultRequest&, int n)>;

  void SetUp() override {
#ifndef _WIN32
    // The fault server writes to connections the installer aborts on purpose.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    root_ = scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ = joinPath(root_, "Game Folder");
    env_ = std::make_unique<ScopedEnv>(std::initializer_list<std::pair<const std::string, std::string>>{
        {"OSTREL_LAUNCHER_CDN", srv_.base() + "cdn/"}});
  }

  void serve(const Release& r) {
    std::lock_guard lk(mu_);
    for (auto& [k, v] : r.objects) objects_[k] = v;
  }
  // Answers requests for one object key: n counts that key's requests from 1.
  void fault(Fault f) {
    std::lock_guard lk(mu_);
    fault_ = std::move(f);
  }

  struct Outcome {
    Status status;
    std::vector<Progress> changes;
    Progress last;
    Progress phase(const std::string& name) const {
      Progress found;
      for (auto& p : changes)
        if (p.phase == name) {
          found = p;
          break;  // the record that opened the phase
        }
      return found;
    }
    std::vector<std::string> phases() const {
      std::vector<std::string> out;
      for (auto& p : changes)
        if (out.empty() || out.back() != p.phase) out.push_back(p.phase);
      return out;
    }
  };

  Outcome run(const Release& r, bool repair = false,
              std::function<void(Installer&, const Progress&)> watch = {}) {
    Outcome o;
    std::mutex omu;
    std::unique_ptr<Installer> inst;
    inst = newInstaller(
        dir_,
        [&](Progress p) {
          {
            std::lock_guard lk(omu);
            o.changes.push_back(p);
          }
          if (watch) watch(*inst, p);
        },
        fastTuning());
    o.status = inst->run(Context::background(), r.channel, r.manifest, 4, repair);
    o.last = inst->snapshot();
    state_ = inst->stateCopy();
    return o;
  }

  std::vector<FaultRequest> objectRequests() const {
    std::vector<FaultRequest> out;
    for (auto& q : srv_.requests())
      if (q.path.rfind("/cdn/", 0) == 0) out.push_back(q);
    return out;
  }
  std::string gamePath(const std::string& rel) const { return joinRel(dir_, rel); }
  std::string partFor(const ManifestFile& f) const {
    std::string name = f.sha256 + (f.packing.empty() ? "" : "." + f.packing) + ".part";
    return joinPath(dlDir(dir_), name);
  }

  FaultResponse handle(const FaultRequest& q) {
    std::string key = q.path.substr(std::min<size_t>(q.path.size(), 5));
    Fault f;
    std::string body;
    bool found = false;
    int n;
    {
      std::lock_guard lk(mu_);
      f = fault_;
      n = ++counts_[key];
      if (auto it = objects_.find(key); it != objects_.end()) {
        body = it->second;
        found = true;
      }
    }
    if (f)
      if (auto r = f(q, n)) return *r;
    // One request per connection keeps each test's server free of idle client connections.
    if (!found) {
      FaultResponse r;
      r.status = 404;
      r.body = "not found";
      return r;
    }
    auto r = fileResponse(q, body);
    r.close = true;
    return r;
  }

  std::unique_ptr<ScopedEnv> env_;
  std::string root_, dir_;
  LocalState state_;
  std::mutex mu_;
  std::map<std::string, std::string> objects_;
  std::map<std::string, int> counts_;
  Fault fault_;
  // Last, so that it stops before the maps it reads go away.
  FaultServer srv_{[this](const FaultRequest& q) { return handle(q); }};
};

}  // namespace ostrel::test
