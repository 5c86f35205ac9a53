# Self-update: version rules, download and swap against nginx and the fault server, the
# start report between the old and the new copy (net).
add_executable(ostrel_fake_launcher selfmanage/fake_launcher.cpp)
target_link_libraries(ostrel_fake_launcher PRIVATE ostrel_core)
ostrel_add_gtest(self_update_tests LABELS net SOURCES selfmanage/self_update_test.cpp)
target_compile_definitions(self_update_tests PRIVATE "FAKE_LAUNCHER_EXE=\"$<TARGET_FILE:ostrel_fake_launcher>\"")
add_dependencies(self_update_tests ostrel_fake_launcher)
add_dependencies(self_update_tests OstrelLauncherNext)

# A real launcher window replacing itself with OstrelLauncherNext, and a broken build undone,
# under Xvfb with its own nginx (gui). The X server must not reset when its last client leaves:
# the restarted launcher connects just after the old one closed its display.
if(NOT WIN32)
  find_program(OSTREL_XVFB_RUN xvfb-run)
  find_package(Python3 COMPONENTS Interpreter)
  if(OSTREL_XVFB_RUN AND Python3_FOUND)
    add_test(NAME self_update_e2e
      COMMAND ${OSTREL_XVFB_RUN} -a -s "-screen 0 1920x1080x24 -noreset" ${Python3_EXECUTABLE}
              ${CMAKE_CURRENT_SOURCE_DIR}/selfmanage/self_update_e2e.py --launcher $<TARGET_FILE:OstrelLauncher>
              --next $<TARGET_FILE:OstrelLauncherNext> --next-version ${OSTREL_NEXT_VERSION}
              --publish $<TARGET_FILE:ostrel-publish> --keys ${OSTREL_TEST_KEYS} --source ${PROJECT_SOURCE_DIR}
              --work ${OSTREL_TEST_TMP}/self-update-e2e)
    set_tests_properties(self_update_e2e PROPERTIES LABELS gui TIMEOUT 600)
  endif()
endif()

# The Windows launcher replacing itself under Wine, with the fake web view runtime on a
# virtual display (gui).
if(WIN32)
  add_executable(self_update_window_tests selfmanage/self_update_window_test.cpp)
  target_link_libraries(self_update_window_tests PRIVATE ostrel_test_support)
  target_compile_definitions(self_update_window_tests PRIVATE
    "FAKE_RUNTIME_DLL=\"$<TARGET_FILE:ostrel_fake_webview2>\""
    "NEXT_LAUNCHER_EXE=\"$<TARGET_FILE:OstrelLauncherNext>\"" "NEXT_VERSION=\"${OSTREL_NEXT_VERSION}\"")
  add_dependencies(self_update_window_tests OstrelLauncher OstrelLauncherNext ostrel_fake_webview2 ostrel-publish)
  add_test(NAME self_update_window_tests COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/win/with_display.sh
           ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:self_update_window_tests> --gtest_color=no)
  set_tests_properties(self_update_window_tests PROPERTIES LABELS "gui;net" TIMEOUT 600 RUN_SERIAL TRUE
    FIXTURES_REQUIRED nginx
    ENVIRONMENT "OSTREL_TEST_TMP=${OSTREL_TEST_TMP};OSTREL_TEST_NGINX_DIR=${OSTREL_TEST_NGINX_DIR};OSTREL_TEST_KEYS=${OSTREL_TEST_KEYS};OSTREL_TEST_LAUNCHER=$<TARGET_FILE:OstrelLauncher>;OSTREL_TEST_SOURCE=${PROJECT_SOURCE_DIR}")
endif()
# Self-management: the game uninstall, the full uninstall with scripted answers, shortcuts and
# the delayed self-delete (unit); the self-install of a small program that stands in for the
# launcher, started from a "download" folder against a private home.
set(probe_sources selfmanage/selfinst_probe.cpp)
if(NOT WIN32)
  list(APPEND probe_sources ${PROJECT_SOURCE_DIR}/src/sys/single_instance_posix.cpp)
endif()
add_executable(ostrel_selfinst_probe ${probe_sources})
target_link_libraries(ostrel_selfinst_probe PRIVATE ostrel_core)
if(WIN32)
  # The single-instance guard lives in the window layer; on Linux its file is compiled in above,
  # which keeps GTK out of the probe.
  target_link_libraries(ostrel_selfinst_probe PRIVATE ostrel_ui)
  target_link_options(ostrel_selfinst_probe PRIVATE -municode)
endif()

ostrel_add_gtest(selfmanage_tests LABELS unit SOURCES selfmanage/game_uninstall_test.cpp
  selfmanage/full_uninstall_test.cpp selfmanage/self_install_test.cpp selfmanage/shortcut_test.cpp)
target_compile_definitions(selfmanage_tests PRIVATE "HOLD_FILE_EXE=\"$<TARGET_FILE:ostrel_hold_file>\""
  "SELFINST_PROBE_EXE=\"$<TARGET_FILE:ostrel_selfinst_probe>\"")
target_include_directories(selfmanage_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/installer)
add_dependencies(selfmanage_tests ostrel_hold_file ostrel_selfinst_probe)
# Writes the per-user uninstall key and the shortcut folders of the test prefix.
set_tests_properties(selfmanage_tests PROPERTIES RUN_SERIAL TRUE)

# The real Linux launcher's "--uninstall" with GTK dialogs answered by xdotool on Xvfb (gui).
if(NOT WIN32)
  find_program(OSTREL_XVFB_RUN xvfb-run)
  find_program(OSTREL_XDOTOOL xdotool)
  if(OSTREL_XVFB_RUN AND OSTREL_XDOTOOL)
    add_test(NAME gtk_uninstall COMMAND ${OSTREL_XVFB_RUN} -a bash ${CMAKE_CURRENT_SOURCE_DIR}/selfmanage/gtk_uninstall.sh
             $<TARGET_FILE:OstrelLauncher> ${OSTREL_TEST_TMP}/gtk-uninstall)
    set_tests_properties(gtk_uninstall PROPERTIES LABELS gui TIMEOUT 300)
  endif()
endif()
