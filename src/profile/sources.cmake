# Machine profile, the start-up suggestions, and the registry service they read on Windows.
list(APPEND CORE_SOURCES profile/machine.cpp profile/adapters.cpp profile/suggest.cpp)
list(APPEND CORE_SOURCES_WIN profile/machine_win.cpp sys/registry_win.cpp)
list(APPEND CORE_SOURCES_POSIX profile/machine_posix.cpp sys/registry_posix.cpp)
