// Combo boxes as a person uses them: taps and keys open the drop-down list, choose a
// row or close it unchanged, and the parent hears what the dialogs listen for.
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/window/tests/controls_fixture.h"

namespace platform::window {
namespace {

constexpr int kCombo = 70;
constexpr int kOther = 71;
constexpr RECT kBoxPlace{10, 10, 110, 110};  // 100 pixels tall: the box and its list's room

// What a person does, one step at a time.
enum class Act { kTapBox, kTapArrow, kTapText, kTapRow, kTapOther, kKey, kAltDown, kAltDownQueued, kTapBarBottom };
struct Step {
  Act act;
  int value = 0;  // the row for kTapRow (from the list's first row in sight), the key for kKey
};

// The notifications of opening and closing, without the focus ones.
std::vector<UINT> DropCodes(const std::vector<UINT>& codes) {
  std::vector<UINT> kept;
  for (UINT code : codes) {
    if (code != CBN_SETFOCUS && code != CBN_KILLFOCUS) kept.push_back(code);
  }
  return kept;
}

HWND DropList() { return FindWindowW(u"ComboLBox", nullptr); }

class ComboTest : public ControlsTest {
 protected:
  HWND MakeCombo(DWORD kind, RECT place, int items) {
    MoveWindow(parent_, 0, 0, 240, 320, FALSE);
    HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | kind, place.left,
                                 place.top, place.right - place.left, place.bottom - place.top, parent_,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(kCombo)), nullptr, nullptr);
    for (int i = 0; i < items; ++i) {
      const std::u16string text = u"item " + std::u16string(1, static_cast<char16_t>(u'a' + i));
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    other_ = CreateWindowExW(0, u"BUTTON", u"other", WS_CHILD | WS_VISIBLE, 150, 40, 80, 30, parent_,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(kOther)), nullptr, nullptr);
    ShowWindow(parent_, SW_SHOW);
    SetForegroundWindow(parent_);
    FlushWindow(parent_);
    return combo;
  }

  void Do(HWND combo, const Step& step) {
    RECT box;
    GetWindowRect(combo, &box);
    switch (step.act) {
      case Act::kTapBox: Tap(POINT{box.left + 20, box.top + 5}); break;
      case Act::kTapArrow: Tap(POINT{box.right - 5, box.top + 5}); break;
      case Act::kTapText: Tap(POINT{box.left + 5, box.top + 5}); break;
      case Act::kTapRow: {
        RECT list{};
        ASSERT_NE(DropList(), nullptr);
        GetWindowRect(DropList(), &list);
        Tap(POINT{list.left + 20, list.top + step.value * 16 + 8});
        break;
      }
      case Act::kTapOther: Tap(POINT{190, 55}); break;
      case Act::kTapBarBottom: {
        RECT list{};
        ASSERT_NE(DropList(), nullptr);
        GetWindowRect(DropList(), &list);
        Tap(POINT{list.right - 4, list.bottom - 4});  // the bar's down arrow
        break;
      }
      case Act::kKey: TapKey(static_cast<UINT>(step.value)); break;
      case Act::kAltDown:
        PressKey(VK_MENU);
        TapKey(VK_DOWN);
        ReleaseKey(VK_MENU);
        break;
      case Act::kAltDownQueued:
        // A quick hand: Alt is up again before the window reads the Down key.
        keybd_event(VK_MENU, 0, 0, 0);
        keybd_event(VK_DOWN, 0, 0, 0);
        keybd_event(VK_DOWN, 0, KEYEVENTF_KEYUP, 0);
        keybd_event(VK_MENU, 0, KEYEVENTF_KEYUP, 0);
        break;
    }
    FlushWindow(parent_);
  }

  HWND other_ = nullptr;
};

TEST_F(ComboTest, APersonOpensChoosesAndClosesTheDropDownList) {
  struct Case {
    const char* name;
    DWORD kind;
    std::vector<Step> steps;
    bool dropped;
    int chosen;
    std::vector<UINT> codes;
  };
  const std::vector<UINT> chose{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP};
  const std::vector<UINT> cancelled{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP};
  const Case cases[] = {
      {"a tap on the box opens the list", CBS_DROPDOWNLIST, {{Act::kTapBox}}, true, 0, {CBN_DROPDOWN}},
      {"a tap on a row chooses it", CBS_DROPDOWNLIST, {{Act::kTapBox}, {Act::kTapRow, 2}}, false, 2, chose},
      {"Down, Down and Enter choose", CBS_DROPDOWNLIST,
       {{Act::kTapBox}, {Act::kKey, VK_DOWN}, {Act::kKey, VK_DOWN}, {Act::kKey, VK_RETURN}}, false, 2, chose},
      {"Escape closes it unchanged", CBS_DROPDOWNLIST,
       {{Act::kTapBox}, {Act::kKey, VK_DOWN}, {Act::kKey, VK_ESCAPE}}, false, 0, cancelled},
      {"a tap elsewhere closes it and goes no further", CBS_DROPDOWNLIST,
       {{Act::kTapBox}, {Act::kKey, VK_DOWN}, {Act::kTapOther}}, false, 0, cancelled},
      {"a second tap on the box closes it", CBS_DROPDOWNLIST, {{Act::kTapBox}, {Act::kTapBox}}, false, 0,
       cancelled},
      {"choosing the row already chosen changes nothing", CBS_DROPDOWNLIST,
       {{Act::kTapBox}, {Act::kTapRow, 0}}, false, 0, {CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP}},
      {"F4 opens it", CBS_DROPDOWNLIST, {{Act::kTapBox}, {Act::kKey, VK_ESCAPE}, {Act::kKey, VK_F4}}, true, 0,
       {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_DROPDOWN}},
      {"Alt+Down opens it", CBS_DROPDOWNLIST, {{Act::kTapBox}, {Act::kKey, VK_ESCAPE}, {Act::kAltDown}}, true, 0,
       {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_DROPDOWN}},
      {"Alt+Down read after Alt is up opens it", CBS_DROPDOWNLIST,
       {{Act::kTapBox}, {Act::kKey, VK_ESCAPE}, {Act::kAltDownQueued}}, true, 0,
       {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_DROPDOWN}},
      {"Alt+Down in the open list read after Alt is up chooses", CBS_DROPDOWNLIST,
       {{Act::kTapBox}, {Act::kKey, VK_DOWN}, {Act::kAltDownQueued}}, false, 1, chose},
      {"Down and Up on the closed box choose at once", CBS_DROPDOWNLIST,
       {{Act::kTapBox}, {Act::kKey, VK_ESCAPE}, {Act::kKey, VK_DOWN}, {Act::kKey, VK_DOWN}, {Act::kKey, VK_UP}},
       false, 1, {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}},
      {"an editable box opens from its arrow", CBS_DROPDOWN, {{Act::kTapArrow}}, true, 0, {CBN_DROPDOWN}},
      {"an editable box's text does not open it", CBS_DROPDOWN, {{Act::kTapText}}, false, 0, {}},
      {"the bar scrolls the rows and a tap then chooses the row shown", CBS_DROPDOWNLIST,
       {{Act::kTapBox}, {Act::kTapBarBottom}, {Act::kTapBarBottom}, {Act::kTapRow, 0}}, false, 2, chose},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HWND combo = MakeCombo(test_case.kind, kBoxPlace, 12);
    notices_.clear();
    for (const Step& step : test_case.steps) Do(combo, step);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), test_case.dropped ? TRUE : FALSE);
    EXPECT_EQ(DropList() != nullptr, test_case.dropped);
    EXPECT_EQ(SelectedRow(parent_, kCombo), test_case.chosen);
    EXPECT_EQ(ControlText(parent_, kCombo),
              u"item " + std::u16string(1, static_cast<char16_t>(u'a' + test_case.chosen)));
    EXPECT_EQ(DropCodes(Codes(kCombo)), test_case.codes);
    EXPECT_TRUE(Codes(kOther).empty());  // the tap that closed the list clicked nothing
    DestroyWindow(combo);
    DestroyWindow(other_);
    EXPECT_EQ(DropList(), nullptr);  // the box takes its list with it
  }
}

TEST_F(ComboTest, TheListIsDrawnOverEveryWindowBelowTheBoxOrAboveItAtTheScreensEnd) {
  platform::TextRecorder recorder;
  HWND combo = MakeCombo(CBS_DROPDOWNLIST, kBoxPlace, 12);
  RECT box;
  GetWindowRect(combo, &box);
  Do(combo, {Act::kTapBox});
  HWND list = DropList();
  ASSERT_NE(list, nullptr);
  RECT place;
  GetWindowRect(list, &place);
  EXPECT_EQ(place.left, box.left);
  EXPECT_EQ(place.right, box.right);
  EXPECT_GT(place.top, box.top);
  EXPECT_LT(place.top, box.top + 30);  // right below the box, not below its room
  EXPECT_LE(place.bottom, box.bottom);
  EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);  // 12 rows do not fit
  bool row_drawn = false;
  for (const platform::TextRecord& record : recorder.Records()) {
    if (record.hwnd == list && record.text == u"item b") row_drawn = true;
  }
  EXPECT_TRUE(row_drawn);
  // The chosen row is lit in the list as the screen shows it.
  EXPECT_EQ(GetScreenPixel(place.left + 60, place.top + 8), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(GetScreenPixel(place.left + 60, place.top + 24), GetSysColor(COLOR_WINDOW));
  TapKey(VK_ESCAPE);
  FlushWindow(parent_);
  DestroyWindow(combo);

  // Near the screen's bottom the list opens above the box, over the other window.
  combo = MakeCombo(CBS_DROPDOWNLIST, RECT{150, 290, 230, 390}, 3);
  GetWindowRect(combo, &box);
  Do(combo, {Act::kTapBox});
  list = DropList();
  ASSERT_NE(list, nullptr);
  GetWindowRect(list, &place);
  EXPECT_EQ(place.bottom, box.top);
  EXPECT_EQ(place.bottom - place.top, 3 * 16 + 2);
  EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
  EXPECT_EQ(GetScreenPixel(155, place.top + 8), GetSysColor(COLOR_HIGHLIGHT));
  Do(combo, {Act::kTapRow, 2});
  EXPECT_EQ(ControlText(parent_, kCombo), u"item c");
}

// A dialog makes a drop-down box as tall as its template (box and list) and then
// shrinks its window to the closed box: the list keeps the room it was made with.
TEST_F(ComboTest, AComboShrunkToItsBoxKeepsTheListRoomItWasMadeWith) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST, kBoxPlace, 3);
  SetWindowPos(combo, nullptr, 0, 0, 100, 24, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Do(combo, {Act::kTapBox});
  HWND list = DropList();
  ASSERT_NE(list, nullptr);
  RECT place;
  GetWindowRect(list, &place);
  EXPECT_EQ(place.bottom - place.top, 3 * 16 + 2);
  EXPECT_EQ(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
  Do(combo, {Act::kTapRow, 2});
  EXPECT_EQ(ControlText(parent_, kCombo), u"item c");
}

TEST_F(ComboTest, ProgramsOpenAndCloseTheListByMessage) {
  HWND combo = MakeCombo(CBS_DROPDOWNLIST, kBoxPlace, 4);
  notices_.clear();
  EXPECT_EQ(SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0), TRUE);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  EXPECT_NE(DropList(), nullptr);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(DropList(), nullptr);
  EXPECT_EQ(DropCodes(Codes(kCombo)), (std::vector<UINT>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  // With the list closed, taps reach windows again.
  Tap(POINT{190, 55});
  EXPECT_EQ(Codes(kOther), std::vector<UINT>{BN_CLICKED});
}

}  // namespace
}  // namespace platform::window
