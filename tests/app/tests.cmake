# The page assembly, the application object against a recording fake host, and the process
# service (unit); the channel refresh and runs against nginx (net).
add_executable(ostrel_args_echo app/args_echo.cpp)
target_link_libraries(ostrel_args_echo PRIVATE ostrel_core)
if(WIN32)
  target_link_options(ostrel_args_echo PRIVATE -municode)
endif()

ostrel_add_gtest(app_tests LABELS unit SOURCES app/page_test.cpp app/app_test.cpp app/norm_dir_test.cpp
  app/process_test.cpp app/page_call_test.cpp app/fake_host.cpp)
target_compile_definitions(app_tests PRIVATE "ARGS_ECHO_EXE=\"$<TARGET_FILE:ostrel_args_echo>\"")
add_dependencies(app_tests ostrel_args_echo)

ostrel_add_gtest(app_net_tests LABELS net SOURCES app/refresh_test.cpp app/fake_host.cpp)

# The real Linux window, driven through WebKitWebDriver under Xvfb (gui): first run, install,
# pause, resume, repair, play, watch, restart mid-download and the second start, in English and
# Japanese. It serves its own demo release with nginx and runs alone: it measures nothing, but
# a loaded machine slows the software-rendered window.
if(NOT WIN32)
  find_program(OSTREL_XVFB_RUN xvfb-run)
  find_program(OSTREL_WEBDRIVER WebKitWebDriver)
  find_package(Python3 COMPONENTS Interpreter)
  if(OSTREL_XVFB_RUN AND OSTREL_WEBDRIVER AND Python3_FOUND)
    add_test(NAME window_e2e
      COMMAND ${OSTREL_XVFB_RUN} -a -s "-screen 0 1920x1080x24" ${Python3_EXECUTABLE}
              ${CMAKE_CURRENT_SOURCE_DIR}/gui/window_e2e.py --launcher $<TARGET_FILE:OstrelLauncher>
              --publish $<TARGET_FILE:ostrel-publish> --keys ${OSTREL_TEST_KEYS} --source ${PROJECT_SOURCE_DIR}
              --work ${OSTREL_TEST_TMP}/gui --lang en --lang ja)
    set_tests_properties(window_e2e PROPERTIES LABELS gui TIMEOUT 900 RUN_SERIAL TRUE)
  endif()

  # Retitling the game's windows through the X11 client list, on a private Xvfb.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(OSTREL_X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(game_window_x11_tests app/game_window_x11_test.cpp ${PROJECT_SOURCE_DIR}/src/sys/game_window_x11.cpp)
  target_include_directories(game_window_x11_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(game_window_x11_tests PRIVATE PkgConfig::OSTREL_X11 ${OSTREL_GTEST})
  if(OSTREL_XVFB_RUN)
    add_test(NAME game_window_x11_tests
      COMMAND ${OSTREL_XVFB_RUN} -a $<TARGET_FILE:game_window_x11_tests> --gtest_color=no)
    set_tests_properties(game_window_x11_tests PROPERTIES LABELS gui TIMEOUT 120)
  endif()
endif()
