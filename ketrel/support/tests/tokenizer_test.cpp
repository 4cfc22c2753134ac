// CStrTokenizer and CTokenList.
#include <gtest/gtest.h>

#include <vector>

#include "ketrel/support/str_tokenizer.h"
#include "ketrel/support/token_list.h"

namespace {

// Checks how CStrTokenizer cuts a text at a separator and how CTokenList stores and counts
// entries. AllTokens calls NextToken as often as CountTokens says, so a table row passes only if
// the count and the pieces agree. It reads the count again in each round, which relies on
// NextToken leaving it unchanged.
std::vector<CString> AllTokens(CStrTokenizer& tokenizer) {
  std::vector<CString> out;
  for (int i = 0; i < tokenizer.CountTokens(); ++i) out.push_back(tokenizer.NextToken());
  return out;
}

TEST(CStrTokenizerTest, SplitsKeepingEmptyPieces) {
  struct Case {
    const char16_t* text;
    const char16_t* separator;
    std::vector<CString> pieces;
  };
  const std::vector<Case> cases = {
      {u"a,,b", u",", {u"a", u"", u"b"}},
      {u"a,", u",", {u"a", u""}},
      {u"a;b;", u";", {u"a", u"b", u""}},
      {u"", u";", {u""}},
      {u"abc", u";", {u"abc"}},
      {u"x\r\ny\r\n\r\nz", u"\r\n", {u"x", u"y", u"", u"z"}},  // longer separator
      {u"a::b", u"::", {u"a", u"b"}},
      {u"a,b", u"", {u"a,b"}},  // an empty separator splits nothing
      {u"a,b", nullptr, {u"a,b"}},
  };
  for (const Case& c : cases) {
    CStrTokenizer tokenizer(c.text, c.separator);
    EXPECT_EQ(AllTokens(tokenizer), c.pieces) << CString(c.text).GetLength();
    // Past the last piece the result stays empty. An empty piece looks the same, so only the count
    // tells where the pieces end.
    EXPECT_TRUE(tokenizer.NextToken().IsEmpty());
    EXPECT_TRUE(tokenizer.NextToken().IsEmpty());
  }
}

TEST(CStrTokenizerTest, NextTokenTrimTrimsOnlyThePieceItHandsOut) {
  CStrTokenizer tokenizer(u" a \t;\r\nb ; c", u";");
  EXPECT_EQ(tokenizer.NextTokenTrim(u" \t\r\n"), CString(u"a"));
  EXPECT_EQ(tokenizer.NextToken(), CString(u"\r\nb "));
  EXPECT_EQ(tokenizer.NextTokenTrim(u" \t\r\n"), CString(u"c"));
  EXPECT_TRUE(tokenizer.NextTokenTrim(u" ").IsEmpty());
}

TEST(CTokenListTest, CountAndArray) {
  CTokenList list(10);
  EXPECT_EQ(list.m_nCount, 0);
  EXPECT_EQ(list.m_pList->GetSize(), 10);
  list.Add(u"a");
  list.Add(CString(u"b"));
  list.Add(u"c");
  EXPECT_EQ(list.m_nCount, 3);
  // The three entries went into the ten slots made at construction, so the array size stays 10 and
  // m_nCount alone tells how many are filled.
  EXPECT_EQ(list.m_pList->GetSize(), 10);
  EXPECT_EQ(list.m_pList->GetAt(2), CString(u"c"));
  list.RemoveAll();
  EXPECT_EQ(list.m_nCount, 0);
  EXPECT_EQ(list.m_pList->GetSize(), 0);
  // Grows past its initial entries.
  CTokenList small(1);
  for (int i = 0; i < 12; ++i) small.Add(u"x");
  EXPECT_EQ(small.m_nCount, 12);
  EXPECT_GE(small.m_pList->GetSize(), 12);
  CTokenList by_default;
  EXPECT_EQ(by_default.m_pList->GetSize(), 10);
}

}  // namespace
