ostrel_add_gtest(profile_tests LABELS unit SOURCES profile/machine_test.cpp profile/registry_test.cpp)
