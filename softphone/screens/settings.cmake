# The settings sheet with its five pages and the message history dialog, with
# their tests.
target_sources(softphone_client PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings_records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings_general_phone_pages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/settings_system_pages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/msg_view_dlg.cpp)
