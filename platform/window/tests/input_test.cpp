// Taps, drags and hardware keys reach windows through hit testing and the queue.
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

TEST_F(ControlsTest, ATapHitsTheDeepestVisibleWindowAndClicksIt) {
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  HWND group = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 240, 200, parent_,
                               reinterpret_cast<HMENU>(60), nullptr, nullptr);
  HWND key = CreateWindowExW(0, u"BUTTON", u"1", WS_CHILD | WS_VISIBLE, 9, 131, 45, 28, parent_,
                             reinterpret_cast<HMENU>(2147), nullptr, nullptr);
  HWND hidden = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 9, 131, 45, 28, parent_,
                                reinterpret_cast<HMENU>(2166), nullptr, nullptr);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(hidden, nullptr);
  ShowWindow(parent_, SW_SHOW);
  EXPECT_EQ(WindowFromPoint(POINT{20, 140}), key);
  EXPECT_EQ(WindowFromPoint(POINT{200, 20}), parent_);  // the group box lets taps through
  EXPECT_EQ(Tap(POINT{20, 140}), key);
  EXPECT_EQ(Codes(2147), std::vector<UINT>{BN_CLICKED});
  EXPECT_TRUE(Codes(2166).empty());
  EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);
}

TEST_F(ControlsTest, ADragFollowsTheWindowThatTookTheCapture) {
  std::vector<std::pair<UINT, int>> seen;
  HWND slider = test::CreateTestWindow(u"slider", [&](HWND hwnd, UINT message, WPARAM, LPARAM lparam) -> LRESULT {
    if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
    if (message == WM_LBUTTONUP) ReleaseCapture();
    if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP) {
      seen.emplace_back(message, GET_Y_LPARAM(lparam));
      return 0;
    }
    return test::kDefault;
  }, parent_, WS_CHILD | WS_VISIBLE);
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  MoveWindow(slider, 224, 8, 12, 80, FALSE);
  ShowWindow(parent_, SW_SHOW);
  EXPECT_EQ(Drag(POINT{230, 60}, POINT{230, 0}, 2), slider);  // ends above the slider
  EXPECT_EQ(seen, (std::vector<std::pair<UINT, int>>{
                      {WM_LBUTTONDOWN, 52}, {WM_MOUSEMOVE, 22}, {WM_MOUSEMOVE, -8}, {WM_LBUTTONUP, -8}}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlsTest, HardwareKeysGoThroughTheQueueToTheFocusWindow) {
  std::vector<std::pair<UINT, WPARAM>> keys;
  HWND window = test::CreateTestWindow(u"keys", [&](HWND, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR) {
      keys.emplace_back(message, wparam);
      return 0;
    }
    return test::kDefault;
  });
  SetForegroundWindow(window);
  SetFocus(window);
  TapKey(VK_TTALK);
  TapKey('5');
  EXPECT_EQ(keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_F3},
                                                        {WM_KEYUP, VK_F3},
                                                        {WM_KEYDOWN, '5'},
                                                        {WM_CHAR, '5'},
                                                        {WM_KEYUP, '5'}}));
  EXPECT_EQ(GetKeyState(VK_F3), 0);
  DestroyWindow(window);
}

}  // namespace
}  // namespace platform::window
