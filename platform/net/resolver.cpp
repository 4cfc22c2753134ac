// IPv4 name resolution through getaddrinfo.
#include "platform/net/resolver.h"

#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// Turns a host name into IPv4 addresses and reports failures as Winsock error codes. Both public
// functions go through ResolveAll, which sets the error itself before it returns false and yields
// at least one address when it returns true. GetHostByName then moves the result into per-thread
// storage and rebuilds the pointers of the hostent there; a failed lookup leaves the thread's
// previous answer as it was.
int WsaErrorFromResolver(int code) {
  switch (code) {
    case EAI_AGAIN:
      return WSATRY_AGAIN;
    case EAI_FAIL:
      return WSANO_RECOVERY;
    case EAI_MEMORY:
      return WSAENOBUFS;
    default:
      return WSAHOST_NOT_FOUND;
  }
}

// Every IPv4 address of host, each once, in the order resolved.
bool ResolveAll(const char* host, std::vector<in_addr>* addresses, std::string* canonical) {
  if (host == nullptr) {
    WSASetLastError(WSAEFAULT);
    return false;
  }
  in_addr dotted{};
  // Dotted text needs no lookup and serves as its own canonical name.
  if (inet_pton(AF_INET, host, &dotted) == 1) {
    addresses->push_back(dotted);
    *canonical = host;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;  // one entry per address, not one per socket type
  hints.ai_flags = AI_CANONNAME;
  addrinfo* results = nullptr;
  // An empty name skips the lookup and becomes WSAHOST_NOT_FOUND through the default case.
  int code = host[0] == '\0' ? EAI_NONAME : getaddrinfo(host, nullptr, &hints, &results);
  if (code != 0) {
    WSASetLastError(WsaErrorFromResolver(code));
    return false;
  }
  for (addrinfo* r = results; r != nullptr; r = r->ai_next) {
    if (r->ai_family != AF_INET || r->ai_addr == nullptr || r->ai_addrlen < sizeof(sockaddr_in)) {
      continue;
    }
    sockaddr_in address;
    std::memcpy(&address, r->ai_addr, sizeof(address));
    bool seen = false;
    for (const in_addr& known : *addresses) seen = seen || known.s_addr == address.sin_addr.s_addr;
    if (!seen) addresses->push_back(address.sin_addr);
    if (canonical->empty() && r->ai_canonname != nullptr) *canonical = r->ai_canonname;
  }
  freeaddrinfo(results);
  // Keeps the promise that success means a non-empty list, on which ResolveIPv4's front() relies.
  if (addresses->empty()) {
    WSASetLastError(WSANO_DATA);
    return false;
  }
  if (canonical->empty()) *canonical = host;
  return true;
}

// The answer of GetHostByName, one per thread.
struct HostAnswer {
  // Its pointers lead into the members below, so it is valid only as long as they stay unchanged.
  hostent entry{};
  std::string name;
  std::vector<in_addr> addresses;
  std::vector<char*> address_list;
  char* aliases[1] = {nullptr};
};
thread_local HostAnswer t_answer;

}  // namespace

bool ResolveIPv4(const char* host, in_addr* address) {
  std::vector<in_addr> addresses;
  std::string canonical;
  if (!ResolveAll(host, &addresses, &canonical)) return false;
  *address = addresses.front();
  return true;
}

hostent* GetHostByName(const char* host) {
  std::vector<in_addr> addresses;
  std::string canonical;
  if (!ResolveAll(host, &addresses, &canonical)) return nullptr;
  HostAnswer& answer = t_answer;
  answer.name = canonical;
  answer.addresses = std::move(addresses);
  answer.address_list.clear();
  // Iterates by reference and after the move, so the pointers name the stored elements and not
  // temporaries.
  for (in_addr& address : answer.addresses) {
    answer.address_list.push_back(reinterpret_cast<char*>(&address));
  }
  // Must precede data() below, since push_back can reallocate the list.
  answer.address_list.push_back(nullptr);
  answer.entry.h_name = answer.name.data();
  answer.entry.h_aliases = answer.aliases;
  answer.entry.h_addrtype = AF_INET;
  answer.entry.h_length = sizeof(in_addr);
  answer.entry.h_addr_list = answer.address_list.data();
  return &answer.entry;
}

}  // namespace platform
