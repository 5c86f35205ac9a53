ostrel_add_gtest(base_tests LABELS unit SOURCES base/json_test.cpp base/text_test.cpp base/context_test.cpp
  base/paths_test.cpp base/error_test.cpp base/worker_pool_test.cpp)
