// The edit control: typing within its limit and styles, editing keys, the caret.
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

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

}  // namespace
}  // namespace platform::window
