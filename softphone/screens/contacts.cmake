# The contact screens: choosing one of a contact's numbers, storing a number as a new
# contact, and the keyset window's contact lookups, with their tests.
target_sources(softphone_client PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/screen_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/select_phone_dlg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/contact_lookup.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/contact_add_page.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/contact_add_container.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/contact_add_dlg.cpp)

# The tests also write damaged contact databases of their own.
find_package(SQLite3 REQUIRED)
add_project_test(NAME softphone_screens_contacts_tests LABEL "unit;threads"
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/select_phone_dlg_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/contact_lookup_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/contact_add_dlg_test.cpp
  LIBS softphone_client platform_testing SQLite::SQLite3)
# Havrin for the dialogs; contacts_host stands in for the Contacts application.
add_dependencies(softphone_screens_contacts_tests Havrin contacts_host)
