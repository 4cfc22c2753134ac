// CA2W and CW2A against iconv's CP949 tables (Python's cp949 codec gives the
// same bytes), with the inline-or-heap boundary at 512 units.
#include "ketrel/support/convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/codepage.h"

namespace {

bool IsInside(const void* p, const void* object, size_t size) {
  const char* c = static_cast<const char*>(p);
  const char* o = static_cast<const char*>(object);
  return c >= o && c < o + size;
}

// Korean text and its CP949 bytes: "한국어 SIP" (python3: "한국어 SIP".encode("cp949")).
const char16_t kKorean[] = u"\uD55C\uAD6D\uC5B4 SIP";
const char kKoreanCp949[] = "\xC7\xD1\xB1\xB9\xBE\xEE SIP";

TEST(ConvertTest, KoreanThroughTheAnsiCodePage) {
  CW2A narrow(kKorean);
  ASSERT_NE(static_cast<char*>(narrow), nullptr);
  EXPECT_STREQ(narrow, kKoreanCp949);
  CA2W wide(kKoreanCp949);
  ASSERT_NE(static_cast<WCHAR*>(wide), nullptr);
  EXPECT_EQ(std::u16string(wide), std::u16string(kKorean));
  CW2A utf8(kKorean, CP_UTF8);  // longer than two bytes a character: measured
  EXPECT_STREQ(utf8, "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 SIP");
}

TEST(ConvertTest, NullInputGivesNull) {
  EXPECT_EQ(static_cast<WCHAR*>(CA2W(nullptr)), nullptr);
  EXPECT_EQ(static_cast<char*>(CW2A(nullptr)), nullptr);
  EXPECT_EQ(static_cast<const char*>(CA2CA(nullptr, 949)), nullptr);
  const char* text = "same";
  EXPECT_EQ(static_cast<const char*>(CA2CA(text, 949)), text);
  const WCHAR* wide = u"same";
  EXPECT_EQ(static_cast<const WCHAR*>(CW2CW(wide, 1)), wide);
}

TEST(ConvertTest, InlineOrHeapBoundary) {
  struct Case {
    size_t length;
    bool inline_buffer;
  };
  for (Case c : {Case{511, true}, Case{512, false}, Case{600, false}, Case{0, true}}) {
    std::string text(c.length, 'a');
    CA2W wide(text.c_str());
    ASSERT_NE(static_cast<WCHAR*>(wide), nullptr);
    EXPECT_EQ(IsInside(wide, &wide, sizeof(wide)), c.inline_buffer) << c.length;
    EXPECT_EQ(std::u16string(wide).size(), c.length);
  }
  for (Case c : {Case{255, true}, Case{256, false}, Case{1000, false}}) {
    std::u16string text(c.length, u'\uAC00');  // two bytes each in CP949
    CW2A narrow(text.c_str());
    ASSERT_NE(static_cast<char*>(narrow), nullptr);
    EXPECT_EQ(IsInside(narrow, &narrow, sizeof(narrow)), c.inline_buffer) << c.length;
    EXPECT_EQ(strlen(narrow), 2 * c.length);
  }
}

TEST(ConvertTest, FailedConversionGivesNullNotAnUnterminatedBuffer) {
  // An unknown code page makes the underlying call fail.
  EXPECT_EQ(static_cast<WCHAR*>(CA2W("abc", 12345)), nullptr);
  EXPECT_EQ(static_cast<char*>(CW2A(u"abc", 12345)), nullptr);
}

}  // namespace
