# The keyset face's own targets beside softphone_client: the BMP fuzz target, the
# repaint benchmark, and what its tests need (libpng to read screenshots back, the
# default skin made by the generator before they run).
find_package(PNG REQUIRED)
target_link_libraries(softphone_client_tests PRIVATE PNG::PNG)

add_project_fuzzer(NAME softphone_bmp_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/client/fuzz/bmp_file_fuzzer.cpp
  LIBS softphone_client
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/client/fuzz/bmp_corpus)

find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(face_bench ${CMAKE_CURRENT_SOURCE_DIR}/client/bench/face_bench.cpp)
  target_link_libraries(face_bench PRIVATE softphone_client platform_testing benchmark::benchmark)
endif()

set_property(GLOBAL APPEND PROPERTY PROJECT_THREAD_TESTS softphone_client_tests)
add_dependencies(softphone_client_tests Gessaly Pandrel)  # the handset libraries the window binds
