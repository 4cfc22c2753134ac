// The edit control: typing within its limit and styles, editing keys, the caret.
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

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
