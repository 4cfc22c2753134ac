// Power status and LED settings of the simulated handset, and the WLAN driver's
// refusals of records that do not fit.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/devices/device_io.h"
#include "platform/devices/power_led.h"
#include "platform/devices/wlan_device.h"
#include "platform/testing/temp_device_root.h"

namespace {

using namespace platform::devices;

class PowerLedTest : public ::testing::Test {
 protected:
  // GoogleTest builds a fresh fixture for each test, so each one works with its own root object.
  platform::testing::TempDeviceRoot root_;
};

TEST_F(PowerLedTest, SimulatedPowerIsReadBackWithinTheGivenLength) {
  SimulatePower(false, 42);
  SYSTEM_POWER_STATUS_EX2 status{};
  EXPECT_EQ(GetSystemPowerStatusEx2(&status, sizeof(status), TRUE), sizeof(status));
  EXPECT_EQ(status.ACLineStatus, AC_LINE_OFFLINE);
  EXPECT_EQ(status.BatteryLifePercent, 42);
  // Filled with 0xEE so that a write beyond the two bytes asked for would show. The call returns
  // 2, byte 0 takes the AC status, and byte 2 must still be 0xEE.
  BYTE two[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(GetSystemPowerStatusEx2(reinterpret_cast<SYSTEM_POWER_STATUS_EX2*>(two), 2, TRUE), 2u);
  EXPECT_EQ(two[0], AC_LINE_OFFLINE);
  EXPECT_EQ(two[2], 0xEE);
  EXPECT_EQ(GetSystemPowerStatusEx2(nullptr, 56, TRUE), 0u);
}

TEST_F(PowerLedTest, LedSettingsAreKeptPerLedAndBadRequestsRefused) {
  NLED_SETTINGS_INFO led{7, 2, -1, 500000, 500000, -1, -1};
  ASSERT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &led));
  const NLED_SETTINGS_INFO back = LedSettings(7);
  EXPECT_EQ(back.OffOnBlink, 2);
  EXPECT_EQ(back.TotalCycleTime, -1);
  EXPECT_EQ(back.OnTime, 500000);
  // LED 5 was not set in this test, so it reads 0 and shows that the settings of LED 7 stay with
  // LED 7.
  EXPECT_EQ(LedSettings(5).OffOnBlink, 0);
  EXPECT_FALSE(NLedSetDevice(1, &led));
  EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, nullptr));
  // LED numbers count from 0, so kMaxLeds itself is the first one out of range.
  led.LedNum = kMaxLeds;
  EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &led));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(PowerLedTest, WlanObjectQueryWithAnUnterminatedNameIsRefused) {
  SimulateWlan({u"WLAN1", true, -50, "", -1});
  HANDLE device =
      CreateFileW(kWlanDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  BYTE buffer[kUioBufferSize];
  std::memset(buffer, 'A', sizeof(buffer));  // no terminator anywhere
  // The name offset 64 lies inside the buffer, but each character from there on reads 0x4141. The
  // driver stops collecting after 33 characters, one more than kWlanNameMax, and refuses the name
  // as unterminated.
  const uint32_t words[2] = {kOidRssi, 64};
  std::memcpy(buffer, words, sizeof(words));
  EXPECT_FALSE(DeviceIoControl(device, kIoctlUioQueryOid, buffer, kUioBufferSize, nullptr, 0,
                               nullptr, nullptr));
  // An offset close to the 32-bit limit: adding 2 in 64-bit arithmetic does not wrap to a small
  // number, so the driver reads no character at all and refuses.
  const uint32_t past[2] = {kOidRssi, 0xFFFFFFF0u};
  std::memcpy(buffer, past, sizeof(past));
  EXPECT_FALSE(DeviceIoControl(device, kIoctlUioQueryOid, buffer, kUioBufferSize, nullptr, 0,
                               nullptr, nullptr));
  CloseHandle(device);
}

}  // namespace
