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

// The lists' keys, after a tap on the second row: each moves the choice and brings
// it into sight (six rows show at a time), never past the ends; the parent hears
// each change (the tap's too).
struct ListKeyCase {
  const char* name;
  std::vector<UINT> keys;
  int chosen;
  int top;
  int changes;
};
const ListKeyCase kListKeyCases[] = {
    {"Down chooses the next row", {VK_DOWN}, 2, 0, 2},
    {"Up chooses the row above", {VK_UP}, 0, 0, 2},
    {"End chooses the last row and scrolls to it", {VK_END}, 19, 14, 2},
    {"Home after End chooses the first", {VK_END, VK_HOME}, 0, 0, 3},
    {"Page Down moves a page and scrolls", {VK_NEXT}, 7, 2, 2},
    {"Page Up after End moves a page back", {VK_END, VK_PRIOR}, 13, 13, 3},
    {"Down at the last row stays there", {VK_END, VK_DOWN}, 19, 14, 2},
    {"Up at the first row stays there", {VK_UP, VK_UP}, 0, 0, 2},
    {"Down past the rows in sight scrolls one row", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, 6, 1, 6},
};

TEST_F(ControlsTest, ListBoxKeysMoveTheChoiceIntoSight) {
  for (const ListKeyCase& test_case : kListKeyCases) {
    SCOPED_TRACE(test_case.name);
    HWND list = Make(u"LISTBOX", LBS_NOTIFY | WS_VSCROLL, 30);
    for (int i = 0; i < 20; ++i) {
      const std::u16string text = u"row " + std::u16string(1, static_cast<char16_t>(u'a' + i));
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    notices_.clear();
    TapRowThenPress(list, 0, 1, test_case.keys);
    EXPECT_EQ(SelectedRow(parent_, 30), test_case.chosen);
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), test_case.top);
    const std::vector<UINT> codes = Codes(30);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<UINT>(LBN_SELCHANGE)), test_case.changes);
    DestroyWindow(list);
  }
}

}  // namespace
}  // namespace platform::window
