// Shared set-up of the application tests: a data folder of their own and a fake host.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "app/app.h"
#include "fake_host.h"
#include "localdata/settings.h"
#include "profile/suggest.h"
#include "test_support.h"

namespace ostrel::test {

// Each test gets its own LOCALAPPDATA folder and settings, plus a FakeHost that records scripts
// and window actions. A test calls makeApp at most once per test body, and TearDown shuts the app
// down.
class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the current test, so tests do not share data folders.
    root_ = scratchDir(std::string("app-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The environment is held in an optional so that it can be built here, after root_ is known,
    // and released together with the fixture.
    env_.emplace(std::initializer_list<std::pair<const std::string, std::string>>{
        {"LOCALAPPDATA", root_}, {"OSTREL_LAUNCHER_NO_SELFUPDATE", ""}});
    // Settings are loaded after LOCALAPPDATA is redirected, so they are read from this test's
    // folder.
    loadSettings();
    // This GPU name is what later makes state report rtx as true and a suggested level of 2.
    setSuggestions({"en", 2, "NVIDIA GeForce RTX 3060"});
  }
  void TearDown() override {
    // shutdown runs before the App is destroyed so that its background tasks end while host_ still
    // exists.
    if (app_) app_->shutdown();
    app_.reset();
  }
  App& makeApp(AppTuning t = {}, AppHooks h = {}) {
    // The same FakeHost is passed as both App arguments, so every window and shell action lands in
    // one recorded list.
    app_ =
        std::make_unique<App>(&host_, &host_, Context::background().withCancel(), std::move(t), std::move(h));
    return *app_;
  }

  std::string root_;
  std::optional<ScopedEnv> env_;
  FakeHost host_;
  std::unique_ptr<App> app_;
};

}  // namespace ostrel::test
