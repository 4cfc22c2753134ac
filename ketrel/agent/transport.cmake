# Settings and transport of the SIP user agent: the settings object with its
# tables, packets and their queue, connections, the TCP manager, the server socket.
target_sources(ketrel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/local_addr_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_auth_challenge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_config_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_event_types.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_packet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_tcp_conn_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_tcp_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_transport_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/srv_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/srv_socket_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_via_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/worker_group.cpp
)

add_project_test(NAME ketrel_agent_transport_tests LABEL "unit;integration;peer;threads"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/transport_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/peer_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_config_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_packet_queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_connection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/srv_socket_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/srv_socket_core_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/srv_socket_wire_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/hostile_message_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/response_send_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/srv_socket_sipp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/worker_group_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_via_source_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/srv_socket_limit_test.cpp
  LIBS ketrel platform platform_testing)
# A server socket in a process of its own under a low descriptor limit.
add_executable(ketrel_tcp_limit_host
  ${CMAKE_CURRENT_LIST_DIR}/tests/tcp_limit_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/transport_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/peer_test_support.cpp)
target_link_libraries(ketrel_tcp_limit_host PRIVATE ketrel platform platform_testing Threads::Threads)
add_dependencies(ketrel_agent_transport_tests ketrel_tcp_limit_host)
target_compile_definitions(ketrel_agent_transport_tests PRIVATE
  KETREL_AGENT_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data"
  KETREL_TCP_LIMIT_HOST="$<TARGET_FILE:ketrel_tcp_limit_host>")


# Bytes of a TCP stream framed into messages, seeded with typical streams.
add_project_fuzzer(NAME ketrel_agent_fuzz_tcp_framing
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz_tcp_framing.cpp
  LIBS ketrel platform
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/corpus/tcp_framing)

# What the transports send of a message against what the model encodes,
# seeded with the RFC 3261 example messages.
add_project_fuzzer(NAME ketrel_agent_fuzz_wire_send
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz_wire_send.cpp
  LIBS ketrel platform
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/corpus/wire_send)
