// Adapter list: the size rules of the two-call pattern, each adapter holding one
// interface's own address and hardware address, and the routing-table parser.
#include "platform/net/adapters.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/net/route_table.h"

namespace {

// The list as the system's code reads it: size first, then the list.
std::vector<BYTE> ReadList(DWORD* result) {
  ULONG size = 0;
  *result = GetAdaptersInfo(nullptr, &size);
  // Ends here on ERROR_NO_DATA too, which lets the caller skip the test on a host with loopback
  // only.
  if (*result != ERROR_BUFFER_OVERFLOW) return {};
  std::vector<BYTE> buffer(size);
  *result = GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &size);
  return buffer;
}

// The interface's hardware address from sysfs ("aa:bb:..."), or "" when none.
std::string SysfsMac(const std::string& name) {
  // If the file cannot be opened, getline leaves text empty.
  std::ifstream file("/sys/class/net/" + name + "/address");
  std::string text;
  std::getline(file, text);
  return text;
}

// Writes the bytes in the form sysfs uses, so the two texts can be compared directly: 0x02, 0xab
// gives "02:ab". The longest part, ":ab", fills the four characters with its terminator.
std::string MacText(const IP_ADAPTER_INFO& adapter) {
  std::string text;
  char part[4];
  for (UINT i = 0; i < adapter.AddressLength; ++i) {
    std::snprintf(part, sizeof(part), i == 0 ? "%02x" : ":%02x", adapter.Address[i]);
    text += part;
  }
  return text;
}

TEST(AdaptersTest, SizeRules) {
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);
  ULONG size = 0;
  DWORD result = GetAdaptersInfo(nullptr, &size);
  if (result == ERROR_NO_DATA) GTEST_SKIP() << "no adapter besides loopback";
  ASSERT_EQ(result, ERROR_BUFFER_OVERFLOW);
  // At least one adapter must be counted, which also keeps size - 1 below from wrapping.
  ASSERT_GE(size, sizeof(IP_ADAPTER_INFO));

  // The 0xEE pattern makes a write into the refused buffer visible.
  std::vector<BYTE> small(size, 0xEE);
  // One byte short is the closest size that must still be refused; the call has to put the full
  // size back into small_size.
  ULONG small_size = size - 1;
  EXPECT_EQ(GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(small.data()), &small_size),
            ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(small_size, size);
  EXPECT_EQ(small, std::vector<BYTE>(size, 0xEE));

  // Exactly the reported size has to be enough.
  std::vector<BYTE> exact(size);
  ULONG exact_size = size;
  EXPECT_EQ(GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(exact.data()), &exact_size),
            ERROR_SUCCESS);
  EXPECT_EQ(exact_size, size);
}

TEST(AdaptersTest, EachAdapterHoldsOneInterfacesAddressesAndMac) {
  DWORD result = 0;
  std::vector<BYTE> buffer = ReadList(&result);
  if (result == ERROR_NO_DATA) GTEST_SKIP() << "no adapter besides loopback";
  ASSERT_EQ(result, ERROR_SUCCESS);

  // Every non-loopback IPv4 address of the host appears under its own interface.
  size_t listed = 0;
  for (const platform::LocalIPv4Address& local : platform::LocalIPv4Addresses()) {
    if (local.loopback) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &local.address, text, sizeof(text));
    // LocalIPv4Addresses keeps alias labels while the adapter list merges them, so "eth0:1" is
    // looked for under "eth0".
    std::string base = local.interface_name.substr(0, local.interface_name.find(':'));
    bool found = false;
    for (auto* adapter = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()); adapter != nullptr;
         adapter = adapter->Next) {
      // Starts at the entry embedded in the adapter and follows Next to the further addresses.
      for (IP_ADDR_STRING* address = &adapter->IpAddressList; address != nullptr;
           address = address->Next) {
        if (std::strcmp(address->IpAddress.String, text) == 0) {
          EXPECT_EQ(adapter->AdapterName, base) << text;
          found = true;
        }
      }
    }
    EXPECT_TRUE(found) << text;
    ++listed;
  }

  std::vector<std::string> gateways_seen;
  for (auto* adapter = reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    SCOPED_TRACE(adapter->AdapterName);
    EXPECT_NE(std::string(adapter->AdapterName), "lo");
    EXPECT_LT(std::strlen(adapter->IpAddressList.IpAddress.String), 16u);
    std::string mac = SysfsMac(adapter->AdapterName);
    // Six bytes print as 6 * 2 digits and 5 colons, 17 characters. Other lengths, including the
    // empty text of an unreadable file, are not compared.
    if (mac.size() == 17) {  // an interface with a 6-byte hardware address
      EXPECT_EQ(adapter->AddressLength, 6u);
      EXPECT_EQ(MacText(*adapter), mac);
    }
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, adapter->GatewayList.IpAddress.String, &parsed), 1);
  }
}

TEST(AdaptersTest, LocalAddressesIncludeLoopback) {
  bool loopback = false;
  for (const platform::LocalIPv4Address& local : platform::LocalIPv4Addresses()) {
    // The address is in network byte order, so the constant is converted before comparing.
    if (local.loopback && local.address.s_addr == htonl(INADDR_LOOPBACK)) loopback = true;
  }
  EXPECT_TRUE(loopback);
}

TEST(AdaptersTest, DefaultGatewaysFromTheRouteTable) {
  const std::string text =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"   // no gateway
      "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"   // default
      "eth0\t00000000\t020200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"   // second default
      "wlan0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"  // not up
      "ppp0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "bad line\n"
      "eth1\t00000000";  // cut off
  std::map<std::string, in_addr> gateways = platform::ParseDefaultGateways(text);
  // Only eth0 and ppp0 remain. The first eth0 row lacks the gateway flag, wlan0 with flags 0002
  // lacks the up flag, and the last two rows give fewer than four fields.
  ASSERT_EQ(gateways.size(), 2u);
  char address[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &gateways["eth0"], address, sizeof(address));
  EXPECT_STREQ(address, "192.0.2.1");
  inet_ntop(AF_INET, &gateways["ppp0"], address, sizeof(address));
  // In the same way 0100000A becomes 0A 00 00 01.
  EXPECT_STREQ(address, "10.0.0.1");
  // Without even a header line the parser's loop never starts.
  EXPECT_TRUE(platform::ParseDefaultGateways("").empty());
}

}  // namespace
