# The operating system, one header per service and one implementation per platform.
ostrel_sources(ostrel_sys
  sys/file.cpp sys/process.cpp sys/page_call.cpp sys/fs_probe.cpp
  WIN sys/shortcut_win.cpp sys/uninstall_entry_win.cpp sys/dialogs_win.cpp sys/remove_tree_win.cpp sys/self_delete_win.cpp
      sys/wide_win.cpp sys/file_win.cpp sys/env_win.cpp sys/folders_win.cpp sys/console_win.cpp
      sys/process_win.cpp sys/system_folders_win.cpp sys/fs_probe_win.cpp sys/registry_win.cpp sys/locale_win.cpp
  POSIX sys/shortcut_posix.cpp sys/uninstall_entry_posix.cpp sys/dialogs_posix.cpp sys/remove_tree_posix.cpp
        sys/self_delete_posix.cpp
        sys/file_posix.cpp sys/env_posix.cpp sys/folders_posix.cpp sys/console_posix.cpp
        sys/process_posix.cpp sys/system_folders_posix.cpp sys/fs_probe_posix.cpp sys/registry_posix.cpp
        sys/locale_posix.cpp)

# The window's services: the web view host, window chrome, single instance, shell and the
# game window's title.
ostrel_sources(ostrel_ui
  WIN sys/window_chrome_win.cpp sys/single_instance_win.cpp sys/shell_win.cpp sys/webview2_runtime_win.cpp
      sys/webview_host_win.cpp sys/game_window_win.cpp
  POSIX sys/webview_host_gtk.cpp sys/shell_gtk.cpp sys/dialogs_gtk.cpp sys/single_instance_posix.cpp sys/game_window_x11.cpp)
