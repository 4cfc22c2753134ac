// Fuzz target: what a transport puts on the wire for a message is what the
// message model encodes. Each parsed input is sent over a real TCP connection
// (one end of a socket pair) by the text form every library send uses, by the
// response builder, and, for a text without NUL, by the transports' own text
// form; the bytes read at the other end must be EncodeBytes(). An answer the
// response shaper writes must parse with the body it announces.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ketrel/agent/sip_response_shaper.h"
#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/wire_text.h"

namespace {

// One connection over a socket pair; Sent() is every byte it wrote so far.
class Wire {
 public:
  Wire() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends_) != 0) abort();
    CIPv6Util::setBlocking(ends_[0], false);
    CIPv6Util::setBlocking(ends_[1], false);
    connection_ = new CSipTcpConnection(nullptr, u"peer", 5060, ends_[0]);
  }
  ~Wire() {
    delete connection_;  // closes ends_[0]
    close(ends_[1]);
  }
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  CSipTcpConnection& connection() { return *connection_; }

  std::string Sent() {
    std::string out;
    for (int turn = 0; turn < 100000; ++turn) {
      const bool flushed = connection_->FlushOne();
      char buffer[65536];
      const ssize_t got = recv(ends_[1], buffer, sizeof(buffer), 0);
      if (got > 0) out.append(buffer, static_cast<size_t>(got));
      if (!flushed && got <= 0 && !connection_->IsSendBlocked()) break;
    }
    return out;
  }

 private:
  int ends_[2] = {-1, -1};
  CSipTcpConnection* connection_ = nullptr;
};

void ExpectSent(Wire& wire, const std::string& expected) {
  if (wire.Sent() != expected) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 60000) return 0;
  CSipMessage message;
  if (!message.ParseBytes(reinterpret_cast<const char*>(data), size)) return 0;
  const std::string expected = message.EncodeBytes();
  Wire wire;
  if (!wire.connection().Send(message.Encode(), nullptr, 0)) abort();
  ExpectSent(wire, expected);

  const CString text = message.Encode();
  if (text.str().find(u'\0') == std::u16string::npos) {
    if (!wire.connection().Send(text.GetString(), nullptr, 0)) abort();
    ExpectSent(wire, expected);
  }

  if (message.isRequest && message.headers != nullptr) {
    CSipResponseShaper shaper(message, 200, nullptr);
    shaper.SetToTag(u"fuzz");
    shaper.SetBody(u"text/plain", u"\uC548\uB155 \U0001F600");
    const std::string answer = ketrel::TextToWire(shaper.Encode());
    CSipMessage parsed;
    if (!parsed.ParseBytes(answer.data(), answer.size()) || parsed.bodyBytes.size() != 11) {
      abort();
    }

    CSipResponseBuilder builder(&message);
    builder.Build(200, nullptr);
    if (!builder.Send(&wire.connection())) abort();
    ExpectSent(wire, message.EncodeBytes());
  }
  return 0;
}
