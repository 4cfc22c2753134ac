// Default gateways from the kernel's routing table text.
#include "platform/net/route_table.h"

#include <net/if.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// Extracts one gateway per interface from routing table text. HostDefaultGateways reads the
// kernel's file into memory and hands it to ParseDefaultGateways, which works on the text alone
// and so can be tested without a host.
constexpr unsigned kRouteUp = 0x1;
constexpr unsigned kRouteGateway = 0x2;
constexpr size_t kMaxRouteTableBytes = 1 << 20;

}  // namespace

std::map<std::string, in_addr> ParseDefaultGateways(std::string_view text) {
  std::map<std::string, in_addr> gateways;
  bool header = true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (header) {
      header = false;
      continue;
    }
    char name[IFNAMSIZ + 1] = {};
    unsigned destination = 0;
    unsigned gateway = 0;
    unsigned flags = 0;
    // The width 16 leaves room for the terminator in name, which has IFNAMSIZ + 1 = 17 bytes.
    if (std::sscanf(line.c_str(), "%16s %x %x %x", name, &destination, &gateway, &flags) != 4) {
      continue;
    }
    if (destination != 0 || (flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway)) {
      continue;
    }
    in_addr address{};
    address.s_addr = static_cast<in_addr_t>(gateway);
    // emplace leaves an existing entry alone, so the first route stays.
    gateways.emplace(name, address);
  }
  return gateways;
}

std::map<std::string, in_addr> HostDefaultGateways() {
  std::ifstream file("/proc/net/route");
  if (!file) return {};
  std::string text;
  char buffer[4096];
  // The last, partial read sets the stream's fail state but still has a count above 0, so its
  // bytes are kept.
  while (text.size() < kMaxRouteTableBytes && file.read(buffer, sizeof(buffer)).gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
  }
  return ParseDefaultGateways(text);
}

}  // namespace platform
