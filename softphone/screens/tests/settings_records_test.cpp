// The settings sheet's working copies against the record bytes: address and
// station conversions, corrected alert levels, the cut name and forwarding slots,
// the ring path bounded by its field, and nothing written without the records.
#include "softphone/screens/settings_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "softphone/client/option_records.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/screen_text.h"
#include "softphone/screens/settings_dlg.h"

namespace {

// Gives each test its own four record areas, with records_ holding pointers into them, so that a
// write through records_ can be checked directly in db_, local_ and reg_. Tests load a
// SettingsCopies, change it, write it back and then compare bytes.
class SettingsRecordsTest : public ::testing::Test {
 protected:
  SettingsRecordsTest() {
    // Each record gets its own nonzero fill, so a byte that a write should have left alone, or
    // should have cleared, can be told from one it set.
    std::memset(db_, 0xA5, sizeof(db_));
    std::memset(local_, 0x5A, sizeof(local_));
    std::memset(reg_, 0x3C, sizeof(reg_));
    // The zero fill terminates each text. Numbering starts at 1, so index 15 holds "message 16".
    for (int i = 0; i < kProgramMsgCount; ++i) {
      std::memset(msgs_[i], 0, kProgramMsgSize);
      const std::string text = "message " + std::to_string(i + 1);
      std::memcpy(msgs_[i], text.data(), text.size());
    }
    // Both paths start out empty; otherwise the fill would read as path text with no terminator.
    local_[local_option::kAlarmFile] = 0;
    local_[local_option::kRingFile] = 0;
    records_ = SettingsRecords{db_, local_, reg_, msgs_};
  }

  BYTE db_[kPhoneDbSize];
  BYTE local_[kLocalOptionSize];
  BYTE reg_[kRegisterOptionSize];
  BYTE msgs_[kProgramMsgCount][kProgramMsgSize];
  SettingsRecords records_;
};

TEST(SettingsConversionsTest, AddressTextsParseIntoTheFirstFourBytesOnly) {
  // 300 keeps only its low byte, 300 - 256 = 44. Parts after the fourth are dropped, and the blank
  // and the letter in "10 .x0.1.2" do not disturb the numbers.
  struct Row {
    const char* text;
    std::vector<BYTE> bytes;  // register bytes 0-7
  } rows[] = {
      {"192.168.1.20", {192, 168, 1, 20, 0, 0, 0xEE, 0xEE}},
      {"10.0.0.300", {10, 0, 0, 44, 0, 0, 0xEE, 0xEE}},
      {"1.2.3.4.5.6.7", {1, 2, 3, 4, 0, 0, 0xEE, 0xEE}},
      {"10 .x0.1.2", {10, 0, 1, 2, 0, 0, 0xEE, 0xEE}},
      {"", {0, 0, 0, 0, 0, 0, 0xEE, 0xEE}},
  };
  for (const Row& row : rows) {
    BYTE reg[kRegisterOptionSize];
    // The fill shows how far the parser reaches: bytes 4 and 5 come back as zero, while 6 and 7
    // must keep 0xEE.
    std::memset(reg, 0xEE, sizeof(reg));
    ParseAddressText(row.text, reg);
    EXPECT_EQ(std::vector<BYTE>(reg, reg + 8), row.bytes) << row.text;
  }
}

TEST(SettingsConversionsTest, StationTextsPackAndUnpack) {
  // Two digits go into each byte, the first in the high half, and unused halves become F: the odd
  // digit of "56789" gives 0x9F. Digits after the eighth are dropped, and an empty text gives four
  // 0xFF bytes.
  struct Row {
    const char* text;
    std::vector<BYTE> packed;
  } rows[] = {
      {"5678", {0x56, 0x78, 0xFF, 0xFF}},
      {"56789", {0x56, 0x78, 0x9F, 0xFF}},
      {"12345678", {0x12, 0x34, 0x56, 0x78}},
      {"1234567890", {0x12, 0x34, 0x56, 0x78}},
      {"", {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Row& row : rows) {
    BYTE packed[4] = {};
    PackStationText(row.text, packed);
    EXPECT_EQ(std::vector<BYTE>(packed, packed + 4), row.packed) << row.text;
  }
  // Unpacking stops at the F filler, so only four digits come out. The text buffer has room for
  // eight digits and a terminator.
  const BYTE stored[4] = {0x20, 0x01, 0xFF, 0xFF};
  char text[9] = {};
  StationText(stored, text);
  EXPECT_STREQ(text, "2001");
}

TEST(SettingsConversionsTest, AlertLevelsOutsideTheRangeBecomeTheDefault) {
  // Both ends of the range, -110 and -60, are accepted as they are; one step outside either end,
  // -111 or -59, already gives -85.
  const int rows[][2] = {{-50, -85}, {-60, -60}, {-110, -110}, {-111, -85}, {-59, -85}, {-90, -90}, {0, -85}};
  for (const auto& row : rows) EXPECT_EQ(CorrectAlertLevel(row[0]), row[1]) << row[0];
}

TEST_F(SettingsRecordsTest, LoadShowsTheRecordsAndOkWritesTheCorrectedValuesBack) {
  // The level is stored as one signed byte. -50 lies above the range, so the load must already
  // hand out -85, and the write then replaces the stored -50.
  local_[local_option::kWlanAlertLevel] = static_cast<BYTE>(-50);
  // Register bytes 8 to 11 hold the packed station and bytes 0 to 3 the address, one number per
  // byte.
  reg_[8] = 0x20;
  reg_[9] = 0x01;
  reg_[10] = 0xFF;
  reg_[11] = 0xFF;
  reg_[0] = 10;
  reg_[1] = 0;
  reg_[2] = 0;
  reg_[3] = 5;
  db_[phone_db::kLanguage] = kLanguageGerman;
  // The privacy password is stored as digit values, not characters: bytes 1, 2, 3, 4 load as
  // "1234".
  for (int i = 0; i < 4; ++i) db_[i] = static_cast<BYTE>(i + 1);
  // Eleven bytes fill the name field completely and leave no terminator in the record, so the load
  // has to add one in the copy.
  std::memcpy(db_ + phone_db::kName, "Front desk!", 11);
  SettingsCopies copies;
  LoadSettingsCopies(records_, &copies);
  EXPECT_EQ(copies.alert_level, -85);
  EXPECT_STREQ(copies.station, "2001");
  EXPECT_STREQ(copies.address, "10.0.0.5");
  EXPECT_STREQ(copies.privacy_password, "1234");
  EXPECT_STREQ(copies.name, "Front desk!");
  EXPECT_EQ(copies.language, kLanguageGerman);
  // The five absence texts are program messages 16 to 20, that is, indexes 15 to 19 of the message
  // table.
  EXPECT_STREQ(copies.absence_texts[0], "message 16");
  EXPECT_STREQ(copies.absence_texts[4], "message 20");

  const BYTE before_byte_5 = db_[5];
  ASSERT_TRUE(WriteSettingsCopies(copies, records_));
  EXPECT_EQ(static_cast<signed char>(local_[local_option::kWlanAlertLevel]), -85);
  // The station was loaded from the register record, yet OK also stores it in the phone record, in
  // the same packed form.
  EXPECT_EQ(std::vector<BYTE>(db_ + phone_db::kStation, db_ + phone_db::kStation + 4),
            (std::vector<BYTE>{0x20, 0x01, 0xFF, 0xFF}));
  EXPECT_EQ(db_[5], before_byte_5);
  EXPECT_EQ(std::vector<BYTE>(db_, db_ + 4), (std::vector<BYTE>{1, 2, 3, 4}));
}

TEST_F(SettingsRecordsTest, ALongNameKeepsItsFirstElevenBytesAndTheLockBehindIt) {
  SettingsCopies copies;
  LoadSettingsCopies(records_, &copies);
  std::strcpy(copies.name, "ABCDEFGHIJKLMNO");
  copies.lock = 2;
  ASSERT_TRUE(WriteSettingsCopies(copies, records_));
  // Fifteen characters are cut to eleven with no terminator stored: K takes the last byte of the
  // field. One byte more would run into what follows the name.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(db_ + phone_db::kName), 11), "ABCDEFGHIJK");
  EXPECT_EQ(db_[phone_db::kLock], 2);
}

TEST_F(SettingsRecordsTest, AForwardingNumberFillsTenBytesOfItsSlotAndLeavesTheNeighboursAlone) {
  SettingsCopies copies;
  LoadSettingsCopies(records_, &copies);
  // Slots 0, 2, 3 and 4 keep what they held; slot 1 takes twenty digits.
  BYTE before[kPhoneDbSize];
  // Writing once before the snapshot lets the fill bytes settle into whatever an unedited load and
  // write makes of them. The later comparison then shows only the effect of the new number.
  WriteSettingsCopies(copies, records_);
  std::memcpy(before, db_, sizeof(before));
  std::strcpy(copies.forward_numbers[1], "12345678901234567890");
  ASSERT_TRUE(WriteSettingsCopies(copies, records_));
  // Twenty digits pack into ten bytes, and the eleventh byte must be the 0xFF filler.
  const BYTE* slot = db_ + kSettingsForwardFirst + kSettingsForwardSlotBytes;
  EXPECT_EQ(std::vector<BYTE>(slot, slot + 11),
            (std::vector<BYTE>{0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x90, 0xFF}));
  // The two comparisons cover the whole record except slot 1: everything up to the end of slot 0,
  // then everything from slot 2 on.
  EXPECT_EQ(std::memcmp(db_, before, kSettingsForwardFirst + kSettingsForwardSlotBytes), 0);
  EXPECT_EQ(std::memcmp(db_ + kSettingsForwardFirst + 2 * kSettingsForwardSlotBytes,
                        before + kSettingsForwardFirst + 2 * kSettingsForwardSlotBytes,
                        kPhoneDbSize - kSettingsForwardFirst - 2 * kSettingsForwardSlotBytes),
            0);

  SettingsCopies reloaded;
  LoadSettingsCopies(records_, &reloaded);
  EXPECT_STREQ(reloaded.forward_numbers[1], "12345678901234567890");
}

TEST_F(SettingsRecordsTest, ARingPathLongerThanItsFieldIsCutBeforeThePrivacyByte) {
  SettingsCopies copies;
  LoadSettingsCopies(records_, &copies);
  // Fills all of the copy but its last byte, which stays the terminator.
  std::memset(copies.ring_file, 'r', sizeof(copies.ring_file) - 1);
  copies.privacy = 1;
  copies.news_period = 30;
  ASSERT_TRUE(WriteSettingsCopies(copies, records_));
  // The text runs up to the second last byte of the field and the last one is zero. The privacy
  // and ticker values are checked too, since an overlong path could overwrite them.
  EXPECT_EQ(local_[local_option::kRingFile + local_option::kRingFileSize - 2], 'r');
  EXPECT_EQ(local_[local_option::kRingFile + local_option::kRingFileSize - 1], 0);
  EXPECT_EQ(local_[local_option::kPrivacyLock], 1);
  EXPECT_EQ(local_[local_option::kTickerInterval], 30);
}

TEST(ScreenTextTest, TheTerminatedFieldCopyNeverSplitsADoubleByteCharacter) {
  // "\xB1\xE8" is one Korean character in the handset's code page.
  char field[4];
  // Four bytes leave room for three and a terminator. The second character would need bytes 2 and
  // 3, so it is dropped whole and both bytes become zero.
  screens::CopyAnsiField("\xB1\xE8\xB1\xE8", field, sizeof(field));
  EXPECT_EQ(std::string(field), "\xB1\xE8");
  EXPECT_EQ(field[2], 0);
  EXPECT_EQ(field[3], 0);
}

TEST_F(SettingsRecordsTest, KoreanNamesAndPathsAreCutAtAWholeCharacter) {
  SettingsCopies copies;
  LoadSettingsCopies(records_, &copies);
  // Eleven bytes of name room: "a" and five double-byte characters fill them.
  std::strcpy(copies.name, "a\xB1\xE8\xB9\xCE\xBC\xF6\xB1\xE8\xB9\xCE\xBC\xF6");
  // Paths of double-byte characters one byte longer than their fields.
  std::string ring;
  while (ring.size() < static_cast<size_t>(local_option::kRingFileSize)) ring += "\xB1\xE8";
  // The leading "x" moves each pair to an odd offset, so the cut is tested out of step with the
  // character boundaries.
  std::strcpy(copies.ring_file, ("x" + ring).substr(0, sizeof(copies.ring_file) - 1).c_str());
  ASSERT_TRUE(WriteSettingsCopies(copies, records_));
  const std::string name(reinterpret_cast<char*>(db_ + phone_db::kName), phone_db::kNameSize);
  // One byte plus five pairs is exactly eleven, so the sixth pair goes and no terminator is
  // stored.
  EXPECT_EQ(name, std::string("a\xB1\xE8\xB9\xCE\xBC\xF6\xB1\xE8\xB9\xCE", 11));
  // Six double-byte characters: the sixth would straddle the end and goes.
  std::strcpy(copies.name, "\xB1\xE8\xB9\xCE\xBC\xF6\xB1\xE8\xB9\xCE\xBC\xF6");
  // Five pairs take ten bytes. The eleventh must be cleared, because the previous write left the
  // second half of a character there.
  ASSERT_TRUE(WriteSettingsCopies(copies, records_));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(db_ + phone_db::kName), phone_db::kNameSize),
            std::string("\xB1\xE8\xB9\xCE\xBC\xF6\xB1\xE8\xB9\xCE\0", 11));
  const char* stored_ring = reinterpret_cast<char*>(local_ + local_option::kRingFile);
  // The search is bounded, since a field without a terminator would otherwise be read past its
  // end.
  const size_t ring_length = strnlen(stored_ring, local_option::kRingFileSize);
  ASSERT_LT(ring_length, static_cast<size_t>(local_option::kRingFileSize));
  EXPECT_EQ(ring_length % 2, 1u) << "\"x\" and whole two-byte characters only";
  // At most one byte of text room may be lost, when the last pair would not fit whole.
  EXPECT_GE(ring_length, static_cast<size_t>(local_option::kRingFileSize) - 2);
}

// What closing the sheet without OK throws away, by page; what the privacy switch
// wrote at once with its password is held.
TEST_F(SettingsRecordsTest, UnsavedEditsAreNamedByTheirPages) {
  // The result is a mask with one bit per page, so edits on two pages combine with a bitwise or.
  const unsigned general = 1u << kSettingsGeneralPage;
  const unsigned phone = 1u << kSettingsPhonePage;
  const unsigned system = 1u << kSettingsSystemPage;
  const unsigned forward = 1u << kSettingsForwardPage;
  // The mode edits pick whichever of 1 and 2 is not loaded, so they make a real change whatever
  // the fill gave.
  const struct {
    const char* name;
    void (*edit)(SettingsCopies&);
    unsigned pages;
  } rows[] = {
      {"nothing", [](SettingsCopies&) {}, 0},
      {"a check box", [](SettingsCopies& c) { c.battery_warning = !c.battery_warning; }, general},
      {"the alarm sound", [](SettingsCopies& c) { std::strcpy(c.alarm_sound, "\\snd\\a.wav"); }, general},
      {"the name", [](SettingsCopies& c) { std::strcpy(c.name, "Desk 2"); }, phone},
      {"the privacy password", [](SettingsCopies& c) { std::strcpy(c.privacy_password, "5678"); }, phone},
      {"the answer mode", [](SettingsCopies& c) { c.answer_mode = c.answer_mode == 1 ? 2 : 1; }, system},
      {"an absence text", [](SettingsCopies& c) { std::strcpy(c.absence_texts[2], "Back at 3"); }, system},
      {"a forwarding number", [](SettingsCopies& c) { std::strcpy(c.forward_numbers[4], "2003"); }, forward},
      {"the name and forwarding",
       [](SettingsCopies& c) {
         std::strcpy(c.name, "Desk 2");
         c.forward_mode = c.forward_mode == 1 ? 2 : 1;
       },
       phone | forward},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a new load and nothing is written, so rows cannot affect each other. In
    // the "nothing" row the alert level fill, 0x5A or 90, loads as -85, and that correction must
    // not count as an edit.
    SettingsCopies copies;
    LoadSettingsCopies(records_, &copies);
    row.edit(copies);
    EXPECT_EQ(PagesWithUnsavedEdits(copies, records_), row.pages);
  }
  // The privacy switch holds its password at once: nothing of the phone page is lost.
  SettingsCopies copies;
  LoadSettingsCopies(records_, &copies);
  std::strcpy(copies.privacy_password, "5678");
  // The password has to reach the record before the pages are asked for, because an edit is a
  // difference between copy and record.
  WritePrivacyPassword(copies.privacy_password, db_);
  EXPECT_EQ(std::vector<BYTE>(db_, db_ + 4), (std::vector<BYTE>{5, 6, 7, 8}));
  EXPECT_EQ(PagesWithUnsavedEdits(copies, records_), 0u);
  // Without a message table the absence texts must not be reported as edits.
  EXPECT_EQ(PagesWithUnsavedEdits(copies, SettingsRecords{db_, local_, reg_, nullptr}), 0u);
}

TEST_F(SettingsRecordsTest, NothingIsWrittenWhenARecordIsMissing) {
  SettingsCopies copies;
  LoadSettingsCopies(records_, &copies);
  // One changed value belongs to the phone record and one to the local options, so a partial write
  // would show in either.
  copies.lock = 2;
  copies.news_period = 10;
  const std::vector<BYTE> db_before(db_, db_ + kPhoneDbSize);
  const std::vector<BYTE> local_before(local_, local_ + kLocalOptionSize);
  for (int missing = 0; missing < 3; ++missing) {
    // Only the pointers are copied; the arrays stay shared, so a stray write through the remaining
    // pointers is still seen below.
    SettingsRecords records = records_;
    (missing == 0 ? records.phone_db : missing == 1 ? records.local_option : records.register_option) = nullptr;
    EXPECT_FALSE(WriteSettingsCopies(copies, records));
    EXPECT_EQ(std::vector<BYTE>(db_, db_ + kPhoneDbSize), db_before);
    EXPECT_EQ(std::vector<BYTE>(local_, local_ + kLocalOptionSize), local_before);
  }
}

TEST_F(SettingsRecordsTest, LoginDataGoesToTheRegisterRecordOnly) {
  SettingsCopies copies;
  LoadSettingsCopies(records_, &copies);
  std::strcpy(copies.address, "192.168.0.7");
  std::strcpy(copies.station, "5678");
  std::strcpy(copies.password, "9876");
  const std::vector<BYTE> db_before(db_, db_ + kPhoneDbSize);
  // The address takes bytes 0 to 3 with 4 and 5 zeroed, 6 and 7 keep their fill, and the packed
  // station follows at 8. The login password at 12 is stored as characters, unlike the privacy
  // password's digit values.
  WriteLoginData(copies, reg_);
  EXPECT_EQ(std::vector<BYTE>(reg_, reg_ + 16),
            (std::vector<BYTE>{192, 168, 0, 7, 0, 0, 0x3C, 0x3C, 0x56, 0x78, 0xFF, 0xFF, '9', '8', '7', '6'}));
  // Unlike the write on OK, this one must not copy the station into the phone record.
  EXPECT_EQ(std::vector<BYTE>(db_, db_ + kPhoneDbSize), db_before);
}

}  // namespace
