// Our own declarations of the few web view runtime interfaces the launcher talks to. No SDK
// can be installed here, so each interface is written out from its published definition.
// The method order is the binary interface: every interface keeps its full method list in the
// published order, the methods we never call included (their parameter types are reduced to
// plain pointers or integers of the same size where we do not need the real type).
//
// Each list is written once, as an X-macro, and expanded twice: into the interface (pure
// virtual methods in list order, so the vtable follows the list) and into a table of
// positions (IUnknown's three methods first). Tests compare those positions with the
// published ones at compile time.
#pragma once
#ifdef _WIN32

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

namespace ostrel::wv2 {

// The runtime's event registration token, passed by value.
struct EventToken {
  // Exactly one 64-bit integer, so the struct is 8 bytes wide; each add_ method fills one through
  // an EventToken*, and the matching remove_ method takes that same value back by value.
  int64_t value;
};

// Every interface is named before any list uses it because the lists refer to one another: the
// environment's first method takes the controller-completed handler, the controller's last method
// yields ICoreWebView2**, and ICoreWebView2 takes settings and handler types that are defined
// later. These are struct declarations, so OSTREL_WV2_DECLARE, which defines each one as a struct
// deriving from IUnknown, completes them with the same class-key.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
// The handler interfaces are declared like the others. A class implementing one must still supply
// IUnknown's three methods, which stay pure here, besides the single Invoke.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;

// M(name, parameter list). Handlers and arguments of events we never use are IUnknown*.
#define OSTREL_WV2_ENVIRONMENT(M)                                                                     \
  M(CreateCoreWebView2Controller, (HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*)) \
  M(CreateWebResourceResponse, (IUnknown*, int, LPCWSTR, LPCWSTR, IUnknown**))                        \
  M(get_BrowserVersionString, (LPWSTR*))                                                              \
  M(add_NewBrowserVersionAvailable, (IUnknown*, EventToken*))                                         \
  M(remove_NewBrowserVersionAvailable, (EventToken))

// Twenty-three entries follow IUnknown's three, so pos::ICoreWebView2Controller runs from
// get_IsVisible = 3 to get_CoreWebView2 = 25, with kEnd = 26. Bounds and zoom go in by value
// (RECT, double) in the setters and come out through pointers in the getters. MoveFocus takes a
// plain int, and every focus, zoom and accelerator event keeps the IUnknown* placeholder handler.
#define OSTREL_WV2_CONTROLLER(M)                         \
  M(get_IsVisible, (BOOL*))                              \
  M(put_IsVisible, (BOOL))                               \
  M(get_Bounds, (RECT*))                                 \
  M(put_Bounds, (RECT))                                  \
  M(get_ZoomFactor, (double*))                           \
  M(put_ZoomFactor, (double))                            \
  M(add_ZoomFactorChanged, (IUnknown*, EventToken*))     \
  M(remove_ZoomFactorChanged, (EventToken))              \
  M(SetBoundsAndZoomFactor, (RECT, double))              \
  M(MoveFocus, (int))                                    \
  M(add_MoveFocusRequested, (IUnknown*, EventToken*))    \
  M(remove_MoveFocusRequested, (EventToken))             \
  M(add_GotFocus, (IUnknown*, EventToken*))              \
  M(remove_GotFocus, (EventToken))                       \
  M(add_LostFocus, (IUnknown*, EventToken*))             \
  M(remove_LostFocus, (EventToken))                      \
  M(add_AcceleratorKeyPressed, (IUnknown*, EventToken*)) \
  M(remove_AcceleratorKeyPressed, (EventToken))          \
  M(get_ParentWindow, (HWND*))                           \
  M(put_ParentWindow, (HWND))                            \
  M(NotifyParentWindowPositionChanged, ())               \
  M(Close, ())                                           \
  M(get_CoreWebView2, (ICoreWebView2**))

// Fifty-eight entries fill positions 3 through 60, with kEnd = 61; for example, Navigate is 5,
// ExecuteScript is 29 and add_WebMessageReceived is 34. Dropping or reordering any line, even an
// unused add_/remove_ pair, shifts every later slot, so calls would land on different methods of
// the runtime's table. Page and frame navigation-starting events share one handler type. Among the
// events, only navigation starting, web messages and new-window requests have typed handlers.
#define OSTREL_WV2_WEBVIEW(M)                                                                 \
  M(get_Settings, (ICoreWebView2Settings**))                                                  \
  M(get_Source, (LPWSTR*))                                                                    \
  M(Navigate, (LPCWSTR))                                                                      \
  M(NavigateToString, (LPCWSTR))                                                              \
  M(add_NavigationStarting, (ICoreWebView2NavigationStartingEventHandler*, EventToken*))      \
  M(remove_NavigationStarting, (EventToken))                                                  \
  M(add_ContentLoading, (IUnknown*, EventToken*))                                             \
  M(remove_ContentLoading, (EventToken))                                                      \
  M(add_SourceChanged, (IUnknown*, EventToken*))                                              \
  M(remove_SourceChanged, (EventToken))                                                       \
  M(add_HistoryChanged, (IUnknown*, EventToken*))                                             \
  M(remove_HistoryChanged, (EventToken))                                                      \
  M(add_NavigationCompleted, (IUnknown*, EventToken*))                                        \
  M(remove_NavigationCompleted, (EventToken))                                                 \
  M(add_FrameNavigationStarting, (ICoreWebView2NavigationStartingEventHandler*, EventToken*)) \
  M(remove_FrameNavigationStarting, (EventToken))                                             \
  M(add_FrameNavigationCompleted, (IUnknown*, EventToken*))                                   \
  M(remove_FrameNavigationCompleted, (EventToken))                                            \
  M(add_ScriptDialogOpening, (IUnknown*, EventToken*))                                        \
  M(remove_ScriptDialogOpening, (EventToken))                                                 \
  M(add_PermissionRequested, (IUnknown*, EventToken*))                                        \
  M(remove_PermissionRequested, (EventToken))                                                 \
  M(add_ProcessFailed, (IUnknown*, EventToken*))                                              \
  M(remove_ProcessFailed, (EventToken))                                                       \
  M(AddScriptToExecuteOnDocumentCreated,                                                      \
    (LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*))             \
  M(RemoveScriptToExecuteOnDocumentCreated, (LPCWSTR))                                        \
  M(ExecuteScript, (LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*))                    \
  M(CapturePreview, (int, IUnknown*, IUnknown*))                                              \
  M(Reload, ())                                                                               \
  M(PostWebMessageAsJson, (LPCWSTR))                                                          \
  M(PostWebMessageAsString, (LPCWSTR))                                                        \
  M(add_WebMessageReceived, (ICoreWebView2WebMessageReceivedEventHandler*, EventToken*))      \
  M(remove_WebMessageReceived, (EventToken))                                                  \
  M(CallDevToolsProtocolMethod, (LPCWSTR, LPCWSTR, IUnknown*))                                \
  M(get_BrowserProcessId, (UINT32*))                                                          \
  M(get_CanGoBack, (BOOL*))                                                                   \
  M(get_CanGoForward, (BOOL*))                                                                \
  M(GoBack, ())                                                                               \
  M(GoForward, ())                                                                            \
  M(GetDevToolsProtocolEventReceiver, (LPCWSTR, IUnknown**))                                  \
  M(Stop, ())                                                                                 \
  M(add_NewWindowRequested, (ICoreWebView2NewWindowRequestedEventHandler*, EventToken*))      \
  M(remove_NewWindowRequested, (EventToken))                                                  \
  M(add_DocumentTitleChanged, (IUnknown*, EventToken*))                                       \
  M(remove_DocumentTitleChanged, (EventToken))                                                \
  M(get_DocumentTitle, (LPWSTR*))                                                             \
  M(AddHostObjectToScript, (LPCWSTR, void*))                                                  \
  M(RemoveHostObjectFromScript, (LPCWSTR))                                                    \
  M(OpenDevToolsWindow, ())                                                                   \
  M(add_ContainsFullScreenElementChanged, (IUnknown*, EventToken*))                           \
  M(remove_ContainsFullScreenElementChanged, (EventToken))                                    \
  M(get_ContainsFullScreenElement, (BOOL*))                                                   \
  M(add_WebResourceRequested, (IUnknown*, EventToken*))                                       \
  M(remove_WebResourceRequested, (EventToken))                                                \
  M(AddWebResourceRequestedFilter, (LPCWSTR, int))                                            \
  M(RemoveWebResourceRequestedFilter, (LPCWSTR, int))                                         \
  M(add_WindowCloseRequested, (IUnknown*, EventToken*))                                       \
  M(remove_WindowCloseRequested, (EventToken))

// Eighteen entries in get/put pairs, so each getter sits at an odd position with its setter right
// after it: get_IsScriptEnabled is 3, put_IsWebMessageEnabled is 6 and
// put_IsBuiltInErrorPageEnabled is 20, with kEnd = 21. Every flag is a BOOL, written by value and
// read through a BOOL*.
#define OSTREL_WV2_SETTINGS(M)                   \
  M(get_IsScriptEnabled, (BOOL*))                \
  M(put_IsScriptEnabled, (BOOL))                 \
  M(get_IsWebMessageEnabled, (BOOL*))            \
  M(put_IsWebMessageEnabled, (BOOL))             \
  M(get_AreDefaultScriptDialogsEnabled, (BOOL*)) \
  M(put_AreDefaultScriptDialogsEnabled, (BOOL))  \
  M(get_IsStatusBarEnabled, (BOOL*))             \
  M(put_IsStatusBarEnabled, (BOOL))              \
  M(get_AreDevToolsEnabled, (BOOL*))             \
  M(put_AreDevToolsEnabled, (BOOL))              \
  M(get_AreDefaultContextMenusEnabled, (BOOL*))  \
  M(put_AreDefaultContextMenusEnabled, (BOOL))   \
  M(get_AreHostObjectsAllowed, (BOOL*))          \
  M(put_AreHostObjectsAllowed, (BOOL))           \
  M(get_IsZoomControlEnabled, (BOOL*))           \
  M(put_IsZoomControlEnabled, (BOOL))            \
  M(get_IsBuiltInErrorPageEnabled, (BOOL*))      \
  M(put_IsBuiltInErrorPageEnabled, (BOOL))

// Three methods, at positions 3, 4 and 5. get_Source repeats a name from ICoreWebView2 without
// clashing, because each interface's positions live in their own struct inside pos and the methods
// belong to different classes.
#define OSTREL_WV2_WEB_MESSAGE_ARGS(M) \
  M(get_Source, (LPWSTR*))             \
  M(get_WebMessageAsJson, (LPWSTR*))   \
  M(TryGetWebMessageAsString, (LPWSTR*))

// Seven methods, get_Uri at 3 through get_NavigationId at 9, with kEnd = 10; put_Cancel at 8 takes
// its BOOL by value. get_RequestHeaders keeps an IUnknown** because its interface is not written
// out here.
#define OSTREL_WV2_NAVIGATION_STARTING_ARGS(M) \
  M(get_Uri, (LPWSTR*))                        \
  M(get_IsUserInitiated, (BOOL*))              \
  M(get_IsRedirected, (BOOL*))                 \
  M(get_RequestHeaders, (IUnknown**))          \
  M(get_Cancel, (BOOL*))                       \
  M(put_Cancel, (BOOL))                        \
  M(get_NavigationId, (UINT64*))

// Eight methods, get_Uri at 3 through get_WindowFeatures at 10, with kEnd = 11. put_NewWindow and
// get_NewWindow use the real ICoreWebView2 type, while the deferral and window-features objects
// stay IUnknown**; put_Handled at 6 takes its BOOL by value.
#define OSTREL_WV2_NEW_WINDOW_ARGS(M) \
  M(get_Uri, (LPWSTR*))               \
  M(put_NewWindow, (ICoreWebView2*))  \
  M(get_NewWindow, (ICoreWebView2**)) \
  M(put_Handled, (BOOL))              \
  M(get_Handled, (BOOL*))             \
  M(get_IsUserInitiated, (BOOL*))     \
  M(GetDeferral, (IUnknown**))        \
  M(get_WindowFeatures, (IUnknown**))

// Each handler list holds a single Invoke, so its pos table gives Invoke = 3 and kEnd = 4. The two
// creation-completed handlers receive the creation's HRESULT first and the created object second.
#define OSTREL_WV2_ENVIRONMENT_DONE(M) M(Invoke, (HRESULT, ICoreWebView2Environment*))
#define OSTREL_WV2_CONTROLLER_DONE(M) M(Invoke, (HRESULT, ICoreWebView2Controller*))
// Event handlers receive the sending ICoreWebView2 first and the event's argument object second,
// using the argument interfaces declared above.
#define OSTREL_WV2_WEB_MESSAGE_HANDLER(M) \
  M(Invoke, (ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*))
// Serves both add_NavigationStarting and add_FrameNavigationStarting, which take this same handler
// type.
#define OSTREL_WV2_NAVIGATION_STARTING_HANDLER(M) \
  M(Invoke, (ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*))
// Invoke receives the new-window argument object, whose interface carries get_Uri, put_NewWindow
// and put_Handled.
#define OSTREL_WV2_NEW_WINDOW_HANDLER(M) \
  M(Invoke, (ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*))
// The add-script and execute-script completion lists are identical, (HRESULT, LPCWSTR), yet each
// expands into its own struct with its own IID, so the two remain distinct types.
#define OSTREL_WV2_ADD_SCRIPT_DONE(M) M(Invoke, (HRESULT, LPCWSTR))
// This is the exact type of ExecuteScript's second parameter, at position 29 of ICoreWebView2.
#define OSTREL_WV2_EXECUTE_SCRIPT_DONE(M) M(Invoke, (HRESULT, LPCWSTR))

// Each list entry becomes a pure virtual method that returns HRESULT and uses the COM calling
// convention. The parenthesized parameters are pasted as written, so an entry such as Reload with
// () declares a method with no parameters. Getters also return HRESULT and deliver their value
// through the pointer parameter.
#define OSTREL_WV2_PURE(name, params) virtual HRESULT STDMETHODCALLTYPE name params = 0;
// Each entry becomes one enumerator. Because the enum opens with kIUnknownLast = 2, covering
// QueryInterface, AddRef and Release, the first listed method takes 3, and kEnd counts the whole
// method table including those three.
#define OSTREL_WV2_ENUM(name, params) name,
// The interface, its IID, and its positions (pos::<Interface>::<Method>; kEnd is one past
// the last method, i.e. the size of the method table).
#define OSTREL_WV2_DECLARE(Iface, LIST, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)   \
  struct Iface : public IUnknown {                                                    \
    LIST(OSTREL_WV2_PURE)                                                             \
  };                                                                                  \
  inline constexpr GUID IID_##Iface = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}; \
  namespace pos {                                                                     \
  struct Iface {                                                                      \
    enum : int { kIUnknownLast = 2, LIST(OSTREL_WV2_ENUM) kEnd };                     \
  };                                                                                  \
  }

// Each invocation defines the interface struct and a constexpr IID_<Interface> built from the GUID
// fields in order: 32 bits, two 16-bit parts, then eight bytes. It also defines pos::<Interface>,
// which reuses the interface's name inside namespace pos, so ICoreWebView2 is the interface and
// pos::ICoreWebView2 is its table. A mistyped IID byte still compiles, but QueryInterface for that
// interface then fails.
OSTREL_WV2_DECLARE(ICoreWebView2Environment, OSTREL_WV2_ENVIRONMENT, 0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96,
                   0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc)
OSTREL_WV2_DECLARE(ICoreWebView2Controller, OSTREL_WV2_CONTROLLER, 0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78,
                   0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f)
OSTREL_WV2_DECLARE(ICoreWebView2, OSTREL_WV2_WEBVIEW, 0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a,
                   0x67, 0x93, 0x77, 0x5e)
OSTREL_WV2_DECLARE(ICoreWebView2Settings, OSTREL_WV2_SETTINGS, 0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0,
                   0x51, 0x50, 0x49, 0x9f, 0x00)
OSTREL_WV2_DECLARE(ICoreWebView2WebMessageReceivedEventArgs, OSTREL_WV2_WEB_MESSAGE_ARGS, 0x0f99a40c, 0xe962,
                   0x4207, 0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49)
OSTREL_WV2_DECLARE(ICoreWebView2NavigationStartingEventArgs, OSTREL_WV2_NAVIGATION_STARTING_ARGS, 0x5b495469,
                   0xe119, 0x438a, 0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49)
OSTREL_WV2_DECLARE(ICoreWebView2NewWindowRequestedEventArgs, OSTREL_WV2_NEW_WINDOW_ARGS, 0x34acb11c, 0xfc37,
                   0x4418, 0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9)
OSTREL_WV2_DECLARE(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, OSTREL_WV2_ENVIRONMENT_DONE,
                   0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d)
OSTREL_WV2_DECLARE(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, OSTREL_WV2_CONTROLLER_DONE,
                   0x6c4819f3, 0xc9b7, 0x4260, 0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c)
OSTREL_WV2_DECLARE(ICoreWebView2WebMessageReceivedEventHandler, OSTREL_WV2_WEB_MESSAGE_HANDLER, 0x57213f19,
                   0x00e6, 0x49fa, 0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2)
OSTREL_WV2_DECLARE(ICoreWebView2NavigationStartingEventHandler, OSTREL_WV2_NAVIGATION_STARTING_HANDLER,
                   0x9adbe429, 0xf36d, 0x432b, 0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3)
OSTREL_WV2_DECLARE(ICoreWebView2NewWindowRequestedEventHandler, OSTREL_WV2_NEW_WINDOW_HANDLER, 0xd4c185fe,
                   0xc81c, 0x4989, 0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51)
OSTREL_WV2_DECLARE(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                   OSTREL_WV2_ADD_SCRIPT_DONE, 0xb99369f3, 0x9b11, 0x47b5, 0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc,
                   0xea, 0x17)
OSTREL_WV2_DECLARE(ICoreWebView2ExecuteScriptCompletedHandler, OSTREL_WV2_EXECUTE_SCRIPT_DONE, 0x49511172,
                   0xcc67, 0x4bca, 0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc)

// The environment-creation function the runtime's embedded-browser DLL exports under this
// name: whether to join a running browser of the same user data folder, the runtime kind
// (0: the installed runtime), the user data folder, options (none), and the completion
// handler.
inline constexpr const char* kCreateEnvironmentExport = "CreateWebViewEnvironmentWithOptionsInternal";
using CreateEnvironmentFn = HRESULT(STDMETHODCALLTYPE*)(
    bool checkRunningInstance, int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace ostrel::wv2

#endif  // _WIN32
