// Shell registry helpers: results for missing values, wrong types and small buffers.
#include "platform/registry/shell_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry.h"
#include "platform/testing/temp_device_root.h"

namespace {

// Checks the one-call helpers that take a root, a subkey and a value name and return an HRESULT.
// Values are written with the helpers or with the plain registry calls and then read back with a
// matching type, a wrong type or too little room. The registry is closed around each test so that
// its database belongs to that test's temporary root.
class ShellRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::CloseRegistry(); }
  void TearDown() override { platform::CloseRegistry(); }
  platform::testing::TempDeviceRoot root_;
};

TEST_F(ShellRegistryTest, DwordReadAndWrite) {
  DWORD value = 77;
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"system\\state\\wibro", u"PowerState", &value),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A failed read leaves the output alone, so a caller can set its default beforehand.
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"system\\state\\wibro", u"PowerState", nullptr),
            E_INVALIDARG);
  // Also creates the key, which the read above did not find.
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"System\\State\\WiBro", u"PowerState", 3), S_OK);
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"system\\state\\wibro", u"powerstate", &value),
            S_OK);
  EXPECT_EQ(value, 3u);

  // Four bytes stored as binary are not a number.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"System\\State\\WiBro", 0, 0, &key), ERROR_SUCCESS);
  const BYTE four[4] = {1, 0, 0, 0};
  ASSERT_EQ(RegSetValueEx(key, u"Rssi", 0, REG_BINARY, four, 4), ERROR_SUCCESS);
  RegCloseKey(key);
  value = 77;
  // The stored type decides, not the size: four bytes would fit a DWORD exactly.
  EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"System\\State\\WiBro", u"Rssi", &value),
            E_DATATYPE_MISMATCH);
  EXPECT_EQ(value, 77u);
}

TEST_F(ShellRegistryTest, StringReadWithCapacity) {
  ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halden\\Trevasso", u"FirmwareVersion",
                              u"V1.2 펌웨어"),
            S_OK);
  DWORD size = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halden\\Trevasso", 0, 0, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueEx(key, u"FirmwareVersion", nullptr, nullptr, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 9u * 2);  // eight characters and the terminator
  RegCloseKey(key);

  WCHAR text[10];
  // Capacity is counted in characters with the terminator, so 9 is the exact fit for 8 characters.
  ASSERT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halden\\Trevasso", u"FirmwareVersion",
                              text, 9),
            S_OK);
  EXPECT_EQ(std::u16string(text), u"V1.2 펌웨어");
  // A marker, to show that the failing call below empties the buffer instead of leaving old text
  // or a cut string.
  text[0] = u'x';
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halden\\Trevasso", u"FirmwareVersion",
                              text, 8),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(text[0], 0);
  // With no room even for a terminator the call is an argument error, not a short buffer.
  EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halden\\Trevasso", u"FirmwareVersion",
                              text, 0),
            E_INVALIDARG);
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halden\\Trevasso", u"TVCHandle", 1),
            S_OK);
  EXPECT_EQ(
      RegistryGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halden\\Trevasso", u"TVCHandle", text, 10),
      E_DATATYPE_MISMATCH);
}

}  // namespace
