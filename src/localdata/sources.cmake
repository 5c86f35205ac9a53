# Local data: folders, settings, the compiled-in text tables and the language rules.
ostrel_sources(ostrel_engine
  localdata/folders.cpp localdata/settings.cpp localdata/news.cpp localdata/atomic_file.cpp
  localdata/texts.cpp localdata/languages.cpp)

# The two JSON text tables of the page are compiled in as byte arrays generated at build time.
foreach(pair "texts=kTextsJson" "gfx_texts=kGfxTextsJson")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 table)
  list(GET pair 1 name)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/localdata/${table}_data.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/page/${table}.json -DOUT=${out} -DNAME=${name}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/localdata/embed_bytes.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/page/${table}.json ${CMAKE_CURRENT_SOURCE_DIR}/localdata/embed_bytes.cmake
    COMMENT "Embedding page/${table}.json"
    VERBATIM)
  ostrel_sources(ostrel_engine ${out})
endforeach()
