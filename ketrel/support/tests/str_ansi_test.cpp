// CStrAnsi: growth steps, recounting after direct writes, clamping, and appends
// and assignments that take their text from the string's own block.
#include "ketrel/support/str_ansi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/cstring.h"

namespace {

TEST(CStrAnsiTest, ConstructorsGiveZeroFilledBlocks) {
  CStrAnsi by_default;
  EXPECT_EQ(by_default.Capacity(), 512);
  EXPECT_EQ(by_default.GetLength(), 0);
  EXPECT_STREQ(by_default.GetString(), "");
  CStrAnsi sized(40);
  EXPECT_EQ(sized.Capacity(), 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(sized.GetBuffer()[i], 0);
  CStrAnsi none(0);  // still has room for the terminator
  EXPECT_EQ(none.Capacity(), 1);
  none.AppendChar('x');
  EXPECT_STREQ(none.GetString(), "x");
}

// Growth numbers of the byte string: +513 per full AppendChar, steps of 512 for
// a text, capacity plus one for the terminator.
TEST(CStrAnsiTest, GrowthSteps) {
  struct Case {
    int capacity;
    int initial_length;
    int appended;  // bytes appended in one Append
    int expected_capacity;
  };
  const Case cases[] = {
      {512, 0, 1000, 1537},  // 512 + 2 * 512 + 1
      {512, 0, 511, 512},    // 511 + 0 < 512: no growth
      {512, 0, 512, 1537},   // 512 >= 512: 512 + (512 / 512 + 1) * 512 + 1
      {512, 100, 412, 1025}, {512, 100, 411, 512}, {16, 0, 16, 529},
  };
  for (const Case& c : cases) {
    CStrAnsi s(c.capacity);
    std::string initial(static_cast<size_t>(c.initial_length), 'i');
    s.Append(initial.c_str());
    std::string more(static_cast<size_t>(c.appended), 'm');
    s.Append(more.c_str());
    EXPECT_EQ(s.Capacity(), c.expected_capacity) << c.capacity << " " << c.appended;
    EXPECT_EQ(s.GetLength(), c.initial_length + c.appended);
    EXPECT_EQ(std::string(s.GetString()), initial + more);
  }
}

TEST(CStrAnsiTest, AppendCharGrowsBy513WhenFull) {
  CStrAnsi s;
  for (int i = 0; i < 511; ++i) s.AppendChar('a');
  EXPECT_EQ(s.Capacity(), 512);
  s += 'b';
  EXPECT_EQ(s.Capacity(), 1025);
  EXPECT_EQ(s.GetLength(), 512);
  EXPECT_EQ(s.GetString()[511], 'b');
  EXPECT_EQ(s.GetString()[512], 0);
  s.AppendChar('\0');  // a zero byte cannot be part of the text
  EXPECT_EQ(s.GetLength(), 512);
}

TEST(CStrAnsiTest, AppendWithMaximum) {
  struct Case {
    const char* text;
    int max;
    int result;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdef", 3, 0, "xabc"}, {"ab", 5, -3, "xab"}, {"", 2, -2, "x"},
      {"abc", 0, 0, "x"},       {"abc", -4, 0, "x"},
  };
  for (const Case& c : cases) {
    CStrAnsi s;
    s.Append("x");
    EXPECT_EQ(s.Append(c.text, c.max), c.result) << c.text << " " << c.max;
    EXPECT_STREQ(s.GetString(), c.expected);
    EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.expected)));
  }
}

TEST(CStrAnsiTest, SetLengthStepsBackOverZeros) {
  CStrAnsi s;
  memcpy(s.GetBuffer(), "abcdefg", 7);  // bytes 7 to 9 stay zero
  s.SetLength(10);
  EXPECT_EQ(s.GetLength(), 7);
  s.SetLength(3);
  EXPECT_EQ(s.GetLength(), 3);
  EXPECT_STREQ(s.GetString(), "abc");
}

TEST(CStrAnsiTest, SetLengthIsClampedToCapacity) {
  CStrAnsi s(8);
  memset(s.GetBuffer(), 'z', 8);  // the caller wrote the whole block
  s.SetLength(100);
  EXPECT_EQ(s.GetLength(), 7);
  EXPECT_EQ(s.GetString()[7], 0);
  s.SetLength(-5);
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(CStrAnsiTest, RecountAfterDirectWriteStaysInsideTheBlock) {
  CStrAnsi s(8);
  char* buffer = s.GetBufferSetLength(7);
  memset(buffer, 'q', 8);  // one byte too many: the terminator is overwritten
  EXPECT_EQ(s.GetLength(), 7);
  EXPECT_STREQ(s.GetString(), "qqqqqqq");
}

TEST(CStrAnsiTest, GetBufferSetLengthBranches) {
  // Shrinking inside the block keeps the capacity and cuts the text.
  CStrAnsi s;
  s.Append("abcdefgh");
  s.GetBufferSetLength(5);
  EXPECT_EQ(s.Capacity(), 512);
  EXPECT_EQ(s.GetLength(), 5);
  EXPECT_STREQ(s.GetString(), "abcde");

  // Growing keeps the text; capacity n + 1.
  CStrAnsi small(4);
  small.Append("abc");
  small.GetBufferSetLength(10);
  EXPECT_EQ(small.Capacity(), 11);
  EXPECT_EQ(small.GetLength(), 3);
  EXPECT_STREQ(small.GetString(), "abc");

  // Exactly n + 1: nothing changes.
  CStrAnsi exact(6);
  exact.Append("hello");
  exact.GetBufferSetLength(5);
  EXPECT_EQ(exact.Capacity(), 6);
  EXPECT_EQ(exact.GetLength(), 5);
}

// A length flagged for recount is recounted before the branch is chosen, so a
// text written directly survives a following grow.
TEST(CStrAnsiTest, GetBufferSetLengthRecountsFlaggedLengthFirst) {
  CStrAnsi s(8);
  char* buffer = s.GetBufferSetLength(7);
  memcpy(buffer, "abcdef", 6);
  s.GetBufferSetLength(20);
  EXPECT_EQ(s.GetLength(), 6);
  EXPECT_STREQ(s.GetString(), "abcdef");
}

TEST(CStrAnsiTest, EmptyZeroesTheBlock) {
  CStrAnsi s(16);
  s.Append("abcdef");
  s.Empty();
  EXPECT_EQ(s.GetLength(), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.GetBuffer()[i], 0);
}

TEST(CStrAnsiTest, AssignmentReallocatesToTheSourceLength) {
  CStrAnsi s;
  s = "hello";
  EXPECT_EQ(s.Capacity(), 6);
  EXPECT_EQ(s.GetLength(), 5);
  CStrAnsi t(3);
  t = s;
  EXPECT_STREQ(t.GetString(), "hello");
  EXPECT_EQ(t.Capacity(), 6);
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.GetLength(), 0);
  CStrAnsi copy(t);
  EXPECT_EQ(copy.Capacity(), 6);
  EXPECT_STREQ(copy.GetString(), "hello");
}

// Self-assignment and texts that live in the string's own block must not read
// freed memory (ASan checks the reads).
TEST(CStrAnsiTest, SelfAssignmentAndOwnBufferSources) {
  CStrAnsi s;
  s = "abcdef";
  CStrAnsi& alias = s;
  s = alias;
  EXPECT_STREQ(s.GetString(), "abcdef");
  s = s.GetString() + 2;
  EXPECT_STREQ(s.GetString(), "cdef");

  CStrAnsi grow(8);
  grow.Append("abcdefg");
  grow.Append(grow.GetString());  // forces a reallocation
  EXPECT_STREQ(grow.GetString(), "abcdefgabcdefg");
  grow.Append(grow.GetString() + 10, 2);
  EXPECT_STREQ(grow.GetString(), "abcdefgabcdefgde");
}

TEST(CStrAnsiTest, Tokenize) {
  CStrAnsi s;
  s.Append("ab::cd::e");
  CString out;
  int position = 0;
  s.Tokenize(out, "::", position);
  EXPECT_EQ(out, CString(u"ab"));
  EXPECT_EQ(position, 4);
  s.Tokenize(out, "::", position);
  EXPECT_EQ(out, CString(u"cd"));
  EXPECT_EQ(position, 8);
  s.Tokenize(out, "::", position);  // not found: the rest, position -1
  EXPECT_EQ(out, CString(u"e"));
  EXPECT_EQ(position, -1);
  s.Tokenize(out, "::", position);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_EQ(position, -1);
  position = 0;
  s.Tokenize(out, "", position);  // an empty delimiter splits nothing
  EXPECT_EQ(position, -1);
  position = 99;
  s.Tokenize(out, ":", position);
  EXPECT_EQ(position, -1);
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
