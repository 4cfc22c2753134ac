// How the dispatch thread hands a received text to the message core.
#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/srv_socket.h"

void SipDecodeWithCore(BasicOperator* core, CSipConnection* connection, char* text,
                       int length) {
  if (core == nullptr || length < 0) return;
  core->SetCurrentConnection(connection);
  core->Decode(text, static_cast<size_t>(length));
}

void SipSetDatagramSource(BasicOperator* core, const std::string& host, int port) {
  if (core != nullptr) core->SetDatagramSource(host, port);
}
