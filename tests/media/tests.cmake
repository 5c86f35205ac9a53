ostrel_add_gtest(media_tests LABELS unit SOURCES media/html_text_test.cpp media/feed_test.cpp media/links_test.cpp)
ostrel_add_gtest(media_net_tests LABELS net SOURCES media/media_cache_test.cpp media/news_net_test.cpp)
