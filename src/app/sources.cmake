# The page bridge. The page's own files are compiled in as byte arrays generated at build time
# (the two text tables come from localdata).
list(APPEND CORE_SOURCES app/page.cpp)
set(embed ${CMAKE_CURRENT_SOURCE_DIR}/localdata/embed_bytes.cmake)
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
  list(APPEND CORE_SOURCES ${out})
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
list(APPEND CORE_SOURCES ${out})

# The application object, its page functions, game launch and watch, and the operating-system
# services they use (process start, folder rules). The window host itself is linked only into
# the launcher (see src/CMakeLists.txt).
list(APPEND CORE_SOURCES app/app.cpp app/ui_state.cpp app/bindings.cpp app/launch.cpp app/window_start.cpp
  sys/process.cpp sys/page_call.cpp)
list(APPEND CORE_SOURCES_WIN sys/process_win.cpp sys/system_folders_win.cpp)
list(APPEND CORE_SOURCES_POSIX sys/process_posix.cpp sys/system_folders_posix.cpp)
