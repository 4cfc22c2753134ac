# The exported client of the SIP user agent: lifecycle, setters and queries, and
# the request and response builders for calls, OPTIONS, MESSAGE and INFO.
target_sources(ketrel PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sip_client.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sip_client_requests.cpp
)
