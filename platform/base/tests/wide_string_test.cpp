// Wide-string functions for WCHAR, beside the C library's wchar_t ones.
#include "platform/base/wide_string.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Passes literals to the WCHAR string functions and compares results, end positions and buffer
// contents with fixed expectations. Within a test, several checks reuse one buffer, so its
// statements depend on their order: each append or failed copy starts from what the line before
// left. The last test calls the wchar_t versions to show that both sets can be used in one source
// file.
TEST(WideStringTest, CopyingAndConcatenation) {
  WCHAR buffer[16];
  EXPECT_EQ(wcslen(wcscpy(buffer, u"abc")), 3u);
  wcscat(buffer, u"de");
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  // The count limits the units taken from the source, not the buffer size: "abcde" gains "fg" and
  // a terminator.
  wcsncat(buffer, u"fghij", 2);
  EXPECT_EQ(std::u16string(buffer), u"abcdefg");
  WCHAR padded[6];
  // A source shorter than the count is padded with zeros to the full six units.
  wcsncpy(padded, u"xy", 6);
  EXPECT_EQ(padded[2], 0);
  EXPECT_EQ(padded[5], 0);
  EXPECT_EQ(wcsnlen(u"abcdef", 4), 4u);
  // Here the count includes the terminator, so 5 keeps four units, "trun".
  lstrcpyn(buffer, u"truncate me", 5);
  EXPECT_EQ(std::u16string(buffer), u"trun");
  EXPECT_EQ(lstrlen(nullptr), 0);
  EXPECT_EQ(lstrlen(lstrcat(buffer, u"!")), 5);
  WCHAR* dup = _wcsdup(u"dup");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(wcscmp(dup, u"dup"), 0);
  // The duplicate is the caller's to release, with the C library's free.
  std::free(dup);
  EXPECT_EQ(_wcsdup(nullptr), nullptr);
}

TEST(WideStringTest, ComparingAndSearching) {
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_LT(wcscmp(u"ab", u"abc"), 0);
  // 0xD55C would be negative as a signed 16-bit value and would sort before 'a'.
  EXPECT_GT(wcscmp(u"\uD55C", u"a"), 0);  // by code unit, unsigned
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(_wcsicmp(u"Content-Length", u"content-LENGTH"), 0);
  EXPECT_LT(_wcsicmp(u"a", u"B"), 0);
  EXPECT_EQ(_wcsnicmp(u"SIP/2.0", u"sip/1.0", 4), 0);
  EXPECT_EQ(lstrcmpi(u"ABC", u"abc"), 0);
  const WCHAR* text = u"a=b;c=d";
  EXPECT_EQ(wcschr(text, u';') - text, 3);
  // The terminator counts as part of the string, so searching for 0 finds it at index 7.
  EXPECT_EQ(wcschr(text, 0) - text, 7);
  EXPECT_EQ(wcschr(text, u'x'), nullptr);
  EXPECT_EQ(wcsrchr(text, u'=') - text, 5);
  EXPECT_EQ(wcsstr(text, u"c=") - text, 4);
  EXPECT_EQ(wcsstr(text, u"") - text, 0);
  EXPECT_EQ(wcsstr(text, u"zz"), nullptr);
  EXPECT_EQ(wcspbrk(text, u";=") - text, 1);
  EXPECT_EQ(wcsspn(text, u"a="), 2u);
  EXPECT_EQ(wcscspn(text, u";"), 3u);
  WCHAR mutable_text[] = u"MiXed \u00C0";
  EXPECT_EQ(std::u16string(_wcslwr(mutable_text)), u"mixed \u00E0");
  EXPECT_EQ(std::u16string(_wcsupr(mutable_text)), u"MIXED \u00C0");
}

TEST(WideStringTest, NumbersHaveThe32BitLimits) {
  struct Case {
    const WCHAR* text;
    int base;
    long expected;
    // Units from the start of the text to the end pointer, with leading blanks and sign included;
    // 0 when no number was found.
    int consumed;
  };
  // Out-of-range values stop at the 32-bit limits, even where long has 64 bits, yet all their
  // digits are consumed. Base 0 takes the base from the prefix: "017" is octal, 1 * 8 + 7 = 15. In
  // "0x" no hex digit follows, so only the "0" is a number and the end pointer rests on the 'x'.
  const Case cases[] = {
      {u"  42xyz", 10, 42, 4},
      {u"-17", 10, -17, 3},
      {u"+8", 10, 8, 2},
      {u"0x1F", 16, 31, 4},
      {u"0x1F", 0, 31, 4},
      {u"017", 0, 15, 3},
      {u"99999999999", 10, 2147483647L, 11},
      {u"-99999999999", 10, -2147483647L - 1, 12},
      {u"abc", 10, 0, 0},
      {u"-", 10, 0, 0},
      {u"0x", 16, 0, 1},
  };
  for (const Case& c : cases) {
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.expected) << static_cast<int>(c.text[0]);
    EXPECT_EQ(end - c.text, c.consumed);
  }
  EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 4294967295UL);
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 4294967295UL);
  // A minus sign negates within 32 bits: 4294967296 - 1 = 4294967295.
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 4294967295UL);
  EXPECT_EQ(_wtoi(u" 5060 "), 5060);
  EXPECT_EQ(_wtoi(u"x"), 0);
  EXPECT_EQ(_wtol(u"-3000000000"), -2147483647L - 1);
  EXPECT_DOUBLE_EQ(_wtof(u" 1.5e2x"), 150.0);
  WCHAR* end = nullptr;
  const WCHAR* q = u"0.5;q";
  EXPECT_DOUBLE_EQ(wcstod(q, &end), 0.5);
  EXPECT_EQ(end - q, 3);
}

TEST(WideStringTest, NumbersToText) {
  WCHAR buffer[80];
  EXPECT_EQ(std::u16string(_itow(-123, buffer, 10)), u"-123");
  EXPECT_EQ(std::u16string(_itow(255, buffer, 16)), u"ff");
  // In base 16 a negative value is written as its 32-bit pattern without a sign; base 10 writes
  // the minus.
  EXPECT_EQ(std::u16string(_itow(-1, buffer, 16)), u"ffffffff");
  EXPECT_EQ(std::u16string(_itow(5, buffer, 2)), u"101");
  EXPECT_EQ(std::u16string(_itow(-2147483647 - 1, buffer, 10)), u"-2147483648");
  EXPECT_EQ(std::u16string(_ultow(4294967295UL, buffer, 10)), u"4294967295");
  EXPECT_EQ(std::u16string(_i64tow(-9000000000LL, buffer, 10)), u"-9000000000");
  // The longest result: 64 binary digits and a terminator, which the 80 units of buffer hold.
  EXPECT_EQ(std::u16string(_ui64tow(~0ULL, buffer, 2)).size(), 64u);
  // An unsupported base leaves an empty string rather than stale text.
  EXPECT_EQ(std::u16string(_itow(7, buffer, 99)), u"");
}

TEST(WideStringTest, CharacterClassesAndCase) {
  EXPECT_EQ(towupper(u'a'), u'A');
  EXPECT_EQ(towlower(u'Z'), u'z');
  EXPECT_EQ(towupper(u'\u00FF'), u'\u0178');
  EXPECT_EQ(towupper(u'\u0430'), u'\u0410');  // Cyrillic
  EXPECT_EQ(towlower(u'\u0401'), u'\u0451');
  EXPECT_EQ(towupper(u'\u03B1'), u'\u0391');  // Greek
  EXPECT_EQ(towupper(u'\u0101'), u'\u0100');
  // In this range the capital has the odd code, whereas U+0101 above is an odd small letter, so
  // parity alone can't decide the case.
  EXPECT_EQ(towlower(u'\u0139'), u'\u013A');
  EXPECT_EQ(towupper(u'\uFF41'), u'\uFF21');  // full width
  EXPECT_EQ(towupper(u'\uD55C'), u'\uD55C');  // Korean has no case
  // The division sign sits among the small Latin letters; a plain subtraction of 0x20 would turn
  // it into the multiplication sign.
  EXPECT_EQ(towupper(u'\u00F7'), u'\u00F7');
  EXPECT_TRUE(iswspace(u'\t'));
  EXPECT_TRUE(iswspace(u'\u3000'));
  EXPECT_FALSE(iswspace(u'a'));
  EXPECT_TRUE(iswdigit(u'7'));
  EXPECT_FALSE(iswdigit(u'\uFF17'));
  EXPECT_TRUE(iswxdigit(u'F'));
  EXPECT_TRUE(iswalpha(u'\uD55C'));
  EXPECT_TRUE(iswalnum(u'3'));
  EXPECT_TRUE(iswupper(u'Q'));
  EXPECT_TRUE(iswlower(u'q'));
}

TEST(WideStringTest, BoundedCopiesNeverOverrun) {
  WCHAR small[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(wcscpy_s(small, u"abc"), 0);
  EXPECT_EQ(std::u16string(small), u"abc");
  // Four units and a terminator need five places. The failed copy empties the buffer instead of
  // leaving a part.
  EXPECT_EQ(wcscpy_s(small, u"abcd"), ERANGE);
  EXPECT_EQ(small[0], 0);
  // _TRUNCATE keeps what fits, three units and a terminator, and reports the cut through
  // STRUNCATE.
  EXPECT_EQ(wcsncpy_s(small, 4, u"abcdef", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::u16string(small), u"abc");
  EXPECT_EQ(wcsncpy_s(small, 4, u"abcdef", 2), 0);
  EXPECT_EQ(std::u16string(small), u"ab");
  EXPECT_EQ(wcscat_s(small, u"c"), 0);
  EXPECT_EQ(std::u16string(small), u"abc");
  EXPECT_EQ(wcscat_s(small, u"d"), ERANGE);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(wcscpy_s(nullptr, 4, u"a"), EINVAL);
  EXPECT_EQ(swprintf_s(small, 4, u"%d", 12345), -1);
  EXPECT_EQ(small[0], 0);
  char narrow[4];
  EXPECT_EQ(_snprintf(narrow, 4, "%s", "abc"), 3);
  // %S takes a WCHAR string in a narrow format. Four characters leave no room for the terminator,
  // so the result is -1 and the text is cut to "abc".
  EXPECT_EQ(_snprintf(narrow, 4, "%S", u"abcd"), -1);
  EXPECT_EQ(std::string(narrow), "abc");
  EXPECT_EQ(_tcslen(_T("tchar")), 5u);
}

TEST(WideStringTest, CLibraryWideFunctionsStillWork) {
  EXPECT_EQ(::wcslen(L"wchar_t"), 7u);
  EXPECT_EQ(std::wcstol(L"12", nullptr, 10), 12);
  EXPECT_EQ(std::stoi(std::wstring(L"34")), 34);
}

}  // namespace
