# Media cache, news feed and community links.
ostrel_sources(ostrel_engine
  media/media_cache.cpp media/news_feed.cpp media/feed_date.cpp media/html_text.cpp media/xml_depth.cpp
  media/links.cpp media/social.cpp)

# The table of HTML named character references, generated from the HTML5 table of Python's
# standard library (the same on every build, the Windows one included).
# The system's python3 (Debian's, installed by scripts/install-deps.sh) before any other on PATH.
find_program(OSTREL_PYTHON3 NAMES python3 HINTS /usr/bin REQUIRED)
set(entities_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/media/html_entities.cpp)
add_custom_command(OUTPUT ${entities_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/media
  COMMAND ${OSTREL_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/media/gen_entities.py ${entities_cpp}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/media/gen_entities.py
  COMMENT "Generating the HTML character reference table"
  VERBATIM)
ostrel_sources(ostrel_engine ${entities_cpp})
