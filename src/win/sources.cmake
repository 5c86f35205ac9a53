# The Windows desktop services and the web view host: window chrome, single instance, shell,
# the runtime finder and the host over our own interface declarations.
list(APPEND CORE_SOURCES_WIN sys/window_chrome_win.cpp sys/single_instance_win.cpp sys/shell_win.cpp
  sys/webview2_runtime_win.cpp sys/webview_host_win.cpp sys/game_window_win.cpp)
