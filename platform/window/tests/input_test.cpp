// Taps, drags and hardware keys reach windows through hit testing and the queue.
#include "platform/base/time.h"
#include "platform/gdi/gdi.h"
#include "platform/window/tests/controls_fixture.h"
#include "platform/window/double_tap.h"

namespace platform::window {
namespace {

// The stylus presses a window of a class with CS_DBLCLKS was given.
std::vector<UINT>* g_presses = nullptr;
// Records both press messages, then still passes them to DefWindowProcW. It writes through
// g_presses only while a test has set it, so windows of this class that outlive the test body do
// not write into a vector that is gone.
LRESULT DoubleTapProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && g_presses != nullptr) {
    g_presses->push_back(message);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST_F(ControlsTest, ASecondTapSoonNearAndOnTheSameWindowIsADoubleTap) {
  WNDCLASSW double_class{};
  double_class.style = CS_DBLCLKS;
  double_class.lpfnWndProc = &DoubleTapProc;
  double_class.lpszClassName = u"DoubleTapTarget";
  RegisterClassW(&double_class);
  std::vector<UINT> presses;
  g_presses = &presses;
  // Time moves only through Advance, so a pause can be set to the exact millisecond on either side
  // of the limit.
  platform::ManualClock clock;
  platform::SetClockForTesting(&clock);
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  ShowWindow(parent_, SW_SHOW);
  HWND wants = CreateWindowExW(0, u"DoubleTapTarget", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent_, nullptr,
                               nullptr, nullptr);
  CreateWindowExW(0, u"DoubleTapTarget", u"", WS_CHILD | WS_VISIBLE, 100, 0, 100, 100, parent_, nullptr, nullptr,
                  nullptr);
  ASSERT_NE(wants, nullptr);
  struct Case {
    const char* name;
    POINT second;
    uint64_t pause_ms;
    std::vector<UINT> presses;
  };
  const UINT kDown = WM_LBUTTONDOWN;
  const UINT kDouble = WM_LBUTTONDBLCLK;
  // Both limits are inclusive. A pause equal to GetDoubleClickTime() still pairs and one
  // millisecond more does not. The 8 pixel metrics describe a box centred on the first tap, so
  // (54, 46), 4 away on each axis, pairs with (50, 50), while (55, 50), 5 away, does not. The
  // second window starts at x = 100, so x = 101 lands on it.
  const Case cases[] = {
      {"at once on the same spot", {50, 50}, 0, {kDown, kDouble}},
      {"within the double-tap time", {50, 50}, GetDoubleClickTime(), {kDown, kDouble}},
      {"after the double-tap time", {50, 50}, GetDoubleClickTime() + 1, {kDown, kDown}},
      {"within the double-tap distance", {54, 46}, 0, {kDown, kDouble}},
      {"beyond the double-tap distance", {55, 50}, 0, {kDown, kDown}},
      {"on another window", {101, 50}, 0, {kDown, kDown}},
  };
  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 8);
  EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 8);
  // The clock stands still between cases, so each case that expects WM_LBUTTONDOWN first relies on
  // Tap not pairing with the last press of the case before. TapAgain is the call that may pair.
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    presses.clear();
    Tap(POINT{50, 50});
    clock.Advance(test_case.pause_ms);
    TapAgain(test_case.second);
    EXPECT_EQ(presses, test_case.presses);
  }
  // A third quick tap starts a new pair; a window whose class does not ask for
  // double taps gets two presses.
  presses.clear();
  // No time passes and the spot stays the same over these four presses. The third is a plain press
  // all the same, because the double tap before it used up its pair.
  DoubleTap(POINT{50, 50});
  TapAgain(POINT{50, 50});
  TapAgain(POINT{50, 50});
  EXPECT_EQ(presses, (std::vector<UINT>{kDown, kDouble, kDown, kDouble}));
  // The button covers y 200 to 249, clear of the two test windows above it, so the taps at y = 220
  // reach it alone.
  HWND plain = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 200, 100, 50, parent_,
                               reinterpret_cast<HMENU>(61), nullptr, nullptr);
  notices_.clear();
  DoubleTap(POINT{50, 220});
  EXPECT_EQ(Codes(61), (std::vector<UINT>{BN_CLICKED, BN_CLICKED}));  // two taps, two clicks
  DestroyWindow(plain);
  // The clock and the vector are locals of this test, so both global pointers are cleared before
  // the locals go out of scope.
  platform::SetClockForTesting(nullptr);
  g_presses = nullptr;
}

TEST_F(ControlsTest, ADoubleTapOnAListRowActivatesIt) {
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  ShowWindow(parent_, SW_SHOW);
  // Without a column header the rows start at the top edge of the view, which the tap positions
  // below count on.
  HWND view = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER,
                              0, 0, 240, 100, parent_, reinterpret_cast<HMENU>(62), nullptr, nullptr);
  HWND box = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, 0, 150, 240, 100, parent_,
                             reinterpret_cast<HMENU>(63), nullptr, nullptr);
  LVCOLUMNW column{LVCF_WIDTH, 0, 200, nullptr, 0, 0};
  SendMessageW(view, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  // Both lists get the same three rows, row0 to row2. The text lives only for one turn of the
  // loop, which is enough because SendMessageW returns only after the control has handled the
  // message.
  for (int i = 0; i < 3; ++i) {
    std::u16string text = u"row" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = text.data();
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  DoubleTap(POINT{50, 16 + 8});  // the second row
  // Only the last two notices are compared, since the taps may cause others first, such as those
  // for a changed selection. The size check comes before so that end() - 2 stays inside the
  // vector.
  std::vector<UINT> codes = Codes(62);
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(std::vector<UINT>(codes.end() - 2, codes.end()), (std::vector<UINT>{NM_DBLCLK, LVN_ITEMACTIVATE}));
  EXPECT_EQ(notices_.back().item, 1);
  EXPECT_EQ(SelectedRow(parent_, 62), 1);
  // Three rows of 16 pixels end at y = 48, so y = 80 is inside the view but on no row. The double
  // tap is still reported, and it stays the last notice because no LVN_ITEMACTIVATE follows.
  DoubleTap(POINT{50, 80});  // below the rows: no row to activate
  EXPECT_EQ(Codes(62).back(), NM_DBLCLK);
  // The box starts at y = 150 and two rows take 32 pixels, so 190 is the middle of the third row,
  // index 2. The first tap brings focus and selection, and the second adds only LBN_DBLCLK,
  // without another LBN_SELCHANGE.
  DoubleTap(POINT{50, 150 + 32 + 8});
  EXPECT_EQ(Codes(63), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_DBLCLK}));
  EXPECT_EQ(SelectedRow(parent_, 63), 2);
}

TEST_F(ControlsTest, ATapHitsTheDeepestVisibleWindowAndClicksIt) {
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  HWND group = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 240, 200, parent_,
                               reinterpret_cast<HMENU>(60), nullptr, nullptr);
  HWND key = CreateWindowExW(0, u"BUTTON", u"1", WS_CHILD | WS_VISIBLE, 9, 131, 45, 28, parent_,
                             reinterpret_cast<HMENU>(2147), nullptr, nullptr);
  // Has the same rectangle as the key but no WS_VISIBLE, so hit testing must pass over it. Its id
  // must collect no notices from the tap.
  HWND hidden = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 9, 131, 45, 28, parent_,
                                reinterpret_cast<HMENU>(2166), nullptr, nullptr);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(hidden, nullptr);
  ShowWindow(parent_, SW_SHOW);
  EXPECT_EQ(WindowFromPoint(POINT{20, 140}), key);
  EXPECT_EQ(WindowFromPoint(POINT{200, 20}), parent_);  // the group box lets taps through
  // Tap returns the window it hit, which must agree with what WindowFromPoint said for the same
  // point.
  EXPECT_EQ(Tap(POINT{20, 140}), key);
  EXPECT_EQ(Codes(2147), std::vector<UINT>{BN_CLICKED});
  EXPECT_TRUE(Codes(2166).empty());
  // The point lies outside the 240 by 320 parent, where no window is.
  EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);
}

TEST_F(ControlsTest, ADragFollowsTheWindowThatTookTheCapture) {
  std::vector<std::pair<UINT, int>> seen;
  HWND slider = test::CreateTestWindow(u"slider", [&](HWND hwnd, UINT message, WPARAM, LPARAM lparam) -> LRESULT {
    // The capture is what keeps the later moves coming here. Without it, the points above the
    // slider's top edge would go to whatever window lies under them.
    if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
    if (message == WM_LBUTTONUP) ReleaseCapture();
    if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP) {
      // GET_Y_LPARAM keeps the sign, which matters here because a captured drag gives negative
      // client positions above the window.
      seen.emplace_back(message, GET_Y_LPARAM(lparam));
      return 0;
    }
    return test::kDefault;
  }, parent_, WS_CHILD | WS_VISIBLE);
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  MoveWindow(slider, 224, 8, 12, 80, FALSE);
  ShowWindow(parent_, SW_SHOW);
  // The slider's top is at y = 8, so client y is screen y less 8. The press at 60 gives 52, the
  // two steps at 30 and 0 give 22 and -8, and the release stays at -8.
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
  // A function key gives only a down and an up. The digit also gives a WM_CHAR, which comes after
  // its WM_KEYDOWN and before its WM_KEYUP.
  EXPECT_EQ(keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_F3},
                                                        {WM_KEYUP, VK_F3},
                                                        {WM_KEYDOWN, '5'},
                                                        {WM_CHAR, '5'},
                                                        {WM_KEYUP, '5'}}));
  // Once the key is up again, no state bit may stay set for it.
  EXPECT_EQ(GetKeyState(VK_F3), 0);
  DestroyWindow(window);
}

// A modeless window that goes away (destroyed or hidden) while active hands the
// keys on to its owner, or without one to the window below it: a key pressed next
// reaches that window, not nowhere.
TEST_F(ControlsTest, KeysReachTheWindowBelowOnceTheActiveWindowGoes) {
  struct Case {
    bool destroy;
    bool with_owner;
  };
  for (const auto [destroy, with_owner] : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
    SCOPED_TRACE(std::string(destroy ? "destroyed" : "hidden") + (with_owner ? ", owned" : ", unowned"));
    std::vector<WPARAM> keys;
    HWND owner = test::CreateTestWindow(u"owner", [&](HWND, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
      // Only the key down is recorded, so one tap of Escape leaves exactly one entry.
      if (message == WM_KEYDOWN) {
        keys.push_back(wparam);
        return 0;
      }
      return test::kDefault;
    });
    // The owner comes to the front first, so that it is the next window below when the popup goes.
    // The unowned cases depend on this order.
    SetForegroundWindow(owner);
    HWND owned = CreateWindowExW(0, u"STATIC", u"owned", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                 with_owner ? owner : nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    SetForegroundWindow(owned);
    // Unless the popup really is active here, its going away would prove nothing about where
    // activation moves.
    ASSERT_EQ(GetActiveWindow(), owned);
    if (destroy) {
      DestroyWindow(owned);
    } else {
      ShowWindow(owned, SW_HIDE);
    }
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetForegroundWindow(), owner);
    TapKey(VK_ESCAPE);
    EXPECT_EQ(keys, std::vector<WPARAM>{VK_ESCAPE});
    // A hidden popup still exists and is destroyed by hand, so that it cannot take activation in
    // the next case.
    if (!destroy) DestroyWindow(owned);
    DestroyWindow(owner);
  }
}

// A window nobody sees, or one disabled beneath a modal box, takes no key: not
// when the key comes, and not later once it shows or is enabled again; keys still
// queued when it goes are dropped when they are read.
TEST_F(ControlsTest, AHiddenOrDisabledWindowTakesNoKeys) {
  enum class Away { kHidden, kDisabled };
  // The three values differ in when the keys are pressed and when they are read, relative to the
  // window going away and coming back. The switch below plays out each order.
  enum class When { kPressedAndReadWhileAway, kPressedWhileAwayReadAfter, kQueuedThenAway };
  struct Case {
    const char* name;
    Away away;
    When when;
  };
  const Case cases[] = {
      {"keys pressed and read while hidden", Away::kHidden, When::kPressedAndReadWhileAway},
      {"keys pressed while hidden, read once shown", Away::kHidden, When::kPressedWhileAwayReadAfter},
      {"keys queued, then hidden", Away::kHidden, When::kQueuedThenAway},
      {"keys pressed and read while disabled", Away::kDisabled, When::kPressedAndReadWhileAway},
      {"keys pressed while disabled, read once enabled", Away::kDisabled, When::kPressedWhileAwayReadAfter},
      {"keys queued, then disabled", Away::kDisabled, When::kQueuedThenAway},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    std::vector<WPARAM> keys;
    HWND window = test::CreateTestWindow(u"phone", [&](HWND, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
      if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR) {
        keys.push_back(wparam);
        return 0;
      }
      return test::kDefault;
    });
    SetForegroundWindow(window);
    SetFocus(window);
    const auto go_away = [&] {
      if (test_case.away == Away::kHidden) {
        ShowWindow(window, SW_HIDE);
      } else {
        EnableWindow(window, FALSE);
      }
      // Hiding the active window passes activation on, so it is aimed at again; otherwise the keys
      // would go to another window and the case would pass without testing anything.
      SetForegroundWindow(window);  // still the window the keys are aimed at
    };
    // Undoes both ways of going away. The call that does not apply to the case changes nothing.
    const auto come_back = [&] {
      ShowWindow(window, SW_SHOW);
      EnableWindow(window, TRUE);
    };
    // 5, 4, 2 and Enter, as a hand types them; posted, read when the queue is.
    const auto type = [] {
      for (UINT key : {UINT{'5'}, UINT{'4'}, UINT{'2'}, UINT{VK_RETURN}}) {
        keybd_event(static_cast<BYTE>(key), 0, 0, 0);
        keybd_event(static_cast<BYTE>(key), 0, KEYEVENTF_KEYUP, 0);
      }
    };
    switch (test_case.when) {
      case When::kPressedAndReadWhileAway:
        go_away();
        type();
        FlushWindow(window);
        come_back();
        break;
      // Nothing is read while the window is away, so the keys are first read by the flush after
      // the switch, when it can take keys again. They must be lost because of its state when they
      // were pressed.
      case When::kPressedWhileAwayReadAfter:
        go_away();
        type();
        come_back();
        break;
      // The opposite order: the window could take the keys when they were pressed, so they must be
      // dropped by its state when they are read.
      case When::kQueuedThenAway:
        type();
        go_away();
        FlushWindow(window);
        come_back();
        break;
    }
    FlushWindow(window);
    EXPECT_TRUE(keys.empty()) << keys.size() << " keys reached it";
    // Back in sight and enabled, it takes keys again.
    SetForegroundWindow(window);
    SetFocus(window);
    TapKey('7');
    // The handler stores wParam for the down, the character and the up, and all three carry '7'.
    // An exact match also shows that none of the earlier keys turned up late.
    EXPECT_EQ(keys, (std::vector<WPARAM>{'7', '7', '7'}));
    DestroyWindow(window);
  }
}

}  // namespace
}  // namespace platform::window
