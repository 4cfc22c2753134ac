// List boxes and combo boxes keep their items, data and selection.
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

TEST_F(ControlsTest, ListAndComboBoxesKeepItemsDataAndSelection) {
  HWND list = Make(u"LISTBOX", LBS_NOTIFY | LBS_SORT, 30);
  HWND combo = Make(u"COMBOBOX", CBS_DROPDOWNLIST, 31);
  for (const char16_t* text : {u"ring_Normal.wav", u"bell.wav", u"alarm.wav"}) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  EXPECT_EQ(RowText(parent_, 30, 0), u"alarm.wav");  // sorted
  EXPECT_EQ(RowText(parent_, 31, 0), u"ring_Normal.wav");
  SendMessageW(list, LB_SETITEMDATA, 1, 0x1234);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 0x1234);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"BELL.WAV")), 1);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  ASSERT_TRUE(SelectRow(parent_, 30, 2));
  EXPECT_EQ(ControlText(parent_, 30), u"ring_Normal.wav");
  EXPECT_EQ(Codes(30), std::vector<UINT>{LBN_SELCHANGE});
  SendMessageW(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SelectedRow(parent_, 30), 1);  // the selection moves with its row
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 9, 0), LB_ERR);

  SendMessageW(combo, CB_SETCURSEL, 1, 0);  // a program's choice does not notify
  EXPECT_TRUE(Codes(31).empty());
  EXPECT_EQ(ControlText(parent_, 31), u"bell.wav");
  ASSERT_TRUE(SelectRow(parent_, 31, 2));
  EXPECT_EQ(Codes(31), (std::vector<UINT>{CBN_SELCHANGE, CBN_SELENDOK}));
  EXPECT_FALSE(SelectRow(parent_, 31, 7));
}

}  // namespace
}  // namespace platform::window
