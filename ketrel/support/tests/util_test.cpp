// CUtil: field scanning, numbers, time, the UTF-8 coder (against Python's
// codecs), unescaping, paths and the password scrambler (Adler-32 from zlib).
#include "ketrel/support/util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "ketrel/support/passwd_scrambler.h"
#include "ketrel/support/str_ansi.h"
#include "platform/base/time.h"

namespace {

std::u16string U(const CString& text) { return text.str(); }

TEST(CUtilTest, GetSubFieldWalksTheFields) {
  int position = 0;
  EXPECT_EQ(U(CUtil::getSubField(u"a,b", u",", position)), u"a");
  EXPECT_EQ(position, 2);
  EXPECT_EQ(U(CUtil::getSubField(u"a,b", u",", position)), u"b");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(U(CUtil::getSubField(u"a,b", u",", position)), u"");
  EXPECT_EQ(position, -1);
  position = 0;
  EXPECT_EQ(U(CUtil::getSubField(u"x\r\ny", u"\r\n", position)), u"x");
  EXPECT_EQ(position, 3);
  // Bounded: a start past the end gives "" and ends the walk.
  position = 10;
  EXPECT_EQ(U(CUtil::getSubField(u"a,b", u",", position)), u"");
  EXPECT_EQ(position, -1);
  position = 3;  // exactly at the end: the empty last field
  EXPECT_EQ(U(CUtil::getSubField(u"a,b", u",", position)), u"");
  EXPECT_EQ(position, -1);
  position = 0;
  EXPECT_EQ(U(CUtil::getSubField(u"a,b", u"", position)), u"a,b");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(U(CUtil::getFirstLine(u"INVITE x SIP/2.0\r\nVia: y\r\n")), u"INVITE x SIP/2.0");
  EXPECT_EQ(U(CUtil::getFirstLine(u"no line end")), u"no line end");
}

TEST(CUtilTest, EqualSubField) {
  struct Case {
    const char16_t* text;
    const char16_t* value;
    int position;
    bool expected;
  };
  const Case cases[] = {
      {u"abc;def", u"abc", 0, true},  {u"abc;def", u"ab", 0, false},
      {u"abc;def", u"ABC", 0, false}, {u"abcdef", u"abcdef", 0, false},
      {u"x;abc;", u"abc", 2, true},   {u"abc;", u"abc", 99, false},
      {u"abc;", u"abc", -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CUtil::equalSubField(c.text, u";", c.value, c.position), c.expected) << c.position;
  }
}

TEST(CUtilTest, SubstringIsBounded) {
  EXPECT_EQ(U(CUtil::substring(u"abcdef", 2, 3)), u"cde");
  EXPECT_EQ(U(CUtil::substring(u"abcdef", 4, 10)), u"ef");
  EXPECT_EQ(U(CUtil::substring(u"abcdef", 6, 1)), u"");
  EXPECT_EQ(U(CUtil::substring(u"abcdef", 100, 1)), u"");
  EXPECT_EQ(U(CUtil::substring(u"abcdef", -1, 2)), u"");
  EXPECT_EQ(U(CUtil::substring(u"abcdef", 1, -2)), u"");
  EXPECT_EQ(U(CUtil::substring(nullptr, 0, 2)), u"");
}

TEST(CUtilTest, NumberTexts) {
  struct IntCase {
    const char16_t* text;
    bool ok;
    int value;
  };
  const IntCase cases[] = {
      {u"12x", false, 12},
      {u"", true, 0},
      {u"42", true, 42},
      {u"  -17", true, -17},
      {u"+5", true, 5},
      {u"x", false, 0},
      {u"-", false, 0},
      {u"2147483647", true, 2147483647},
      {u"-2147483648", true, INT_MIN},
      {u"99999999999999999999999", true, INT_MAX},  // saturates
      {u"-99999999999999999999999", true, INT_MIN},
  };
  for (const IntCase& c : cases) {
    int value = 12345;
    EXPECT_EQ(CUtil::StringToInt(c.text, value), c.ok) << CString(c.text).GetLength();
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(CUtil::toInteger(c.text), c.value);
  }
  EXPECT_EQ(CUtil::toInteger(u" 12abc"), 12);
  EXPECT_EQ(CUtil::StringToUInt(u"12x"), 0u);
  EXPECT_EQ(CUtil::StringToUInt(u"4294967295"), 4294967295u);
  EXPECT_EQ(CUtil::StringToUInt(u"99999999999999"), 4294967295u);
  EXPECT_EQ(CUtil::StringToUInt(u"17"), 17u);
  EXPECT_EQ(U(CUtil::toString(-42)), u"-42");
  EXPECT_EQ(U(CUtil::UIntToString(4294967295u)), u"4294967295");
  EXPECT_EQ(std::u16string(CUtil::BoolToStr(2)), u"TRUE");
  EXPECT_EQ(std::u16string(CUtil::BoolToStr(0)), u"FALSE");
  EXPECT_EQ(std::u16string(CUtil::BoolToStrS(1)), u"T");
  EXPECT_EQ(std::u16string(CUtil::BoolToStrS(0)), u"F");
  EXPECT_EQ(U(CUtil::FormatStr(u"%s=%S;%d", u"a", "b", 3)), u"a=b;3");
  CString padded = u"  \t x y \r\n";
  CUtil::TrimAll(padded);
  EXPECT_EQ(U(padded), u"x y");
}

TEST(CUtilTest, GetSysTimeCountsSecondsSince1970) {
  platform::ManualClock clock;
  SYSTEMTIME day_two = {1970, 1, 5, 2, 0, 0, 0, 0};
  clock.SetLocalOffsetSeconds(0);
  clock.SetLocalTime(day_two);
  platform::SetClockForTesting(&clock);
  EXPECT_EQ(CUtil::getSysTime(), 86400u);
  clock.Advance(1999);
  EXPECT_EQ(CUtil::getSysTime(), 86401u);
  platform::SetClockForTesting(nullptr);
}

// UTF-8 bytes from Python 3: "é".encode("utf-8") and so on.
TEST(CUtilTest, EncodeToUtf8) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"abc", "abc"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u07FF", "\xDF\xBF"},
      {u"\u0800", "\xE0\xA0\x80"},
      {u"\uAC00", "\xEA\xB0\x80"},  // first Korean syllable
      {u"\uFFFF", "\xEF\xBF\xBF"},
      // A surrogate pair: each unit by itself, six bytes.
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
  };
  for (const Case& c : cases) {
    CStrAnsi out;
    EXPECT_TRUE(CUtil::EncodeToUTF8(c.text.c_str(), out));
    EXPECT_EQ(std::string(out.GetString()), c.bytes);
    EXPECT_EQ(out.GetLength(), static_cast<int>(c.bytes.size()));
  }
  CStrAnsi untouched;
  untouched.Append("keep");
  EXPECT_TRUE(CUtil::EncodeToUTF8(u"", untouched));
  EXPECT_TRUE(CUtil::EncodeToUTF8(nullptr, untouched));
  EXPECT_STREQ(untouched.GetString(), "keep");
  // Longer than the byte string's block: it grows.
  std::u16string long_text(700, u'\uAC00');
  CStrAnsi grown;
  CUtil::EncodeToUTF8(long_text.c_str(), grown);
  EXPECT_EQ(grown.GetLength(), 2100);
}

// Expected units: Python's bytes.decode("utf-8") for the valid forms; for the
// invalid ones, the library's lenient rules (a stray byte stands for itself,
// an overlong form is U+FFFD, a cut-off sequence ends the text).
TEST(CUtilTest, DecodeFromUtf8EdgeCases) {
  struct Case {
    const char* bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"\xC3\xA9", u"\u00E9"},
      {"\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x82", u"\uAC00\uAC01\uAC02"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // surrogate pair D83D DE00
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xF4\x90\x80\x80", u"\uFFFD"},              // above U+10FFFF
      {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},  // the encoder's own form
      {"\xA9", u"\u00A9"},                          // stray continuation byte
      {"a\xFEz\xFF", u"a\u00FEz\u00FF"},
      {"\xC0\x80z", u"\uFFFDz"},    // overlong zero: not a terminator
      {"\xE0\x80\xAF", u"\uFFFD"},  // overlong '/'
      {"\xF0\x80\x80\x80", u"\uFFFD"},
      {"\xF8\x88\x80\x80\x80", u"\uFFFD"},  // 5-byte form
      {"ab\xE4\xBD", u"ab"},                // cut off by the end
      {"ab\xF0\x9F\x98", u"ab"},
      {"\xE4"
       "AB",
       u"\u00E4"
       "AB"},  // lead without continuation
  };
  for (const Case& c : cases) {
    CString out;
    EXPECT_TRUE(CUtil::DecodeFromUTF8(c.bytes, out)) << c.bytes;
    EXPECT_EQ(U(out), c.text) << c.bytes;
  }
  CString kept = u"kept";
  EXPECT_FALSE(CUtil::DecodeFromUTF8("", kept));
  EXPECT_FALSE(CUtil::DecodeFromUTF8(nullptr, kept));
  EXPECT_EQ(U(kept), u"kept");
}

TEST(CUtilTest, Utf8RoundTripThroughTheEncoder) {
  const std::u16string text = u"SIP \uD55C\uAE00 \u00E9 \U0001F600 end";
  CStrAnsi bytes;
  CUtil::EncodeToUTF8(text.c_str(), bytes);
  CString back;
  ASSERT_TRUE(CUtil::DecodeFromUTF8(bytes.GetString(), back));
  EXPECT_EQ(U(back), text);
}

TEST(CUtilTest, Utf8BufferFormsCheckTheTerminator) {
  // "가" in CP949 is B0 A1 (Python: "가".encode("cp949")); UTF-8 EA B0 80.
  const char* ansi = "\xB0\xA1x";
  char buffer[8];
  memset(buffer, 'Z', sizeof(buffer));
  EXPECT_EQ(CUtil::UTF8_Encode(ansi, buffer, 4), 4);  // 4 bytes + terminator do not fit
  EXPECT_EQ(buffer[0], 'Z');
  EXPECT_EQ(CUtil::UTF8_Encode(ansi, buffer, 5), 4);
  EXPECT_STREQ(buffer, "\xEA\xB0\x80x");
  EXPECT_EQ(CUtil::UTF8_Encode(ansi, nullptr, 0), 4);

  memset(buffer, 'Z', sizeof(buffer));
  EXPECT_EQ(CUtil::UTF8_Decode("\xEA\xB0\x80x", buffer, 3), 4);  // does not fit
  EXPECT_EQ(buffer[0], 'Z');
  EXPECT_EQ(CUtil::UTF8_Decode("\xEA\xB0\x80x", buffer, 4), 4);
  EXPECT_STREQ(buffer, ansi);
  EXPECT_EQ(CUtil::UTF8_Decode("", buffer, 4), 0);

  // The wide forms go through the ANSI code page byte by byte.
  EXPECT_EQ(U(CUtil::EncodeToUTF8(u"abc")), u"abc");
  EXPECT_EQ(U(CUtil::EncodeToUTF8(u"")), u"");
  EXPECT_EQ(U(CUtil::DecodeFromUTF8(u"abc")), u"abc");
  EXPECT_EQ(CUtil::StrLenB(u"\uAC00a"), 3);
  EXPECT_EQ(CUtil::StrLenB(nullptr), 0);
}

TEST(CUtilTest, Unescape) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"a+b%41%4", u"a bA"}, {u"%zz1", u"?z1"},  {u"%4z9", u"?9"},    {u"%", u""},
      {u"x%2", u"x"},         {u"%7e%7E", u"~~"}, {u"%e9", u"\u00E9"}, {u"plain", u"plain"},
  };
  for (const Case& c : cases) {
    CString text = c.in;
    CUtil::Unescape(text);
    EXPECT_EQ(U(text), std::u16string(c.out)) << CString(c.in).GetLength();
  }
}

TEST(CUtilTest, PathParts) {
  CString dir;
  CUtil::ExtractDirName(u"\\a\\b.txt", dir);
  EXPECT_EQ(U(dir), u"\\a\\");
  CUtil::ExtractDirName(u"b.txt", dir);
  EXPECT_EQ(U(dir), u".\\");
  CUtil::ExtractDirName(u"x/y/z", dir);
  EXPECT_EQ(U(dir), u"x/y/");
  EXPECT_EQ(U(CUtil::ExtractFileName(u"\\a\\b.txt")), u"b.txt");
  EXPECT_EQ(U(CUtil::ExtractFileName(u"b.txt")), u"b.txt");
  EXPECT_EQ(U(CUtil::ExtractFileName(u"a/b\\c")), u"c");
}

TEST(CUtilTest, AdlerSumIsZlibs) {
  // zlib's documented example: Adler-32 of "Wikipedia" is 0x11E60398 (300286872).
  const unsigned char text[] = "Wikipedia";
  EXPECT_EQ(adler32(adler32(0L, Z_NULL, 0), text, 9), 300286872u);
}

// Expected values computed with Python's zlib.adler32 over the same steps
// (mixing bytes 4B 74 6C, filler '#', CP949 narrowing).
TEST(CUtilTest, EncryptPasswd) {
  struct Case {
    const char16_t* password;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"", u"IRfQVxIYoYFKNODO"},
      {u"1234", u"SCZQJCJGzOGIRODY"},
      {u"password", u"LTI2VFPPAAKBEFFB"},
      {u"abcdefghijklmnop", u"WCDMGKVGSWOIKOHY"},
      {u"abcdefghijklmnopqrst", u"WCDMGKVGSWOIKOHY"},  // only the first 16 bytes
      {u"\uBE44\uBC00\uBC88\uD638", u"EMBKTXYOFBPSi0IS"},
      {u"99", u"DY0G6JlwSFUQGDG"},  // the digest holds a zero byte: 15 characters
  };
  for (const Case& c : cases) {
    CString result = CUtil::EncryptPasswd(c.password);
    EXPECT_EQ(U(result), std::u16string(c.expected));
    EXPECT_LE(result.GetLength(), 16);
    for (int i = 0; i < result.GetLength(); ++i) {
      WCHAR ch = result[i];
      EXPECT_TRUE((ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') ||
                  (ch >= u'a' && ch <= u'z'));
    }
  }
  EXPECT_EQ(U(CUtil::EncryptPasswd(nullptr)), u"");
  // Another setting gives another result: the values are one setting.
  ketrel::PasswdScramblerSetting other = {{1, 2, 3}, '*'};
  EXPECT_NE(U(ketrel::ScramblePassword(u"1234", other)), u"SCZQJCJGzOGIRODY");
}

}  // namespace
