// Code pages: CP949 and UTF-8 round trips, the size rules, invalid input.
#include "platform/base/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/utf.h"

namespace {

// "안녕하세요" and "굴림" in UTF-16, CP949 and UTF-8.
const std::u16string kHello = u"\uC548\uB155\uD558\uC138\uC694";
// Five syllables take two bytes each here and three each in UTF-8, 10 and 15 bytes; the truncation
// test below relies on these widths.
const std::string kHelloCp949 = "\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4";
const std::string kHelloUtf8 = "\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94";
const std::u16string kGulim = u"\uAD74\uB9BC";
const std::string kGulimCp949 = "\xB1\xBC\xB8\xB2";

std::u16string Decode(UINT cp, const std::string& bytes, DWORD flags = 0) {
  // Asks for the size first, then converts into a buffer of exactly that size and expects the same
  // count. A failed call and an empty result both come back as an empty string.
  const int n =
      MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  if (n > 0) {
    EXPECT_EQ(
        MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n),
        n);
  }
  return out;
}

std::string Encode(UINT cp, const std::u16string& text, BOOL* used_default = nullptr,
                   DWORD flags = 0) {
  // The sizing call passes no used_default, so the flag is written by the second call only and
  // keeps its old value when the size is 0.
  const int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  if (n > 0) {
    EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(),
                                  n, nullptr, used_default),
              n);
  }
  return out;
}

TEST(CodePageTest, KoreanRoundTripsThroughCp949AndUtf8) {
  // The two symbolic code pages must behave exactly like 949.
  for (UINT cp : {CP_ACP, CP_OEMCP, 949u}) {
    EXPECT_EQ(Decode(cp, kHelloCp949), kHello) << cp;
    EXPECT_EQ(Encode(cp, kHello), kHelloCp949) << cp;
    EXPECT_EQ(Decode(cp, kGulimCp949 + "12"), kGulim + u"12") << cp;
    EXPECT_EQ(Encode(cp, kGulim + u"12"), kGulimCp949 + "12") << cp;
  }
  EXPECT_EQ(Decode(CP_UTF8, kHelloUtf8), kHello);
  EXPECT_EQ(Encode(CP_UTF8, kHello), kHelloUtf8);
  // A non-BMP character travels as a surrogate pair.
  EXPECT_EQ(Decode(CP_UTF8, "\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(Encode(CP_UTF8, u"\U0001F600"), "\xF0\x9F\x98\x80");
  // In Windows-1252 byte 0x80 is the euro sign, not the control character U+0080.
  EXPECT_EQ(Decode(1252, "caf\xE9 \x80"), u"caf\u00E9 \u20AC");
  EXPECT_EQ(Encode(1252, u"caf\u00E9 \u20AC"), "caf\xE9 \x80");
}

TEST(CodePageTest, SizeRulesFollowTheHandset) {
  // -1 counts the terminator and writes it.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kGulimCp949.c_str(), -1, nullptr, 0), 3);
  WCHAR wide[8];
  // The '#' filling shows which units a call left unwritten.
  std::fill(std::begin(wide), std::end(wide), u'#');
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kGulimCp949.c_str(), -1, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide), kGulim);
  // Two syllables of two bytes each plus the terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kGulim.c_str(), -1, nullptr, 0, nullptr, nullptr), 5);
  // An empty text still counts its terminator, so 0 is left to mean failure.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"", -1, nullptr, 0, nullptr, nullptr), 1);
  // An explicit length writes no terminator.
  std::fill(std::begin(wide), std::end(wide), u'#');
  // The length of 2 stops before the "c".
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, wide, 8), 2);
  EXPECT_EQ(wide[2], u'#');
  // Too small a buffer fails.
  SetLastError(0);
  // Three units are needed, terminator included, and there is room for two.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, kGulimCp949.c_str(), -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char narrow[4];
  SetLastError(0);
  // Five bytes are needed and there is room for four.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, kGulim.c_str(), -1, narrow, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Bad arguments.
  struct BadCall {
    UINT cp;
    const char* src;
    int src_len;
    WCHAR* dst;
    int dst_len;
  };
  // In turn: a null source, a length of 0, a length below -1, negative room, room without a
  // buffer, and an unknown code page.
  for (const BadCall& call :
       {BadCall{CP_ACP, nullptr, -1, nullptr, 0}, BadCall{CP_ACP, "a", 0, nullptr, 0},
        BadCall{CP_ACP, "a", -2, nullptr, 0}, BadCall{CP_ACP, "a", 1, wide, -1},
        BadCall{CP_ACP, "a", 1, nullptr, 4}, BadCall{12345, "a", 1, nullptr, 0}}) {
    // Cleared each round, so the error checked below cannot be left over from the previous call.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(call.cp, 0, call.src, call.src_len, call.dst, call.dst_len), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, -1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePageTest, InvalidUtf8BecomesReplacementOrFailsWhenAsked) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  // A sequence that starts correctly but is cut off becomes one U+FFFD for all its bytes. Where
  // the second byte already rules the sequence out, as in the overlong, surrogate and out-of-range
  // rows, every byte gets its own, so F4 90 80 80 gives four.
  const Case cases[] = {
      {"a\xEC\x95", u"a\uFFFD"},  // cut off at the end
      {"\xEC\x95"
       "b",
       u"\uFFFD"
       u"b"},                                             // cut off before ASCII
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80x\xFF",
       u"\uFFFD"
       u"x\uFFFD"},  // stray bytes
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(CP_UTF8, c.bytes), c.expected);
    SetLastError(0);
    // No input row encodes U+FFFD itself, so finding it in the expected text means the bytes are
    // invalid.
    const bool valid = c.expected.find(u'\uFFFD') == std::u16string::npos;
    // Only the size is asked for: the strict flag must already reject bad bytes when no buffer is
    // given.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes.data(),
                                      static_cast<int>(c.bytes.size()), nullptr, 0);
    if (valid) {
      EXPECT_EQ(n, static_cast<int>(c.expected.size()));
    } else {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    }
  }
}

TEST(CodePageTest, LoneSurrogatesAreReplaced) {
  // Holds a high half followed by a letter and a low half with nothing before it, the two ways a
  // surrogate can stand alone in the middle and at the end.
  const std::u16string lone = std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00);
  EXPECT_EQ(Encode(CP_UTF8, lone),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone.data(),
                                static_cast<int>(lone.size()), nullptr, 0, nullptr, nullptr),
            0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  BOOL used = FALSE;
  // CP949 has no replacement character, so each lone half becomes the default '?' and the flag
  // reports it.
  EXPECT_EQ(Encode(CP_ACP, lone, &used), "a?b?");
  EXPECT_TRUE(used);
  // A high half as the very last unit: the converter has no next unit to look at.
  const std::u16string cut = std::u16string(u"x") + char16_t(0xD83D);
  EXPECT_EQ(Encode(CP_ACP, cut), "x?");
}

TEST(CodePageTest, Cp949MarksWhatItLacksAndSurvivesBadBytes) {
  BOOL used = FALSE;
  // The surrogate pair counts as one character and yields one '?', so the four characters give
  // four bytes.
  EXPECT_EQ(Encode(CP_ACP, u"a\u00E9\U0001F600b", &used), "a??b");
  EXPECT_TRUE(used);
  // Preset to TRUE, so the FALSE expected below has to come from the call.
  used = TRUE;
  EXPECT_EQ(Encode(CP_ACP, kHello, &used), kHelloCp949);
  EXPECT_FALSE(used);
  // The caller's default character.
  char out[8];
  const WCHAR text[] = u"x\u00E9";
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 2, out, 8, "*", &used), 2);
  EXPECT_EQ(std::string(out, 2), "x*");
  // A cut-off double byte at the end and a lead byte before ASCII: the ASCII stays.
  EXPECT_EQ(Decode(CP_ACP, "a\xB1"), u"a\uFFFD");
  // (B1 61 is a valid extended syllable of CP949; C8 61 is not.)
  EXPECT_EQ(Decode(CP_ACP,
                   "\xC8"
                   "ab"),
            u"\uFFFD"
            u"ab");
  // 0xFF starts no CP949 character, so it is replaced alone and the "z" after it survives.
  EXPECT_EQ(Decode(CP_ACP,
                   "\xFF"
                   "z"),
            u"\uFFFD"
            u"z");
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "a\xB1", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePageTest, EveryTruncationOfKoreanTextIsHandled) {
  for (size_t n = 1; n <= kHelloCp949.size(); ++n) {
    const std::u16string out = Decode(CP_ACP, kHelloCp949.substr(0, n));
    // An odd cut leaves half a syllable, which decodes to one replacement: 5 bytes give two
    // syllables and one U+FFFD, (5 + 1) / 2 = 3 units.
    EXPECT_EQ(out.size(), (n + 1) / 2);
    EXPECT_EQ(out.substr(0, n / 2), kHello.substr(0, n / 2));
  }
  for (size_t n = 1; n <= kHelloUtf8.size(); ++n) {
    const std::u16string out = Decode(CP_UTF8, kHelloUtf8.substr(0, n));
    EXPECT_EQ(out.substr(0, n / 3), kHello.substr(0, n / 3));
    // One or two leftover bytes both give a single replacement: 4 and 5 bytes each decode to 2
    // units, 6 bytes to 2 whole syllables.
    EXPECT_EQ(out.size(), (n + 2) / 3);
  }
}

TEST(CodePageTest, ThreadsConvertAtTheSameTime) {
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed; the counts are read only after
  // every thread has been joined.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        if (platform::AnsiToWide(kHelloCp949) != kHello ||
            platform::WideToAnsi(kGulim) != kGulimCp949) {
          ++failures[static_cast<size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(CodePageTest, WholeTextHelpers) {
  // The casts give the null a pointer type; a null text converts to an empty one.
  EXPECT_EQ(platform::AnsiToWide(static_cast<const char*>(nullptr)), u"");
  EXPECT_EQ(platform::WideToAnsi(static_cast<const WCHAR*>(nullptr)), "");
  EXPECT_EQ(platform::ToUtf8(kGulim.c_str()), "\xEA\xB5\xB4\xEB\xA6\xBC");
  EXPECT_EQ(platform::FromUtf8("\xEA\xB5\xB4\xEB\xA6\xBC"), kGulim);
  EXPECT_EQ(platform::ToUtf8(static_cast<const WCHAR*>(nullptr)), "");
}

TEST(CodePageTest, WholeCharacterCountsNeverSplitADoubleByteCharacter) {
  struct Row {
    const char* text;
    size_t room;
    size_t kept;
  };
  // Room that ends inside a character drops the whole character: two double-byte characters in 3
  // bytes keep 2, and "a" plus one of them in 2 bytes keeps 1.
  const Row rows[] = {
      {"abc", 10, 3},
      {"abc", 2, 2},
      {"\xB1\xE8\xB1\xE8", 4, 4},
      {"\xB1\xE8\xB1\xE8", 3, 2},
      {"a\xB1\xE8", 2, 1},
      {"a\xB1\xE8", 3, 3},
      {"\xB1", 5, 1},  // a lone lead byte before the end counts on its own
      {"", 5, 0},
      {"abc", 0, 0},
      {nullptr, 5, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(platform::WholeAnsiCharBytes(row.text, row.room), row.kept)
        << (row.text != nullptr ? row.text : "(null)") << " in " << row.room;
  }
}

// An 80-byte field (a message text) takes what fits of a text, in whole
// characters, and says when it was shortened; what it holds decodes within the
// field to the text's first characters.
TEST(CodePageTest, FieldsTakeWholeCharactersAndSayWhenTextWasShortened) {
  const std::u16string syllable = u"\uAC00";  // "가", two bytes in CP949
  std::u16string a_and_45 = u"A";
  // The text takes 1 + 45 * 2 = 91 bytes. After the "A", 39 syllables reach byte 79 and a fortieth
  // would need 81, so the last byte of the field stays unused.
  for (int i = 0; i < 45; ++i) a_and_45 += syllable;
  std::u16string syllables_41;
  // 82 bytes as a whole; 40 syllables fill the 80-byte field exactly, leaving no room for a
  // terminator.
  for (int i = 0; i < 41; ++i) syllables_41 += syllable;
  struct Row {
    std::u16string text;
    std::u16string held;
    bool whole;
  };
  const Row rows[] = {
      {std::u16string(80, u'x'), std::u16string(80, u'x'), true},
      {std::u16string(81, u'x'), std::u16string(80, u'x'), false},
      {a_and_45, a_and_45.substr(0, 1 + 39), false},  // 79 bytes: no half character
      {syllables_41, syllables_41.substr(0, 40), false},
      {syllables_41.substr(0, 40), syllables_41.substr(0, 40), true},
  };
  for (const Row& row : rows) {
    const std::string ansi = platform::WideToAnsi(row.text);
    // One guard byte on each side of the 80-byte field, filled with 0xEE to reveal a write outside
    // it.
    BYTE field[82];
    std::memset(field, 0xEE, sizeof(field));
    EXPECT_EQ(platform::PutAnsiField(field + 1, 80, ansi.c_str()), row.whole) << ansi.size();
    EXPECT_EQ(field[0], 0xEE);  // nothing written outside the field
    EXPECT_EQ(field[81], 0xEE);
    // Bounded at 80, because a full field has no terminating zero.
    const size_t length = strnlen(reinterpret_cast<const char*>(field + 1), 80);
    // Whatever the text does not use must be cleared, such as the single spare byte after 79 bytes
    // of text.
    for (size_t i = length; i < 80; ++i) EXPECT_EQ(field[1 + i], 0) << i;
    // With the strict flag a half character at the end would make the decoding fail and return an
    // empty text, which the next check would catch.
    const std::u16string decoded = Decode(949, std::string(reinterpret_cast<const char*>(field + 1), length),
                                          MB_ERR_INVALID_CHARS);
    EXPECT_EQ(decoded, row.held) << ansi.size();
    // The byte count is that of the full text, not of the part the field could hold.
    EXPECT_EQ(platform::AnsiByteCount(row.text), ansi.size());
  }
}

}  // namespace

namespace {

// Random byte strings (fixed seed) decode without fault into well-formed UTF-16,
// and the result survives a round trip through its own code page.
TEST(CodePageTest, RandomBytesDecodeToWellFormedText) {
  uint32_t state = 12345;
  auto next = [&state] {
    // A linear congruential generator in wrapping 32-bit arithmetic, so every run sees the same
    // bytes. The result is taken from bits 16 to 23, since the lowest bits of such a generator
    // repeat after very few steps.
    state = state * 1103515245u + 12345u;
    return static_cast<unsigned char>(state >> 16);
  };
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 1 to 24, never 0.
    std::string bytes(static_cast<size_t>(next() % 24 + 1), '\0');
    for (char& b : bytes) b = static_cast<char>(next());
    for (UINT cp : {CP_UTF8, CP_ACP}) {
      const std::u16string text = Decode(cp, bytes);
      // Neither code page yields more units than bytes: four UTF-8 bytes make at most a pair, and
      // a double-byte character makes one unit.
      ASSERT_LE(text.size(), bytes.size());
      for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          // Must come before the next line reads text[i + 1]; ASSERT leaves the test at once when
          // a high half ends the text.
          ASSERT_LT(i + 1, text.size());
          ASSERT_TRUE(text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF);
          // Steps over the low half just checked, so any low half met by the else branch stands
          // alone and is an error.
          ++i;
        } else {
          ASSERT_FALSE(unit >= 0xDC00 && unit <= 0xDFFF);
        }
      }
      // CP949 has no U+FFFD: the replacements come back as '?'.
      std::u16string expected = text;
      if (cp == CP_ACP) std::replace(expected.begin(), expected.end(), u'\uFFFD', u'?');
      // UTF-8 can carry U+FFFD itself, so its round trip has to match without any substitution.
      EXPECT_EQ(Decode(cp, Encode(cp, text)), expected) << cp;
    }
  }
}

}  // namespace
