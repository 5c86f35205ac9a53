ostrel_add_gtest(cli_tests LABELS net SOURCES entry/cli_test.cpp)
if(NOT WIN32)
  # A command-line run must start without the window's libraries; the window module that
  # brings them is loaded only for a window (window_e2e drives that path).
  add_test(NAME cli_needs_no_window_libs
           COMMAND sh -c "readelf -d \"$0\" | grep NEEDED; ! readelf -d \"$0\" | grep -E 'NEEDED.*(gtk|webkit|gdk|javascriptcore)'"
                   $<TARGET_FILE:OstrelLauncher>)
  set_tests_properties(cli_needs_no_window_libs PROPERTIES LABELS unit)
endif()
