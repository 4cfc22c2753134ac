// CString: construction, clamping extraction, searching, editing, buffers.
#include "platform/base/cstring.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/base/utf.h"
#include "platform/base/wide_string.h"

namespace {

TEST(CStringTest, ConstructsFromWideNarrowAndCharacters) {
  EXPECT_EQ(CString(u"abc").GetLength(), 3);
  // The cast selects the overload, and a null pointer of either width counts as empty text.
  EXPECT_TRUE(CString(static_cast<LPCWSTR>(nullptr)).IsEmpty());
  EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());
  // Narrow text is decoded as CP949, so these four bytes become two characters.
  EXPECT_EQ(CString("\xB1\xBC\xB8\xB2"), u"\uAD74\uB9BC");  // "굴림" from CP949
  EXPECT_EQ(CString("abcdef", 3), u"abc");
  EXPECT_EQ(CString(u"abcdef", 2), u"ab");
  EXPECT_EQ(CString(u'x', 3), u"xxx");
  EXPECT_EQ(CString('y'), u"y");
  EXPECT_EQ(CString(u'z', -1), u"");
  CString s;
  s = "narrow";
  EXPECT_EQ(s, u"narrow");
  s = u'w';
  EXPECT_EQ(s, u"w");
  // The source points into the string's own buffer, so assignment must not release or overwrite
  // that buffer before the text is copied.
  s = static_cast<LPCWSTR>(s);  // assigning its own text
  EXPECT_EQ(s, u"w");
}

TEST(CStringTest, ExtractionClampsOutOfRangeCounts) {
  const CString s(u"Hello");
  struct Case {
    CString got;
    const char16_t* expected;
  };
  // A negative start moves to 0 and the count stays as given: Mid(-2, 3) gives "Hel", not "H".
  // Mid(1, INT_MAX) would overflow if start and count were simply added, so the count has to be
  // compared with what remains. SpanIncluding treats its argument as a set of characters and stops
  // at the first one outside it, here the "o".
  const Case cases[] = {
      {s.Left(-1), u""},
      {s.Left(0), u""},
      {s.Left(2), u"He"},
      {s.Left(99), u"Hello"},
      {s.Mid(100), u""},
      {s.Mid(-3), u"Hello"},
      {s.Mid(1), u"ello"},
      {s.Mid(1, 2), u"el"},
      {s.Mid(3, 100), u"lo"},
      {s.Mid(2, -1), u""},
      {s.Mid(5, 1), u""},
      {s.Mid(-2, 3), u"Hel"},
      {s.Mid(1, INT_MAX), u"ello"},
      {s.Right(999), u"Hello"},
      {s.Right(2), u"lo"},
      {s.Right(-1), u""},
      {s.SpanIncluding(u"leH"), u"Hell"},
      {s.SpanExcluding(u"o"), u"Hell"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(CStringTest, AccessOutsideTheTextIsHarmless) {
  CString s(u"ab");
  EXPECT_EQ(s.GetAt(5), 0);
  EXPECT_EQ(s[-1], 0);
  EXPECT_EQ(s[1], u'b');
  // An index of type size_t has to work without an ambiguous overload.
  EXPECT_EQ(s[size_t{0}], u'a');
  // Index 2 is the length, where the terminator stands. The write is dropped, since it would
  // otherwise replace the terminator.
  s.SetAt(2, u'x');
  s.SetAt(0, u'A');
  EXPECT_EQ(s, u"Ab");
}

TEST(CStringTest, Searching) {
  // The commas are at 1 and 5, the semicolon at 3, and the length is 7.
  const CString s(u"a,b;c,d");
  EXPECT_EQ(s.Find(u','), 1);
  EXPECT_EQ(s.Find(u',', 2), 5);
  EXPECT_EQ(s.Find(u',', 99), -1);
  EXPECT_EQ(s.Find(u',', -1), -1);
  EXPECT_EQ(s.Find(u"c,"), 4);
  EXPECT_EQ(s.Find(u"zz"), -1);
  // An empty pattern matches at the start position, even when that is the very end of the text.
  EXPECT_EQ(s.Find(u"", 7), 7);
  EXPECT_EQ(s.ReverseFind(u','), 5);
  EXPECT_EQ(s.ReverseFind(u'x'), -1);
  EXPECT_EQ(s.FindOneOf(u";d"), 3);
  EXPECT_EQ(s.FindOneOf(u"xyz"), -1);
}

TEST(CStringTest, Tokenize) {
  const CString s(u"  a b,,c ");
  int pos = 0;
  std::u16string pieces;
  // Only pos tells that the tokens have run out, by becoming -1. Delimiters in a row are skipped
  // together, so the two commas give no empty token.
  for (CString token = s.Tokenize(u" ,", pos); pos != -1; token = s.Tokenize(u" ,", pos)) {
    pieces += token.str() + u"|";
  }
  EXPECT_EQ(pieces, u"a|b|c|");
}

TEST(CStringTest, TrimmingWithAndWithoutASet) {
  CString s(u" \t\r\nabc \r\n");
  // Trimming edits the string in place, so each check works on a copy and s keeps its whitespace.
  EXPECT_EQ(CString(s).TrimLeft(), u"abc \r\n");
  EXPECT_EQ(CString(s).TrimRight(), u" \t\r\nabc");
  EXPECT_EQ(CString(s).Trim(), u"abc");
  EXPECT_EQ(CString(u"xxaxx").Trim(u'x'), u"a");
  // The argument is a set of characters in no particular order, not a prefix or suffix to match.
  EXPECT_EQ(CString(u"<\"a\">").Trim(u"<>\""), u"a");
  EXPECT_EQ(CString(u"   ").Trim(), u"");
  EXPECT_EQ(CString(u"\u3000a\u3000").Trim(), u"a");  // ideographic space
}

TEST(CStringTest, CaseAndComparison) {
  CString s(u"Sip/2.0 \u00E9\uD55C");
  // The accented letter changes case although it is outside ASCII, while the Hangul syllable has
  // no case and stays.
  EXPECT_EQ(CString(s).MakeUpper(), u"SIP/2.0 \u00C9\uD55C");
  EXPECT_EQ(CString(s).MakeLower(), u"sip/2.0 \u00E9\uD55C");
  EXPECT_EQ(CString(u"abc").MakeReverse(), u"cba");
  EXPECT_EQ(CString(u"INVITE").CompareNoCase(u"invite"), 0);
  EXPECT_LT(CString(u"a").Compare(u"b"), 0);
  // Compare goes by character code, which puts lower-case "b" after "B".
  EXPECT_GT(CString(u"b").Compare(u"B"), 0);
  EXPECT_TRUE(CString(u"a") < CString(u"b"));
  EXPECT_TRUE(u"a" == CString(u"a"));
  EXPECT_TRUE(CString(u"a") != u"A");
  EXPECT_TRUE(CString(u"b") >= u"a");
}

TEST(CStringTest, Editing) {
  CString s(u"a.b.c");
  EXPECT_EQ(s.Replace(u'.', u'/'), 2);
  EXPECT_EQ(s, u"a/b/c");
  // The replacement is longer than the pattern, so the text grows from 5 to 7 characters.
  EXPECT_EQ(s.Replace(u"/", u"::"), 2);
  EXPECT_EQ(s, u"a::b::c");
  // An empty pattern replaces nothing. It would match everywhere, and a plain search loop would
  // never move on.
  EXPECT_EQ(s.Replace(u"", u"x"), 0);
  // A null replacement deletes each match.
  EXPECT_EQ(s.Replace(u"::", nullptr), 2);
  EXPECT_EQ(s, u"abc");
  CString grow(u"aa");
  EXPECT_EQ(grow.Replace(u"a", u"aa"), 2);  // no re-scan of the inserted text
  EXPECT_EQ(grow, u"aaaa");
  EXPECT_EQ(grow.Remove(u'a'), 4);
  EXPECT_TRUE(grow.IsEmpty());

  CString t(u"ace");
  // Insert returns the new length. An index past the end appends and a negative one inserts at the
  // front, which turns "abce" into "abcefg" and then "_abcefg".
  EXPECT_EQ(t.Insert(1, u'b'), 4);
  EXPECT_EQ(t.Insert(99, u"fg"), 6);
  EXPECT_EQ(t.Insert(-5, u"_"), 7);
  EXPECT_EQ(t, u"_abcefg");
  EXPECT_EQ(t.Delete(0), 6);
  // Only "fg" is left from index 4 on, so the count of 100 is cut to 2.
  EXPECT_EQ(t.Delete(4, 100), 4);
  EXPECT_EQ(t.Delete(99, 1), 4);
  EXPECT_EQ(t, u"abce");
  t.Truncate(2);
  EXPECT_EQ(t, u"ab");
}

TEST(CStringTest, ConcatenationAndFormat) {
  CString s(u"a");
  s += u"b";
  s += CString(u"c");
  s += u'd';
  s += "e";
  s.Append(u"fgh", 1);
  s.AppendChar(u'!');
  EXPECT_EQ(s, u"abcdef!");
  EXPECT_EQ(u"<" + s + u">", u"<abcdef!>");
  EXPECT_EQ(s + u'?', u"abcdef!?");
  // Source and target are the same object, so the 7 characters must survive any reallocation while
  // they are appended.
  s += s;
  EXPECT_EQ(s.GetLength(), 14);

  CString f;
  // In a wide format %s takes wide text and %S narrow text. The value 1 shifted by 40 needs the
  // 64-bit I64 prefix, 10 prints as 0A, and %-3s pads "k" on the right to three characters.
  f.Format(u"%s %S %d %I64d %02X %-3s|", u"wide", "narrow", -5, 1LL << 40, 10, u"k");
  EXPECT_EQ(f, u"wide narrow -5 1099511627776 0A k  |");
  f.AppendFormat(u"%c%C", u'\uD55C', 'z');
  EXPECT_EQ(f.Right(3), u"|\uD55Cz");
  // The argument points into the text that is being replaced, so the result has to be complete
  // before the old buffer goes.
  f.Format(u"%s%s", f.GetString(), u"+");  // formatting from its own text
  EXPECT_EQ(f.Right(2), u"z+");
}

TEST(CStringTest, CStringArgumentsGoAsTheirText) {
  const CString name(u"\uAD74\uB9BC");
  CString f;
  // A CString passed through the variable arguments must read as a pointer to its text. The width
  // of 5 counts characters, so two syllables get three spaces.
  f.Format(u"[%s|%5s|%d]", name, name, 7);
  EXPECT_EQ(f, u"[\uAD74\uB9BC|   \uAD74\uB9BC|7]");
  f.AppendFormat(u"%s", f);
  // The text was 12 characters long and is appended to itself once.
  EXPECT_EQ(f.GetLength(), 24);
  WCHAR buffer[32];
  EXPECT_EQ(swprintf(buffer, u"%s!", name), 3);
  EXPECT_EQ(CString(buffer), u"\uAD74\uB9BC!");
  EXPECT_EQ(_snwprintf(buffer, 32, u"<%s>", name), 4);
  EXPECT_EQ(wsprintf(buffer, u"%s", name), 2);
  // In a narrow format %S takes wide text, which comes out as CP949 bytes.
  EXPECT_EQ(platform::FormatNarrowString("%S", name), "\xB1\xBC\xB8\xB2");
}

TEST(CStringTest, BufferAccess) {
  CString s(u"abc");
  WCHAR* buffer = s.GetBuffer(10);
  wcscpy(buffer, u"hello");
  // Writing through the buffer does not update the length. Without an argument, ReleaseBuffer
  // finds it by looking for the terminator.
  s.ReleaseBuffer();
  EXPECT_EQ(s, u"hello");
  EXPECT_EQ(s.GetLength(), 5);

  buffer = s.GetBuffer(2);  // smaller than the text: the text stays
  EXPECT_EQ(buffer[4], u'o');
  s.ReleaseBuffer(3);
  EXPECT_EQ(s, u"hel");

  // The length becomes 4 at once, so index 3 is part of the text and can be written.
  buffer = s.GetBufferSetLength(4);
  buffer[3] = u'p';
  s.ReleaseBuffer(99);  // clamped to the buffer
  EXPECT_EQ(s, u"help");

  buffer = s.GetBuffer(8);
  for (int i = 0; i < 8; ++i) buffer[i] = u'x';  // no terminator written
  // All 8 requested characters are used, so the length is right only if the string keeps a
  // terminator of its own behind them.
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetLength(), 8);
}

TEST(CStringTest, LoadStringGoesThroughTheInstalledLoader) {
  CString s(u"before");
  // The loader is shared by the whole process, so it is cleared first to get the case without one.
  platform::SetStringResourceLoader(nullptr);
  EXPECT_FALSE(s.LoadString(192));
  platform::SetStringResourceLoader([](HINSTANCE module, UINT id, std::u16string* text) {
    if (id != 192) return false;
    *text = module == nullptr ? u"default" : u"module";
    return true;
  });
  EXPECT_FALSE(s.LoadString(193));
  // A failed load leaves the earlier text alone.
  EXPECT_EQ(s, u"before");
  EXPECT_TRUE(s.LoadString(192));
  EXPECT_EQ(s, u"default");
  // The loader only compares the module with null, so any non-null value will do.
  EXPECT_TRUE(s.LoadString(reinterpret_cast<HINSTANCE>(1), 192));
  EXPECT_EQ(s, u"module");
  // Later tests in this process must not find this loader still installed.
  platform::SetStringResourceLoader(nullptr);
}

TEST(CStringTest, Utf8Helpers) {
  const CString gulim(u"\uAD74\uB9BC");
  EXPECT_EQ(platform::ToUtf8(gulim), "\xEA\xB5\xB4\xEB\xA6\xBC");
  EXPECT_EQ(platform::CStringFromUtf8("\xEA\xB5\xB4\xEB\xA6\xBC"), gulim);
  // Equal texts in separate objects must hash alike, or hashed containers could not find them.
  EXPECT_EQ(std::hash<CString>()(gulim), std::hash<CString>()(CString(u"\uAD74\uB9BC")));
}

}  // namespace
