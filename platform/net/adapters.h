// The host's network adapters: the handset's adapter list (name, hardware address,
// IPv4 addresses and default gateway of each adapter, as texts) and a plain list of
// the host's IPv4 addresses. Read from getifaddrs and /proc/net/route.
#pragma once

#include <netinet/in.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/base/types.h"

constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_NO_DATA = 232;

constexpr int MAX_ADAPTER_NAME_LENGTH = 256;
constexpr int MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr int MAX_ADAPTER_ADDRESS_LENGTH = 8;

constexpr UINT MIB_IF_TYPE_OTHER = 1;
constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
constexpr UINT MIB_IF_TYPE_PPP = 23;
constexpr UINT MIB_IF_TYPE_LOOPBACK = 24;
constexpr UINT IF_TYPE_IEEE80211 = 71;

// A dotted IPv4 address as text, zero-terminated (at most 15 characters).
struct IP_ADDRESS_STRING {
  char String[16];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};
using PIP_ADDR_STRING = IP_ADDR_STRING*;

// One adapter. Every adapter holds the facts of one host interface: its hardware
// address and its IPv4 addresses belong together.
struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  PIP_ADDR_STRING CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;  // "0.0.0.0" when the adapter has no IPv4 address
  IP_ADDR_STRING GatewayList;    // the default gateway through it, else "0.0.0.0"
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  time_t LeaseObtained;
  time_t LeaseExpires;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;

static_assert(sizeof(IP_ADDRESS_STRING) == 16);
static_assert(sizeof(IP_ADAPTER_INFO::AdapterName) == 260);
static_assert(sizeof(IP_ADAPTER_INFO::Description) == 132);

// Fills the caller's buffer with the list of adapters (loopback excluded), linked
// through Next; further addresses of an adapter hang off IpAddressList.Next inside
// the same buffer. *pOutBufLen holds the buffer's size in bytes.
// - ERROR_SUCCESS: the list is written, *pOutBufLen unchanged.
// - ERROR_BUFFER_OVERFLOW: pAdapterInfo is null or the buffer is too small;
//   *pOutBufLen receives the size needed, the buffer is untouched.
// - ERROR_NO_DATA: the host has no adapter besides loopback.
// - ERROR_INVALID_PARAMETER: pOutBufLen is null, or the buffer is not aligned for
//   IP_ADAPTER_INFO (malloc and new give aligned buffers).
// The list can change between the sizing call and the reading call; a second
// ERROR_BUFFER_OVERFLOW then gives the new size. Thread-safe.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO pAdapterInfo, ULONG* pOutBufLen);

namespace platform {

struct LocalIPv4Address {
  std::string interface_name;
  in_addr address;  // network byte order
  bool loopback;
  bool up;
};

// Every IPv4 address of the host's interfaces, loopback included, in the host's
// interface order. Empty when the interfaces cannot be read. Thread-safe.
std::vector<LocalIPv4Address> LocalIPv4Addresses();

}  // namespace platform
