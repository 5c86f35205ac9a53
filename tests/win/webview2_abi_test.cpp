// The positions of the interface methods the host calls, checked at compile time against the
// published method order (IUnknown takes 0 to 2). A wrong or missing method in a list moves
// every position after it, so these checks catch it.
#include <gtest/gtest.h>

#include <cstring>

#include "sys/webview2_abi.h"

namespace ostrel::wv2 {
namespace {

static_assert(pos::ICoreWebView2Environment::CreateCoreWebView2Controller == 3);
static_assert(pos::ICoreWebView2Environment::kEnd == 8);

static_assert(pos::ICoreWebView2Controller::put_IsVisible == 4);
static_assert(pos::ICoreWebView2Controller::put_Bounds == 6);
static_assert(pos::ICoreWebView2Controller::MoveFocus == 12);
static_assert(pos::ICoreWebView2Controller::Close == 24);
static_assert(pos::ICoreWebView2Controller::get_CoreWebView2 == 25);
static_assert(pos::ICoreWebView2Controller::kEnd == 26);

static_assert(pos::ICoreWebView2::get_Settings == 3);
static_assert(pos::ICoreWebView2::NavigateToString == 6);
static_assert(pos::ICoreWebView2::add_NavigationStarting == 7);
static_assert(pos::ICoreWebView2::AddScriptToExecuteOnDocumentCreated == 27);
static_assert(pos::ICoreWebView2::ExecuteScript == 29);
static_assert(pos::ICoreWebView2::PostWebMessageAsJson == 32);
static_assert(pos::ICoreWebView2::add_WebMessageReceived == 34);
static_assert(pos::ICoreWebView2::remove_WebMessageReceived == 35);
static_assert(pos::ICoreWebView2::add_NewWindowRequested == 44);
static_assert(pos::ICoreWebView2::remove_NewWindowRequested == 45);
static_assert(pos::ICoreWebView2::remove_NavigationStarting == 8);
static_assert(pos::ICoreWebView2::kEnd == 61);

static_assert(pos::ICoreWebView2Settings::put_IsStatusBarEnabled == 10);
static_assert(pos::ICoreWebView2Settings::put_AreDevToolsEnabled == 12);
static_assert(pos::ICoreWebView2Settings::put_AreDefaultContextMenusEnabled == 14);
static_assert(pos::ICoreWebView2Settings::put_IsZoomControlEnabled == 18);
static_assert(pos::ICoreWebView2Settings::put_IsWebMessageEnabled == 6);
static_assert(pos::ICoreWebView2Settings::kEnd == 21);

static_assert(pos::ICoreWebView2WebMessageReceivedEventArgs::get_Source == 3);
static_assert(pos::ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString == 5);
static_assert(pos::ICoreWebView2NavigationStartingEventArgs::get_Uri == 3);
static_assert(pos::ICoreWebView2NavigationStartingEventArgs::put_Cancel == 8);
static_assert(pos::ICoreWebView2NewWindowRequestedEventArgs::put_Handled == 6);

static_assert(pos::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::Invoke == 3);
static_assert(pos::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::Invoke == 3);
static_assert(pos::ICoreWebView2WebMessageReceivedEventHandler::Invoke == 3);
static_assert(pos::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::Invoke == 3);

// The vtable really follows the lists: a pointer to a virtual member encodes its table offset
// (the Itanium C++ ABI that GCC uses on Windows too: offset in bytes, plus one).
template <class M>
size_t slotOf(M m) {
  struct Rep {
    uintptr_t ptr;
    ptrdiff_t adj;
  };
  static_assert(sizeof(M) == sizeof(Rep));
  Rep r;
  std::memcpy(&r, &m, sizeof r);
  return (r.ptr - 1) / sizeof(void*);
}

TEST(WebView2Abi, TableSlotsMatchTheListedPositions) {
  EXPECT_EQ(slotOf(&ICoreWebView2::NavigateToString), size_t(pos::ICoreWebView2::NavigateToString));
  EXPECT_EQ(slotOf(&ICoreWebView2::add_NewWindowRequested),
            size_t(pos::ICoreWebView2::add_NewWindowRequested));
  EXPECT_EQ(slotOf(&ICoreWebView2Controller::get_CoreWebView2),
            size_t(pos::ICoreWebView2Controller::get_CoreWebView2));
  EXPECT_EQ(slotOf(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled),
            size_t(pos::ICoreWebView2Settings::put_AreDefaultContextMenusEnabled));
  EXPECT_EQ(sizeof(EventToken), 8u);
}

}  // namespace
}  // namespace ostrel::wv2
