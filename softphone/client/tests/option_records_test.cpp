// The option records: defaults at their offsets, bounded path fields, and the
// repair of an unreadable login record.
#include "softphone/client/option_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds the option records in memory and checks them byte by byte at fixed offsets, so the tests
// pin the record layout as well as the values. Text fields are read back through GetRecordText,
// single values straight from the byte array. A field that moves, or a path that runs into its
// neighbour, shows up as a wrong byte at a known offset.
TEST(OptionRecords, DefaultsStandAtTheirOffsets) {
  LocalOption option;
  // The 0x5A fill makes the zeros count: a byte expected to be 0 passes only if the defaults
  // really wrote it.
  std::memset(option.bytes, 0x5A, sizeof(option.bytes));
  SetLocalOptionDefaults(&option, CString(u"\\Program Files\\Softphone"), kLanguageKorean, false);

  struct Field {
    size_t offset;
    BYTE value;
  } fields[] = {
      {16, 1},   {17, 0},   {28, 6},    {32, 150}, {33, 150}, {35, 150}, {36, 150},
      {37, 0},   {38, 0},   {39, 0},    {40, 1},   {41, 1},   {42, 0},   {43, 1},
      {909, 0},  {910, 30}, {911, 1},   {912, 1},  {913, 1},  {914, 1},  {915, 0xAB},
      {53, 0},   {20, 0},   {1215, 0},
  };
  for (const Field& f : fields) EXPECT_EQ(option.bytes[f.offset], f.value) << "offset " << f.offset;
  // The same byte read as signed: 0xAB is 171, and 171 - 256 = -85.
  EXPECT_EQ(static_cast<signed char>(option.bytes[915]), -85);
  // Read as four bytes, so 29 to 31 must have been cleared too; left at the fill they would make
  // the number huge.
  EXPECT_EQ(GetRecordDword(option.bytes, 28), 6u);
  EXPECT_EQ(GetRecordText(option.bytes, 709, 200),
            CString(u"\\Program Files\\Softphone\\ring\\ring_Normal.wav"));
  EXPECT_EQ(GetRecordText(option.bytes, 453, 256),
            CString(u"\\Program Files\\Softphone\\skin\\default\\skin.ini"));

  // The record is reused, not refilled: bytes 42 and 911 held 0 and 1 after the first call and
  // must now be swapped.
  SetLocalOptionDefaults(&option, CString(u"\\x"), kLanguageEnglish, true);
  EXPECT_EQ(option.bytes[42], 1);  // noise-reduction policy on the P2080
  EXPECT_EQ(option.bytes[911], 0);
}

TEST(OptionRecords, PathsAreCutToTheirFieldAndTerminated) {
  LocalOption option;
  CString long_dir(u'd', 300);
  SetLocalOptionDefaults(&option, long_dir, kLanguageKorean, false);
  // Of 300 characters 199 stay; the terminator takes the field's last byte, 908.
  EXPECT_EQ(option.bytes[709 + 199], 0);
  EXPECT_EQ(GetRecordText(option.bytes, 709, 200).GetLength(), 199);
  EXPECT_EQ(option.bytes[909], 0);  // the field after the ring path is untouched

  // A Korean folder name is written as two-byte CP949 characters and never cut in
  // the middle of one.
  BYTE field[6] = {1, 1, 1, 1, 1, 1};
  // Three syllables need six bytes, leaving none for the terminator. Five usable bytes hold two
  // whole syllables, and the odd fifth byte is zeroed.
  SetRecordText(field, 0, 6, CString(u"가나다"));
  EXPECT_EQ(GetRecordText(field, 0, 6), CString(u"가나"));
  EXPECT_EQ(field[4], 0);
  EXPECT_EQ(field[5], 0);
}

TEST(OptionRecords, RepairKeepsTheStationAndSetsPasswordAndPort) {
  RegisterOption option{};
  option.bytes[8] = 0x10;
  option.bytes[9] = 0x01;
  option.bytes[10] = 0xFF;
  option.bytes[11] = 0xFF;
  RepairRegisterOption(&option, "8057");
  EXPECT_EQ(std::memcmp(option.bytes + 12, "8057", 4), 0);
  EXPECT_EQ(option.bytes[16], 0);
  // The port lies low byte first: 6000 is 0x1770, so byte 6 is 0x70 and byte 7 is 0x17.
  EXPECT_EQ(option.bytes[6] | (option.bytes[7] << 8), 6000);
  EXPECT_EQ(option.bytes[8], 0x10);
  EXPECT_EQ(option.bytes[9], 0x01);
  EXPECT_EQ(option.bytes[0], 0);
}

TEST(OptionRecords, LanguageFromSystemLanguage) {
  struct Case {
    WORD lang_id;
    BYTE language;
  } cases[] = {{1042, 1}, {1040, 2}, {1031, 4}, {1033, 0}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(LanguageFromLangId(c.lang_id), c.language) << c.lang_id;
}

}  // namespace
