// The window host on Linux: an undecorated GTK 3 window holding a WebKitGTK 4.1 view.
//
// Page functions are defined by a user script injected at document start; they post
// {id,name,args} to one script message handler, and the reply settles the page's promise by
// evaluating script. Everything touching GTK or WebKit runs on the GTK main thread; calls
// from other threads are queued there with g_idle_add, which keeps their order.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "base/json.h"
#include "base/log.h"
#include "base/text.h"
#include "sys/page_call.h"
#include "sys/window_host.h"

namespace ostrel {
namespace {

constexpr const char* kHandler = "ostrel";

// Whether the kernel offers a GPU render node. Without one, GL is Mesa's software rasterizer:
// compositing through it gains nothing over painting on the CPU, and its texture uploads
// have crashed the page renderer (seen under Xvfb, with Japanese text).
bool hasRenderNode() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// What queued work may still reach after the host is gone: it checks `view` first.
struct Shared {
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;  // null once the window is destroyed
};

struct Queued {
  std::shared_ptr<Shared> shared;
  std::function<void(Shared&)> fn;
};

gboolean runQueued(gpointer data) {
  std::unique_ptr<Queued> q(static_cast<Queued*>(data));
  if (q->shared->view) q->fn(*q->shared);
  return G_SOURCE_REMOVE;
}

class GtkHost final : public WindowHost {
 public:
  explicit GtkHost(const WindowOptions& o) : opts_(o) {
    const bool automation = o.debug && o.automation;
    shared_ = std::make_shared<Shared>();
    WebKitWebContext* ctx = webkit_web_context_new_ephemeral();
    ctx_ = ctx;
    if (automation) {
      // Only with the developer switch: a WebDriver session drives this very view.
      webkit_web_context_set_automation_allowed(ctx, TRUE);
      g_signal_connect(ctx, "automation-started", G_CALLBACK(onAutomationStarted), this);
    }
    ucm_ = webkit_user_content_manager_new();
    g_signal_connect(ucm_, (std::string("script-message-received::") + kHandler).c_str(),
                     G_CALLBACK(onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(ucm_, kHandler);

    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm_, "website-policies", policies,
        "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_object_unref(policies);
    WebKitSettings* s = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_enable_developer_extras(s, o.debug ? TRUE : FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
    if (!hasRenderNode()) {
      webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      logf("window: no GPU render node: the page is painted without GL");
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "create", G_CALLBACK(onCreate), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(view, "close", G_CALLBACK(onViewClose), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onPageEnded), this);

    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(win), o.title.c_str());
    gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(win), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(win), o.width, o.height);
    gtk_widget_set_size_request(win, o.width, o.height);
    gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
    if (!o.iconPath.empty()) gtk_window_set_icon_from_file(GTK_WINDOW(win), o.iconPath.c_str(), nullptr);
    gtk_container_add(GTK_CONTAINER(win), view);
    g_signal_connect(win, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(win, "destroy", G_CALLBACK(onDestroy), this);
    shared_->window = win;
    shared_->view = WEBKIT_WEB_VIEW(view);
    gtk_widget_grab_focus(view);
  }

  ~GtkHost() override {
    GtkWidget* win = shared_->window;
    shared_->view = nullptr;
    shared_->window = nullptr;
    if (win) gtk_widget_destroy(win);
    if (ucm_) g_object_unref(ucm_);
    if (ctx_) g_object_unref(ctx_);
  }

  void bind(const std::string& name, Binding fn) override {
    std::lock_guard lk(mu_);
    bindings_[name] = std::move(fn);
    names_.push_back(name);
  }

  void eval(const std::string& script) override {
    post([script](Shared& s) {
      webkit_web_view_evaluate_javascript(s.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  }

  void dispatch(std::function<void()> fn) override {
    post([fn = std::move(fn)](Shared&) { fn(); });
  }

  void setHtml(const std::string& html) override {
    webkit_user_content_manager_add_script(ucm_, bridgeScript());
    html_ = html;
    webkit_web_view_load_html(shared_->view, html.c_str(), nullptr);
    gtk_widget_show_all(shared_->window);
  }

  void run() override { gtk_main(); }

  void terminate() override {
    post([](Shared&) { quitLoop(); });
  }

  void show() override { gtk_widget_show(shared_->window); }
  void hide() override { gtk_widget_hide(shared_->window); }
  void minimize() override { gtk_window_iconify(GTK_WINDOW(shared_->window)); }
  void restore() override {
    gtk_widget_show(shared_->window);
    gtk_window_deiconify(GTK_WINDOW(shared_->window));
    gtk_window_present(GTK_WINDOW(shared_->window));
  }
  void bringToFront() override {
    gtk_window_deiconify(GTK_WINDOW(shared_->window));
    gtk_window_present_with_time(GTK_WINDOW(shared_->window), GDK_CURRENT_TIME);
  }
  void startDrag() override {
    GdkDisplay* d = gtk_widget_get_display(shared_->window);
    GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(shared_->window), 1, x, y, gtk_get_current_event_time());
  }
  void* nativeHandle() override { return shared_->window; }

 private:
  static void quitLoop() {
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void post(std::function<void(Shared&)> fn) { g_idle_add(runQueued, new Queued{shared_, std::move(fn)}); }

  // Defines every bound function before the page's own scripts run.
  WebKitUserScript* bridgeScript() {
    std::string names;
    {
      std::lock_guard lk(mu_);
      for (auto& n : names_) names += (names.empty() ? "" : ",") + json::quoteJson(n);
    }
    std::string src =
        "(function(){var q=new Map(),n=0,h=window.webkit.messageHandlers." + std::string(kHandler) +
        ";"
        "Object.defineProperty(window,'__ostrelSettle',{value:function(id,ok,v){var p=q.get(id);if(!p)return;"
        "q.delete(id);if(ok)p.resolve(v);else p.reject(new Error(v));}});"
        "[" +
        names +
        "].forEach(function(name){Object.defineProperty(window,name,{value:function(){"
        "var args=Array.prototype.slice.call(arguments);return new Promise(function(resolve,reject){"
        "var id=++n;q.set(id,{resolve:resolve,reject:reject});"
        "try{h.postMessage(JSON.stringify({id:id,name:name,args:args}));}catch(e){q.delete(id);reject(e);}});"
        "}});});"
        "})();";
    return webkit_user_script_new(src.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  }

  void handleCall(const std::string& text) {
    auto call = parsePageCall(text);
    if (!call) return;
    Binding fn;
    {
      std::lock_guard lk(mu_);
      if (auto it = bindings_.find(call->name); it != bindings_.end()) fn = it->second;
    }
    PageReply r = answerPageCall(*call, fn);
    eval(strf("window.__ostrelSettle(%lld,%s,%s)", static_cast<long long>(r.id), r.ok ? "true" : "false",
              r.valueJson.c_str()));
  }

  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* res, gpointer self) {
    JSCValue* v = webkit_javascript_result_get_js_value(res);
    if (!v || !jsc_value_is_string(v)) return;
    char* s = jsc_value_to_string(v);
    std::string text = s ? s : "";
    g_free(s);
    static_cast<GtkHost*>(self)->handleCall(text);
  }

  // The view shows the assembled page only: its first load, nothing else.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* a =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
      WebKitURIRequest* req = webkit_navigation_action_get_request(a);
      const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
      if (uri && std::string_view(uri) == "about:blank") {
        webkit_policy_decision_use(d);
        return TRUE;
      }
      webkit_policy_decision_ignore(d);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(d);
      return TRUE;
    }
    return FALSE;  // responses: the default
  }
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer self) {
    return static_cast<GtkHost*>(self)->opts_.debug ? FALSE : TRUE;
  }
  static void onViewClose(WebKitWebView*, gpointer) { quitLoop(); }
  // A page renderer that crashed would leave an empty window: show the page again (a few
  // times, not in a loop). The native state is intact and the page asks for it on load. A
  // crash most often comes from the graphics driver, so the new renderer paints without GL.
  static void onPageEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* h = static_cast<GtkHost*>(self);
    logf("window: page renderer ended (reason %d)", static_cast<int>(reason));
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || h->html_.empty() || ++h->reloads_ > 5) return;
    WebKitSettings* s = webkit_web_view_get_settings(view);
    if (reason == WEBKIT_WEB_PROCESS_CRASHED &&
        webkit_settings_get_hardware_acceleration_policy(s) != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) {
      webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      logf("window: the page is painted without GL from now on");
    }
    webkit_web_view_load_html(view, h->html_.c_str(), nullptr);
  }
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer) {
    quitLoop();
    return TRUE;  // the window is destroyed by the host's owner after shutdown
  }
  static void onDestroy(GtkWidget*, gpointer self) {
    auto* h = static_cast<GtkHost*>(self);
    h->shared_->view = nullptr;
    h->shared_->window = nullptr;
    quitLoop();
  }
  static WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer self) {
    return static_cast<GtkHost*>(self)->shared_->view;
  }
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "OstrelLauncher");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), self);
  }

  WindowOptions opts_;
  std::shared_ptr<Shared> shared_;
  WebKitWebContext* ctx_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  std::mutex mu_;  // guards bindings_ and names_
  std::map<std::string, Binding> bindings_;
  std::vector<std::string> names_;
  std::string html_;
  int reloads_ = 0;
};

}  // namespace

Result<std::unique_ptr<WindowHost>> createWindowHost(const WindowOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) return fail("no display for the window");
  return std::unique_ptr<WindowHost>(new GtkHost(options));
}

}  // namespace ostrel
