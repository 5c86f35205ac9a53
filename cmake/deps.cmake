# Finds the libraries both builds use. Every one comes from a Debian package installed by
# scripts/install-deps.sh (the mingw builds for the Windows target).
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# Only the two header-only libraries are exposed (through links in the build folder), never
# the whole /usr/include: the Windows build must not see the host's other headers.
set(OSTREL_HDR_DIR ${CMAKE_BINARY_DIR}/third_party_include)
file(MAKE_DIRECTORY ${OSTREL_HDR_DIR})
file(CREATE_LINK ${RAPIDJSON_INCLUDE_DIR}/rapidjson ${OSTREL_HDR_DIR}/rapidjson SYMBOLIC)
file(CREATE_LINK ${RAPIDXML_INCLUDE_DIR}/rapidxml ${OSTREL_HDR_DIR}/rapidxml SYMBOLIC)
add_library(ostrel_headers INTERFACE)
target_include_directories(ostrel_headers SYSTEM INTERFACE ${OSTREL_HDR_DIR})

if(WIN32)
  find_library(GCRYPT_LIB NAMES libgcrypt.a gcrypt REQUIRED)
  find_library(GPGERROR_LIB NAMES libgpg-error.a gpg-error REQUIRED)
  find_library(ZLIB_LIB NAMES libz.a z REQUIRED)
  add_library(ostrel_platform_libs INTERFACE)
  target_link_libraries(ostrel_platform_libs INTERFACE ${GCRYPT_LIB} ${GPGERROR_LIB} ${ZLIB_LIB}
    winhttp ws2_32 shell32 ole32 advapi32 user32 shlwapi uuid)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  find_package(ZLIB REQUIRED)
  find_library(GCRYPT_LIB gcrypt REQUIRED)
  find_library(GPGERROR_LIB gpg-error REQUIRED)
  find_package(Threads REQUIRED)
  add_library(ostrel_platform_libs INTERFACE)
  target_link_libraries(ostrel_platform_libs INTERFACE PkgConfig::CURL ZLIB::ZLIB ${GCRYPT_LIB} ${GPGERROR_LIB}
    Threads::Threads)
endif()
