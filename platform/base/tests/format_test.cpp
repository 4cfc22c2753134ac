// The formatter against a table of formats with known results.
#include "platform/base/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/base/utf.h"
#include "platform/base/wide_string.h"

namespace platform {
namespace {

// A row keeps its format apart from the call that uses it, because argument lists of differing
// types could not share one array. The arguments sit inside a captureless lambda, which converts
// to the plain pointer `run`, and the loop hands the format back to it.
struct Row {
  const WCHAR* format;
  std::u16string (*run)(const WCHAR* format);
  const char16_t* expected;
};

// The u"" prefix turns the joined literal into UTF-16, so rows can use ordinary quotes. At least
// one argument is needed after the two strings, or the call would end in a stray comma; that is
// why the "100%%|%%d" row passes a 0 that nothing prints.
#define ROW(fmt, expected, ...)                                                            \
  Row {                                                                                    \
    u"" fmt, [](const WCHAR* f) { return FormatWideString(f, __VA_ARGS__); }, u"" expected \
  }

TEST(FormatTest, WideFormatsMatchTheWindowsRules) {
  // Some rows pin less obvious rules. A negative `*` width means left alignment, so -5 with 42
  // gives "42   ", while a negative `*` precision counts as none. Precision also cuts the "(null)"
  // text to "(nu". An unknown conversion such as %y is copied as it stands and takes no argument,
  // so the 5 still reaches %d.
  const Row rows[] = {
      ROW("%d", "42", 42),
      ROW("%d", "-42", -42),
      ROW("%i|%u", "-1|4294967295", -1, 0xFFFFFFFFu),
      ROW("%5d|%-5d|%05d", "   42|42   |00042", 42, 42, 42),
      ROW("%05d", "-0042", -42),
      ROW("%+d|% d|%+d", "+5| 5|-5", 5, 5, -5),
      ROW("%.3d|%8.3d", "007|     007", 7, 7),
      ROW("%x|%X|%#x|%#X|%o|%#o", "ff|FF|0xff|0XFF|17|017", 255, 255, 255, 255, 15, 15),
      ROW("%02X%02X", "0A0B", 10, 11),
      ROW("%#06x", "0x00ff", 255),
      ROW("%I64d|%I64u", "-9000000000|18446744073709551615", -9000000000LL, ~0ULL),
      ROW("%lld|%llx", "123456789012|1cbe991a14", 123456789012LL, 123456789012LL),
      ROW("%ld|%lu", "-7|4000000000", -7L, 4000000000UL),
      ROW("%hd|%hu|%hhd|%hhu", "-1|65535|-1|255", 0xFFFF, 0xFFFF, 0xFF, 0xFF),
      ROW("%Iu", "77", static_cast<size_t>(77)),
      ROW("%s|%S", "wide|narrow", u"wide", "narrow"),
      ROW("%hs|%ls|%ws", "n|w|w", "n", u"w", u"w"),
      ROW("%-5s|%5s|%.2s|%05s", "ab   |   ab|ab|000ab", u"ab", u"ab", u"abcd", u"ab"),
      ROW("%c%C%lc%hc", "wnWN", u'w', 'n', u'W', 'N'),
      ROW("%3c|%-3c|", "  x|x  |", u'x', u'x'),
      ROW("%s", "(null)", static_cast<const WCHAR*>(nullptr)),
      ROW("%S", "(null)", static_cast<const char*>(nullptr)),
      ROW("%.3s", "(nu", static_cast<const WCHAR*>(nullptr)),
      ROW("%*d|%-*d|%.*f", "   42|42   |3.14", 5, 42, -5, 42, 2, 3.14159),
      ROW("%.*s", "abc", -1, u"abc"),
      ROW("%f|%.2f|%e|%E|%g|%G", "1.500000|2.50|1.000000e+02|1.000000E+02|0.0001|1E+20", 1.5, 2.499,
          100.0, 100.0, 0.0001, 1e20),
      ROW("%08.3f|%-8.2f|%+.1f", "-001.500|3.14    |+2.0", -1.5, 3.14159, 2.0),
      ROW("%p", "00000000000000FF", reinterpret_cast<void*>(255)),
      ROW("100%%|%%d", "100%|%d", 0),
      ROW("%y|%d", "%y|5", 5),
      ROW("%s", "\uC548\uB155\uD558\uC138\uC694", u"\uC548\uB155\uD558\uC138\uC694"),
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ToUtf8(row.run(row.format)), ToUtf8(row.expected)) << ToUtf8(row.format);
  }
}

TEST(FormatTest, NarrowFormatSwapsTheStringWidths) {
  // In a narrow format plain %s and %c take narrow text and the capitals take wide text, the
  // reverse of a wide format. The h, l and w prefixes name the width outright and mean the same in
  // both.
  EXPECT_EQ(FormatNarrowString("%s|%S|%c|%C", "narrow", u"wide", 'n', u'W'), "narrow|wide|n|W");
  EXPECT_EQ(FormatNarrowString("%hs|%ls|%ws", "n", u"w", u"w"), "n|w|w");
  EXPECT_EQ(FormatNarrowString("%-4s|%4d|%I64x", "ab", -3, 0x1234567890ULL),
            "ab  |  -3|1234567890");
  EXPECT_EQ(FormatNarrowString("%s", static_cast<const char*>(nullptr)), "(null)");
}

TEST(FormatTest, KoreanTextCrossesWidthsThroughTheAnsiCodePage) {
  // "굴림" in CP949 is B1 BC B8 B2.
  const char gulim_cp949[] = "\xB1\xBC\xB8\xB2";
  EXPECT_EQ(FormatWideString(u"[%S]", gulim_cp949), u"[\uAD74\uB9BC]");
  EXPECT_EQ(FormatNarrowString("[%S]", u"\uAD74\uB9BC"), std::string("[") + gulim_cp949 + "]");
  // One wide character may become two bytes here, so %C can add more than one unit to narrow
  // output.
  EXPECT_EQ(FormatNarrowString("%C", u'\uAD74'), "\xB1\xBC");
  // Precision bounds what is read of an unterminated narrow source.
  const char unterminated[2] = {'a', 'b'};
  EXPECT_EQ(FormatWideString(u"%.2S", unterminated), u"ab");
}

TEST(FormatTest, BoundedOutputIsAlwaysTerminatedAndReportsTheWholeLength) {
  WCHAR buffer[6];
  // The filler makes sure that a terminator found later was written by the call under test.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(_snwprintf(buffer, 6, u"%d", 12345), 5);
  EXPECT_EQ(std::u16string(buffer), u"12345");
  // Six digits and a terminator need seven units. The result is -1, yet the first five digits are
  // kept and the sixth unit holds the terminator.
  EXPECT_EQ(_snwprintf(buffer, 6, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string(buffer), u"12345");
  EXPECT_EQ(_snwprintf(buffer, 6, u"%s", u"abcdefghij"), -1);
  EXPECT_EQ(buffer[5], 0);
  EXPECT_EQ(swprintf(buffer, 3, u"%s", u"xyz"), -1);
  EXPECT_EQ(std::u16string(buffer), u"xy");
  EXPECT_EQ(swprintf(buffer, u"%03d", 7), 3);
  EXPECT_EQ(std::u16string(buffer), u"007");
}

// Gives the tests a variadic way into FormatWideV. The result is the length of the whole text
// without its terminator, whatever the capacity.
size_t FormatInto(WCHAR* out, size_t capacity, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = FormatWideV(out, capacity, format, args);
  va_end(args);
  return n;
}

TEST(FormatTest, MeasuringNeedsNoBuffer) {
  EXPECT_EQ(FormatInto(nullptr, 0, u"%s-%d", u"abc", 1234), 8u);
  WCHAR one[1] = {u'#'};
  // A capacity of one has room for the terminator alone, but the full length of 3 is still
  // reported.
  EXPECT_EQ(FormatInto(one, 1, u"%s", u"abc"), 3u);
  EXPECT_EQ(one[0], 0);
  EXPECT_EQ(FormatInto(nullptr, 0, nullptr), 0u);
}

TEST(FormatTest, WsprintfStopsAt1024Units) {
  std::u16string big(2000, u'x');
  std::u16string buffer(2000, u'#');
  // The limit of 1024 units includes the terminator, leaving 1023 for text. Unlike _snwprintf, a
  // cut here returns the stored length and not -1.
  EXPECT_EQ(wsprintf(buffer.data(), u"%s", big.c_str()), 1023);
  EXPECT_EQ(buffer[1023], 0);
  EXPECT_EQ(buffer[1024], u'#');
}

TEST(FormatTest, PercentNStoresNothing) {
  int target = 77;
  // A %n that stored its count would write 2 into the target, so the untouched 77 proves that it
  // did not.
  EXPECT_EQ(FormatWideString(u"ab%nc", &target), u"abc");
  EXPECT_EQ(target, 77);
}

TEST(FormatTest, HugeWidthsArePaddedWithoutTrouble) {
  // The width alone sets the length: 99999 spaces and one digit.
  EXPECT_EQ(FormatInto(nullptr, 0, u"%100000d", 1), 100000u);
  EXPECT_EQ(FormatNarrowString("%-3000s|", "a").size(), 3001u);
}

}  // namespace
}  // namespace platform
