# The Windows window parts, run under Wine: interface declarations, runtime finder and link
# gate (unit); chrome, single instance and the runtime-missing start on a virtual display
# (gui, Xvfb through with_display.sh).
if(WIN32)
  ostrel_add_gtest(win_tests LABELS unit SOURCES win/webview2_abi_test.cpp win/runtime_test.cpp)
  target_link_libraries(win_tests PRIVATE ostrel_ui)
  set_tests_properties(win_tests PROPERTIES RUN_SERIAL TRUE)  # writes the runtime's registry entries

  add_executable(ostrel_instance_holder win/instance_holder.cpp)
  target_link_libraries(ostrel_instance_holder PRIVATE ostrel_ui ostrel_core)
  target_link_options(ostrel_instance_holder PRIVATE -municode -mwindows)

  # A stand-in for the web view runtime's DLL, for the host's flow test.
  add_library(ostrel_fake_webview2 SHARED win/fake_runtime.cpp)
  target_include_directories(ostrel_fake_webview2 PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ostrel_fake_webview2 PRIVATE ole32 user32)

  add_executable(ostrel_demo_game win/demo_game.cpp)
  target_link_libraries(ostrel_demo_game PRIVATE ostrel_core)
  target_link_options(ostrel_demo_game PRIVATE -municode -mwindows)

  add_executable(win_gui_tests win/chrome_test.cpp win/instance_test.cpp win/host_flow_test.cpp
    win/game_window_test.cpp win/play_test.cpp app/fake_host.cpp)
  target_include_directories(win_gui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app)
  target_link_libraries(win_gui_tests PRIVATE ostrel_ui ostrel_test_support)
  target_compile_definitions(win_gui_tests PRIVATE "INSTANCE_HOLDER_EXE=\"$<TARGET_FILE:ostrel_instance_holder>\""
    "FAKE_RUNTIME_DLL=\"$<TARGET_FILE:ostrel_fake_webview2>\"" "DEMO_GAME_EXE=\"$<TARGET_FILE:ostrel_demo_game>\"")
  add_dependencies(win_gui_tests OstrelLauncher ostrel_instance_holder ostrel_fake_webview2 ostrel_demo_game)
  set(display ${CMAKE_CURRENT_SOURCE_DIR}/win/with_display.sh)
  add_test(NAME win_gui_tests COMMAND bash ${display} ${CMAKE_CROSSCOMPILING_EMULATOR}
           $<TARGET_FILE:win_gui_tests> --gtest_color=no)
  add_test(NAME win_webview_missing COMMAND bash ${display} bash ${CMAKE_CURRENT_SOURCE_DIR}/win/webview_missing.sh
           $<TARGET_FILE:OstrelLauncher> ${OSTREL_TEST_TMP}/webview-missing)
  set_tests_properties(win_gui_tests win_webview_missing PROPERTIES LABELS gui TIMEOUT 600 RUN_SERIAL TRUE
    ENVIRONMENT "OSTREL_TEST_TMP=${OSTREL_TEST_TMP};OSTREL_TEST_LAUNCHER=$<TARGET_FILE:OstrelLauncher>;OSTREL_TEST_SOURCE=${PROJECT_SOURCE_DIR}")
endif()
