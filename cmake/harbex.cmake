# Project-wide helpers for targets and tests.

# harbex_add_test(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <seconds>])
# A GoogleTest program for the target, run by ctest under Wine (through the cross-compiling emulator) with the
# build folder's own Wine prefix. The tests find the source and build folders in HARBEX_SOURCE_DIR and
# HARBEX_BUILD_DIR (Unix paths; tests/test_support.h turns them into Windows paths).
function(harbex_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} harbex_test_support GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "HARBEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};HARBEX_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
