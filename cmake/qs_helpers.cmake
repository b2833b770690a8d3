# Adds a subdirectory only once it has a CMakeLists.txt, so that parts of the
# tree can be brought up one at a time.
function(qs_add_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Environment every test runs with: the fault guard needs the sanitizers to
# leave SIGSEGV and SIGBUS alone.
set(QS_TEST_ENVIRONMENT
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:detect_leaks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# qs_add_gtest(name SOURCES ... LIBS ...): one GoogleTest executable whose
# tests are registered with CTest one by one.
function(qs_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${QS_TEST_ENVIRONMENT}")
endfunction()
