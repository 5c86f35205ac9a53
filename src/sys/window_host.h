// The launcher window with its web view: the only code that knows the web view. The
// application object talks to this interface alone, so it can be tested against a fake.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error.h"

namespace ostrel {

struct WindowOptions {
  std::string title;  // window title
  int width = 1190;   // pixels
  int height = 730;
  std::string iconPath;     // a picture file for the window icon; empty for none
  std::string appId;        // the desktop's identity of the application (window class, app id)
  bool debug = false;       // developer features: inspector, context menu
  bool automation = false;  // a WebDriver session may drive the view; honoured only with debug
};

class WindowHost {
 public:
  // A page function: takes the call's arguments as a JSON array text and returns the
  // result as JSON text, or an error that rejects the page's promise.
  using Binding = std::function<Result<std::string>(const std::string& argsJson)>;

  virtual ~WindowHost() = default;

  // Registers `name` as a global page function returning a promise; before setHtml only.
  // Calls run one at a time on the window's thread.
  virtual void bind(const std::string& name, Binding fn) = 0;
  // Evaluates script in the page; any thread, returns at once, runs in posting order.
  // Dropped once the window is gone.
  virtual void eval(const std::string& script) = 0;
  // Runs `fn` on the window's thread; any thread, returns at once. Dropped once the window
  // is gone.
  virtual void dispatch(std::function<void()> fn) = 0;
  // Shows `html` as the whole document.
  virtual void setHtml(const std::string& html) = 0;
  // Runs the window's event loop on the calling thread until terminate.
  virtual void run() = 0;
  // Ends the event loop; any thread.
  virtual void terminate() = 0;

  // Window state; window's thread (dispatch from elsewhere).
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void minimize() = 0;
  // Shows a hidden or minimised window again and raises it.
  virtual void restore() = 0;
  // Raises the window, restoring it first when it is minimised.
  virtual void bringToFront() = 0;
  // Starts moving the window with the pressed mouse button.
  virtual void startDrag() = 0;
  // The platform's window handle (HWND, GtkWindow*).
  virtual void* nativeHandle() = 0;
};

// The platform's host, or an error when the web view cannot be created.
Result<std::unique_ptr<WindowHost>> createWindowHost(const WindowOptions& options);

}  // namespace ostrel
