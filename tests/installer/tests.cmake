# The install engine: probes, state, limiter and unpacking (unit); runs against nginx and
# the fault server, and the command line (net).
add_executable(ostrel_hold_file installer/hold_file.cpp)
if(WIN32)
  target_link_options(ostrel_hold_file PRIVATE -municode)
endif()

ostrel_add_gtest(installer_unit_tests LABELS unit SOURCES
  installer/probe_test.cpp installer/state_test.cpp installer/limiter_test.cpp installer/unpack_test.cpp
  installer/intro_flag_test.cpp)
target_compile_definitions(installer_unit_tests PRIVATE "HOLD_FILE_EXE=\"$<TARGET_FILE:ostrel_hold_file>\"")
add_dependencies(installer_unit_tests ostrel_hold_file)

ostrel_add_gtest(installer_run_tests LABELS net SOURCES installer/run_test.cpp installer/fetch_test.cpp
  installer/own_files_test.cpp)
target_compile_definitions(installer_run_tests PRIVATE "HOLD_FILE_EXE=\"$<TARGET_FILE:ostrel_hold_file>\"")
add_dependencies(installer_run_tests ostrel_hold_file)

ostrel_add_gtest(cli_install_tests LABELS net SOURCES installer/cli_install_test.cpp)
# Its own program: it replaces the global allocator to count the buffers a run leaves behind.
ostrel_add_gtest(installer_buffer_tests LABELS net SOURCES installer/buffers_test.cpp)

# Hostile releases and a hostile CDN against a run.
ostrel_add_gtest(installer_hostile_tests LABELS net SOURCES installer/hostile_test.cpp)
