# The install engine: state, scan, scheduler, fetch and placing, uninstall.
ostrel_sources(ostrel_engine
  installer/errors.cpp installer/installer.cpp installer/state.cpp installer/scan.cpp
  installer/limiter.cpp installer/stall_watch.cpp installer/download.cpp installer/fetch.cpp
  installer/gunzip.cpp installer/run.cpp installer/uninstall.cpp)
