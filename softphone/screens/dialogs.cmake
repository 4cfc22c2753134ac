# The small setting dialogs (volume, login, ring, absence message), the password
# dialogs and the conference dialog, with their tests.
target_sources(softphone_client PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/dialogs_common.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/secondary_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/volume_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/login_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/absence_msg_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/ring_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/password_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/conference_dlg.cpp)

add_project_test(NAME softphone_screens_dialogs_tests LABEL unit threads
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/volume_dlg_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/login_dlg_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/absence_msg_dlg_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/ring_dlg_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/password_dlg_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/conference_dlg_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/secondary_dlg_test.cpp
  LIBS softphone_client platform_testing)
add_dependencies(softphone_screens_dialogs_tests Havrin)

# dialog_bench: one full repaint of each secondary dialog (Google Benchmark; run
# by scripts/bench.sh).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(dialog_bench ${CMAKE_CURRENT_SOURCE_DIR}/screens/bench/dialog_bench.cpp)
  target_link_libraries(dialog_bench PRIVATE softphone_client platform_testing benchmark::benchmark)
  add_dependencies(dialog_bench Havrin)
endif()
