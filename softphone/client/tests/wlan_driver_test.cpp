// CWlanDriver against the simulated "UIO1:" driver in a temporary device root.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/devices/device_io.h"
#include "platform/devices/device_state.h"
#include "platform/devices/wlan_device.h"
#include "platform/testing/temp_device_root.h"
#include "common/wlan/wlan_driver.h"

namespace {

using platform::devices::SimulatedWlan;
using platform::devices::SimulateWlan;

// Drives CWlanDriver through its queries against a device whose state each test sets beforehand,
// either a simulated adapter or a made-up copy of the host's network files. The usual path is to
// ask for the binding, which yields the adapter name, and then to pass that name to the
// connection, signal and SSID queries. Most tests cover refusals: no adapter, no device, a wrong
// name, an oversized length. The last one runs a table of host setups through the same queries.
class WlanDriverTest : public ::testing::Test {
 protected:
  // Declared before driver_, so the folder exists before the driver object is made and is removed
  // only after it is gone.
  platform::testing::TempDeviceRoot root_;
  CWlanDriver driver_;
};

TEST_F(WlanDriverTest, ConnectedAdapterGivesNameStateSsidAndRssi) {
  // The fields are adapter name, connected, signal level, SSID and reported SSID length. With -1
  // the reported length is the real one, here 6 for "Office".
  SimulateWlan({u"WLAN1", true, -67, "Office", -1});
  WCHAR name[kWlanAdapterNameChars] = {};
  ASSERT_TRUE(driver_.QueryBinding(name));
  EXPECT_EQ(std::u16string(name), u"WLAN1");
  EXPECT_TRUE(driver_.IsMediaConnected(name));
  long rssi = 0;
  ASSERT_TRUE(driver_.QueryRssi(name, &rssi));
  EXPECT_EQ(rssi, -67);
  BYTE ssid[kWlanSsidRecordSize] = {};
  ASSERT_TRUE(driver_.QuerySsid(name, ssid));
  // The SSID record is a four-byte length followed by the name's bytes. The name is taken by that
  // length, not by a terminator, and memcpy avoids reading a byte array through a wider pointer.
  uint32_t length = 0;
  std::memcpy(&length, ssid, 4);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ssid + 4), length), "Office");
  // Each query opened and closed the driver itself.
  EXPECT_EQ(driver_.handle(), nullptr);
}

TEST_F(WlanDriverTest, DisconnectedAdapterFailsTheRssiQuery) {
  SimulateWlan({u"WLAN1", false, -50, "", -1});
  WCHAR name[kWlanAdapterNameChars] = {};
  ASSERT_TRUE(driver_.QueryBinding(name));
  EXPECT_FALSE(driver_.IsMediaConnected(name));
  // The 7 is a marker: a failed query must leave the caller's value as it was.
  long rssi = 7;
  EXPECT_FALSE(driver_.QueryRssi(name, &rssi));
  EXPECT_EQ(rssi, 7);
}

TEST_F(WlanDriverTest, NoAdapterOrNoDriverGivesNoBinding) {
  // An empty adapter name plays a driver that is present but has nothing bound to it.
  SimulateWlan({u"", true, -50, "", -1});
  WCHAR name[kWlanAdapterNameChars] = {u'x'};
  EXPECT_FALSE(driver_.QueryBinding(name));
  SimulateWlan({u"WLAN1", true, -50, "", -1});
  // The adapter stays configured and only the device disappears, so these failures come from the
  // absent driver. IsMediaConnected reports this as not connected, the same answer as for an
  // unplugged adapter.
  platform::devices::SetDevicePresent(platform::devices::kWlanDevice, false);
  EXPECT_FALSE(driver_.QueryBinding(name));
  EXPECT_FALSE(driver_.IsMediaConnected(u"WLAN1"));
  long rssi = 0;
  EXPECT_FALSE(driver_.QueryRssi(u"WLAN1", &rssi));
}

TEST_F(WlanDriverTest, AnotherAdapterNameIsRefused) {
  SimulateWlan({u"WLAN1", true, -50, "x", -1});
  long rssi = 0;
  EXPECT_FALSE(driver_.QueryRssi(u"ETH0", &rssi));
  BYTE ssid[kWlanSsidRecordSize] = {};
  EXPECT_FALSE(driver_.QuerySsid(u"ETH0", ssid));
}

TEST_F(WlanDriverTest, ReportedSsidLengthIsBoundedTo32) {
  // Both the name, 40 characters, and the reported length, 500, exceed the 32 bytes an SSID may
  // have. The record must hold 32 in its length and 32 bytes of name.
  SimulateWlan({u"WLAN1", true, -50, std::string(40, 'S'), 500});
  // Eight spare bytes behind the record keep the 0xEE fill and reveal a copy that runs over.
  BYTE ssid[kWlanSsidRecordSize + 8];
  std::memset(ssid, 0xEE, sizeof(ssid));
  ASSERT_TRUE(driver_.QuerySsid(u"WLAN1", ssid));
  uint32_t length = 0;
  std::memcpy(&length, ssid, 4);
  EXPECT_EQ(length, 32u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(ssid + 4), 32), std::string(32, 'S'));
  EXPECT_EQ(ssid[kWlanSsidRecordSize], 0xEE);  // nothing written past the record
}

TEST_F(WlanDriverTest, BindingAnswerOutsideTheBufferIsRefused) {
  // A driver answering an offset past its buffer: played by a raw control.
  SimulateWlan({u"WLAN1", true, -50, "", -1});
  HANDLE device = CreateFileW(platform::devices::kWlanDevice, GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  // The open has to succeed first; otherwise the refusal below could come from a bad handle
  // instead of the control.
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  BYTE small[12] = {};
  EXPECT_FALSE(DeviceIoControl(device, platform::devices::kIoctlUioQueryBinding, small,
                               sizeof(small), nullptr, 0, nullptr, nullptr));
  CloseHandle(device);
}

TEST_F(WlanDriverTest, OpenKeepsOneHandleAndCloseClearsIt) {
  SimulateWlan({u"WLAN1", true, -50, "", -1});
  ASSERT_TRUE(driver_.Open(0, OPEN_EXISTING, 0));
  HANDLE first = driver_.handle();
  ASSERT_NE(first, nullptr);
  // A second Open succeeds without opening again: the handle stays the same, so one Close is
  // enough to release it.
  EXPECT_TRUE(driver_.Open(0, OPEN_EXISTING, 0));
  EXPECT_EQ(driver_.handle(), first);
  driver_.Close();
  EXPECT_EQ(driver_.handle(), nullptr);
  // Close may be repeated when no handle is open.
  driver_.Close();
}

// The host's own network, read from a folder that plays its proc and sys trees: a
// wireless interface is the adapter; without one, the first interface that is up
// with a route is, connected with a good signal; a host whose network is down has
// none.
TEST_F(WlanDriverTest, HostWithoutWirelessOffersItsRoutedInterface) {
  // Two heading lines, as Linux writes them, come before any interface. A file with only these
  // lines means no wireless adapter, the same outcome as no file at all.
  const std::string kWirelessHeader =
      "Inter-| sta-|   Quality        |   Discarded packets\n"
      " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";
  const std::string kRouteHeader = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\n";
  struct Interface {
    const char* name;
    const char* flags;      // /sys/class/net/<name>/flags
    const char* operstate;  // /sys/class/net/<name>/operstate
  };
  struct Row {
    const char* what;
    std::string wireless;  // /proc/net/wireless; empty: no file
    std::string routes;    // /proc/net/route
    std::vector<Interface> interfaces;
    std::u16string adapter;  // empty: no binding
    bool connected;
    long rssi;
    std::string ssid;
  };
  // In the interface flags the lowest bit means up: 0x1003 is up, 0x1002 is not. The loopback also
  // has that bit and a route, yet must not be chosen. In the third row eth1 comes first in the
  // route table but is down, so eth0 wins. A routed interface reports -50 and its own name as
  // SSID; the wireless row reports the level from its file, -58, and an empty SSID although eth0
  // has a route.
  const Row rows[] = {
      {"wired desktop", kWirelessHeader,
       kRouteHeader + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\n"
                      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n",
       {{"lo", "0x9", "unknown"}, {"eth0", "0x1003", "up"}}, u"eth0", true, -50, "eth0"},
      {"no wireless file", "", kRouteHeader + "enp3s0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n",
       {{"enp3s0", "0x1003", "up"}}, u"enp3s0", true, -50, "enp3s0"},
      {"route of an interface that is down", kWirelessHeader,
       kRouteHeader + "eth1\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n"
                      "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n",
       {{"eth1", "0x1002", "down"}, {"eth0", "0x1003", "up"}}, u"eth0", true, -50, "eth0"},
      {"network down", kWirelessHeader, kRouteHeader, {{"eth0", "0x1002", "down"}}, u"", false, 0, ""},
      {"only the loopback", kWirelessHeader, kRouteHeader + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\n",
       {{"lo", "0x9", "unknown"}}, u"", false, 0, ""},
      {"wireless adapter", kWirelessHeader + "wlan0: 0000   54.  -58.  -256        0      0      0      0      0        0\n",
       kRouteHeader + "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n",
       {{"wlan0", "0x1003", "up"}, {"eth0", "0x1003", "up"}}, u"wlan0", true, -58, ""},
  };
  platform::devices::UseHostWlan();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets its own folder, numbered by its place in the table. In a shared one, eth0 left
    // up by one row would spoil the row where the network is down. The subtraction works only
    // because the loop takes rows by reference.
    const std::string host = root_.path() + "/host-" + std::to_string(&row - rows);
    std::filesystem::create_directories(host + "/proc/net");
    if (!row.wireless.empty()) std::ofstream(host + "/proc/net/wireless") << row.wireless;
    std::ofstream(host + "/proc/net/route") << row.routes;
    for (const Interface& interface : row.interfaces) {
      const std::string folder = host + "/sys/class/net/" + interface.name;
      std::filesystem::create_directories(folder);
      std::ofstream(folder + "/flags") << interface.flags << "\n";
      std::ofstream(folder + "/operstate") << interface.operstate << "\n";
    }
    // Set once the row's files are complete, so the queries below see the whole tree.
    platform::devices::SetHostRootForTesting(host);
    WCHAR name[kWlanAdapterNameChars] = {};
    const bool bound = driver_.QueryBinding(name);
    EXPECT_EQ(bound, !row.adapter.empty());
    // Rows without an adapter end here, since there is no name to pass to the other queries.
    if (bound) {
      EXPECT_EQ(std::u16string(name), row.adapter);
      EXPECT_EQ(driver_.IsMediaConnected(name) != FALSE, row.connected);
      long rssi = 0;
      EXPECT_TRUE(driver_.QueryRssi(name, &rssi));
      EXPECT_EQ(rssi, row.rssi);
      BYTE ssid[kWlanSsidRecordSize] = {};
      ASSERT_TRUE(driver_.QuerySsid(name, ssid));
      // Puts the length together low byte first. The top byte is cast before the shift because a
      // shift by 24 could reach the sign bit of an int.
      const uint32_t length = ssid[0] | (ssid[1] << 8) | (ssid[2] << 16) | (static_cast<uint32_t>(ssid[3]) << 24);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(ssid + 4), length), row.ssid);
    }
  }
  // The row folders vanish with root_, so the host root must not go on pointing at the last of
  // them.
  platform::devices::SetHostRootForTesting("");
}

}  // namespace
