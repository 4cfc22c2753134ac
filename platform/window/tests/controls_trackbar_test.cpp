// Trackbars, tab controls and progress bars keep their ranges and positions.
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

TEST_F(ControlsTest, TrackbarTabAndProgressKeepTheirRanges) {
  HWND slider = Make(u"msctls_trackbar32", TBS_VERT, 50);
  HWND tabs = Make(u"SysTabControl32", 0, 51);
  HWND progress = Make(u"msctls_progress32", 0, 52);
  SendMessageW(slider, TBM_SETRANGEMIN, FALSE, 0);
  SendMessageW(slider, TBM_SETRANGEMAX, FALSE, 255);
  SendMessageW(slider, TBM_SETPOS, TRUE, 300);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 255);
  ASSERT_TRUE(MoveSlider(parent_, 50, 17));
  EXPECT_EQ(SelectedRow(parent_, 50), 17);
  EXPECT_EQ(Codes(50), (std::vector<UINT>{TB_THUMBPOSITION, TB_ENDTRACK}));
  EXPECT_EQ(notices_.back().message, static_cast<UINT>(WM_VSCROLL));

  for (const char16_t* title : {u"일반", u"전화기", u"시스템"}) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(title);
    SendMessageW(tabs, TCM_INSERTITEMW, SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(SelectedRow(parent_, 51), 0);
  ASSERT_TRUE(SelectRow(parent_, 51, 2));
  EXPECT_EQ(RowText(parent_, 51, SelectedRow(parent_, 51)), u"시스템");
  EXPECT_EQ(Codes(51), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));

  SendMessageW(progress, PBM_SETRANGE32, 0, 50);
  SendMessageW(progress, PBM_SETSTEP, 20, 0);
  SendMessageW(progress, PBM_STEPIT, 0, 0);
  SendMessageW(progress, PBM_STEPIT, 0, 0);
  SendMessageW(progress, PBM_STEPIT, 0, 0);  // wraps past the end, as the handset's does
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 10);
  SendMessageW(progress, PBM_SETPOS, 80, 0);
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 50);
}

}  // namespace
}  // namespace platform::window
