ostrel_add_gtest(app_tests LABELS unit SOURCES app/page_test.cpp)
