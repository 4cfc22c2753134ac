// Fuzz target: bytes arriving on a TCP connection, in segments, framed into
// messages. The first input byte picks the segment size; the rest is the stream.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/support/ip_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 60000) return 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
  CIPv6Util::setBlocking(ends[0], false);
  {
    CSipTcpConnection connection(nullptr, u"peer", 5060, ends[0]);
    const size_t segment = 1 + data[0] * 8u;
    std::string out;
    for (size_t at = 1; at < size && connection.GetSocket() != INVALID_SOCKET; at += segment) {
      size_t count = size - at < segment ? size - at : segment;
      if (write(ends[1], data + at, count) != static_cast<ssize_t>(count)) break;
      for (;;) {
        int length = 0;
        CSipTcpConnection::ReadResult result = connection.ReadMessage(out, length);
        if (result != CSipTcpConnection::ReadResult::kMessage) break;
        if (length != static_cast<int>(out.size())) __builtin_trap();
      }
    }
  }
  close(ends[1]);
  return 0;
}
