# The exported client of the SIP user agent: lifecycle, setters and queries, and
# the request and response builders for calls, OPTIONS, MESSAGE and INFO.
target_sources(ketrel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sip_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_client_requests.cpp
)

# Real sockets, sipp as the peer, and the library's threads.
add_project_test(NAME ketrel_agent_client_tests LABEL "integration;threads"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/client_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/peer_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_client_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_client_sipp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_client_tcp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_client_helper_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_client_subscription_test.cpp
  LIBS ketrel platform platform_testing)
target_compile_definitions(ketrel_agent_client_tests PRIVATE
  KETREL_CLIENT_SIPP_DIR="${CMAKE_CURRENT_LIST_DIR}/tests/sipp")
