ostrel_add_gtest(manifest_tests LABELS unit SOURCES channel/manifest_test.cpp)
ostrel_add_gtest(manifest_net_tests LABELS net SOURCES channel/manifest_fetch_test.cpp)
