# Self-management: self-install, shortcuts and the uninstall entry, the full uninstall, and the
# platform services they use.
list(APPEND CORE_SOURCES selfmanage/self_install.cpp selfmanage/full_uninstall.cpp selfmanage/hooks.cpp)
list(APPEND CORE_SOURCES_WIN sys/shortcut_win.cpp sys/uninstall_entry_win.cpp sys/dialogs_win.cpp
  sys/remove_tree_win.cpp sys/self_delete_win.cpp)
list(APPEND CORE_SOURCES_POSIX sys/shortcut_posix.cpp sys/uninstall_entry_posix.cpp sys/dialogs_posix.cpp
  sys/remove_tree_posix.cpp sys/self_delete_posix.cpp)
