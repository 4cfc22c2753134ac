// The list view: report rows, columns, data, selection and activation.
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

TEST_F(ControlsTest, ListViewReportRowsColumnsDataAndSelection) {
  HWND view = Make(u"SysListView32", LVS_REPORT | LVS_SINGLESEL, 40);
  LVCOLUMNW column{LVCF_TEXT | LVCF_WIDTH, 0, 60, const_cast<LPWSTR>(u"번호"), 0, 0};
  SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  SendMessageW(view, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
  for (int i = 0; i < 4; ++i) {
    std::u16string text = u"0101" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = i;
    item.pszText = text.data();
    item.lParam = 500 + i;
    item.iImage = i % 3;
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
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
  SendMessageW(view, LVM_DELETEITEM, 0, 0);
  EXPECT_EQ(SelectedRow(parent_, 40), 0);
  SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(RowCount(parent_, 40), 0);
  EXPECT_EQ(SelectedRow(parent_, 40), -1);
  EXPECT_FALSE(SelectRow(parent_, 40, 0));
}

}  // namespace
}  // namespace platform::window
