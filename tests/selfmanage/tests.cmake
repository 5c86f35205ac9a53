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
