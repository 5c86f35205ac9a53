ostrel_add_gtest(localdata_tests LABELS unit SOURCES localdata/settings_test.cpp localdata/texts_test.cpp)
# Starts the real launcher (headless, no network) to check what a first start writes.
ostrel_add_gtest(localdata_start_tests LABELS unit SOURCES localdata/fresh_start_test.cpp)
