# The page's own files, compiled in as byte arrays generated at build time
# (the two text tables come from localdata).
set(embed ${PROJECT_SOURCE_DIR}/src/localdata/embed_bytes.cmake)
foreach(pair "index.html=kPageTemplate" "style.css=kPageStyle" "bg.jpg=kPageBackground" "logo.webp=kPageLogo")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 asset)
  list(GET pair 1 name)
  string(MAKE_C_IDENTIFIER "${asset}" stem)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/app/${stem}_data.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/page/${asset} -DOUT=${out} -DNAME=${name} -P ${embed}
    DEPENDS ${PROJECT_SOURCE_DIR}/page/${asset} ${embed}
    COMMENT "Embedding page/${asset}"
    VERBATIM)
  ostrel_sources(ostrel_page ${out})
endforeach()

# The page script is kept by concern in page/js and joined, in the order of order.txt, into one.
set(scriptOrder ${PROJECT_SOURCE_DIR}/page/js/order.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scriptOrder})
file(STRINGS ${scriptOrder} scriptParts)
list(TRANSFORM scriptParts PREPEND ${PROJECT_SOURCE_DIR}/page/js/)
set(out ${CMAKE_CURRENT_BINARY_DIR}/app/app_js_data.cpp)
add_custom_command(OUTPUT ${out}
  COMMAND ${CMAKE_COMMAND} -DIN=${scriptOrder} -DJOIN=ON -DOUT=${out} -DNAME=kPageScript -P ${embed}
  DEPENDS ${scriptOrder} ${scriptParts} ${embed}
  COMMENT "Joining and embedding page/js"
  VERBATIM)
ostrel_sources(ostrel_page ${out})

