// Adapter list from getifaddrs (addresses, hardware addresses) and /proc/net/route
// (default gateways).
#include "platform/net/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "platform/base/errors.h"
#include "platform/net/route_table.h"

namespace {

// Builds a flat, caller-owned list of adapters out of the host's per-address interface records.
// ReadInterfaces folds those records into one Interface per name and then joins in the default
// gateways. GetAdaptersInfo takes that snapshot afresh on each call, computes the size it needs,
// and writes the buffer only once size and alignment have passed. LocalIPv4Addresses goes its own
// way: it copies the host's IPv4 records one by one, without merging names.
struct AddressAndMask {
  in_addr address;
  in_addr mask;
};

// Facts gathered from several getifaddrs records of one name. mac holds at most
// MAX_ADAPTER_ADDRESS_LENGTH bytes, and gateway means something only while has_gateway is true.
struct Interface {
  std::string name;
  unsigned index = 0;
  unsigned hardware_type = 0;
  std::vector<BYTE> mac;
  std::vector<AddressAndMask> addresses;
  bool has_gateway = false;
  in_addr gateway{};
};

// The kernel shows a "wireless" entry under the interface's sysfs directory; a stat that fails for
// whatever reason counts as not wireless.
bool IsWireless(const std::string& name) {
  struct stat info;
  return stat(("/sys/class/net/" + name + "/wireless").c_str(), &info) == 0;
}

// Wi-Fi interfaces usually report ARPHRD_ETHER as well, so sysfs decides between the two. An
// interface without an AF_PACKET record keeps hardware_type 0 and ends as MIB_IF_TYPE_OTHER.
UINT AdapterType(const Interface& interface) {
  if (interface.hardware_type == ARPHRD_ETHER) {
    return IsWireless(interface.name) ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
  }
  if (interface.hardware_type == ARPHRD_PPP) return MIB_IF_TYPE_PPP;
  return MIB_IF_TYPE_OTHER;
}

// Non-loopback interfaces in the host's order, each with all of its own facts.
bool ReadInterfaces(std::vector<Interface>* interfaces) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    std::string name = entry->ifa_name;
    // An alias label ("eth0:1") belongs to its interface.
    std::string base = name.substr(0, name.find(':'));
    // Looked up again for each record, because push_back may move the elements and leave an older
    // pointer dangling.
    Interface* interface = nullptr;
    for (Interface& known : *interfaces) {
      if (known.name == base) interface = &known;
    }
    if (interface == nullptr) {
      interfaces->push_back(Interface{});
      interface = &interfaces->back();
      interface->name = base;
      interface->index = if_nametoindex(base.c_str());
    }
    // Checked only after the interface was added, so one without any address is still listed.
    if (entry->ifa_addr == nullptr) continue;
    if (entry->ifa_addr->sa_family == AF_PACKET) {
      sockaddr_ll link;
      std::memcpy(&link, entry->ifa_addr, sizeof(link));
      interface->hardware_type = link.sll_hatype;
      size_t length = link.sll_halen;
      // GetAdaptersInfo copies mac into the 8-byte Address field without a further check, so this
      // limit keeps that copy in bounds: a reported length of 20 becomes 8.
      if (length > MAX_ADAPTER_ADDRESS_LENGTH) length = MAX_ADAPTER_ADDRESS_LENGTH;
      interface->mac.assign(link.sll_addr, link.sll_addr + length);
    } else if (entry->ifa_addr->sa_family == AF_INET) {
      sockaddr_in address;
      std::memcpy(&address, entry->ifa_addr, sizeof(address));
      AddressAndMask item{address.sin_addr, {}};
      if (entry->ifa_netmask != nullptr) {
        sockaddr_in mask;
        std::memcpy(&mask, entry->ifa_netmask, sizeof(mask));
        item.mask = mask.sin_addr;
      }
      interface->addresses.push_back(item);
    }
  }
  freeifaddrs(list);
  std::map<std::string, in_addr> gateways = platform::HostDefaultGateways();
  for (Interface& interface : *interfaces) {
    auto it = gateways.find(interface.name);
    if (it != gateways.end()) {
      interface.has_gateway = true;
      interface.gateway = it->second;
    }
  }
  return true;
}

// Cuts text to fit and always terminates it: a capacity of 260 takes at most 259 characters.
// Capacity must be at least 1, or capacity - 1 wraps around.
void CopyText(char* target, size_t capacity, const std::string& text) {
  size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

void WriteAddress(IP_ADDRESS_STRING* target, const in_addr* address) {
  in_addr any{};
  inet_ntop(AF_INET, address != nullptr ? address : &any, target->String, sizeof(target->String));
}

}  // namespace

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO pAdapterInfo, ULONG* pOutBufLen) {
  if (pOutBufLen == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<Interface> interfaces;
  if (!ReadInterfaces(&interfaces)) return ERROR_NOT_SUPPORTED;
  if (interfaces.empty()) return ERROR_NO_DATA;

  size_t extra_addresses = 0;
  for (const Interface& interface : interfaces) {
    // The first address lives inside IP_ADAPTER_INFO itself, so only the others need room. Two
    // interfaces with 1 and 3 addresses give 0 + 2 = 2 extra entries.
    if (interface.addresses.size() > 1) extra_addresses += interface.addresses.size() - 1;
  }
  size_t needed =
      interfaces.size() * sizeof(IP_ADAPTER_INFO) + extra_addresses * sizeof(IP_ADDR_STRING);
  // Comes before the alignment check, so a sizing call with a null pointer gets its answer here.
  if (pAdapterInfo == nullptr || *pOutBufLen < needed) {
    *pOutBufLen = static_cast<ULONG>(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  if (reinterpret_cast<uintptr_t>(pAdapterInfo) % alignof(IP_ADAPTER_INFO) != 0) {
    return ERROR_INVALID_PARAMETER;
  }

  auto* bytes = reinterpret_cast<BYTE*>(pAdapterInfo);
  // The extra entries start right behind the adapter array. That place is aligned for them, since
  // IP_ADAPTER_INFO contains IP_ADDR_STRING members and its size is a multiple of its own
  // alignment.
  auto* extra =
      reinterpret_cast<IP_ADDR_STRING*>(bytes + interfaces.size() * sizeof(IP_ADAPTER_INFO));
  IP_ADAPTER_INFO* previous = nullptr;
  for (size_t i = 0; i < interfaces.size(); ++i) {
    const Interface& interface = interfaces[i];
    auto* adapter = new (bytes + i * sizeof(IP_ADAPTER_INFO)) IP_ADAPTER_INFO{};
    if (previous != nullptr) previous->Next = adapter;
    previous = adapter;
    adapter->ComboIndex = interface.index;
    adapter->Index = interface.index;
    CopyText(adapter->AdapterName, sizeof(adapter->AdapterName), interface.name);
    CopyText(adapter->Description, sizeof(adapter->Description), interface.name);
    adapter->AddressLength = static_cast<UINT>(interface.mac.size());
    std::memcpy(adapter->Address, interface.mac.data(), interface.mac.size());
    adapter->Type = AdapterType(interface);
    if (interface.addresses.empty()) {
      WriteAddress(&adapter->IpAddressList.IpAddress, nullptr);
      WriteAddress(&adapter->IpAddressList.IpMask, nullptr);
    }
    IP_ADDR_STRING* last = nullptr;
    for (const AddressAndMask& item : interface.addresses) {
      // extra advances once for each address after an adapter's first, the same count that went
      // into needed, so it stays inside the buffer.
      IP_ADDR_STRING* entry =
          last == nullptr ? &adapter->IpAddressList : new (extra++) IP_ADDR_STRING{};
      WriteAddress(&entry->IpAddress, &item.address);
      WriteAddress(&entry->IpMask, &item.mask);
      if (last != nullptr) last->Next = entry;
      last = entry;
    }
    WriteAddress(&adapter->GatewayList.IpAddress,
                 interface.has_gateway ? &interface.gateway : nullptr);
    WriteAddress(&adapter->GatewayList.IpMask, nullptr);
  }
  return ERROR_SUCCESS;
}

namespace platform {

std::vector<LocalIPv4Address> LocalIPv4Addresses() {
  std::vector<LocalIPv4Address> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr || entry->ifa_addr == nullptr ||
        entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    sockaddr_in address;
    std::memcpy(&address, entry->ifa_addr, sizeof(address));
    result.push_back(LocalIPv4Address{entry->ifa_name, address.sin_addr,
                                      (entry->ifa_flags & IFF_LOOPBACK) != 0,
                                      (entry->ifa_flags & IFF_UP) != 0});
  }
  freeifaddrs(list);
  return result;
}

}  // namespace platform
