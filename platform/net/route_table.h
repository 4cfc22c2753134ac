// The host's routing table as /proc/net/route prints it: the default gateway of
// each interface.
#pragma once

#include <netinet/in.h>

#include <map>
#include <string>
#include <string_view>

namespace platform {

// Default gateways by interface name from the text of /proc/net/route (a header
// line, then "Iface Destination Gateway Flags ..." with addresses in native-order
// hexadecimal). A route counts when its destination is 0 and it is up and has a
// gateway; the first such route of an interface wins. Lines that do not parse are
// skipped.
std::map<std::string, in_addr> ParseDefaultGateways(std::string_view text);

// ParseDefaultGateways of the host's /proc/net/route (empty when unreadable).
std::map<std::string, in_addr> HostDefaultGateways();

}  // namespace platform
