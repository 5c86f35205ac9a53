#include <windows.h>

#include <thread>

#include "sys/single_instance.h"
#include "sys/unique_handle.h"
#include "sys/wide.h"
#include "sys/window_chrome.h"

namespace ostrel {

namespace {
constexpr const wchar_t* kMutexName = L"Local\\OstrelPyreclashLauncher";
constexpr auto kPoll = std::chrono::milliseconds(250);

// The first launcher keeps the mutex while this object lives: until its process ends, or
// until it hands over to a self-updated copy. A later start finds the window itself and
// brings it forward, so no request ever reaches this process.
class MutexInstance final : public SingleInstance {
 public:
  // Giving the guard up hands the instance over (the self-install's relaunch); otherwise the
  // system releases it when the process ends.
  explicit MutexInstance(HANDLE h) : h_(h) {}
  void onPresent(std::function<void()>) override {}

 private:
  UniqueWin32Handle h_;
};
}  // namespace

std::unique_ptr<SingleInstance> singleInstance(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    UniqueWin32Handle h(CreateMutexW(nullptr, FALSE, kMutexName));
    DWORD made = GetLastError();
    // A mutex that cannot be made at all counts as no other launcher.
    if (!h || made != ERROR_ALREADY_EXISTS) return std::make_unique<MutexInstance>(h.release());
    h.reset();  // another launcher's: let go before waiting
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPoll);
  }
  if (HWND w = FindWindowW(kWindowClass, widen(kWindowTitle).c_str())) bringToFront(w);
  return nullptr;
}

}  // namespace ostrel
