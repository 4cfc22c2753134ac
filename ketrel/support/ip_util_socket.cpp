// CIPv6Util::createSocket: socket, address reuse for datagram ports, bind, and
// for a host resolution and connect.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "ketrel/support/convert.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/socket_error.h"
#include "platform/base/errors.h"

namespace {

// Closes `s` keeping the error of the step that failed.
SOCKET FailAndClose(SOCKET s, DWORD error) {
  close(s);
  SetLastError(error);
  return INVALID_SOCKET;
}

// The first IPv4 address of a dotted text or a name (getaddrinfo is
// thread-safe). False when it does not resolve.
bool ResolveIPv4(const char* host, in_addr& out) {
  if (inet_pton(AF_INET, host, &out) == 1) return true;
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &results) != 0 || results == nullptr) return false;
  bool found = false;
  for (addrinfo* r = results; r != nullptr; r = r->ai_next) {
    if (r->ai_family == AF_INET && r->ai_addr != nullptr && r->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in address;
      memcpy(&address, r->ai_addr, sizeof(address));
      out = address.sin_addr;
      found = true;
      break;
    }
  }
  freeaddrinfo(results);
  return found;
}

}  // namespace

CIPv6Util::~CIPv6Util() = default;

bool CIPv6Util::startWinsock() { return true; }

bool CIPv6Util::cleanWinsock() { return true; }

SOCKET CIPv6Util::createSocket(int family, bool tcp, const WCHAR* host, int remote_port,
                               int local_port) {
  static_cast<void>(family);
  return SocketForIPv4(tcp, host, remote_port, local_port);
}

SOCKET CIPv6Util::SocketForIPv4(bool tcp, const WCHAR* host, int remote_port, int local_port) {
  SOCKET s = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
  if (s < 0) {
    ketrel::SetLastErrorFromSocketErrno();
    return INVALID_SOCKET;
  }
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(local_port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);

  if (!tcp && local_port > 0) {
    int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
      return FailAndClose(s, ketrel::SetLastErrorFromSocketErrno());
    }
  }
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return FailAndClose(s, ketrel::SetLastErrorFromSocketErrno());
  }
  if (host == nullptr) return s;

  address.sin_port = htons(static_cast<uint16_t>(remote_port));
  CW2A narrow(host);
  const char* host_text = narrow;
  if (host_text == nullptr) return FailAndClose(s, ERROR_NOT_ENOUGH_MEMORY);
  if (!ResolveIPv4(host_text, address.sin_addr)) return FailAndClose(s, ketrel::kWsaEinval);
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return FailAndClose(s, ketrel::SetLastErrorFromSocketErrno());
  }
  return s;
}
