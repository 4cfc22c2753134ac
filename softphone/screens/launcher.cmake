# The keyset window's launcher of the screens and owner of the stores.
target_sources(softphone_client PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/screens/screens_launcher.cpp)
add_project_test(NAME softphone_screens_launcher_tests LABEL unit threads
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/screens/tests/screens_launcher_test.cpp
  LIBS softphone_client platform_testing)
add_dependencies(softphone_screens_launcher_tests Havrin)
