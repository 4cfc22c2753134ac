# The call-log and message stores and their dialogs join the client library; their
# tests and the fuzz targets of the two stored-record readers.
target_sources(softphone_client PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/log_store_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/log_screen_services.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/call_log_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/msg_log_store.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/log_screen_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/call_log_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/msg_send_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/msg_phrase_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/msg_read_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/msg_recv_dlg.cpp)

add_project_test(NAME softphone_screens_call_log_tests LABEL unit threads
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/call_log_store_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/call_log_dlg_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/log_store_kill_test.cpp
  LIBS softphone_client platform_testing)
# The dialogs are built from the resource library beside the test program.
add_dependencies(softphone_screens_call_log_tests Havrin)

add_project_test(NAME softphone_screens_msg_tests LABEL unit threads
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/msg_log_store_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/msg_dlg_test.cpp
  LIBS softphone_client platform_testing)
add_dependencies(softphone_screens_msg_tests Havrin)

add_project_fuzzer(NAME softphone_call_log_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/screens/fuzz/call_log_fuzzer.cpp
  LIBS softphone_client
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/screens/fuzz/call_log_corpus)

add_project_fuzzer(NAME softphone_msg_log_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/screens/fuzz/msg_log_fuzzer.cpp
  LIBS softphone_client platform_testing
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/screens/fuzz/msg_log_corpus)
