# Self-update: download, swap, restart and clean-up of the launcher's own executable.
list(APPEND CORE_SOURCES selfmanage/self_update.cpp)
