// CIPv6Util::createSocket: socket, address reuse on bound ports, bind, and
// for a host resolution (getaddrinfo, first IPv4 address) and connect.
#include <cstring>

#include "ketrel/support/convert.h"
#include "ketrel/support/ip_util.h"
#include "platform/base/errors.h"
#include "platform/net/resolver.h"
#include "platform/net/winsock.h"

namespace {

// Closes `s` keeping the error of the step that failed.
SOCKET FailAndClose(SOCKET s, DWORD error) {
  closesocket(s);
  WSASetLastError(static_cast<int>(error));
  SetLastError(error);
  return INVALID_SOCKET;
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

SOCKET ketrel::BoundSocket(bool tcp, uint32_t local_address, int local_port) {
  // A port outside 0..65535 would wrap to another port.
  if (local_port < 0 || local_port > 65535) {
    WSASetLastError(WSAEINVAL);
    SetLastError(WSAEINVAL);
    return INVALID_SOCKET;
  }
  SOCKET s = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
  if (s < 0) {
    platform::SetLastErrorFromSocket();
    return INVALID_SOCKET;
  }
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(local_port));
  address.sin_addr.s_addr = local_address;
  // Linux's SO_REUSEADDR on a stream socket only lets it bind beside closing
  // connections (a listener still refuses a second one): what the handset's
  // stack gives a stream socket without the option. A restarted listener
  // would otherwise fail for a minute after this side closed connections.
  if (local_port > 0) {
    int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
      return FailAndClose(s, platform::SetLastErrorFromSocket());
    }
  }
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return FailAndClose(s, platform::SetLastErrorFromSocket());
  }
  return s;
}

bool ketrel::NumericLocalAddress(const WCHAR* text, uint32_t* address) {
  if (text == nullptr || text[0] == 0) return false;
  CW2A narrow(text);
  const char* bytes = narrow;
  in_addr parsed{};
  if (bytes == nullptr || inet_pton(AF_INET, bytes, &parsed) != 1) return false;
  if (parsed.s_addr == htonl(INADDR_ANY)) return false;
  *address = parsed.s_addr;
  return true;
}

SOCKET ketrel::ConnectedSocket(bool tcp, uint32_t local_address, int local_port,
                               const WCHAR* host, int remote_port) {
  if (host == nullptr || remote_port < 0 || remote_port > 65535) {
    WSASetLastError(WSAEINVAL);
    SetLastError(WSAEINVAL);
    return INVALID_SOCKET;
  }
  SOCKET s = BoundSocket(tcp, local_address, local_port);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in address;
  memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(remote_port));
  CW2A narrow(host);
  const char* host_text = narrow;
  if (host_text == nullptr) return FailAndClose(s, ERROR_NOT_ENOUGH_MEMORY);
  // Any resolution failure is reported as an invalid argument, as callers expect.
  if (!platform::ResolveIPv4(host_text, &address.sin_addr)) return FailAndClose(s, WSAEINVAL);
  if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return FailAndClose(s, platform::SetLastErrorFromSocket());
  }
  return s;
}

SOCKET CIPv6Util::SocketForIPv4(bool tcp, const WCHAR* host, int remote_port, int local_port) {
  if (host == nullptr) return ketrel::BoundSocket(tcp, htonl(INADDR_ANY), local_port);
  return ketrel::ConnectedSocket(tcp, htonl(INADDR_ANY), local_port, host, remote_port);
}
