// A test-only stand-in for the web view runtime's embedded-browser DLL: it exports the
// environment-creation function and implements the few interfaces the host uses, over our own
// declarations (every other method answers E_NOTIMPL). Completions arrive later through the
// thread's message loop, as the real runtime's do. It plays a page: once the page is set it
// sends one call as a web message from the page, one from a foreign source and one foreign
// navigation and new-window request, and records what the host does in answer.
#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <string>

#include "sys/webview2_abi.h"

using namespace ostrel::wv2;

namespace {

// Incremented by every Obj constructor and decremented by its destructor. The test expects zero
// once the host has released everything.
std::atomic<int> gLive{0};  // fake objects alive
// Read through fakeRuntimeLog. The pointer it hands out is only valid until the next note appends.
std::string gLog;           // what the host did, one event a line

void note(const std::string& s) { gLog += s + "\n"; }

// With length -1, the count n includes the terminator, so the string holds n-1 characters. A null
// input gives "(null)", and a failed conversion (n = 0) gives an empty string.
std::string narrowText(const wchar_t* w) {
  if (!w) return "(null)";
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  // Writes n bytes including the terminator. This fits because std::string keeps a slot for its
  // terminator after size() characters.
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}
// Copies the string, terminator included, into CoTaskMemAlloc memory. This follows the COM
// convention for returned strings, which the receiver frees with CoTaskMemFree.
LPWSTR comText(const wchar_t* w) {
  size_t n = wcslen(w) + 1;
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
  memcpy(p, w, n * sizeof(wchar_t));
  return p;
}

// Work run later on the thread, through a message-only window.
std::deque<std::function<void()>> gLater;
// Created lazily by the first later() call on the calling thread. Queued work therefore runs only
// when that thread pumps messages, just as the host's loop delivers the real completions.
HWND gPump = nullptr;
// Each WM_APP drains the whole queue, including work queued while draining. Extra posts left over
// from earlier later() calls then find the queue empty.
LRESULT CALLBACK pumpProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP) {
    while (!gLater.empty()) {
      // The function is moved out and popped before it is called, so it can call later() without
      // disturbing the element being run.
      auto fn = std::move(gLater.front());
      gLater.pop_front();
      fn();
    }
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}
// Queues the function and posts one WM_APP, so the caller's method returns before any completion
// runs.
void later(std::function<void()> fn) {
  if (!gPump) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = pumpProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ostrel-fake-runtime";
    RegisterClassW(&wc);
    gPump = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                            nullptr);
  }
  gLater.push_back(std::move(fn));
  PostMessageW(gPump, WM_APP, 0, 0);
}

// Expands to one override per method in a list from the ABI header, so every vtable slot has a
// body.
#define FAKE_NOTIMPL(name, params) \
  HRESULT STDMETHODCALLTYPE name params override { return E_NOTIMPL; }

// IUnknown for one interface, counting live objects.
template <class Iface, const GUID& Iid>
class Obj : public Iface {
 public:
  // refs_ starts at 1, so whoever calls new owns one reference and must Release it.
  Obj() { ++gLive; }
  virtual ~Obj() { --gLive; }
  // Answers only its one interface ID and IUnknown. Anything else clears *out and fails.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualGUID(riid, Iid) || IsEqualGUID(riid, IID_IUnknown)) {
      *out = static_cast<Iface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The count is taken before delete, so the return value never reads freed memory.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// Makes a NameBase on which every listed method returns E_NOTIMPL. The Fake types override only
// the methods the host calls.
#define FAKE_BASE(Name, Iface, LIST)            \
  struct Name##Base : Obj<Iface, IID_##Iface> { \
    LIST(FAKE_NOTIMPL)                          \
  };

FAKE_BASE(Settings, ICoreWebView2Settings, OSTREL_WV2_SETTINGS)
FAKE_BASE(Message, ICoreWebView2WebMessageReceivedEventArgs, OSTREL_WV2_WEB_MESSAGE_ARGS)
FAKE_BASE(Navigation, ICoreWebView2NavigationStartingEventArgs, OSTREL_WV2_NAVIGATION_STARTING_ARGS)
FAKE_BASE(NewWindow, ICoreWebView2NewWindowRequestedEventArgs, OSTREL_WV2_NEW_WINDOW_ARGS)
FAKE_BASE(WebView, ICoreWebView2, OSTREL_WV2_WEBVIEW)
FAKE_BASE(Controller, ICoreWebView2Controller, OSTREL_WV2_CONTROLLER)
FAKE_BASE(Environment, ICoreWebView2Environment, OSTREL_WV2_ENVIRONMENT)

struct FakeSettings final : SettingsBase {
  // The host is expected to turn both off, so the log lines should read "devtools 0" and "context
  // menus 0".
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    note("devtools " + std::to_string(v));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    note("context menus " + std::to_string(v));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override { return S_OK; }
};

struct FakeMessage final : MessageBase {
  FakeMessage(const wchar_t* source, const wchar_t* text) : source_(source), text_(text) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* v) override {
    *v = comText(source_.c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* v) override {
    *v = comText(text_.c_str());
    return S_OK;
  }
  std::wstring source_, text_;
};

struct FakeNavigation final : NavigationBase {
  explicit FakeNavigation(const wchar_t* uri) : uri_(uri) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* v) override {
    *v = comText(uri_.c_str());
    return S_OK;
  }
  // Only records the answer. play reads it after the handler's Invoke returns.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL v) override {
    cancel = v;
    return S_OK;
  }
  std::wstring uri_;
  BOOL cancel = FALSE;
};

struct FakeNewWindow final : NewWindowBase {
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL v) override {
    handled = v;
    return S_OK;
  }
  BOOL handled = FALSE;
};

struct FakeWebView final : WebViewBase {
  // Logs a line if any handler is still held at destruction. The flow test fails when that line
  // appears.
  ~FakeWebView() override {
    if (onMessage || onNavigation || onNewWindow) note("handlers still registered at the end");
  }
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** s) override {
    *s = new FakeSettings;
    return S_OK;
  }
  // Keeps a reference to the handler and hands out a fixed token (1 for messages, 2 for
  // navigation, 3 for new windows), which drop checks on removal.
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventToken* t) override {
    h->AddRef();
    onMessage = h;
    t->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken t) override { return drop(onMessage, t, 1); }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventToken* t) override {
    h->AddRef();
    onNavigation = h;
    t->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken t) override {
    return drop(onNavigation, t, 2);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventToken* t) override {
    h->AddRef();
    onNewWindow = h;
    t->value = 3;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken t) override {
    return drop(onNewWindow, t, 3);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override {
    // Logs whether the script mentions "goEcho" in quotes, and sets scriptAdded so
    // NavigateToString can log the order.
    std::string s = narrowText(script);
    note(std::string("document script") + (s.find("\"goEcho\"") != std::string::npos ? " with goEcho" : ""));
    scriptAdded = true;
    // The extra reference keeps the handler alive until the queued completion has run and released
    // it.
    h->AddRef();
    later([h] {
      h->Invoke(S_OK, L"script-1");
      h->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    note(std::string("page set") + (scriptAdded ? " after the script" : " before the script") + ": " +
         narrowText(html));
    // Holds the view itself until play has run from the loop, even if the controller lets it go
    // first.
    AddRef();
    later([this] {
      play();
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    note("reply " + narrowText(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override {
    note("script " + narrowText(script));
    return S_OK;
  }

  // The page's part: its own navigation, a call, a foreign call, a link away, a new window.
  void play() {
    // The page's own data: navigation comes first, and the host is expected to allow it.
    auto* nav = new FakeNavigation(L"data:text/html;charset=utf-8;base64,AAAA");
    if (onNavigation) onNavigation->Invoke(this, nav);
    note(std::string("page navigation ") + (nav->cancel ? "cancelled" : "allowed"));
    nav->Release();
    // The foreign source sends id 7 first, which must get no reply. Then about:blank sends id 1,
    // whose reply the test expects.
    if (onMessage) {
      auto* foreign =
          new FakeMessage(L"https://elsewhere.example/", L"{\"id\":7,\"name\":\"goEcho\",\"args\":[\"x\"]}");
      onMessage->Invoke(this, foreign);
      foreign->Release();
      auto* call = new FakeMessage(L"about:blank", L"{\"id\":1,\"name\":\"goEcho\",\"args\":[1,\"two\"]}");
      onMessage->Invoke(this, call);
      call->Release();
    }
    // A link to another site is expected to be cancelled, and the new-window request is expected
    // to be marked handled.
    auto* away = new FakeNavigation(L"https://elsewhere.example/");
    if (onNavigation) onNavigation->Invoke(this, away);
    note(std::string("link away ") + (away->cancel ? "cancelled" : "allowed"));
    away->Release();
    auto* nw = new FakeNewWindow;
    if (onNewWindow) onNewWindow->Invoke(this, nw);
    note(std::string("new window ") + (nw->handled ? "suppressed" : "opened"));
    nw->Release();
  }

  template <class H>
  HRESULT drop(H*& h, EventToken t, int64_t want) {
    // Removal succeeds only with the token add_ gave out and while a handler is held. Otherwise it
    // returns E_INVALIDARG.
    if (t.value != want || !h) return E_INVALIDARG;
    h->Release();
    h = nullptr;
    return S_OK;
  }

  ICoreWebView2WebMessageReceivedEventHandler* onMessage = nullptr;
  ICoreWebView2NavigationStartingEventHandler* onNavigation = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* onNewWindow = nullptr;
  bool scriptAdded = false;
};

struct FakeController final : ControllerBase {
  // The controller owns one reference to its view and releases it in its destructor.
  // get_CoreWebView2 adds a reference for each caller.
  FakeController() : view(new FakeWebView) {}
  ~FakeController() override { view->Release(); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT r) override {
    // Logs width x height of the rectangle the host passes.
    note("bounds " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MoveFocus(int) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    note("close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** v) override {
    view->AddRef();
    *v = view;
    return S_OK;
  }
  FakeWebView* view;
};

struct FakeEnvironment final : EnvironmentBase {
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) override {
    // The controller is built later. After Invoke the fake drops its own reference, so only the
    // references the host took keep it alive.
    note(std::string("controller for ") + (IsWindow(parent) ? "a window" : "no window"));
    h->AddRef();
    later([h] {
      auto* c = new FakeController;
      h->Invoke(S_OK, c);
      c->Release();
      h->Release();
    });
    return S_OK;
  }
};

}  // namespace

// extern "C" keeps the exported name unmangled. The arguments are logged as one line, which the
// test compares in full, and the environment is delivered later through the loop.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
  note("environment: check=" + std::to_string(checkRunningInstance) + " kind=" + std::to_string(runtimeType) +
       " options=" + (options ? "some" : "none") + " data=" + narrowText(userDataFolder));
  h->AddRef();
  later([h] {
    auto* env = new FakeEnvironment;
    h->Invoke(S_OK, env);
    env->Release();
    h->Release();
  });
  return S_OK;
}

// For the test: what happened, and how many fake objects are still alive.
extern "C" __declspec(dllexport) const char* fakeRuntimeLog() { return gLog.c_str(); }
// Reads the live-object count; zero means every fake object has been released.
extern "C" __declspec(dllexport) int fakeRuntimeLive() { return gLive.load(); }
