# Helpers that every folder uses to declare its tests, fuzz targets and modules.

include(GoogleTest)

# add_project_test(NAME <exe> LABEL <unit|integration|peer> [threads] SOURCES ... LIBS ...
#                  [RESOURCE_LOCK <name>])
# One GoogleTest executable; each test case becomes a ctest entry with the labels.
# RESOURCE_LOCK keeps its cases from running beside other holders of the name
# (e.g. "keyset_ports" for tests that bind the phone's fixed UDP ports).
function(add_project_test)
  cmake_parse_arguments(T "" "NAME;RESOURCE_LOCK" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 120
    TEST_LIST ${T_NAME}_TESTS
    PROPERTIES TIMEOUT 300)
  if(T_RESOURCE_LOCK)
    set(lock_property " RESOURCE_LOCK ${T_RESOURCE_LOCK}")
  else()
    set(lock_property "")
  endif()
  # Labels are set after discovery: a list does not pass through PROPERTIES.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
  file(WRITE ${label_script}
    "if(${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABEL}\"${lock_property})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
  if("threads" IN_LIST T_LABEL)
    set_property(GLOBAL APPEND PROPERTY PROJECT_THREAD_TESTS ${T_NAME})
  endif()
endfunction()

# add_loadable_module(<name> SOURCES ... LIBS ...)
# A module loaded by name at run time ("Name.dll" is found as "Name.so").
# -fno-gnu-unique lets dlclose really unload it (a g++ flag; clang makes no unique
# symbols).
function(add_loadable_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  target_link_libraries(${name} PRIVATE ${M_LIBS})
endfunction()

# add_project_fuzzer(NAME <exe> SOURCES ... LIBS ... CORPUS <dir> [MAX_LEN <bytes>])
# A fuzz target defines LLVMFuzzerTestOneInput. Built with clang it is a libFuzzer
# program run briefly over its corpus; built with g++ a small driver replays the
# corpus, so the target always compiles and its seeds always run as a test.
function(add_project_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set(FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in the fuzz build")
    # New inputs and crash files go to the build folder; the committed corpus is
    # only read.
    set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_work)
    file(MAKE_DIRECTORY ${work_dir})
    set(max_len "")
    if(F_MAX_LEN)
      set(max_len -max_len=${F_MAX_LEN})
    endif()
    add_test(NAME ${F_NAME}
      COMMAND ${F_NAME} -max_total_time=${FUZZ_SECONDS} -rss_limit_mb=4096 ${max_len}
              -artifact_prefix=${work_dir}/ ${work_dir} ${F_CORPUS})
  else()
    add_executable(${F_NAME} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${F_CORPUS})
  endif()
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz" TIMEOUT 600)
  set_property(GLOBAL APPEND PROPERTY PROJECT_FUZZERS ${F_NAME})
endfunction()
