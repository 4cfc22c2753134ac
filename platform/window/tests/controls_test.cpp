// The built-in controls keep their state and notify their parent as the handset's
// do; taps and hardware keys reach windows through hit testing and the queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/temp_device_root.h"
#include "platform/window/dialog_engine.h"
#include "platform/window/tests/test_support.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace platform::window {
namespace {

// The tests make controls under a parent window that writes down each notification, drive them by
// messages, by helpers such as SelectRow, or by simulated taps and keys, and then compare both the
// control's state and the codes the parent heard. The parent's handler turns WM_COMMAND, WM_NOTIFY
// and scroll messages into one common record, and Codes picks out those of one control by its id.
// The drag and key tests instead watch a window of their own, whose handler lists the raw messages
// in order.
struct Notice {
  UINT message;
  int id;
  UINT code;
  // Holds the row for the list view codes the handler knows, the position for scroll messages, and
  // -1 otherwise.
  int item = -1;
};

// GoogleTest builds a new fixture for each test, so the notices start empty and ids can be used
// again. The device root, being a member, exists before SetUp makes the parent and outlasts
// TearDown.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = test::CreateTestWindow(u"parent", [this](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      // A control's WM_COMMAND carries its window in lparam; one from a menu or an accelerator has
      // zero there and is not recorded.
      if (message == WM_COMMAND && lparam != 0) {
        notices_.push_back(Notice{message, LOWORD(wparam), HIWORD(wparam)});
        return 0;
      }
      if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        int item = -1;
        // Only these codes are read as the larger NMLISTVIEW, which begins with the NMHDR. Other
        // notifications, such as a tab's TCN_SELCHANGE, may carry nothing beyond the header, so
        // reading a row from them would run past their data.
        if (header->code == LVN_ITEMCHANGED || header->code == NM_CLICK || header->code == NM_DBLCLK) {
          item = reinterpret_cast<NMLISTVIEW*>(lparam)->iItem;
        }
        notices_.push_back(Notice{message, static_cast<int>(header->idFrom), header->code, item});
        return 0;
      }
      if (message == WM_HSCROLL || message == WM_VSCROLL) {
        // Scroll messages have no id in wparam, which holds the code and the position, so the id
        // is asked of the control window in lparam.
        notices_.push_back(Notice{message, GetDlgCtrlID(reinterpret_cast<HWND>(lparam)), LOWORD(wparam), HIWORD(wparam)});
        return 0;
      }
      return test::kDefault;
    });
    ASSERT_NE(parent_, nullptr);
  }
  // Destroying the parent takes its child controls with it, so tests need not destroy what Make
  // returns.
  void TearDown() override { DestroyWindow(parent_); }

  // For a child window the menu argument carries the control id. Controls made here all lie on the
  // same 100 by 100 square, so a test that taps by position has to place its own.
  HWND Make(const char16_t* class_name, DWORD style, int id, const char16_t* text = u"") {
    return CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 100, parent_,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }
  // Keeps the order of arrival but drops the kind of message; a test that needs the kind looks in
  // notices_.
  std::vector<UINT> Codes(int id) const {
    std::vector<UINT> codes;
    for (const Notice& notice : notices_) {
      if (notice.id == id) codes.push_back(notice.code);
    }
    return codes;
  }

  platform::testing::TempDeviceRoot root_;
  HWND parent_ = nullptr;
  std::vector<Notice> notices_;
};

TEST_F(ControlsTest, ButtonsCheckToggleAndKeepRadioGroupsExclusive) {
  HWND check = Make(u"BUTTON", BS_AUTOCHECKBOX, 10);
  // WS_GROUP starts a radio group that runs until the next control with that style, so 11 and 12
  // exclude each other while 13 stands alone and stays checked.
  HWND first = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 11);
  HWND second = Make(u"BUTTON", BS_AUTORADIOBUTTON, 12);
  HWND other_group = Make(u"BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 13);
  HWND push = Make(u"BUTTON", BS_PUSHBUTTON, 14);
  SendMessageW(other_group, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(ClickControl(parent_, 10));
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  ClickControl(parent_, 11);
  ClickControl(parent_, 12);
  EXPECT_EQ(SendMessageW(first, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageW(second, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(other_group, BM_GETCHECK, 0, 0), BST_CHECKED);
  // A push button has no check state, so the message must leave it unchecked.
  SendMessageW(push, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EnableWindow(push, FALSE);
  EXPECT_FALSE(ClickControl(parent_, 14));
  EXPECT_EQ(Codes(10), std::vector<UINT>{BN_CLICKED});
  EXPECT_TRUE(Codes(14).empty());
}

TEST_F(ControlsTest, EditKeepsLimitPasswordStyleAndNotifiesChanges) {
  HWND single = Make(u"EDIT", ES_PASSWORD | ES_NUMBER, 20);
  HWND multi = Make(u"EDIT", ES_MULTILINE, 21);
  SendMessageW(single, EM_LIMITTEXT, 4, 0);
  EXPECT_EQ(SendMessageW(single, EM_GETPASSWORDCHAR, 0, 0), u'*');
  // '1' and '2' go in, 'a' is refused without a notice, '3' and '4' fill the limit, and '5' brings
  // the one EN_MAXTEXT. That makes four EN_CHANGE.
  for (WCHAR ch : std::u16string(u"12a345")) SendMessageW(single, WM_CHAR, ch, 0);
  EXPECT_EQ(ControlText(parent_, 20), u"1234");  // letters refused, cut at the limit
  std::vector<UINT> codes = Codes(20);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 4);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 1);
  SendMessageW(single, WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(ControlText(parent_, 20), u"123");
  SetWindowTextW(multi, u"one\r\ntwo");
  EXPECT_EQ(SendMessageW(multi, EM_GETLINECOUNT, 0, 0), 2);
  // The limit of 4 and the digits-only style bind typing, not a text set by the program: five
  // letters stay, and only the line break cuts the text.
  SetWindowTextW(single, u"first\r\nsecond");
  EXPECT_EQ(ControlText(parent_, 20), u"first");  // a single-line edit keeps one line
}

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
  // A start of -1 searches from the first row; the capitals show that the match ignores case.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"BELL.WAV")), 1);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  ASSERT_TRUE(SelectRow(parent_, 30, 2));
  EXPECT_EQ(ControlText(parent_, 30), u"ring_Normal.wav");
  EXPECT_EQ(Codes(30), std::vector<UINT>{LBN_SELCHANGE});
  // Row 0 goes while row 2 is selected, so the selected index must drop to 1.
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
    // The item is reused for the second column; the row number travels in wparam.
    item.iSubItem = 1;
    std::u16string name = u"name";
    item.pszText = name.data();
    SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  EXPECT_EQ(RowCount(parent_, 40), 4);
  EXPECT_EQ(RowText(parent_, 40, 3, 0), u"01013");
  EXPECT_EQ(RowText(parent_, 40, 3, 1), u"name");
  EXPECT_EQ(RowText(parent_, 40, 3, 5), u"");  // a column that does not exist
  // Drops whatever filling the view sent, so that the codes below come from the two selections.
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
  // Deleting the row above the selected one shifts the selection from 1 to 0.
  SendMessageW(view, LVM_DELETEITEM, 0, 0);
  EXPECT_EQ(SelectedRow(parent_, 40), 0);
  SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(RowCount(parent_, 40), 0);
  EXPECT_EQ(SelectedRow(parent_, 40), -1);
  EXPECT_FALSE(SelectRow(parent_, 40, 0));
}

TEST_F(ControlsTest, TrackbarTabAndProgressKeepTheirRanges) {
  HWND slider = Make(u"msctls_trackbar32", TBS_VERT, 50);
  HWND tabs = Make(u"SysTabControl32", 0, 51);
  HWND progress = Make(u"msctls_progress32", 0, 52);
  SendMessageW(slider, TBM_SETRANGEMIN, FALSE, 0);
  SendMessageW(slider, TBM_SETRANGEMAX, FALSE, 255);
  // 300 lies beyond the range, so the position is held at 255. Setting it from the program sends
  // no notice, as the codes checked below show.
  SendMessageW(slider, TBM_SETPOS, TRUE, 300);
  EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), 255);
  // Moves the slider as a person would, which does notify; being vertical, it reports through
  // WM_VSCROLL.
  ASSERT_TRUE(MoveSlider(parent_, 50, 17));
  EXPECT_EQ(SelectedRow(parent_, 50), 17);
  EXPECT_EQ(Codes(50), (std::vector<UINT>{TB_THUMBPOSITION, TB_ENDTRACK}));
  EXPECT_EQ(notices_.back().message, static_cast<UINT>(WM_VSCROLL));

  for (const char16_t* title : {u"일반", u"전화기", u"시스템"}) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(title);
    // Using the current count as the index appends each tab after the last. The first one inserted
    // becomes the selected tab without a notice.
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
  // Steps of 20 give 20, 40 and then 60, which is 10 past the end of 50 and so becomes 10.
  // PBM_SETPOS below does not wrap: 80 stops at 50.
  SendMessageW(progress, PBM_STEPIT, 0, 0);  // wraps past the end, as the handset's does
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 10);
  SendMessageW(progress, PBM_SETPOS, 80, 0);
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 50);
}

TEST_F(ControlsTest, ATapHitsTheDeepestVisibleWindowAndClicksIt) {
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  HWND group = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 0, 240, 200, parent_,
                               reinterpret_cast<HMENU>(60), nullptr, nullptr);
  HWND key = CreateWindowExW(0, u"BUTTON", u"1", WS_CHILD | WS_VISIBLE, 9, 131, 45, 28, parent_,
                             reinterpret_cast<HMENU>(2147), nullptr, nullptr);
  // Has the same place as the key but lacks WS_VISIBLE, so the hit test must pass over it.
  HWND hidden = CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 9, 131, 45, 28, parent_,
                                reinterpret_cast<HMENU>(2166), nullptr, nullptr);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(hidden, nullptr);
  ShowWindow(parent_, SW_SHOW);
  EXPECT_EQ(WindowFromPoint(POINT{20, 140}), key);
  // This point is inside the group box but outside the key, so the parent itself is found.
  EXPECT_EQ(WindowFromPoint(POINT{200, 20}), parent_);  // the group box lets taps through
  EXPECT_EQ(Tap(POINT{20, 140}), key);
  EXPECT_EQ(Codes(2147), std::vector<UINT>{BN_CLICKED});
  EXPECT_TRUE(Codes(2166).empty());
  EXPECT_EQ(WindowFromPoint(POINT{500, 500}), nullptr);
}

TEST_F(ControlsTest, ADragFollowsTheWindowThatTookTheCapture) {
  std::vector<std::pair<UINT, int>> seen;
  HWND slider = test::CreateTestWindow(u"slider", [&](HWND hwnd, UINT message, WPARAM, LPARAM lparam) -> LRESULT {
    // Without the capture, the moves above the slider's top edge would go to the window under the
    // pointer instead.
    if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
    if (message == WM_LBUTTONUP) ReleaseCapture();
    if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP) {
      // The signed macro matters here, since a captured pointer can be above the window and give a
      // negative y.
      seen.emplace_back(message, GET_Y_LPARAM(lparam));
      return 0;
    }
    return test::kDefault;
  }, parent_, WS_CHILD | WS_VISIBLE);
  MoveWindow(parent_, 0, 0, 240, 320, FALSE);
  MoveWindow(slider, 224, 8, 12, 80, FALSE);
  ShowWindow(parent_, SW_SHOW);
  EXPECT_EQ(Drag(POINT{230, 60}, POINT{230, 0}, 2), slider);  // ends above the slider
  // The slider's top is at 8, so the screen heights 60, 30 and 0 arrive as 52, 22 and -8; the two
  // steps give two moves, and the release repeats the last place.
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
  // Key input goes to the focus window, so this window must hold the focus before the taps.
  SetForegroundWindow(window);
  SetFocus(window);
  TapKey(VK_TTALK);
  TapKey('5');
  // The talk key arrives as VK_F3 and yields no character, while '5' yields a WM_CHAR between its
  // down and its up.
  EXPECT_EQ(keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, VK_F3},
                                                        {WM_KEYUP, VK_F3},
                                                        {WM_KEYDOWN, '5'},
                                                        {WM_CHAR, '5'},
                                                        {WM_KEYUP, '5'}}));
  EXPECT_EQ(GetKeyState(VK_F3), 0);
  // This window was not made under parent_, and its handler writes to the local list, so it is
  // destroyed here while that list still exists.
  DestroyWindow(window);
}

}  // namespace
}  // namespace platform::window
