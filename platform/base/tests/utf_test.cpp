// The UTF-8 coder at the byte level: measuring, capacity, invalid pieces.
#include "platform/base/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// Checks the UTF-8 coder on raw byte strings. A null output with zero capacity measures, and short
// buffers filled with '#' show which units were written. One test feeds in all 65536 byte pairs,
// and the last encodes characters at the borders of each length and decodes them again.
TEST(UtfTest, MeasuresAndStopsAtTheCapacity) {
  const std::string hello = "\xEC\x95\x88\xEB\x85\x95 \xF0\x9F\x98\x80";  // 안녕 😀
  EXPECT_EQ(DecodeUtf8(hello.data(), hello.size(), nullptr, 0, nullptr), 5u);
  WCHAR out[3] = {u'#', u'#', u'#'};
  // The result stays the full length of 5 (two syllables, a space, a surrogate pair) though just
  // two units fit.
  EXPECT_EQ(DecodeUtf8(hello.data(), hello.size(), out, 2, nullptr), 5u);
  EXPECT_EQ(out[0], u'\uC548');
  EXPECT_EQ(out[1], u'\uB155');
  EXPECT_EQ(out[2], u'#');
  char bytes[4] = {'#', '#', '#', '#'};
  // The syllable needs three bytes and the buffer has two, so bytes[2] must stay untouched.
  EXPECT_EQ(EncodeUtf8(u"\uC548a", 2, bytes, 2, nullptr), 4u);
  EXPECT_EQ(bytes[2], '#');
}

TEST(UtfTest, EveryTwoByteSequenceDecodesWithoutReadingPastTheInput) {
  // Each input is exactly two bytes in its own allocation; ASan catches over-reads.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      std::string input{static_cast<char>(a), static_cast<char>(b)};
      input.shrink_to_fit();
      bool invalid = false;
      const size_t n = DecodeUtf8(input.data(), 2, nullptr, 0, &invalid);
      ASSERT_GE(n, 1u);
      ASSERT_LE(n, 2u);
      // Lead bytes C0 and C1 are left out because they could only encode ASCII in overlong form.
      const bool valid_pair = a >= 0xC2 && a <= 0xDF && b >= 0x80 && b <= 0xBF;
      const bool both_ascii = a < 0x80 && b < 0x80;
      ASSERT_EQ(!invalid, valid_pair || both_ascii) << a << " " << b;
    }
  }
}

TEST(UtfTest, RoundTripsEveryPlane) {
  std::u16string text;
  for (char32_t cp : {0x1u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0xFFFFu}) {
    text.push_back(static_cast<char16_t>(cp));
  }
  text += u"\U00010000\U0010FFFF";
  bool invalid = false;
  const std::string bytes = ToUtf8(text);
  EXPECT_EQ(FromUtf8(bytes), text);
  DecodeUtf8(bytes.data(), bytes.size(), nullptr, 0, &invalid);
  EXPECT_FALSE(invalid);
  EXPECT_EQ(bytes.size(), 1 + 1 + 2 + 2 + 3 + 3 + 3 + 3 + 3 + 4 + 4u);
}

}  // namespace
}  // namespace platform
