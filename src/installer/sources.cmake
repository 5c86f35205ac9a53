# The install engine, its file-system probes and the intro flag it clears.
list(APPEND CORE_SOURCES
  installer/errors.cpp installer/installer.cpp installer/state.cpp installer/scan.cpp
  installer/limiter.cpp installer/stall_watch.cpp installer/download.cpp installer/fetch.cpp
  installer/gunzip.cpp installer/run.cpp
  sys/fs_probe.cpp
  profile/intro_flag.cpp)
list(APPEND CORE_SOURCES_WIN sys/fs_probe_win.cpp)
list(APPEND CORE_SOURCES_POSIX sys/fs_probe_posix.cpp)
# Removing an installed game (its own file: the run files change for other reasons).
list(APPEND CORE_SOURCES installer/uninstall.cpp)
