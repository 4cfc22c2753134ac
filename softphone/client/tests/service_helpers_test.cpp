// Packed BCD, field trimming, phone numbers for display and line breaks.
#include "softphone/client/service_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/time.h"

namespace {

// Feeds tables of inputs to the number and text helpers and compares the results with exact
// expected text or bytes. The helpers write into buffers the caller supplies, so several tests
// fill the buffer with a marker first; a missing terminator or a write too far then becomes
// visible. The clock test at the end swaps in a manual clock and puts the real one back.
TEST(ServiceHelpers, BcdToString) {
  struct Case {
    std::vector<BYTE> bcd;
    const char* text;
  } cases[] = {
      {{0x98, 0x7F, 0xFF}, "987"}, {{0xA9, 0xB8}, "*9#8"},     {{0xFF, 0x12}, ""},
      {{0x12, 0xC5, 0x34}, "12"},  {{0x10, 0x01, 0xFF, 0xFF}, "1001"}, {{0x1E}, "1"},
  };
  for (const Case& c : cases) {
    // Two characters for each byte plus a terminator. The last position must be zero even when the
    // text stops early: 0x12 0xC5 0x34 ends at the nibble C and gives "12", yet out[6] is cleared
    // as well.
    std::vector<char> out(2 * c.bcd.size() + 1, 'x');
    BcdToString(c.bcd.data(), static_cast<int>(c.bcd.size()), out.data());
    EXPECT_STREQ(out.data(), c.text);
    EXPECT_EQ(out.back(), '\0');
  }
}

TEST(ServiceHelpers, StringToBcd) {
  struct Case {
    const char* digits;
    std::vector<BYTE> bcd;
  } cases[] = {
      {"98765", {0x98, 0x76, 0x5F, 0xFF}},
      {"*#", {0xAB, 0xFF}},
      {"123456", {0x12, 0x34}},  // only 2 * outSize digits fit
      {"", {0xFF, 0xFF}},
      {"ab", {0xAB}},
  };
  for (const Case& c : cases) {
    // The output size decides the padding: "98765" in four bytes becomes 98 76 5F FF, the odd
    // digit paired with F and the rest filled with FF. "ab" packs to the same byte as "*#", so
    // unpacking cannot tell them apart.
    std::vector<BYTE> out(c.bcd.size(), 0);
    StringToBcd(c.digits, out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(out, c.bcd) << c.digits;
  }
}

TEST(ServiceHelpers, TrimFieldRight) {
  struct Case {
    std::string field;
    int length;
    std::string after;
  } cases[] = {
      {"AB      ", 2, std::string("AB\0     ", 8)},
      {"A       ", 1, std::string("A\0      ", 8)},
      {std::string("  \xFF\xFF  \0\0", 8), 0, std::string(8, '\0')},
      {"ABCDEFGH", 8, "ABCDEFGH"},
  };
  for (const Case& c : cases) {
    std::string field = c.field;
    EXPECT_EQ(TrimFieldRight(field.data(), 8), c.length);
    // Compares all eight bytes, zeros included. After "AB" only the byte at the cut becomes zero
    // and the later blanks stay, while a field of nothing but filler is cleared whole. A full
    // field gets no terminator, so its length must come from the return value.
    EXPECT_EQ(field, c.after);
  }
}

TEST(ServiceHelpers, FormatPhoneNumber) {
  struct Case {
    const char* number;
    int result;
    const char* shown;
  } cases[] = {
      {"02", 1, "02-"},
      {"0212345678", 1, "02-1234-5678"},
      {"021234567", 1, "02-123-4567"},
      {"0311234567", 1, "031-123-4567"},
      {"01012345678", 1, "010-1234-5678"},
      {"12345678", 1, "1234-5678"},
      {"123456789", 1, "1234-56789"},
      {"1234", 1, "1234"},
      {"1234*12", 1, "1234*12"},
      {"#1234", 0, "#1234"},
      {"  1234  ", 0, "1234"},
  };
  // Result 0 goes with text that is only trimmed, not grouped. Without an area code the split
  // comes after four digits, so "123456789" gives "1234-56789".
  for (const Case& c : cases) {
    char out[kFormattedPhoneNumberSize];
    EXPECT_EQ(FormatPhoneNumber(c.number, static_cast<int>(std::string(c.number).size()), out),
              c.result)
        << c.number;
    EXPECT_STREQ(out, c.shown) << c.number;
  }
}

TEST(ServiceHelpers, FormatPhoneNumberStaysInItsBuffer) {
  std::string long_number(200, '7');
  char out[kFormattedPhoneNumberSize + 8];
  std::fill(std::begin(out), std::end(out), 'z');
  EXPECT_EQ(FormatPhoneNumber(long_number.c_str(), 200, out), 1);
  // Four digits, the hyphen and 35 more digits make 40 characters; the rest of the 200 is dropped.
  EXPECT_EQ(std::string(out), "7777-" + std::string(35, '7'));
  EXPECT_EQ(out[kFormattedPhoneNumberSize], 'z');
}

TEST(ServiceHelpers, FormatDialNumber) {
  struct Case {
    std::u16string in;
    std::u16string shown;
  } cases[] = {
      {u"0212345678", u"02-1234-5678"}, {u"021234567", u"02-123-4567"},
      {u"0311234567", u"031-123-4567"}, {u"12345678", u"1234-5678"},
      {u"1234567", u"123-4567"},        {u"*1234567", u"*1234567"},
      {u"0051234", u"005-1234"},        {u"03", u"03"},
      {u"0#12345678", u"0#12345678"},   {u"", u""},
  };
  for (const Case& c : cases) {
    // Room for two hyphens and the terminator: ten digits need 13 places. FormatDialNumber is
    // given no size, so the caller must provide this much.
    std::vector<WCHAR> out(c.in.size() + 3, u'z');
    FormatDialNumber(c.in.c_str(), out.data());
    EXPECT_EQ(std::u16string(out.data()), c.shown);
  }
}

TEST(ServiceHelpers, FindLineBreaksIsBounded) {
  int breaks[256];
  // The result counts lines, not breaks: newlines at 1 and 3 make three lines, and a 0 follows the
  // last position.
  EXPECT_EQ(FindLineBreaks(u"a\nb\nc", breaks), 3);
  EXPECT_EQ(breaks[0], 1);
  EXPECT_EQ(breaks[1], 3);
  EXPECT_EQ(breaks[2], 0);
  EXPECT_EQ(FindLineBreaks(u"abc", breaks), 1);
  EXPECT_EQ(FindLineBreaks(u"abc", nullptr), -1);

  std::u16string many(600, u'\n');
  // The count stops at 256 stored breaks plus one. With the array full there is no 0 after the
  // last entry.
  EXPECT_EQ(FindLineBreaks(many.c_str(), breaks), 257);
  EXPECT_EQ(breaks[255], 255);
}

TEST(ServiceHelpers, ElapsedTicksFollowTheClock) {
  platform::ManualClock clock;
  platform::SetClockForTesting(&clock);
  DWORD start = GetTickCount();
  clock.Advance(1500);
  EXPECT_EQ(GetElapsedTicks(start), 1500u);
  platform::SetClockForTesting(nullptr);
}

}  // namespace
