// The list view: report rows, columns, data, selection and activation.
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

// Two tests fill a report list view through its own messages, act on it as a person would, and
// read the result back by control id from the parent. The first follows four rows through
// insertion, selection, reading and deletion. The second makes a fresh view of twenty rows for
// each key sequence. Both clear the fixture's notices after filling the view, so what they then
// check comes from the selecting alone.
TEST_F(ControlsTest, ListViewReportRowsColumnsDataAndSelection) {
  HWND view = Make(u"SysListView32", LVS_REPORT | LVS_SINGLESEL, 40);
  LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 60, const_cast<LPWSTR>(u"번호"), 0, 0};
  SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  SendMessageW(view, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
  // Row i gets the text "0101" plus its digit, the data 500 + i and the image i % 3, so row 1 must
  // later read back as 501 and 1. The string dies with each pass, yet row 3's text is still
  // expected after the loop.
  for (int i = 0; i < 4; ++i) {
    std::u16string text = u"0101" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = i;
    item.pszText = text.data();
    item.lParam = 500 + i;
    item.iImage = i % 3;
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // The same item is sent again for the second column: LVM_SETITEMTEXTW takes the row from
    // wparam and the column from iSubItem.
    item.iSubItem = 1;
    std::u16string name = u"name";
    item.pszText = name.data();
    SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(RowCount(parent_, 40), 4);
  EXPECT_EQ(RowText(parent_, 40, 3, 0), u"01013");
  EXPECT_EQ(RowText(parent_, 40, 3, 1), u"name");
  EXPECT_EQ(RowText(parent_, 40, 3, 5), u"");  // a column that does not exist
  notices_.clear();
  ASSERT_TRUE(SelectRow(parent_, 40, 2));
  // The last argument asks for a double click, which is why NM_DBLCLK has to be the last code
  // recorded.
  ASSERT_TRUE(SelectRow(parent_, 40, 1, true));
  EXPECT_EQ(SelectedRow(parent_, 40), 1);
  EXPECT_EQ(SendMessageW(view, LVM_GETSELECTEDCOUNT, 0, 0), 1);  // single selection
  std::vector<UINT> codes = Codes(40);
  EXPECT_EQ(codes.back(), NM_DBLCLK);
  EXPECT_NE(std::find(codes.begin(), codes.end(), LVN_ITEMCHANGED), codes.end());
  LVITEMW read{};
  read.mask = LVIF_PARAM | LVIF_IMAGE;
  read.iItem = 1;
  SendMessageW(view, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
  EXPECT_EQ(read.lParam, 501);
  EXPECT_EQ(read.iImage, 1);
  // Row 0 goes from above the selected row 1, so the selection must follow its row to index 0.
  SendMessageW(view, LVM_DELETEITEM, 0, 0);
  EXPECT_EQ(SelectedRow(parent_, 40), 0);
  SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(RowCount(parent_, 40), 0);
  EXPECT_EQ(SelectedRow(parent_, 40), -1);
  EXPECT_FALSE(SelectRow(parent_, 40, 0));
}

// The lists' keys, after a tap on the second row: each selects another row and
// brings it into sight (five rows show under the header), never past the ends, and
// the parent hears of the row selected.
TEST_F(ControlsTest, ListViewKeysMoveTheSelectionIntoSight) {
  struct Case {
    const char* name;
    std::vector<UINT> keys;
    int selected;
    int top;
  };
  // With five rows in sight of twenty, the last top row is 15. Page Down goes from row 1 to 6, and
  // the top becomes 2 so that 6 is the fifth row shown.
  const Case cases[] = {
      {"Down selects the next row", {VK_DOWN}, 2, 0},
      {"Up selects the row above", {VK_UP}, 0, 0},
      {"End selects the last row and scrolls to it", {VK_END}, 19, 15},
      {"Home after End selects the first", {VK_END, VK_HOME}, 0, 0},
      {"Page Down moves a page and scrolls", {VK_NEXT}, 6, 2},
      {"Page Up after End moves a page back", {VK_END, VK_PRIOR}, 14, 14},
      {"Down at the last row stays there", {VK_END, VK_DOWN}, 19, 15},
      {"Up at the first row stays there", {VK_UP, VK_UP}, 0, 0},
      {"Down past the rows in sight scrolls one row", {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN}, 5, 1},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HWND view = Make(u"SysListView32", LVS_REPORT | LVS_SINGLESEL, 40);
    LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 60, const_cast<LPWSTR>(u"번호"), 0, 0};
    SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 20; ++i) {
      std::u16string text = u"row " + std::u16string(1, static_cast<char16_t>(u'a' + i));
      LVITEMW item{};
      item.mask = LVIF_TEXT;
      item.iItem = i;
      item.pszText = text.data();
      SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    notices_.clear();
    // The rows start under a 16-pixel header, so the tap lands at 16 + 16 + 8 = 40, the middle of
    // row 1.
    TapRowThenPress(view, 16, 1, test_case.keys);
    EXPECT_EQ(SelectedRow(parent_, 40), test_case.selected);
    EXPECT_EQ(SendMessageW(view, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageW(view, LVM_GETTOPINDEX, 0, 0), test_case.top);
    // No case ends on row 1, so the tap's own notice cannot satisfy this check.
    const bool heard = std::any_of(notices_.begin(), notices_.end(), [&](const Notice& notice) {
      return notice.code == LVN_ITEMCHANGED && notice.item == test_case.selected;
    });
    EXPECT_TRUE(heard);
    // The next case uses id 40 again under the same parent, and the lookups go by id.
    DestroyWindow(view);
  }
}

}  // namespace
}  // namespace platform::window
