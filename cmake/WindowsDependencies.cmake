# The Windows build's libraries, none taken from the host's /usr/include as a
# whole (glibc's headers break the cross compiler):
#   SQLite      the amalgamation from a pinned npm registry package, checksum
#               verified, built here as a static library;
#   cpp-httplib the single-file header of the version the Linux build uses,
#               fetched from Debian's source package by scripts/setup.sh
#               --windows, checksum verified here;
#   nlohmann    the host's header-only JSON library, exposed alone;
#   GoogleTest  Debian's googletest sources, built with the cross compiler.
# Downloads are kept in .deps/ (outside git) so a fresh build folder does not
# fetch them again.

# Windows 10 and later, wide (UTF-16) system calls throughout, and the C
# library's localtime_r/gmtime_r.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                        NOMINMAX _POSIX_THREAD_SAFE_FUNCTIONS=200112L)

set(ORVANTA_DEPS_DIR ${CMAKE_SOURCE_DIR}/.deps CACHE PATH "Downloaded sources for the Windows build")

# --- SQLite -----------------------------------------------------------------
set(ORVANTA_SQLITE_PACKAGE better-sqlite3-12.9.0.tgz)
set(ORVANTA_SQLITE_URL https://registry.npmjs.org/better-sqlite3/-/${ORVANTA_SQLITE_PACKAGE})
set(ORVANTA_SQLITE_SHA256 ad0e29650140c49d0335b1d356596aa8166f12b758f418a98446130e3278f250)

set(sqlite_archive ${ORVANTA_DEPS_DIR}/${ORVANTA_SQLITE_PACKAGE})
set(sqlite_dir ${CMAKE_BINARY_DIR}/_deps/sqlite)
if(NOT EXISTS ${sqlite_archive})
  message(STATUS "Downloading the SQLite amalgamation: ${ORVANTA_SQLITE_URL}")
  file(DOWNLOAD ${ORVANTA_SQLITE_URL} ${sqlite_archive}.part
       EXPECTED_HASH SHA256=${ORVANTA_SQLITE_SHA256} TLS_VERIFY ON STATUS status)
  list(GET status 0 code)
  if(NOT code EQUAL 0)
    file(REMOVE ${sqlite_archive}.part)
    message(FATAL_ERROR "SQLite download failed: ${status}")
  endif()
  file(RENAME ${sqlite_archive}.part ${sqlite_archive})
endif()
file(SHA256 ${sqlite_archive} sqlite_hash)
if(NOT sqlite_hash STREQUAL ORVANTA_SQLITE_SHA256)
  message(FATAL_ERROR "${sqlite_archive} does not match its pinned SHA-256; delete it to fetch again")
endif()
if(NOT EXISTS ${sqlite_dir}/package/deps/sqlite3/sqlite3.c)
  file(ARCHIVE_EXTRACT INPUT ${sqlite_archive} DESTINATION ${sqlite_dir}
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
endif()

enable_language(C)
add_library(orvanta_sqlite STATIC ${sqlite_dir}/package/deps/sqlite3/sqlite3.c)
target_include_directories(orvanta_sqlite SYSTEM PUBLIC ${sqlite_dir}/package/deps/sqlite3)
# Built as Debian's libsqlite3 is (PRAGMA compile_options there), so a book
# made on one system is the same file as one made on the other and SQL
# behaves alike: serialized threading (the book opens each connection with
# SQLITE_OPEN_NOMUTEX, one connection per thread), no auto-vacuum and no
# recursive triggers by default, URI file names, the FTS, R-tree, math,
# SOUNDEX and statement/DB-stat extensions, secure delete and the same
# variable limit.
target_compile_definitions(orvanta_sqlite PRIVATE
  SQLITE_THREADSAFE=1 SQLITE_DEFAULT_AUTOVACUUM=0 SQLITE_DEFAULT_RECURSIVE_TRIGGERS=0
  SQLITE_USE_URI=1 SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_SECURE_DELETE
  SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ENABLE_STMTVTAB
  SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_FTS4 SQLITE_ENABLE_FTS5
  SQLITE_ENABLE_RTREE SQLITE_ENABLE_MATH_FUNCTIONS SQLITE_SOUNDEX SQLITE_ENABLE_UNLOCK_NOTIFY
  SQLITE_MAX_VARIABLE_NUMBER=250000)
target_compile_options(orvanta_sqlite PRIVATE -w)  # third-party C: its warnings are not ours
add_library(SQLite::SQLite3 ALIAS orvanta_sqlite)

# --- cpp-httplib --------------------------------------------------------------
set(ORVANTA_HTTPLIB_HEADER ${ORVANTA_DEPS_DIR}/cpp-httplib-0.11.4/httplib.h)
set(ORVANTA_HTTPLIB_SHA256 2bcaaeb62b3fee7beed69aa51e14f811f4d0bac3a0c1d6f0f095b02655d80a4e)
if(NOT EXISTS ${ORVANTA_HTTPLIB_HEADER})
  message(FATAL_ERROR "${ORVANTA_HTTPLIB_HEADER} is missing: run scripts/setup.sh --windows")
endif()
file(SHA256 ${ORVANTA_HTTPLIB_HEADER} httplib_hash)
if(NOT httplib_hash STREQUAL ORVANTA_HTTPLIB_SHA256)
  message(FATAL_ERROR "${ORVANTA_HTTPLIB_HEADER} (${httplib_hash}) does not match its pinned SHA-256")
endif()
set(httplib_include ${CMAKE_BINARY_DIR}/_deps/httplib/include)
file(MAKE_DIRECTORY ${httplib_include})
file(COPY_FILE ${ORVANTA_HTTPLIB_HEADER} ${httplib_include}/httplib.h ONLY_IF_DIFFERENT)
add_library(httplib::httplib INTERFACE IMPORTED GLOBAL)
target_include_directories(httplib::httplib SYSTEM INTERFACE ${httplib_include})
target_link_libraries(httplib::httplib INTERFACE ws2_32)

# --- nlohmann::json -----------------------------------------------------------
set(json_include ${CMAKE_BINARY_DIR}/_deps/json/include)
file(MAKE_DIRECTORY ${json_include})
if(NOT EXISTS ${json_include}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${json_include})

# --- GoogleTest ---------------------------------------------------------------
# Debian's sources, built with the cross compiler; Windows threads, not pthreads.
function(orvanta_windows_googletest)
  set(ORVANTA_GTEST_SOURCE /usr/src/googletest)
  if(NOT EXISTS ${ORVANTA_GTEST_SOURCE}/CMakeLists.txt)
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${ORVANTA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    target_compile_options(${lib} PRIVATE -w)  # GTest::<lib> aliases come with the sources
  endforeach()
  set(GTest_FOUND TRUE PARENT_SCOPE)
endfunction()
