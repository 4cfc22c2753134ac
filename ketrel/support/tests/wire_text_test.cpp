// Wire bytes as text and back: every byte sequence survives, valid UTF-8 reads
// as its characters, and the byte-text helpers keep non-ASCII text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ketrel/support/util.h"
#include "ketrel/support/wire_text.h"

namespace {

// Checks two converter pairs in both directions: WireToText with TextToWire, and the CUtil UTF-8
// helpers. A byte that belongs to no valid UTF-8 sequence is expected as the unit 0xDC00 plus its
// value, so 0x80 reads as U+DC80 and can be turned back into that one byte. The CUtil pair instead
// holds each UTF-8 byte in a wide unit of its own.
TEST(WireTextTest, ValidUtf8ReadsAsItsCharacters) {
  const struct {
    std::string bytes;
    std::u16string text;
  } rows[] = {
      {"", u""},
      {"abc", u"abc"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xED\x95\x9C\xEA\xB8\x80", u"\uD55C\uAE00"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ketrel::WireToText(row.bytes).str(), row.text);
    EXPECT_EQ(ketrel::TextToWire(CString(row.text)), row.bytes);
  }
}

TEST(WireTextTest, BytesThatAreNoUtf8StandForThemselves) {
  const struct {
    std::string bytes;
    std::u16string text;
  } rows[] = {
      {"\x80", u"\xDC80"},                              // stray continuation byte
      {"\xFF\xFE", u"\xDCFF\xDCFE"},                    // never in UTF-8
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                    // overlong '/'
      {"\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},          // overlong, 3 bytes
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},          // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
      {"\xE2\x82", u"\xDCE2\xDC82"},                    // cut short at the end
      {"\xC3(", u"\xDCC3("},                            // lead byte without continuation
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ketrel::WireToText(row.bytes).str(), row.text);
    EXPECT_EQ(ketrel::TextToWire(ketrel::WireToText(row.bytes)), row.bytes);
  }
}

TEST(WireTextTest, AnyBytesComeBackUnchanged) {
  std::string every;
  for (int i = 0; i < 256; ++i) every.push_back(static_cast<char>(i));
  EXPECT_EQ(ketrel::TextToWire(ketrel::WireToText(every)), every);

  // The fixed seed gives the same 200 strings of 0 to 63 bytes on each run, so a failing round can
  // be repeated.
  std::mt19937 random(16);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(static_cast<size_t>(random() % 64), '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    ASSERT_EQ(ketrel::TextToWire(ketrel::WireToText(bytes)), bytes) << round;
  }
}

// U+DC10 lies below U+DC80, the first unit that stands for a byte, so it is encoded by value:
// 0xDC10 gives ED B0 90.
TEST(WireTextTest, LoneSurrogatesThatStandForNoByteAreThreeBytes) {
  EXPECT_EQ(ketrel::TextToWire(CString(std::u16string(u"\xD800x", 2))), "\xED\xA0\x80x");
  EXPECT_EQ(ketrel::TextToWire(CString(std::u16string(u"\xDC10", 1))), "\xED\xB0\x90");
}

TEST(CUtilTest, WideUtf8FormsKeepNonAsciiText) {
  const std::u16string texts[] = {u"abc", u"\uD55C\uAE00", u"caf\u00E9", u"\U0001F600"};
  for (const std::u16string& text : texts) {
    const CString bytes = CUtil::EncodeToUTF8(text.c_str());
    for (int i = 0; i < bytes.GetLength(); ++i) EXPECT_LE(bytes[i], 0xFF);
    EXPECT_EQ(CUtil::DecodeFromUTF8(bytes).str(), text);
  }
  // 0xD55C splits into 0xD, 0x15 and 0x1C, giving ED, 95 and 9C, one unit each.
  EXPECT_EQ(CUtil::EncodeToUTF8(u"\uD55C").str(), std::u16string(u"\u00ED\u0095\u009C"));
}

}  // namespace
