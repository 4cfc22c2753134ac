# Transactions, timers, subscriptions and event delivery of the SIP user agent.
target_sources(ketrel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/timer_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_transaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_transaction_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_subscription_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_event_message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_event_receiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_client_helper.cpp
)

# Timers run on the worker thread, driven by a manual clock.
add_project_test(NAME ketrel_agent_transactions_tests LABEL "unit;threads"
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/transactions_test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/timer_queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_transaction_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_subscription_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sip_event_message_test.cpp
  LIBS ketrel platform_testing)
target_compile_definitions(ketrel_agent_transactions_tests PRIVATE
  KETREL_TRANSACTIONS_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/tests/data/transactions")

# Event records built from received message texts.
add_project_fuzzer(NAME ketrel_agent_fuzz_event_message
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fuzz_event_message.cpp
  LIBS ketrel
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/corpus/event_message)
