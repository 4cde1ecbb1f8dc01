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

# harbex_add_service_test(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <seconds>]
#                         [SERVICE_ARGS <harbex_services.py options...>] [RUN_WITH <wrapper command...>])
# A GoogleTest program like harbex_add_test that runs while the local services listen (scripts/with-services),
# linked with harbex_services_client. Its requests are logged to <name>.services.log in the test's build
# folder. The service ports are fixed build settings, so such tests hold the ctest resource lock
# harbex_services and run one at a time. RUN_WITH names a command that runs the test program under Wine in turn
# (for example scripts/with-compositor).
function(harbex_add_service_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;SERVICE_ARGS;RUN_WITH" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} harbex_services_client harbex_test_support GTest::gtest_main)
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-services --settings ${PROJECT_BINARY_DIR}/harbex_settings.json
                   --log ${CMAKE_CURRENT_BINARY_DIR}/${name}.services.log ${T_SERVICE_ARGS}
                   -- ${T_RUN_WITH} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} RESOURCE_LOCK harbex_services
    ENVIRONMENT "HARBEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};HARBEX_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
