# The message core of the SIP user agent: decoding, validation, matching,
# request and response handling, dialogs and tags.
target_sources(ketrel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/basic_operator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/basic_operator_handlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_response_shaper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_id_generator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_route.cpp
)

# The core's transaction table runs its collector and timer threads.
add_project_test(NAME ketrel_agent_core_tests LABEL "unit;threads"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/basic_operator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/basic_operator_handlers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/basic_operator_flow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_route_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_response_shaper_test.cpp
  LIBS ketrel platform platform_testing)
target_compile_definitions(ketrel_agent_core_tests PRIVATE
  KETREL_AGENT_CORE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data/core")

# Received texts through the decode path, seeded with RFC 3261 flow messages.
add_project_fuzzer(NAME ketrel_agent_fuzz_core_decode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz_core_decode.cpp
  LIBS ketrel platform
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/corpus/core_decode)
