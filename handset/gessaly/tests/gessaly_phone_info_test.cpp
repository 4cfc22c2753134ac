// Phone information: driver block fields, registry values, the network time through
// the phone radio, the device identifier, the version file and registry texts.
#include <cstring>
#include <fstream>
#include <string>

#include "handset/gessaly/tests/gessaly_fixture.h"
#include "platform/base/device_root.h"
#include "platform/base/time.h"
#include "platform/devices/device_io.h"
#include "platform/devices/device_state.h"
#include "platform/devices/handset_phone.h"
#include "platform/devices/handset_streams.h"

namespace gessaly_test {
namespace {

// Calls the phone-information exports through function pointers bound by name and checks their
// return codes, output bytes and trace lines. The tests plant the source state themselves, in the
// driver block, the registry, the simulated radio, the device id or a file under the device root,
// then call and compare. Many then take one thing away, such as a device or a byte of buffer, to
// pin the failure code. Outputs are often prefilled with a marker value, so a byte that was not
// written, or was written too far, shows up. The network time tests also replace the platform
// clock, which makes times and waits exact.
constexpr const char16_t* kPhoneKey = u"Software\\Halden\\phone";

// The ASSERT returns from this helper only: a failed write marks the test as failed, but the
// caller's next lines still run.
void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& text) {
  ASSERT_EQ(RegistrySetString(root, key, name, text.c_str()), S_OK);
}

TEST_F(GessalyTest, PhoneParamsComeFromTheirFields) {
  // The two-byte fields are followed by 0xEE filler. A read that copied four bytes would hand the
  // filler back, while the expected output has zeros there: 22 02 EE EE must come out as 22 02 00
  // 00.
  platform::devices::WriteDriverBlock(0x46C, {0x22, 0x02, 0xEE, 0xEE});
  platform::devices::WriteDriverBlock(0x470, {0x11, 0x01, 0xEE, 0xEE});
  platform::devices::WriteDriverBlock(0x474, {0x00, 0x10, 0xEE, 0xEE});
  platform::devices::WriteDriverBlock(0x478, {1, 2, 3, 4});
  platform::devices::WriteDriverBlock(0x47C, {5, 6, 7, 8});
  platform::devices::WriteDriverBlock(0x480, {0x55, 0x05, 0xEE, 0xEE});
  auto param = Bind<int (*)(int, void*)>("DexaGetPhoneParam");
  // The types do not follow the order of the fields: type 0 reads 0x474, type 1 reads 0x470 and
  // type 2 reads 0x46C, while 3, 4 and 5 read 0x478, 0x47C and 0x480. Types 3 and 4 are full
  // four-byte fields.
  const struct {
    int type;
    int result;
    uint8_t bytes[4];
  } kCases[] = {
      {0, 1, {0x00, 0x10, 0, 0}},
      {1, 1, {0x11, 0x01, 0, 0}},
      {2, 1, {0x22, 0x02, 0, 0}},
      {3, 1, {1, 2, 3, 4}},
      {4, 1, {5, 6, 7, 8}},
      {5, 1, {0x55, 0x05, 0, 0}},
      {6, 0, {0xAB, 0xAB, 0xAB, 0xAB}},
      {-1, 0, {0xAB, 0xAB, 0xAB, 0xAB}},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.type);
    // Filled again for each row, because the unknown types 6 and -1 must answer 0 and leave all
    // four marker bytes alone.
    uint8_t output[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    EXPECT_EQ(param(row.type, output), row.result);
    EXPECT_EQ(std::memcmp(output, row.bytes, 4), 0);
  }
  EXPECT_EQ(param(0, nullptr), 0);
  // Each view opened by the calls above must be closed again, whether the call succeeded or was
  // refused.
  EXPECT_EQ(platform::devices::OpenDriverViewCount(), 0u);
  platform::devices::SetDevicePresent(platform::devices::kPhoneDriver, false);
  uint8_t output[4] = {};
  EXPECT_EQ(param(0, output), 0);
  // The trace text names DexaGetSysParam although the export is DexaGetPhoneParam; the test pins
  // the text as it is emitted.
  EXPECT_TRUE(Traced("[DexaLib] DexaGetSysParam... \r\n"));
}

TEST_F(GessalyTest, PhoneModelIsTheBlocksModelField) {
  std::vector<uint8_t> model(32, 0);
  std::memcpy(model.data(), "P6060-KR", 8);
  // A nonzero last byte after a run of zeros shows that all 32 bytes are copied, rather than a
  // string that stops at its first zero.
  model[31] = 'Z';
  platform::devices::WriteDriverBlock(0x448, model);
  uint8_t output[32] = {};
  EXPECT_EQ(Bind<int (*)(void*)>("DexaGetPhoneModel")(output), 1);
  EXPECT_EQ(std::memcmp(output, model.data(), 32), 0);
  EXPECT_TRUE(Traced("[DexaLib] DexaGetPhoneModel... \r\n"));
}

TEST_F(GessalyTest, PhoneNumberIsConvertedToAnsi) {
  auto number = Bind<int (*)(char*)>("DexaGetPhoneNumber");
  // 79 characters of two bytes each make 158 bytes, and the terminator brings that to 159, which
  // fits in 160.
  char output[160];
  std::memset(output, 'x', sizeof(output));
  EXPECT_EQ(number(output), 0);  // not published yet
  SetText(HKEY_CURRENT_USER, kPhoneKey, u"NAM1", u"01098765432");
  EXPECT_EQ(number(output), 1);
  EXPECT_STREQ(output, "01098765432");
  // 79 two-byte characters still fit with their terminator; a longer text is refused.
  SetText(HKEY_CURRENT_USER, kPhoneKey, u"NAM1", std::u16string(79, u'\uAC00'));
  EXPECT_EQ(number(output), 1);
  EXPECT_EQ(std::strlen(output), 158u);
  // Eighty digits would need only 81 bytes as ANSI, so this refusal is about the number of
  // characters and not about room in the output.
  SetText(HKEY_CURRENT_USER, kPhoneKey, u"NAM1", std::u16string(80, u'1'));
  EXPECT_EQ(number(output), 0);
  EXPECT_TRUE(Traced("[DexaLib] DexaGetPhoneNumber... \r\n"));
}

TEST_F(GessalyTest, SignalLevelsAreTheLow16Bits) {
  auto level = Bind<int (*)(WORD*)>("DexaGetPhoneRSSILevel");
  auto decibels = Bind<int (*)(WORD*)>("DexaGetPhoneRSSIdB");
  // The 7 is a marker: a call that finds no value must answer 0 and leave it in place.
  WORD output = 7;
  EXPECT_EQ(level(&output), 0);
  EXPECT_EQ(output, 7);
  // 0x12345 does not fit a WORD; the upper half is dropped and 0x2345 remains.
  SetNumber(HKEY_CURRENT_USER, kPhoneKey, u"RSSILevel", 0x12345);
  EXPECT_EQ(level(&output), 1);
  EXPECT_EQ(output, 0x2345);

  platform::devices::SetPhoneRadioRssiDb(-93);
  EXPECT_EQ(decibels(&output), 0);  // the radio is off and publishes nothing
  platform::devices::SetPhoneRadioPower(true);
  EXPECT_EQ(decibels(&output), 1);
  // The level travels in an unsigned WORD, where -93 is 0xFFA3, so it has to be cast back to a
  // signed 16-bit value before comparing.
  EXPECT_EQ(static_cast<int16_t>(output), -93);
  platform::devices::SetDevicePresent(platform::devices::kPhoneRadioDevice, false);
  EXPECT_EQ(decibels(&output), 0);
  EXPECT_TRUE(Traced("[DexaLib] DexaGetRSSILevel... \r\n"));
  EXPECT_TRUE(Traced("[DexaLib] DexaGetPhoneRSSIdB... \r\n"));
}

// Fixture for the time tests: it puts a manual clock, set to 2026-12-17 09:30:15 local time at
// nine hours ahead of UTC, in place of the platform's. The base set-up runs first and the base
// tear-down last, so the clock is replaced only while the base fixture is up.
class ClockedGessalyTest : public GessalyTest {
 protected:
  void SetUp() override {
    GessalyTest::SetUp();
    SYSTEMTIME local{};
    local.wYear = 2026;
    local.wMonth = 12;
    local.wDay = 17;
    local.wHour = 9;
    local.wMinute = 30;
    local.wSecond = 15;
    clock_.SetLocalOffsetSeconds(9 * 3600);
    clock_.SetLocalTime(local);
    platform::SetClockForTesting(&clock_);
  }
  void TearDown() override {
    // The platform holds a pointer to clock_, so it is taken out here, before the member is
    // destroyed with the fixture.
    platform::SetClockForTesting(nullptr);
    GessalyTest::TearDown();
  }
  platform::ManualClock clock_;
};

TEST_F(ClockedGessalyTest, TimeZoneWaitsForTheRadiosPublication) {
  auto time_zone = Bind<int (*)(DWORD*)>("DexaGetTimeZone");
  DWORD time[7] = {};
  // A nonzero marker: with the radio off the call must answer 255 without resetting the flag, so 5
  // has to be read back.
  SetNumber(HKEY_CURRENT_USER, kPhoneKey, u"CurTimeNoti", 5);
  EXPECT_EQ(time_zone(time), 255);  // radio off: the flag is left alone
  DWORD flag = 0;
  ASSERT_TRUE(GetNumber(HKEY_CURRENT_USER, kPhoneKey, u"CurTimeNoti", &flag));
  EXPECT_EQ(flag, 5u);
  EXPECT_TRUE(
      Traced("[DexaLib] DexaGetTimeZone - We can't take time because phone power is off !\r\n"));

  SetNumber(HKEY_CURRENT_USER, kPhoneKey, u"CurTimeNoti", 0);
  platform::devices::SetPhoneRadioPower(true);
  EXPECT_EQ(time_zone(time), 1);
  // The order is year, month, day, hour, minute, second and then the zone in whole hours: the
  // clock's offset of 32400 seconds gives 9.
  const DWORD kExpected[7] = {2026, 12, 17, 9, 30, 15, 9};
  EXPECT_EQ(std::memcmp(time, kExpected, sizeof(time)), 0);
  ASSERT_TRUE(GetNumber(HKEY_CURRENT_USER, kPhoneKey, u"CurTimeNoti", &flag));
  EXPECT_EQ(flag, 0u);
  EXPECT_TRUE(Traced("[DexaGetTimeZone] dwYear = 2026\r\n"));
  EXPECT_TRUE(Traced("[DexaGetTimeZone] dwGMT = 9\r\n"));
  EXPECT_TRUE(Traced("[DexaLib] DexaGetTimeZone... A count of taking is (0) !\r\n"));
}

TEST_F(ClockedGessalyTest, TimeZoneGivesUpOnASilentRadio) {
  auto time_zone = Bind<int (*)(DWORD*)>("DexaGetTimeZone");
  platform::devices::SetPhoneRadioPower(true);
  platform::devices::SetPhoneRadioTimeSilent(true);
  // Distinct values show that a timeout leaves the caller's array alone; the first element is
  // checked below.
  DWORD time[7] = {1, 2, 3, 4, 5, 6, 7};
  DWORD start = GetTickCount();
  EXPECT_EQ(time_zone(time), 0);
  // The wait must come to exactly 10000 ms, which can be compared for equality because the test
  // clock, not real time, is being read.
  EXPECT_EQ(GetTickCount() - start, 200u * 50u);  // 200 polls of 50 ms on the clock
  EXPECT_EQ(time[0], 1u);
  DWORD flag = 9;
  ASSERT_TRUE(GetNumber(HKEY_CURRENT_USER, kPhoneKey, u"CurTimeNoti", &flag));
  EXPECT_EQ(flag, 0u);
  EXPECT_TRUE(Traced("[DexaLib] DexaGetTimeZone... A count of taking is over!\r\n"));
  EXPECT_EQ(time_zone(nullptr), 0);
}

TEST_F(GessalyTest, WibroRegionIsZeroOneOr255) {
  auto region = Bind<int (*)()>("DexaGetWibroOverlayRegion");
  // A missing value gives the same 255 as a value other than 0 or 1.
  EXPECT_EQ(region(), 255);
  const struct {
    DWORD value;
    int result;
  } kCases[] = {{0, 0}, {1, 1}, {2, 255}, {0xFFFFFFFF, 255}};
  for (const auto& row : kCases) {
    SetNumber(HKEY_CURRENT_USER, u"System\\State\\phone", u"WibroRegion", row.value);
    EXPECT_EQ(region(), row.result) << row.value;
  }
}

TEST_F(GessalyTest, SysIdIsTheKernelsSixteenBytes) {
  const uint8_t kId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  platform::devices::SetDeviceIdForTesting(kId);
  // One byte longer than the id: the seventeenth byte keeps 0xEE only if no more than 16 are
  // written.
  uint8_t output[17];
  std::memset(output, 0xEE, sizeof(output));
  EXPECT_EQ(Bind<int (*)(BYTE*)>("DexaGetSysID")(output), 16);
  EXPECT_EQ(std::memcmp(output, kId, 16), 0);
  EXPECT_EQ(output[16], 0xEE);
  EXPECT_EQ(Bind<int (*)(BYTE*)>("DexaGetSysID")(nullptr), -256);
  // The kernel's control failing is a failure, and the output stays as it was.
  platform::devices::SetDevicePresent(platform::devices::kDeviceIdControl, false);
  // The earlier success left the id in the buffer, so the marker is put back before the failing
  // call is checked.
  std::memset(output, 0xEE, sizeof(output));
  EXPECT_EQ(Bind<int (*)(BYTE*)>("DexaGetSysID")(output), -256);
  EXPECT_EQ(output[0], 0xEE);
  EXPECT_EQ(output[15], 0xEE);
}

TEST_F(GessalyTest, PdaInfoReadsTheWholeVersionFileOrNothing) {
  auto info = Bind<int (*)(char*, unsigned)>("DexaGetPdaInfo");
  char buffer[64];
  EXPECT_EQ(info(buffer, sizeof(buffer)), -256);
  // The version file does not exist yet either, so -257 shows that the null buffer is reported
  // ahead of the missing file.
  EXPECT_EQ(info(nullptr, 10), -257);
  const std::string kText = "P6060 1.2.3 20061120";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read.
  std::ofstream(platform::DeviceRoot() + "/Windows/VersionID.txt") << kText;
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(info(buffer, static_cast<unsigned>(kText.size())), static_cast<int>(kText.size()));
  EXPECT_EQ(std::string(buffer, kText.size()), kText);
  EXPECT_EQ(buffer[kText.size()], 'x');  // no terminator is added
  // The text is 20 bytes long: a size of 20 is enough because no terminator is needed, and 19
  // answers -255 instead of a cut text.
  EXPECT_EQ(info(buffer, static_cast<unsigned>(kText.size() - 1)), -255);
}

TEST_F(GessalyTest, SdkVersionIsWrittenWithItsTerminator) {
  // "0.9.26" takes six bytes and its terminator a seventh, so the eighth must keep its marker. The
  // returned 6 leaves the terminator out.
  char output[8];
  std::memset(output, 'x', sizeof(output));
  EXPECT_EQ(Bind<int (*)(char*)>("DexaGetSDKVersion")(output), 6);
  EXPECT_STREQ(output, "0.9.26");
  EXPECT_EQ(output[7], 'x');
  EXPECT_TRUE(Traced("buf[0] = 0] \r\n"));
}

using RegValue = int (*)(char*, int, HKEY, LPCWSTR, LPCWSTR);

TEST_F(GessalyTest, RegValueFitsTheTextWithATerminator) {
  // This function is bound by its mangled C++ name, which encodes the parameter types. A change to
  // its signature changes the name, and the string here has to follow.
  auto reg_value = Bind<RegValue>("_Z14SDKGetRegValuePciP6HKEY__PKDsS3_");
  constexpr const char16_t* kKey = u"Software\\Test";
  char output[32];
  EXPECT_EQ(reg_value(output, 9, HKEY_CURRENT_USER, kKey, u"Missing"), -256);
  SetText(HKEY_CURRENT_USER, kKey, u"Three", u"abc");  // 8 bytes with the terminator
  std::memset(output, 'x', sizeof(output));
  // The size is held against the stored UTF-16 bytes and must be larger than them: "abc" is stored
  // as 8 bytes, so 9 is accepted and 8 is refused, though only 4 bytes are written.
  EXPECT_EQ(reg_value(output, 9, HKEY_CURRENT_USER, kKey, u"Three"), 3);
  EXPECT_STREQ(output, "abc");
  // With the same short size, a missing value still answers -256, so the lookup is reported before
  // the size.
  EXPECT_EQ(reg_value(output, 8, HKEY_CURRENT_USER, kKey, u"Missing"), -256);
  EXPECT_EQ(reg_value(output, 8, HKEY_CURRENT_USER, kKey, u"Three"), -255);
  EXPECT_EQ(reg_value(output, 0, HKEY_CURRENT_USER, kKey, u"Three"), -255);
  EXPECT_EQ(reg_value(nullptr, 9, HKEY_CURRENT_USER, kKey, u"Three"), -257);

  // A longer text gets its terminator too; two-byte characters count as written.
  SetText(HKEY_CURRENT_USER, kKey, u"Seven", u"1.2.3.4");
  std::memset(output, 'x', sizeof(output));
  EXPECT_EQ(reg_value(output, 20, HKEY_CURRENT_USER, kKey, u"Seven"), 7);
  EXPECT_STREQ(output, "1.2.3.4");
  SetText(HKEY_CURRENT_USER, kKey, u"Korean", u"\uAC00\uAC01");
  std::memset(output, 'x', sizeof(output));
  // Two characters and a terminator are stored as 6 bytes, so 7 is enough. The result counts bytes
  // written, two for each character, which gives 4.
  EXPECT_EQ(reg_value(output, 7, HKEY_CURRENT_USER, kKey, u"Korean"), 4);
  EXPECT_EQ(output[4], 0);

  // An empty value and a value longer than 40 characters.
  HKEY key = nullptr;
  // Opening does not create a key; it is there because the SetText calls above made it. The raw
  // call is used to store a value of zero bytes, without even a terminator.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, u"Empty", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(reg_value(output, 20, HKEY_CURRENT_USER, kKey, u"Empty"), 0);
  SetText(HKEY_CURRENT_USER, kKey, u"Long", std::u16string(41, u'a'));
  // 41 characters would also be too large for 32 bytes, yet the answer is -256 and not -255: the
  // length limit is reported first.
  EXPECT_EQ(reg_value(output, 32, HKEY_CURRENT_USER, kKey, u"Long"), -256);
}

TEST_F(GessalyTest, VersionTextsComeFromTheirKeys) {
  SetText(HKEY_CURRENT_USER, u"Software\\Halden\\phone", u"MSM_Ver", u"M6060-1.0");
  SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halden\\Trevasso", u"FirmwareVersion", u"W2.1");
  char output[32];
  // The result is the length of the text without its terminator, 9 here and 4 below. The two texts
  // live under different roots, the user's and the machine's.
  EXPECT_EQ(Bind<int (*)(char*, int)>("DexaGetPhoneInfo")(output, sizeof(output)), 9);
  EXPECT_STREQ(output, "M6060-1.0");
  EXPECT_EQ(Bind<int (*)(char*, int)>("DexaGetWiBroInfo")(output, sizeof(output)), 4);
  EXPECT_STREQ(output, "W2.1");
}

TEST_F(GessalyTest, UartPathIsOneOrTwo) {
  auto get_path = Bind<int (*)()>("DexaGetUARTsPath");
  auto set_path = Bind<int (*)(int)>("DexaSetUARTsPath");
  EXPECT_EQ(get_path(), -256);
  // A path that is not written is a failure, never the writer's success code.
  for (int path : {3, 0, -1, -256}) {
    EXPECT_EQ(set_path(path), -256) << path;
    EXPECT_EQ(get_path(), -256) << path;
  }
  EXPECT_EQ(set_path(1), 0);
  EXPECT_EQ(get_path(), 1);
  EXPECT_EQ(set_path(2), 0);
  EXPECT_EQ(get_path(), 2);
}

}  // namespace
}  // namespace gessaly_test
