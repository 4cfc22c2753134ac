// Trackbars, tab controls and progress bars keep their ranges and positions.
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

// A horizontal slider at (20, 50), 200 by 30, range 0 to 100 from 50: its thumb's
// centre runs from x 25 to x 215, so position p stands at x 25 + p * 1.9.
int ThumbX(int position) { return 25 + position * 190 / 100; }

TEST_F(ControlsTest, ASliderMovesByDragTapAndKeysAndTellsItsParent) {
  struct Case {
    const char* name;
    POINT drag_from;  // a drag (or a tap where from and to are one point); none when x < 0
    POINT drag_to;
    UINT key;         // a key instead
    int position;
    std::vector<UINT> codes;
  };
  const Case cases[] = {
      {"the thumb dragged", {ThumbX(50), 65}, {ThumbX(80), 65}, 0, 80, {TB_THUMBPOSITION, TB_ENDTRACK}},
      {"a tap right of the thumb pages up the range", {200, 65}, {200, 65}, 0, 70, {TB_PAGEDOWN, TB_ENDTRACK}},
      {"a tap left of the thumb pages down", {40, 65}, {40, 65}, 0, 30, {TB_PAGEUP, TB_ENDTRACK}},
      {"Right", {-1, 0}, {}, VK_RIGHT, 51, {TB_LINEDOWN, TB_ENDTRACK}},
      {"Left", {-1, 0}, {}, VK_LEFT, 49, {TB_LINEUP, TB_ENDTRACK}},
      {"Page Down", {-1, 0}, {}, VK_NEXT, 70, {TB_PAGEDOWN, TB_ENDTRACK}},
      {"Page Up", {-1, 0}, {}, VK_PRIOR, 30, {TB_PAGEUP, TB_ENDTRACK}},
      {"Home", {-1, 0}, {}, VK_HOME, 0, {TB_TOP, TB_ENDTRACK}},
      {"End", {-1, 0}, {}, VK_END, 100, {TB_BOTTOM, TB_ENDTRACK}},
  };
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  ShowWindow(parent_, SW_SHOW);
  SetForegroundWindow(parent_);
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HWND slider = CreateWindowExW(0, u"msctls_trackbar32", u"", WS_CHILD | WS_VISIBLE, 20, 50, 200, 30, parent_,
                                  reinterpret_cast<HMENU>(53), nullptr, nullptr);
    SendMessageW(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageW(slider, TBM_SETPAGESIZE, 0, 20);
    SendMessageW(slider, TBM_SETPOS, TRUE, 50);
    FlushWindow(parent_);
    notices_.clear();
    if (test_case.key != 0) {
      SetFocus(slider);
      TapKey(test_case.key);
    } else {
      Drag(test_case.drag_from, test_case.drag_to, 3);
    }
    FlushWindow(parent_);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), test_case.position);
    std::vector<UINT> codes = Codes(53);
    // A drag tells each step on the way first.
    if (test_case.key == 0 && test_case.drag_from.x != test_case.drag_to.x) {
      ASSERT_GE(codes.size(), 3u);
      EXPECT_EQ(codes.front(), TB_THUMBTRACK);
      codes.erase(codes.begin(), codes.end() - 2);
    }
    EXPECT_EQ(codes, test_case.codes);
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(notices_.back().message, static_cast<UINT>(WM_HSCROLL));
    EXPECT_EQ(notices_.back().item, test_case.position);
    // The thumb is drawn where it now stands, and no longer where it was.
    EXPECT_EQ(GetScreenPixel(ThumbX(test_case.position), 65), GetSysColor(COLOR_BTNFACE));
    if (std::abs(test_case.position - 50) > 5) {
      EXPECT_NE(GetScreenPixel(ThumbX(50), 65), GetSysColor(COLOR_BTNFACE));
    }
    DestroyWindow(slider);
  }
}

TEST_F(ControlsTest, AnUprightSliderTellsItsParentByVerticalScrolls) {
  HWND slider = Make(u"msctls_trackbar32", TBS_VERT, 54);
  SetForegroundWindow(parent_);
  SetFocus(slider);
  TapKey(VK_DOWN);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 1);
  EXPECT_EQ(Codes(54), (std::vector<UINT>{TB_LINEDOWN, TB_ENDTRACK}));
  EXPECT_EQ(notices_.back().message, static_cast<UINT>(WM_VSCROLL));
}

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
