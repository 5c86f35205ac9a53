# The page assembly, the application object against a recording fake host, and the process
# service (unit); the channel refresh and runs against nginx (net).
add_executable(ostrel_args_echo app/args_echo.cpp)
if(WIN32)
  target_link_options(ostrel_args_echo PRIVATE -municode)
endif()

ostrel_add_gtest(app_tests LABELS unit SOURCES app/page_test.cpp app/app_test.cpp app/norm_dir_test.cpp
  app/process_test.cpp app/fake_host.cpp)
target_compile_definitions(app_tests PRIVATE "ARGS_ECHO_EXE=\"$<TARGET_FILE:ostrel_args_echo>\"")
add_dependencies(app_tests ostrel_args_echo)

ostrel_add_gtest(app_net_tests LABELS net SOURCES app/refresh_test.cpp app/fake_host.cpp)
