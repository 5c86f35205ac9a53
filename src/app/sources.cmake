# The page bridge. The page's own files are compiled in as byte arrays generated at build time
# (the two text tables come from localdata).
list(APPEND CORE_SOURCES app/page.cpp)
foreach(pair "index.html=kPageTemplate" "style.css=kPageStyle" "app.js=kPageScript" "bg.jpg=kPageBackground"
             "logo.webp=kPageLogo")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 asset)
  list(GET pair 1 name)
  string(MAKE_C_IDENTIFIER "${asset}" stem)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/app/${stem}_data.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/page/${asset} -DOUT=${out} -DNAME=${name}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/localdata/embed_bytes.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/page/${asset} ${CMAKE_CURRENT_SOURCE_DIR}/localdata/embed_bytes.cmake
    COMMENT "Embedding page/${asset}"
    VERBATIM)
  list(APPEND CORE_SOURCES ${out})
endforeach()
# The application object, its page functions, game launch and watch, and the operating-system
# services they use (process start, folder rules). The window host itself is linked only into
# the launcher (see src/CMakeLists.txt).
list(APPEND CORE_SOURCES app/app.cpp app/ui_state.cpp app/bindings.cpp app/launch.cpp app/window_start.cpp
  sys/process.cpp)
list(APPEND CORE_SOURCES_WIN sys/process_win.cpp sys/system_folders_win.cpp)
list(APPEND CORE_SOURCES_POSIX sys/process_posix.cpp sys/system_folders_posix.cpp)
