// The battery idle time-out: its default, a change seen by the next reader, and the
// refusals.
#include "platform/devices/system_parameters.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/testing/temp_device_root.h"

namespace {

TEST(SystemParametersTest, BatteryIdleTimeoutIsKeptForEveryReader) {
  platform::testing::TempDeviceRoot root;
  DWORD value = 1;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETBATTERYIDLETIMEOUT, 0, &value, 0));
  EXPECT_EQ(value, kDefaultBatteryIdleTimeout);
  // A new time-out travels in the second argument with a null pointer, while a query writes
  // through the third. Zero is a value to keep like any other.
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETBATTERYIDLETIMEOUT, 0, nullptr, 0));
  // Read through the unsuffixed name, so both spellings must see the same stored value.
  ASSERT_TRUE(SystemParametersInfo(SPI_GETBATTERYIDLETIMEOUT, 0, &value, 0));
  EXPECT_EQ(value, 0u);
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETBATTERYIDLETIMEOUT, 300, nullptr, 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETBATTERYIDLETIMEOUT, 0, &value, 0));
  EXPECT_EQ(value, 300u);
  // Cleared first, so that the code checked below comes from this refusal and not from an earlier
  // call.
  SetLastError(0);
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETBATTERYIDLETIMEOUT, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(SystemParametersInfoW(7, 0, &value, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
