ostrel_add_gtest(crypto_tests LABELS unit SOURCES crypto/crypto_test.cpp)
