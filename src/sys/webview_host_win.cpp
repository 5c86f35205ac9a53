// The window host on Windows: a top-level window of class "webview" holding the web view
// runtime's control, reached through our own interface declarations.
//
// Page functions are defined by a script the runtime runs at every document's creation; they
// post {id,name,args} as a web message, and the reply is posted back as a JSON message that
// settles the page's promise. Everything touching the window or the runtime runs on the
// window's thread (a single-threaded COM apartment); calls from other threads are queued and
// the thread is woken with a posted window message, which keeps their order.
#include <windows.h>
#include <wrl/client.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "base/json.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "localdata/folders.h"
#include "sys/webview2_callback.h"
#include "sys/webview2_runtime.h"
#include "sys/webview_host_win.h"
#include "sys/wide.h"
#include "sys/window_chrome.h"
#include "sys/page_call.h"
#include "sys/window_host.h"

using Microsoft::WRL::ComPtr;

namespace ostrel {

namespace {

using namespace wv2;

// A private message that wakes the window's thread to run queued work: post() sends it and wndProc
// answers it by calling drain().
constexpr UINT kWakeMessage = WM_APP + 0x71;
// How long the runtime may take to hand over its controller at start-up.
constexpr DWORD kStartTimeoutMs = 60000;

using EnvDone = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                         IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                         ICoreWebView2Environment*>;
using ControllerDone = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                ICoreWebView2Controller*>;
using MessageHandler =
    Callback<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
             ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationHandler =
    Callback<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
             ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowHandler =
    Callback<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
             ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using ScriptAdded =
    Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
             IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;

// Attach takes over the new object's starting reference of one without adding another, so the
// object goes away when its last holder releases it.
template <class C, class F>
ComPtr<C> make(F&& f) {
  ComPtr<C> p;
  p.Attach(new C(std::forward<F>(f)));
  return p;
}

// A string the runtime allocated, freed with the COM allocator.
std::string takeString(LPWSTR s) {
  // A null string yields an empty result and there is nothing to free.
  if (!s) return {};
  std::string out = narrow(s);
  CoTaskMemFree(s);
  return out;
}

// bind, eval, dispatch and terminate may be called from any thread: bind takes the mutex, and the
// other three only queue work through post(). Everything else runs on the window's thread.
class WinHost final : public WindowHost {
 public:
  WinHost(const WindowOptions& o, CreateEnvironmentFn create) : opts_(o), create_(create) {}

  ~WinHost() override {
    {
      // Clearing hwnd_ under the lock makes every later post() drop its work, and clearing the
      // queue discards lambdas that still capture this.
      std::lock_guard lk(mu_);
      queue_.clear();
      hwnd_ = nullptr;
    }
    // The handlers capture this, so they are removed before the controller closes and the host
    // goes away.
    if (webview_) {
      webview_->remove_WebMessageReceived(messageToken_);
      webview_->remove_NavigationStarting(navToken_);
      webview_->remove_NewWindowRequested(newWindowToken_);
    }
    if (controller_) controller_->Close();
    settings_.Reset();
    webview_.Reset();
    controller_.Reset();
    env_.Reset();
    if (window_) {
      // With the pointer cleared, wndProc finds no host during the messages that destruction
      // sends.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
  }

  // Creates the window and waits (pumping its messages) until the runtime's control is in it.
  Status start() {
    // The order is fixed: the window must exist before the runtime is asked for a controller bound
    // to it.
    if (auto s = createWindow(); !s) return s;
    std::string userData = joinPath(dataDir(), "WebView2");
    // The runtime may still complete after a timeout gave up on it: its handlers then find
    // no host in the shared state and do nothing.
    struct StartState {
      WinHost* host;
      // E_PENDING means still waiting; the completion handlers replace it with any other value to
      // end the loop below.
      HRESULT hr = E_PENDING;
    };
    // Held by shared pointer because the handlers may outlive this call; a null host tells them
    // start() has already returned.
    auto state = std::make_shared<StartState>(StartState{this});
    auto envDone = make<EnvDone>([state](HRESULT hr, ICoreWebView2Environment* env) -> HRESULT {
      if (!state->host) return S_OK;
      if (FAILED(hr) || !env) {
        // A reported success with no environment becomes E_FAIL, so the wait still ends.
        state->hr = FAILED(hr) ? hr : E_FAIL;
        return S_OK;
      }
      state->host->env_ = env;
      auto ctlDone = make<ControllerDone>([state](HRESULT hr2, ICoreWebView2Controller* c) -> HRESULT {
        if (!state->host) return S_OK;
        // The controller's setup result from onController becomes the start result.
        state->hr = FAILED(hr2) ? hr2 : (c ? state->host->onController(c) : E_FAIL);
        return S_OK;
      });
      HRESULT r = env->CreateCoreWebView2Controller(state->host->window_, ctlDone.Get());
      // If the controller request cannot even begin, its error ends the wait.
      if (FAILED(r)) state->hr = r;
      return S_OK;
    });
    HRESULT hr = create_(true, 0, widen(userData).c_str(), nullptr, envDone.Get());
    if (FAILED(hr)) return fail(strf("web view environment: error 0x%08lx", static_cast<unsigned long>(hr)));
    const DWORD startTick = GetTickCount();
    MSG msg;
    while (state->hr == E_PENDING) {
      // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
      DWORD spent = GetTickCount() - startTick;
      if (spent >= kStartTimeoutMs) {
        state->host = nullptr;
        return fail("web view: no controller within 60 s");
      }
      // Sleeps at most for the time left, waking for any posted or input message, including input
      // already queued.
      MsgWaitForMultipleObjectsEx(0, nullptr, kStartTimeoutMs - spent, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A quit message while starting, for example from WM_CLOSE, abandons start; late
        // completions then see no host.
        if (msg.message == WM_QUIT) {
          state->host = nullptr;
          return fail("web view: closed while starting");
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    HRESULT startHr = state->hr;
    if (FAILED(startHr))
      return fail(strf("web view controller: error 0x%08lx", static_cast<unsigned long>(startHr)));
    return ok();
  }

  // The map keeps the latest function for a name. Only names bound before setHtml reach the page,
  // because the bridge script is built there.
  void bind(const std::string& name, Binding fn) override {
    std::lock_guard lk(mu_);
    bindings_[name] = std::move(fn);
    names_.push_back(name);
  }

  void eval(const std::string& script) override {
    // Runs later on the window's thread and silently does nothing before the page's control
    // exists; the script's result is not collected.
    post([this, script] {
      if (webview_) webview_->ExecuteScript(widen(script).c_str(), nullptr);
    });
  }

  // The function runs on the window's thread after everything queued before it, and is dropped
  // once the window is gone.
  void dispatch(std::function<void()> fn) override { post(std::move(fn)); }

  void setHtml(const std::string& html) override {
    if (!webview_) return;
    // Only logged: the page is still handed to the control.
    if (html.size() > kMaxPageBytes)
      logf("window: the page is %zu bytes, over the control's limit", html.size());
    // The page is shown only once the bridge is registered, so its first script finds the
    // functions.
    std::wstring page = widen(html);
    // Navigation starts when the script's registration completes, even if it failed (then only
    // logged).
    auto added = make<ScriptAdded>([this, page = std::move(page)](HRESULT hr, LPCWSTR) -> HRESULT {
      if (FAILED(hr)) logf("window: bridge script: error 0x%08lx", static_cast<unsigned long>(hr));
      if (!webview_) return S_OK;
      // Lets exactly the next navigation through; the NavigationStarting handler clears it again.
      navigationAllowed_ = true;
      webview_->NavigateToString(page.c_str());
      return S_OK;
    });
    webview_->AddScriptToExecuteOnDocumentCreated(widen(bridgeScript()).c_str(), added.Get());
    ShowWindow(window_, SW_SHOW);
  }

  // GetMessageW returns 0 on a quit message and -1 on error; both end the loop.
  void run() override {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void terminate() override {
    // Queued like any other work, so the loop ends only after the work posted before it has run.
    post([] { PostQuitMessage(0); });
  }

  void show() override { ShowWindow(window_, SW_SHOW); }
  void hide() override { ShowWindow(window_, SW_HIDE); }
  void minimize() override { ShowWindow(window_, SW_MINIMIZE); }
  void restore() override { restoreWindow(window_); }
  void bringToFront() override { ostrel::bringToFront(window_); }
  void startDrag() override { ostrel::startDrag(window_); }
  void* nativeHandle() override { return window_; }

 private:
  Status createWindow() {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = inst;
    wc.lpszClassName = kWindowClass;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.hIconSm = wc.hIcon;
    // The class is registered once per process; a later host reuses it.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return fail("register window class: " + win32ErrorText(GetLastError()));
    // this goes in as the creation parameter, which wndProc stores at WM_NCCREATE so it can reach
    // the host.
    window_ = CreateWindowExW(0, kWindowClass, widen(opts_.title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, opts_.width, opts_.height, nullptr, nullptr, inst, this);
    if (!window_) return fail("create window: " + win32ErrorText(GetLastError()));
    std::lock_guard lk(mu_);
    // Published only now, so work posted before the window exists is dropped.
    hwnd_ = window_;
    return ok();
  }

  HRESULT onController(ICoreWebView2Controller* c) {
    controller_ = c;
    HRESULT hr = controller_->get_CoreWebView2(webview_.GetAddressOf());
    // A controller that yields no web view counts as a failure, ending start().
    if (FAILED(hr) || !webview_) return FAILED(hr) ? hr : E_FAIL;
    // Failing to read the settings is not fatal; the control then keeps its defaults.
    if (SUCCEEDED(webview_->get_Settings(settings_.GetAddressOf())) && settings_) {
      settings_->put_AreDevToolsEnabled(opts_.debug ? TRUE : FALSE);
      settings_->put_AreDefaultContextMenusEnabled(opts_.debug ? TRUE : FALSE);
      settings_->put_IsStatusBarEnabled(FALSE);
      settings_->put_IsZoomControlEnabled(FALSE);
      settings_->put_IsWebMessageEnabled(TRUE);
    }
    webview_->add_WebMessageReceived(
        make<MessageHandler>([this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* a) -> HRESULT {
          return onWebMessage(a);
        }).Get(),
        &messageToken_);
    webview_->add_NavigationStarting(
        make<NavigationHandler>([this](ICoreWebView2*,
                                       ICoreWebView2NavigationStartingEventArgs* a) -> HRESULT {
          // Only the navigation setHtml started: no link, script or reload leaves the page.
          LPWSTR uri = nullptr;
          a->get_Uri(&uri);
          std::string u = takeString(uri);
          // The one navigation setHtml allowed passes, and its URI becomes the only source whose
          // messages onWebMessage accepts.
          if (navigationAllowed_) {
            navigationAllowed_ = false;
            pageSource_ = u;
            return S_OK;
          }
          // Every other navigation is cancelled.
          a->put_Cancel(TRUE);
          return S_OK;
        }).Get(),
        &navToken_);
    webview_->add_NewWindowRequested(
        make<NewWindowHandler>([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* a) -> HRESULT {
          a->put_Handled(TRUE);  // handled by us: no window opens
          return S_OK;
        }).Get(),
        &newWindowToken_);
    // The control is sized to the client area before it is made visible.
    resize();
    controller_->put_IsVisible(TRUE);
    controller_->MoveFocus(0);  // programmatic: keyboard focus goes to the page
    return S_OK;
  }

  // A message from the page: only from the document we loaded.
  HRESULT onWebMessage(ICoreWebView2WebMessageReceivedEventArgs* a) {
    LPWSTR src = nullptr;
    if (FAILED(a->get_Source(&src))) return S_OK;
    std::string source = takeString(src);
    // Besides the loaded document's URI, messages from "about:blank" are also accepted.
    if (source != pageSource_ && source != "about:blank") {
      logf("window: message from %s ignored", quote(source).c_str());
      return S_OK;
    }
    LPWSTR text = nullptr;
    if (FAILED(a->TryGetWebMessageAsString(&text)) || !text) return S_OK;
    // Queued even during a call in progress, so nested arrivals are not lost.
    calls_.push_back(takeString(text));
    // Calls run one at a time: a modal dialog inside one may pump the next message here.
    if (inCall_) return S_OK;
    inCall_ = true;
    // Calls that arrived while the previous one ran are taken here, in arrival order.
    while (!calls_.empty()) {
      std::string call = std::move(calls_.front());
      calls_.pop_front();
      handleCall(call);
    }
    inCall_ = false;
    return S_OK;
  }

  void handleCall(const std::string& text) {
    auto call = parsePageCall(text);
    // Text that does not parse gets no reply, so no promise is settled for it.
    if (!call) return;
    Binding fn;
    {
      // The binding is copied under the lock and called outside it, so it can call bind on the
      // non-recursive mutex.
      std::lock_guard lk(mu_);
      if (auto it = bindings_.find(call->name); it != bindings_.end()) fn = it->second;
    }
    PageReply r = answerPageCall(*call, fn);
    // Example: {"id":3,"ok":true,"value":42}. The page's message listener finds pending call 3 and
    // resolves it with 42. valueJson goes in unquoted, so it must already be JSON.
    std::string reply = strf("{\"id\":%lld,\"ok\":%s,\"value\":%s}", static_cast<long long>(r.id),
                             r.ok ? "true" : "false", r.valueJson.c_str());
    if (webview_) webview_->PostWebMessageAsJson(widen(reply).c_str());
  }

  // Each page function returns a promise stored under an increasing id and posts its call as JSON
  // text; a reply resolves it with the value or rejects it with an Error. If chrome.webview is
  // absent, the script defines nothing. If posting throws, the promise is rejected at once.
  std::string bridgeScript() {
    std::string names;
    {
      std::lock_guard lk(mu_);
      for (auto& n : names_) {
        if (!names.empty()) names += ',';
        // Names go in as JSON strings, so the list becomes a script array such as ["open","quit"].
        names += json::quoteJson(n);
      }
    }
    std::string js =
        "(function(){var w=window.chrome&&window.chrome.webview;if(!w)return;var q=new Map(),n=0;"
        "w.addEventListener('message',function(e){var m=e.data;if(!m||typeof m.id!=='number')return;"
        "var p=q.get(m.id);if(!p)return;q.delete(m.id);if(m.ok)p.resolve(m.value);else p.reject(new "
        "Error(m.value));});[";
    js += names;
    js +=
        "].forEach(function(name){Object.defineProperty(window,name,{value:function(){"
        "var args=Array.prototype.slice.call(arguments);return new Promise(function(resolve,reject){"
        "var id=++n;q.set(id,{resolve:resolve,reject:reject});"
        "try{w.postMessage(JSON.stringify({id:id,name:name,args:args}));}catch(e){q.delete(id);reject(e);}});"
        "}});});"
        "})();";
    return js;
  }

  void resize() {
    // WM_SIZE arrives during window creation, before any controller exists; it is ignored then.
    if (!controller_) return;
    RECT r{};
    GetClientRect(window_, &r);
    controller_->put_Bounds(r);
  }

  void post(std::function<void()> fn) {
    std::lock_guard lk(mu_);
    if (!hwnd_) return;  // the window is gone: dropped
    queue_.push_back(std::move(fn));
    // One wake per item; extra wakes are harmless because drain() empties the queue and later
    // wakes find it empty.
    PostMessageW(hwnd_, kWakeMessage, 0, 0);
  }

  void drain() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lk(mu_);
        // The lock is released before fn runs, so fn may post more work; that work runs in this
        // same loop.
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

  static LRESULT CALLBACK wndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Messages sent before WM_NCCREATE find no host and go straight to the default procedure.
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<WinHost*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (self) {
      switch (msg) {
        case kWakeMessage:
          self->drain();
          return 0;
        case WM_SIZE:
          self->resize();
          break;
        case WM_ACTIVATE:
        case WM_SETFOCUS:
          // The page's control takes keyboard focus whenever the window gains focus or is
          // activated.
          if (self->controller_ && LOWORD(wp) != WA_INACTIVE) self->controller_->MoveFocus(0);
          break;
        case WM_CLOSE:
          // The owner destroys the window after its shutdown; closing only ends the loop.
          PostQuitMessage(0);
          return 0;
        default:
          break;
      }
    }
    return DefWindowProcW(h, msg, wp, lp);
  }

  WindowOptions opts_;
  CreateEnvironmentFn create_;
  HWND window_ = nullptr;
  ComPtr<ICoreWebView2Environment> env_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  ComPtr<ICoreWebView2Settings> settings_;
  // Returned when each handler is added; the destructor uses them to remove the handlers.
  EventToken messageToken_{}, navToken_{}, newWindowToken_{};
  bool navigationAllowed_ = false;
  std::string pageSource_;
  // calls_ and inCall_ are touched only on the window's thread, so they are not under the mutex.
  std::deque<std::string> calls_;
  bool inCall_ = false;

  std::mutex mu_;  // guards hwnd_, queue_, bindings_ and names_
  // A copy of window_ that other threads read under the mutex; null makes post() drop work.
  HWND hwnd_ = nullptr;
  std::deque<std::function<void()>> queue_;
  std::map<std::string, Binding> bindings_;
  std::vector<std::string> names_;
};

}  // namespace

Result<std::unique_ptr<WindowHost>> createWindowHost(const WindowOptions& options) {
  auto rt = findWebView2Runtime();
  if (!rt) return fail(rt.error());
  auto create = loadWebView2Runtime(*rt);
  if (!create) return fail(create.error());
  auto host = std::make_unique<WinHost>(options, *create);
  // If start fails, the unique pointer destroys the half-built host, and its destructor releases
  // whatever start managed to create.
  if (auto s = host->start(); !s) return fail(s.error());
  return std::unique_ptr<WindowHost>(std::move(host));
}

}  // namespace ostrel
