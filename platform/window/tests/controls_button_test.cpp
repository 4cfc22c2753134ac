// Buttons as a person taps them: check boxes toggle, radio groups stay exclusive.
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

TEST_F(ControlsTest, ButtonsCheckToggleAndKeepRadioGroupsExclusive) {
  HWND check = Make(u"BUTTON", BS_AUTOCHECKBOX, 10);
  HWND first = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 11);
  HWND second = Make(u"BUTTON", BS_AUTORADIOBUTTON, 12);
  // WS_GROUP here closes the group that 11 opened, so 11 and 12 exclude each other and 13 stands
  // alone.
  HWND other_group = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 13);
  HWND push = Make(u"BUTTON", BS_PUSHBUTTON, 14);
  // Checked before the taps, so the later expectation shows that they did not reach across the
  // group boundary.
  SendMessageW(other_group, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(ClickControl(parent_, 10));
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  ClickControl(parent_, 11);
  ClickControl(parent_, 12);
  EXPECT_EQ(SendMessageW(first, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(second, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(other_group, BM_GETCHECK, 0, 0), BST_CHECKED);
  // A push button holds no check state, so the request must have no effect.
  SendMessageW(push, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EnableWindow(push, FALSE);
  EXPECT_FALSE(ClickControl(parent_, 14));
  // One tap gives exactly one notification, while neither BM_SETCHECK nor the refused click on 14
  // gives any.
  EXPECT_EQ(Codes(10), std::vector<UINT>{BN_CLICKED});
  EXPECT_TRUE(Codes(14).empty());
}

}  // namespace
}  // namespace platform::window
