ostrel_add_gtest(cli_tests LABELS net SOURCES entry/cli_test.cpp)
