# The messaging extension of the SIP user agent: picture transfer and the
# handling of received extension requests.
target_sources(ketrel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kavune_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kavune_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_client_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_user_agent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_user_agent_kavune.cpp
)

# Extension exchanges over loopback TCP with peers written in the tests.
add_project_test(NAME ketrel_agent_presence_tests LABEL "integration;peer;threads"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/transport_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/peer_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/kavune_image_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/kavune_request_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_client_events_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_user_agent_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_user_agent_kavune_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_client_sipp_events_test.cpp
  LIBS ketrel platform platform_testing)
target_compile_definitions(ketrel_agent_presence_tests PRIVATE
  KETREL_PRESENCE_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data/presence")
