# Warnings, sanitizers and build speed-ups for every target of the project.
#   SANITIZE: empty, "address,undefined" (the test build) or "thread".
#   With clang and address, every target is also built with coverage for
#   libFuzzer (FUZZ_COVERAGE), so one build serves the test suites and the fuzz
#   targets; libFuzzer itself links only into the fuzz programs.
set(SANITIZE "" CACHE STRING "Sanitizers to build with: empty, address,undefined or thread")

add_compile_options(-Wall -Wextra)
if(WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

if(SANITIZE)
  add_compile_options(-fsanitize=${SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${SANITIZE})
  if(SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  # Line tables are all a sanitizer report needs; full debug information would
  # double the objects and the link time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
endif()

# lld links the many test programs two to three times faster than the default
# linker (the link steps were a fifth of a test build's time).
find_program(LLD_PROGRAM ld.lld)
option(USE_LLD "Link with lld when it is installed" ON)
if(USE_LLD AND LLD_PROGRAM)
  add_link_options(-fuse-ld=lld)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND SANITIZE MATCHES "address")
  set(fuzz_coverage_default ON)
else()
  set(fuzz_coverage_default OFF)
endif()
option(FUZZ_COVERAGE "Instrument every target for libFuzzer's coverage (clang)" ${fuzz_coverage_default})
if(FUZZ_COVERAGE)
  # The standard library's own code gets no coverage feedback: its loops would
  # call a hook per character compared and slow every target several times over.
  add_compile_options(-fsanitize=fuzzer-no-link
                      -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/cmake/fuzz_coverage_ignore.txt)
endif()

# A compiler cache, when one is installed and none was named (never required;
# it keeps its objects in its own folder outside the checkout).
# A launcher named on the command line is kept as it is; precompiled headers are
# then off by default, since a plain ccache does not cache the sources that use one.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(pch_default OFF)
else()
  set(pch_default ON)
  option(USE_CCACHE "Compile through ccache when it is installed" ON)
  find_program(CCACHE_PROGRAM ccache)
  if(USE_CCACHE AND CCACHE_PROGRAM)
    set(ccache_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ccache_launcher})
  endif()
endif()

# Precompiled GoogleTest and big standard headers for the test programs.
option(PROJECT_PCH "Precompile GoogleTest and the big standard headers for tests" ${pch_default})
