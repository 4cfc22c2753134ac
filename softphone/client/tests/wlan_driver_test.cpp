// CWlanDriver against the simulated "UIO1:" driver in a temporary device root.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/devices/device_io.h"
#include "platform/devices/device_state.h"
#include "platform/devices/wlan_device.h"
#include "platform/testing/temp_device_root.h"
#include "softphone/client/wlan_driver.h"

namespace {

using platform::devices::SimulatedWlan;
using platform::devices::SimulateWlan;

class WlanDriverTest : public ::testing::Test {
 protected:
  platform::testing::TempDeviceRoot root_;
  CWlanDriver driver_;
};

TEST_F(WlanDriverTest, ConnectedAdapterGivesNameStateSsidAndRssi) {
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
  long rssi = 7;
  EXPECT_FALSE(driver_.QueryRssi(name, &rssi));
  EXPECT_EQ(rssi, 7);
}

TEST_F(WlanDriverTest, NoAdapterOrNoDriverGivesNoBinding) {
  SimulateWlan({u"", true, -50, "", -1});
  WCHAR name[kWlanAdapterNameChars] = {u'x'};
  EXPECT_FALSE(driver_.QueryBinding(name));
  SimulateWlan({u"WLAN1", true, -50, "", -1});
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
  SimulateWlan({u"WLAN1", true, -50, std::string(40, 'S'), 500});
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
  EXPECT_TRUE(driver_.Open(0, OPEN_EXISTING, 0));
  EXPECT_EQ(driver_.handle(), first);
  driver_.Close();
  EXPECT_EQ(driver_.handle(), nullptr);
  driver_.Close();
}

}  // namespace
