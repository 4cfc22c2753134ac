# The message core of the SIP user agent: decoding, validation, matching,
# request and response handling, dialogs and tags.
target_sources(ketrel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sip_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_id_generator.cpp
)

add_project_test(NAME ketrel_agent_core_tests LABEL "unit"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_dialog_test.cpp
  LIBS ketrel platform)
