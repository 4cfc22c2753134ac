// The edit control: typing within its limit and styles, editing keys, the caret.
#include <cctype>
#include <map>
#include <variant>

#include "platform/base/codepage.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

// What an edit shows, read from one paint: the text of each line in sight, the
// highlighted (selected) text, and the caret (a one-pixel column as tall as a line)
// by its line and its x measured from the text's left edge.
struct DrawnEdit {
  std::vector<std::u16string> lines;
  std::u16string lit;
  int caret_line = -1;
  int caret_x = -1;
};

class EditView {
 public:
  explicit EditView(HWND edit) : edit_(edit) {
    HDC dc = GetDC(edit);
    auto font = reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0));
    if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    line_height_ = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
  }
  int line_height() const { return line_height_; }
  // The width of a text in the edit's font.
  int Width(const std::u16string& text) const {
    HDC dc = GetDC(edit_);
    auto font = reinterpret_cast<HFONT>(SendMessageW(edit_, WM_GETFONT, 0, 0));
    if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{0, 0};
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(edit_, dc);
    return size.cx;
  }
  DrawnEdit Read() const {
    TextRecorder recorder;
    InvalidateRect(edit_, nullptr, FALSE);
    FlushWindow(GetParent(edit_));
    RECT r{};
    GetWindowRect(edit_, &r);
    const RECT client_on_screen{r.left, r.top, r.right - ((GetWindowLongW(edit_, GWL_STYLE) & WS_VSCROLL) ? kScrollBarSize : 0),
                                r.bottom};
    const int text_top = client_on_screen.top + 1;
    const int text_left = client_on_screen.left + 3;
    DrawnEdit drawn;
    std::map<int, std::u16string> rows;
    for (const TextRecord& record : recorder.Records()) {
      if (record.hwnd != edit_) continue;
      if (record.colour == GetSysColor(COLOR_HIGHLIGHTTEXT)) {
        drawn.lit += record.text;
      } else {
        rows[record.box.top] += record.text;
      }
    }
    for (const auto& [top, text] : rows) drawn.lines.push_back(text);
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    // A single line stands in the middle of the edit.
    const bool multi_line = (GetWindowLongW(edit_, GWL_STYLE) & ES_MULTILINE) != 0;
    const int first_top = multi_line ? text_top : (r.top + r.bottom) / 2 - line_height_ / 2;
    const int lines_in_sight = multi_line ? (client_on_screen.bottom - 1 - text_top) / line_height_ : 1;
    for (int line = 0; line < lines_in_sight && drawn.caret_line < 0; ++line) {
      const int top = first_top + line * line_height_;
      for (int x = text_left; x < client_on_screen.right - 3 && drawn.caret_line < 0; ++x) {
        bool column = true;
        for (int y = top; y < top + line_height_ && column; ++y) column = GetScreenPixel(x, y) == ink;
        if (column) {
          drawn.caret_line = line;
          drawn.caret_x = x - text_left;
        }
      }
    }
    return drawn;
  }

 private:
  HWND edit_;
  int line_height_ = 1;
};

// Shift held over some keys, as a person holds it.
struct Shifted {
  std::vector<UINT> keys;
};

TEST_F(ControlsTest, EditingKeysFromAKeyboardWorkAtTheCaret) {
  enum Where { kEnd, kStart };
  struct Case {
    const char* name;
    Where tap;
    std::vector<UINT> keys;
    std::u16string text;
    DWORD caret;
  };
  const Case cases[] = {
      {"Backspace at the end", kEnd, {VK_BACK}, u"abcde", 5},
      {"Home then Delete", kEnd, {VK_HOME, VK_DELETE}, u"bcdef", 0},
      {"Left twice then Backspace", kEnd, {VK_LEFT, VK_LEFT, VK_BACK}, u"abcef", 3},
      {"Home, Right, Delete", kEnd, {VK_HOME, VK_RIGHT, VK_DELETE}, u"acdef", 1},
      {"Home, End, Backspace", kEnd, {VK_HOME, VK_END, VK_BACK}, u"abcde", 5},
      {"Delete at the end changes nothing", kEnd, {VK_DELETE, VK_RIGHT}, u"abcdef", 6},
      {"Backspace at the start changes nothing", kStart, {VK_BACK, VK_LEFT}, u"abcdef", 0},
      {"a tap at the start types there", kStart, {'X'}, u"xabcdef", 1},
  };
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  ShowWindow(parent_, SW_SHOW);
  SetForegroundWindow(parent_);
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HWND edit = CreateWindowExW(0, u"EDIT", u"abcdef", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 100, 150, 20, parent_,
                                reinterpret_cast<HMENU>(22), nullptr, nullptr);
    FlushWindow(parent_);
    Tap(POINT{test_case.tap == kEnd ? 160 : 21, 110});
    notices_.clear();
    for (UINT key : test_case.keys) TapKey(key);
    EXPECT_EQ(ControlText(parent_, 22), test_case.text);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, test_case.caret);
    EXPECT_EQ(end, test_case.caret);
    const std::vector<UINT> codes = Codes(22);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), test_case.text != u"abcdef" ? 1 : 0);
    DestroyWindow(edit);
  }
}

TEST_F(ControlsTest, AFocusedEditShowsItsCaret) {
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  ShowWindow(parent_, SW_SHOW);
  SetForegroundWindow(parent_);
  CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 100, 150, 20, parent_,
                  reinterpret_cast<HMENU>(23), nullptr, nullptr);
  FlushWindow(parent_);
  const POINT caret{20 + 3, 110};  // an empty edit's caret stands at its text's left edge
  EXPECT_EQ(GetScreenPixel(caret.x, caret.y), GetSysColor(COLOR_WINDOW));
  Tap(POINT{100, 110});
  FlushWindow(parent_);
  EXPECT_EQ(GetScreenPixel(caret.x, caret.y), GetSysColor(COLOR_WINDOWTEXT));
  SetFocus(parent_);
  FlushWindow(parent_);
  EXPECT_EQ(GetScreenPixel(caret.x, caret.y), GetSysColor(COLOR_WINDOW));
}

// An edit for an 80-byte ANSI field (a message text): typed Korean takes two bytes
// a character, so "A" and 45 syllables keep "A" and 39 of them; a syllable that
// would not fit whole is held back with EN_MAXTEXT, never split.
TEST_F(ControlsTest, EditWithAnAnsiByteLimitTakesOnlyWholeCharactersThatFit) {
  HWND edit = Make(u"EDIT", ES_MULTILINE, 24);
  SendMessageW(edit, EM_LIMITTEXT, 80, 0);
  SendMessageW(edit, kEditLimitAnsiBytes, 80, 0);
  std::u16string typed = u"A";
  for (int i = 0; i < 45; ++i) typed += u"\uAC00";
  for (WCHAR ch : typed) SendMessageW(edit, WM_CHAR, ch, 0);
  EXPECT_EQ(ControlText(parent_, 24), typed.substr(0, 40));
  EXPECT_EQ(platform::AnsiByteCount(ControlText(parent_, 24)), 79u);
  std::vector<UINT> codes = Codes(24);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 6);
  SendMessageW(edit, WM_CHAR, u'B', 0);  // one byte still fits
  EXPECT_EQ(platform::AnsiByteCount(ControlText(parent_, 24)), 80u);
  // A pasted text takes its whole characters that fit in place of the selection.
  SendMessageW(edit, EM_SETSEL, 1, 3);  // two syllables: four bytes free
  const std::u16string pasted = u"xy\uAC01\uAC02";
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
  EXPECT_EQ(ControlText(parent_, 24).substr(0, 4), u"Axy\uAC01");
  EXPECT_EQ(platform::AnsiByteCount(ControlText(parent_, 24)), 80u);
  // Forty syllables fill it; ASCII alone fills it to 80 characters.
  SetWindowTextW(edit, u"");
  for (int i = 0; i < 41; ++i) SendMessageW(edit, WM_CHAR, 0xAC00, 0);
  EXPECT_EQ(ControlText(parent_, 24).size(), 40u);
  SetWindowTextW(edit, u"");
  for (int i = 0; i < 81; ++i) SendMessageW(edit, WM_CHAR, u'x', 0);
  EXPECT_EQ(ControlText(parent_, 24), std::u16string(80, u'x'));
}

TEST_F(ControlsTest, EditKeepsLimitPasswordStyleAndNotifiesChanges) {
  HWND single = Make(u"EDIT", ES_PASSWORD | ES_NUMBER, 20);
  HWND multi = Make(u"EDIT", ES_MULTILINE, 21);
  SendMessageW(single, EM_LIMITTEXT, 4, 0);
  EXPECT_EQ(SendMessageW(single, EM_GETPASSWORDCHAR, 0, 0), u'*');
  for (WCHAR ch : std::u16string(u"12a345")) SendMessageW(single, WM_CHAR, ch, 0);
  EXPECT_EQ(ControlText(parent_, 20), u"1234");  // letters refused, cut at the limit
  std::vector<UINT> codes = Codes(20);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 4);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 1);
  SendMessageW(single, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(ControlText(parent_, 20), u"123");
  SetWindowTextW(multi, u"one\r\ntwo");
  EXPECT_EQ(SendMessageW(multi, EM_GETLINECOUNT, 0, 0), 2);
  SetWindowTextW(single, u"first\r\nsecond");
  EXPECT_EQ(ControlText(parent_, 20), u"first");  // a single-line edit keeps one line
}


// A multi-line edit (a message's text): caret keys across line ends, Backspace and
// Delete joining lines, Shift selecting what typing then replaces; judged by the
// text and by the lines, highlight and caret drawn.
TEST_F(ControlsTest, MultiLineEditWalksAndEditsAcrossLinesFromTheKeyboard) {
  using Step = std::variant<UINT, Shifted, char16_t>;
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::u16string text;
    std::u16string lit;      // highlighted
    int caret_line;
    std::u16string before;   // the caret's line's text before the caret
  };
  const std::u16string kText = u"alpha beta\r\ngamma\r\ndelta";
  const Case cases[] = {
      {"Home, Up: the start of the line above", {VK_HOME, VK_UP}, kText, u"", 1, u""},
      {"Up twice, Down: back on the middle line", {VK_HOME, VK_UP, VK_UP, VK_DOWN}, kText, u"", 1, u""},
      {"Left at a line's start: the end of the line above", {VK_HOME, VK_LEFT}, kText, u"", 1, u"gamma"},
      {"Right at a line's end: the next line's start", {VK_HOME, VK_UP, VK_END, VK_RIGHT}, kText, u"", 2, u""},
      {"Backspace at a line's start joins the lines", {VK_HOME, VK_BACK}, u"alpha beta\r\ngammadelta", u"", 1,
       u"gamma"},
      {"Delete at a line's end joins it with the next", {VK_UP, VK_END, VK_DELETE}, u"alpha beta\r\ngammadelta",
       u"", 1, u"gamma"},
      {"Shift+Home selects to the line's start; Backspace removes it", {Shifted{{VK_HOME}}},
       kText, u"delta", 2, u""},
      {"... and Backspace removes it", {Shifted{{VK_HOME}}, VK_BACK}, u"alpha beta\r\ngamma\r\n", u"", 2, u""},
      {"Shift+Left twice, Shift+Right once", {Shifted{{VK_LEFT, VK_LEFT, VK_RIGHT}}}, kText, u"a", 2, u"delt"},
      {"Shift+Up from a line's start selects the line above; typing replaces it",
       {VK_HOME, Shifted{{VK_UP}}, u'x'}, u"alpha beta\r\nxdelta", u"", 1, u"x"},
      {"Shift+End after Home selects the line", {VK_HOME, Shifted{{VK_END}}}, kText, u"delta", 2, u"delta"},
      {"Enter breaks the line at the caret", {VK_LEFT, VK_LEFT, VK_RETURN}, u"alpha beta\r\ngamma\r\ndel\r\nta",
       u"", 3, u""},
  };
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  ShowWindow(parent_, SW_SHOW);
  SetForegroundWindow(parent_);
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HWND edit = CreateWindowExW(0, u"EDIT", kText.c_str(),
                                WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 20,
                                60, 180, 80, parent_, reinterpret_cast<HMENU>(24), nullptr, nullptr);
    FlushWindow(parent_);
    const EditView view(edit);
    Tap(POINT{180, 60 + 1 + 2 * view.line_height() + 5});  // after the last line's end
    for (const Step& step : test_case.steps) {
      if (const UINT* key = std::get_if<UINT>(&step)) {
        TapKey(*key);
      } else if (const Shifted* shifted = std::get_if<Shifted>(&step)) {
        PressKey(VK_SHIFT);
        for (UINT key_under_shift : shifted->keys) TapKey(key_under_shift);
        ReleaseKey(VK_SHIFT);
      } else {
        TapKey(static_cast<UINT>(std::toupper(static_cast<int>(std::get<char16_t>(step)))));
      }
    }
    EXPECT_EQ(ControlText(parent_, 24), test_case.text);
    const DrawnEdit drawn = view.Read();
    EXPECT_EQ(drawn.lit, test_case.lit);
    EXPECT_EQ(drawn.caret_line, test_case.caret_line);
    EXPECT_EQ(drawn.caret_x, view.Width(test_case.before));
    DestroyWindow(edit);
  }
}

// A tap puts the caret on the line tapped, nearest the tap; Up and Down keep its
// place along the line; lines below the edit's height scroll into sight.
TEST_F(ControlsTest, MultiLineEditTapsPlaceTheCaretAndTheCaretScrollsIntoSight) {
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  ShowWindow(parent_, SW_SHOW);
  SetForegroundWindow(parent_);
  HWND edit = CreateWindowExW(0, u"EDIT", u"alpha beta\r\ngamma\r\ndelta\r\nline4\r\nline5\r\nlast",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, 20, 60,
                              180, 2 + 3 * 14, parent_, reinterpret_cast<HMENU>(25), nullptr, nullptr);
  FlushWindow(parent_);
  const EditView view(edit);
  const int line = view.line_height();
  ASSERT_EQ(line, 14) << "three lines in sight";
  const int alpha = view.Width(u"alpha");
  Tap(POINT{20 + 3 + alpha, 60 + 1 + line / 2});  // line 0, after "alpha"
  // The caret drawn on a line after a text, and the first line in sight.
  auto expect_shown = [&](int caret_line, const std::u16string& before, const std::u16string& top_line) {
    const DrawnEdit drawn = view.Read();
    EXPECT_EQ(drawn.caret_line, caret_line);
    EXPECT_EQ(drawn.caret_x, view.Width(before));
    ASSERT_FALSE(drawn.lines.empty());
    EXPECT_EQ(drawn.lines[0], top_line);
  };
  expect_shown(0, u"alpha", u"alpha beta");
  TapKey('X');
  EXPECT_EQ(ControlText(parent_, 25).substr(0, 11), u"alphax beta");
  Tap(POINT{20 + 3 + view.Width(u"ga"), 60 + 1 + line + line / 2});  // line 1, after "ga"
  TapKey(VK_DOWN);
  expect_shown(2, u"de", u"alphax beta");
  // Down past the edit's last line in sight: the lines move up to keep it shown.
  TapKey(VK_DOWN);
  TapKey(VK_DOWN);
  TapKey(VK_DOWN);
  expect_shown(2, u"la", u"line4");
  EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
}

// A single-line edit selects with Shift too; typing replaces the selection.
TEST_F(ControlsTest, SingleLineEditSelectsWithShiftAndTypingReplacesTheSelection) {
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  ShowWindow(parent_, SW_SHOW);
  SetForegroundWindow(parent_);
  HWND edit = CreateWindowExW(0, u"EDIT", u"abcdef", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 100, 150, 20, parent_,
                              reinterpret_cast<HMENU>(26), nullptr, nullptr);
  FlushWindow(parent_);
  const EditView view(edit);
  Tap(POINT{160, 110});
  PressKey(VK_SHIFT);
  TapKey(VK_LEFT);
  TapKey(VK_LEFT);
  ReleaseKey(VK_SHIFT);
  DrawnEdit drawn = view.Read();
  EXPECT_EQ(drawn.lit, u"ef");
  EXPECT_EQ(drawn.caret_x, view.Width(u"abcd"));
  TapKey('X');
  EXPECT_EQ(ControlText(parent_, 26), u"abcdx");
  EXPECT_EQ(view.Read().lit, u"");
  PressKey(VK_SHIFT);
  TapKey(VK_HOME);
  ReleaseKey(VK_SHIFT);
  drawn = view.Read();
  EXPECT_EQ(drawn.lit, u"abcdx");
  EXPECT_EQ(drawn.caret_x, 0);
  TapKey(VK_DELETE);
  EXPECT_EQ(ControlText(parent_, 26), u"");
  DestroyWindow(edit);
}

}  // namespace
}  // namespace platform::window
