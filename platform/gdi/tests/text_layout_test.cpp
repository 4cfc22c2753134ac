// DrawText's layout rules with a measure of 10 pixels a character.
#include <gtest/gtest.h>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/text_layout.h"

namespace {

platform::TextLayout Lay(const std::u16string& text, RECT rect, UINT format) {
  return platform::LayOutText(text, rect, format, 12, [](std::u16string_view s) {
    return static_cast<int>(s.size()) * 10;
  });
}

TEST(TextLayout, PrefixMarks) {
  struct Row {
    const char16_t* in;
    UINT format;
    const char16_t* shown;
    int underline;
  } rows[] = {
      {u"&File", 0, u"File", 0},
      {u"Sa&ve", 0, u"Save", 2},
      {u"A && B", 0, u"A & B", -1},
      {u"end&", 0, u"end", -1},
      {u"&&&x", 0, u"&x", 1},
      {u"&File", DT_NOPREFIX, u"&File", -1},
      {u"&File", DT_HIDEPREFIX, u"File", -1},
  };
  for (const Row& row : rows) {
    const auto layout = Lay(row.in, RECT{0, 0, 200, 20}, row.format | DT_SINGLELINE);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].text, row.shown);
    EXPECT_EQ(layout.lines[0].underline, row.underline) << std::u16string(row.in).size();
  }
}

TEST(TextLayout, LinesAlignmentAndResult) {
  // Line breaks of every kind; single-line drops them.
  auto layout = Lay(u"a\r\nbb\nccc\rd", RECT{0, 0, 100, 100}, DT_RIGHT);
  ASSERT_EQ(layout.lines.size(), 4u);
  EXPECT_EQ(layout.lines[2].text, u"ccc");
  EXPECT_EQ(layout.lines[2].x, 70);
  EXPECT_EQ(layout.lines[3].y, 36);
  EXPECT_EQ(layout.result, 48);
  layout = Lay(u"a\r\nbb", RECT{0, 0, 100, 100}, DT_SINGLELINE);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_EQ(layout.lines[0].text, u"abb");
  // Vertical placement only on a single line; the result is then the bottom.
  layout = Lay(u"ab", RECT{10, 10, 50, 40}, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  EXPECT_EQ(layout.lines[0].x, 20);
  EXPECT_EQ(layout.lines[0].y, 19);
  EXPECT_EQ(layout.result, 21);
  layout = Lay(u"ab", RECT{10, 10, 50, 40}, DT_SINGLELINE | DT_BOTTOM);
  EXPECT_EQ(layout.lines[0].y, 28);
  EXPECT_EQ(layout.result, 30);
  layout = Lay(u"ab", RECT{10, 10, 50, 40}, DT_VCENTER);
  EXPECT_EQ(layout.lines[0].y, 10);
  // Tabs expand to the next multiple of 8 characters.
  layout = Lay(u"ab\tc", RECT{0, 0, 200, 20}, DT_EXPANDTABS | DT_SINGLELINE);
  EXPECT_EQ(layout.lines[0].text, u"ab      c");
}

TEST(TextLayout, WordBreak) {
  // 60 pixels: six characters a line.
  auto layout = Lay(u"one two three fourteenchars", RECT{0, 0, 60, 100}, DT_WORDBREAK);
  std::vector<std::u16string> lines;
  for (const auto& l : layout.lines) lines.push_back(l.text);
  const std::vector<std::u16string> expected = {u"one", u"two", u"three", u"fourte", u"enchar", u"s"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(layout.width, 60);
  // A prefix mark follows its character onto its line.
  layout = Lay(u"one t&wo", RECT{0, 0, 60, 100}, DT_WORDBREAK);
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_EQ(layout.lines[1].underline, 1);
  EXPECT_EQ(Lay(u"", RECT{0, 0, 60, 100}, DT_WORDBREAK).lines.size(), 1u);
}

}  // namespace

namespace {

std::vector<std::u16string> Texts(const platform::TextLayout& layout) {
  std::vector<std::u16string> lines;
  for (const auto& l : layout.lines) lines.push_back(l.text);
  return lines;
}

// What a line can hold is drawn whole on it, and text that does not fit ends in
// "..." where the format asks for it: as the painter lays text out, so is it
// measured (DT_CALCRECT), and no line is wider than its rectangle.
TEST(TextLayout, TextFitsWholeOrEndsInAnEllipsis) {
  struct Row {
    const char16_t* text;
    RECT rect;
    UINT format;
    std::vector<std::u16string> lines;
  } rows[] = {
      // A blank at the edge does not push the word before it onto the next line.
      {u"ab cdef ghi", {0, 0, 70, 100}, DT_WORDBREAK, {u"ab cdef", u"ghi"}},
      {u"Failed CreateProcess Softphone.", {0, 0, 200, 100}, DT_WORDBREAK, {u"Failed CreateProcess", u"Softphone."}},
      // Wrapped lines below the bottom are left out; the last shown says so.
      {u"one two three four", {0, 0, 60, 24}, DT_WORDBREAK | DT_END_ELLIPSIS, {u"one", u"two..."}},
      {u"one two three", {0, 0, 60, 36}, DT_WORDBREAK | DT_END_ELLIPSIS, {u"one", u"two", u"three"}},
      // A single line too wide is shortened before "..."; where not even "..." fits,
      // nothing is drawn.
      {u"01099998888", {0, 0, 65, 12}, DT_SINGLELINE | DT_END_ELLIPSIS, {u"010..."}},
      {u"01099998888", {0, 0, 20, 12}, DT_SINGLELINE | DT_END_ELLIPSIS, {u""}},
      {u"0109", {0, 0, 40, 12}, DT_SINGLELINE | DT_END_ELLIPSIS, {u"0109"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text, row.text + std::u16string(row.text).size()));
    const auto layout = Lay(row.text, row.rect, row.format);
    EXPECT_EQ(Texts(layout), row.lines);
    for (const auto& line : layout.lines) {
      EXPECT_LE(line.x + line.width, row.rect.right);
    }
    if (!(row.format & DT_END_ELLIPSIS)) {
      // Measured as drawn: the width DT_CALCRECT gives wraps the same way.
      RECT measured = row.rect;
      const auto calc = Lay(row.text, measured, row.format | DT_CALCRECT);
      const auto again = Lay(row.text, RECT{0, 0, calc.width, 100}, row.format);
      EXPECT_EQ(Texts(again), row.lines);
    }
  }
}

}  // namespace
