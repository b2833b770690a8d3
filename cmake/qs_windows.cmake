# The Windows build of qssnmp.dll (toolchain: cmake/mingw-w64-x86_64.cmake).
# The platform layers that Windows has are the system's: a layer with a win32
# folder is built from it (src/CMakeLists.txt), and the headers in those
# folders stand in for the POSIX layer's headers of the same name. SQLite and
# GoogleTest are compiled here from Debian's sources; tests run under wine.

add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
# The C and C++ runtimes and the thread library go into each binary, so a
# program or the DLL needs only the system's own DLLs.
add_link_options(-static)

# Headers of src/platform/<layer>/win32 are seen as platform/<layer>/<name>.h,
# in front of the POSIX ones.
set(QS_WIN32_INCLUDE ${CMAKE_BINARY_DIR}/win32-include)
file(GLOB qs_win32_headers RELATIVE ${CMAKE_SOURCE_DIR}/src/platform CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/platform/*/win32/*.h)
foreach(h ${qs_win32_headers})
  string(REPLACE "/win32/" "/" shown ${h})
  configure_file(${CMAKE_SOURCE_DIR}/src/platform/${h} ${QS_WIN32_INCLUDE}/platform/${shown} COPYONLY)
endforeach()
include_directories(BEFORE ${QS_WIN32_INCLUDE})

# SQLite from Debian's source package, in the build tree only.
set(QS_SQLITE_DIR ${CMAKE_BINARY_DIR}/sqlite)
if(NOT EXISTS ${QS_SQLITE_DIR}/sqlite3.c)
  message(STATUS "Fetching Debian's sqlite3 source into ${QS_SQLITE_DIR}")
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-sqlite-source.sh ${QS_SQLITE_DIR}
                  RESULT_VARIABLE qs_sqlite_rc)
  if(NOT qs_sqlite_rc EQUAL 0)
    message(FATAL_ERROR "Could not fetch and prepare the sqlite3 source (scripts/fetch-sqlite-source.sh)")
  endif()
endif()
add_library(qs_sqlite3 STATIC ${QS_SQLITE_DIR}/sqlite3.c)
target_include_directories(qs_sqlite3 SYSTEM PUBLIC ${QS_SQLITE_DIR})
target_compile_definitions(qs_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
set_target_properties(qs_sqlite3 PROPERTIES COMPILE_OPTIONS "-w")
add_library(SQLite::SQLite3 ALIAS qs_sqlite3)
# find_package(SQLite3) in the layers then finds this one.
set(SQLite3_INCLUDE_DIR ${QS_SQLITE_DIR} CACHE PATH "" FORCE)
set(SQLite3_LIBRARY qs_sqlite3 CACHE STRING "" FORCE)

# qs_windows_exports(target mapfile): the DLL exports exactly the global
# names of the Linux version script. nl_langinfo is our qsNlLanginfo under
# that name (Windows has no C library function to keep apart from it).
function(qs_windows_exports target mapfile)
  file(STRINGS ${mapfile} lines)
  set(def "LIBRARY ${target}.dll\nEXPORTS\n")
  set(inGlobal FALSE)
  foreach(line ${lines})
    string(STRIP "${line}" line)
    if(line STREQUAL "global:")
      set(inGlobal TRUE)
    elseif(line STREQUAL "local:")
      set(inGlobal FALSE)
    elseif(inGlobal AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*);$")
      if(CMAKE_MATCH_1 STREQUAL "nl_langinfo")
        string(APPEND def "  nl_langinfo=qsNlLanginfo\n")
      else()
        string(APPEND def "  ${CMAKE_MATCH_1}\n")
      endif()
    endif()
  endforeach()
  set(defFile ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(WRITE ${defFile}.in "${def}")
  configure_file(${defFile}.in ${defFile} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${mapfile})
  target_sources(${target} PRIVATE ${defFile})
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()

# GoogleTest for the Windows tests, compiled from Debian's sources
# (googletest package), and the wine that runs them.
if(QS_BUILD_TESTS)
  enable_testing()
  set(QS_GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest sources for the Windows tests")
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${QS_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "-w")
  find_program(QS_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
  find_program(QS_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH REQUIRED)
endif()
