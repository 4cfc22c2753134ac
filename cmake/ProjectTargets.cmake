# Helpers that every folder uses to declare its tests, fuzz targets and modules.

include(GoogleTest)

# What every test program's sources get precompiled (C++ sources only).
set(PROJECT_TEST_PCH_HEADERS)
foreach(header gtest/gtest.h gmock/gmock.h algorithm array atomic chrono condition_variable
               cstdint cstring filesystem fstream functional map memory mutex optional set
               sstream string string_view thread unordered_map vector)
  list(APPEND PROJECT_TEST_PCH_HEADERS "$<$<COMPILE_LANGUAGE:CXX>:<${header}>>")
endforeach()

# project_precompile_std_headers(<target>)
# Precompiles the standard headers a library's sources use most, for that library
# alone (its position-independent flags match no other target's). Parsing them
# was most of each library source's compile time. Clang only: g++ 12 loses the
# system-header mark of what it reads from a precompiled header, and its
# optimiser's false bounds warnings inside std::basic_string then surface.
set(PROJECT_LIBRARY_PCH_HEADERS)
foreach(header algorithm atomic chrono condition_variable cstdint cstdio cstdlib cstring
               deque filesystem fstream functional map memory mutex optional sstream string
               string_view thread utility vector)
  list(APPEND PROJECT_LIBRARY_PCH_HEADERS "$<$<COMPILE_LANGUAGE:CXX>:<${header}>>")
endforeach()
function(project_precompile_std_headers target)
  if(PROJECT_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${PROJECT_LIBRARY_PCH_HEADERS})
  endif()
endfunction()

# add_project_test(NAME <exe> LABEL <unit|integration|peer> [threads] SOURCES ... LIBS ...
#                  [RESOURCE_LOCK <name>] [OWN_PCH])
# One GoogleTest executable; each test case becomes a ctest entry with the labels.
# Its main (cmake/test_main.cpp) records the cases that ran a thread, for the
# ThreadSanitizer run of scripts/test.sh; "threads" builds the program there.
# RESOURCE_LOCK keeps its cases from running beside other holders of the name
# (e.g. a name for tests that bind fixed ports of the host). OWN_PCH precompiles
# the headers for this program alone, for one whose libraries define macros that
# the shared precompiled header must match (SDL2's _REENTRANT).
function(add_project_test)
  cmake_parse_arguments(T "OWN_PCH" "NAME;RESOURCE_LOCK" "LABEL;SOURCES;LIBS" ${ARGN})
  if(NOT TARGET project_test_main)
    add_library(project_test_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_main.cpp)
    target_link_libraries(project_test_main PUBLIC GTest::gmock GTest::gtest Threads::Threads)
  endif()
  # The headers are precompiled once for all test programs (building them per
  # program was a fifth of the test build's time).
  if(PROJECT_PCH AND NOT TARGET project_test_pch)
    add_executable(project_test_pch ${PROJECT_SOURCE_DIR}/cmake/test_pch_host.cpp)
    target_link_libraries(project_test_pch PRIVATE GTest::gmock GTest::gtest Threads::Threads)
    target_precompile_headers(project_test_pch PRIVATE ${PROJECT_TEST_PCH_HEADERS})
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} project_test_main GTest::gmock GTest::gtest
                                          Threads::Threads)
  if(PROJECT_PCH AND T_OWN_PCH)
    target_precompile_headers(${T_NAME} PRIVATE ${PROJECT_TEST_PCH_HEADERS})
  elseif(PROJECT_PCH)
    target_precompile_headers(${T_NAME} REUSE_FROM project_test_pch)
  endif()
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

# add_loadable_module(<name> SOURCES ... LIBS ... [VERSION_SCRIPT <file>])
# A module loaded by name at run time ("Name.dll" is found as "Name.so").
# -fno-gnu-unique lets dlclose really unload it (a g++ flag; clang makes no unique
# symbols). VERSION_SCRIPT is a linker version script that names the module's whole
# export list ("global:" the exports, "local: *"), so that no template, inline or
# library symbol is exported beside them.
function(add_loadable_module name)
  cmake_parse_arguments(M "" "VERSION_SCRIPT" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -fno-gnu-unique)
  endif()
  if(M_VERSION_SCRIPT)
    get_filename_component(script ${M_VERSION_SCRIPT} ABSOLUTE)
    target_link_options(${name} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
  target_link_libraries(${name} PRIVATE ${M_LIBS})
endfunction()

# add_project_fuzzer(NAME <exe> SOURCES ... LIBS ... CORPUS <dir> [MAX_LEN <bytes>])
# A fuzz target defines LLVMFuzzerTestOneInput. Without MAX_LEN the caller's
# PROJECT_FUZZ_MAX_LEN, when set, bounds the inputs (else libFuzzer's default). Built with clang it is a libFuzzer
# program run briefly over its corpus; built with g++ a small driver replays the
# corpus, so the target always compiles and its seeds always run as a test.
function(add_project_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The libraries under test carry coverage when FUZZ_COVERAGE is on (the
    # clang sanitizer build); libFuzzer's own main links only here.
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # Long runs belong to scripts/fuzz.sh; the test run only checks each target.
    set(FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs as a test")
    # New inputs and crash files go to the build folder; the committed corpus is
    # only read.
    set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_work)
    file(MAKE_DIRECTORY ${work_dir})
    set(max_len "")
    if(NOT F_MAX_LEN AND PROJECT_FUZZ_MAX_LEN)
      set(F_MAX_LEN ${PROJECT_FUZZ_MAX_LEN})
    endif()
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

# add_drawn_source(NAME <name> TOOL <script.py> SOURCE <file.cpp>)
# A committed source written by a Python drawing tool: the target <name> draws it
# again after a change to the tool, and the unit test <name>_current fails while the
# committed file is not what the tool draws now. Nothing is added without Python.
function(add_drawn_source)
  cmake_parse_arguments(ARG "" "NAME;TOOL;SOURCE" "" ${ARGN})
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    return()
  endif()
  get_filename_component(source_name ${ARG_SOURCE} NAME_WE)
  add_custom_target(${ARG_NAME}
    COMMAND Python3::Interpreter ${ARG_TOOL} ${ARG_SOURCE}
    COMMENT "Drawing ${source_name}")
  add_test(NAME ${ARG_NAME}_current
    COMMAND ${CMAKE_COMMAND}
            -DPYTHON=${Python3_EXECUTABLE}
            -DTOOL=${ARG_TOOL}
            -DCOMMITTED=${ARG_SOURCE}
            -DDRAWN=${CMAKE_CURRENT_BINARY_DIR}/${source_name}_drawn.cpp
            -P ${PROJECT_SOURCE_DIR}/cmake/check_drawn_source.cmake)
  set_tests_properties(${ARG_NAME}_current PROPERTIES LABELS unit)
endfunction()
