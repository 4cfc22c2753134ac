# The settings sheet with its five pages and the message history dialog, with
# their tests.
target_sources(softphone_client PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings_records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings_general_phone_pages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings_system_pages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/msg_view_dlg.cpp)

add_project_test(NAME softphone_screens_settings_tests LABEL unit threads
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/settings_records_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/settings_dlg_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/msg_view_dlg_test.cpp
  LIBS softphone_client platform_testing)
# The alarm-sound chooser opens in the program folder's "snd", which the skin
# generator fills.
add_dependencies(softphone_screens_settings_tests Havrin skin_generator_run)
target_compile_definitions(softphone_screens_settings_tests PRIVATE
  SOFTPHONE_VERSION_TEXT="${PROJECT_VERSION}")
