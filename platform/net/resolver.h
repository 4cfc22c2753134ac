// Name resolution for IPv4 without the host's non-reentrant gethostbyname.
#pragma once

#include "platform/base/types.h"
#include "platform/net/winsock.h"

namespace platform {

// The first IPv4 address of `host`: a dotted address is taken as it stands, a name
// is resolved (getaddrinfo). True with *address set (network byte order); false
// with WSAGetLastError() = WSAHOST_NOT_FOUND (or WSATRY_AGAIN, WSANO_RECOVERY) and
// *address untouched. Thread-safe.
bool ResolveIPv4(const char* host, in_addr* address);

// gethostbyname as the handset offers it, thread-safe: the answer (IPv4 only,
// h_addr_list in the order resolved, ended by a null entry) lives in storage of
// the calling thread until that thread's next call. Null with WSAGetLastError()
// set when the name does not resolve or host is null (WSAEFAULT).
hostent* GetHostByName(const char* host);

}  // namespace platform
