// The face's widgets one by one: the display panel's lines, indicators, dial font
// and ticker; changes asked on another thread reaching the window's thread; the
// programmable keys' hit test, labels and lamps; the slider's arithmetic; cell
// text; the notice and the hardware-key holds.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/threads.h"
#include "platform/gdi/afx_window_dc.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/framework.h"
#include "softphone/client/draw_helpers.h"
#include "softphone/client/hardware_keys.h"
#include "softphone/client/lcd_ctrl.h"
#include "softphone/client/lcd_search_list.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/popup_msg_dlg.h"
#include "softphone/client/prog_key_list.h"
#include "softphone/client/skin_slider.h"
#include "softphone/client/tests/face_test_support.h"

namespace {

void Pump() { face_test::PumpMessages(); }

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearScreen(RGB(0, 0, 0));
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
  }
  void TearDown() override { parent_.DestroyWindow(); }

  platform::testing::TempDeviceRoot root_;
  CWnd parent_;
};

TEST_F(WidgetTest, LcdLinesAndLayouts) {
  CLcdCtrl lcd;
  ASSERT_TRUE(lcd.CreateChild(&parent_, 1, RECT{10, 12, 218, 85}));
  lcd.SetBackColor(RGB(10, 20, 30));
  lcd.SetLcdText(u"ONE", u"TWO", u"THREE", 1);
  EXPECT_EQ(lcd.Line(0), CString(u"ONE"));
  EXPECT_EQ(lcd.Line(2), CString(u"THREE"));
  lcd.ShowDialNumber(u"0212345678");
  EXPECT_TRUE(lcd.InDialMode());
  lcd.SetLcdText(u"A", u"", u"", 0);
  EXPECT_FALSE(lcd.InDialMode());
  // Without "LcdBg.bmp" the panel is its background colour, not old text.
  lcd.SetLcdText(u"", u"", u"", 0);
  face_test::PaintAll(parent_.m_hWnd);
  EXPECT_EQ(platform::GetScreenPixel(10 + 100, 12 + 30), RGB(10, 20, 30));
  // Alert: line 3 of layouts 0 and 1 in 0x0000F0.
  lcd.SetLcdText(u"", u"", u"WWWWWWW", 1);
  face_test::PaintAll(parent_.m_hWnd);
  bool alert_colour = false;
  for (int y = 12 + 55; y < 85 && !alert_colour; ++y) {
    for (int x = 15; x < 200 && !alert_colour; ++x) alert_colour = platform::GetScreenPixel(x, y) == 0x0000F0;
  }
  EXPECT_TRUE(alert_colour);
}

TEST_F(WidgetTest, LcdIndicatorsKeepTheirGroups) {
  CLcdCtrl lcd;
  ASSERT_TRUE(lcd.CreateChild(&parent_, 1, RECT{10, 12, 218, 85}));
  lcd.SetBatteryIcon(18);
  lcd.SetBatteryIcon(20);
  for (int i = 18; i <= 22; ++i) EXPECT_EQ(lcd.IconState(i), i == 20 ? 1 : 0) << i;
  lcd.SetWlanLevel(3);
  lcd.SetWlanLevel(6);
  EXPECT_EQ(lcd.IconState(3), 0);
  EXPECT_EQ(lcd.IconState(6), 1);
  // Indexes outside 0..22 change nothing (and write nothing out of bounds).
  lcd.SetIcon(-1, 1);
  lcd.SetIcon(23, 1);
  lcd.SetIcon(1000, 1);
  lcd.SetIcon(9, 1);
  EXPECT_EQ(lcd.IconState(9), 1);
  EXPECT_EQ(lcd.IconState(-1), 0);
}

TEST(LcdCtrlTest, DialFontFollowsTheLength) {
  EXPECT_EQ(CLcdCtrl::DialFontSize(9).cy, 34);
  EXPECT_EQ(CLcdCtrl::DialFontSize(10).cy, 28);
  EXPECT_EQ(CLcdCtrl::DialFontSize(21).cy, 28);
  EXPECT_EQ(CLcdCtrl::DialFontSize(22).cy, 18);
  EXPECT_EQ(CLcdCtrl::DialFontSize(22).cx, 11);
}

TEST_F(WidgetTest, TickerQueuesTheNextTextUntilTheFirstHasLeft) {
  CLcdCtrl lcd;
  ASSERT_TRUE(lcd.CreateChild(&parent_, 1, RECT{10, 12, 218, 85}));
  lcd.SetTickerText(u"first");
  lcd.RunTicker(TRUE);
  lcd.SetTickerText(u"second");
  lcd.SetTickerText(u"third");
  EXPECT_EQ(lcd.TickerText(), CString(u"first"));
  EXPECT_EQ(lcd.NextTickerText(), CString(u"third"));
  lcd.TickerStep();
  EXPECT_EQ(lcd.TickerLeft(), 208 - 1);
  int steps = 1;
  while (lcd.TickerText() == CString(u"first") && steps < 2000) {
    lcd.TickerStep();
    ++steps;
  }
  EXPECT_EQ(lcd.TickerText(), CString(u"third"));
  EXPECT_GT(steps, 208);  // the whole panel width and the text's own
  EXPECT_EQ(lcd.TickerLeft(), 208);
  EXPECT_TRUE(lcd.NextTickerText().IsEmpty());
  lcd.RunTicker(FALSE);
  EXPECT_FALSE(lcd.TickerRunning());
}

// A display change asked for on another thread happens on the window's thread.
TEST_F(WidgetTest, ChangesFromAnotherThreadWaitForTheWindowThread) {
  CLcdCtrl lcd;
  ASSERT_TRUE(lcd.CreateChild(&parent_, 1, RECT{10, 12, 218, 85}));
  CProgKeyList keys;
  ASSERT_TRUE(keys.CreateChild(&parent_, 2, RECT{159, 130, 231, 194}));
  CSkinSlider slider;
  ASSERT_TRUE(slider.CreateChild(&parent_, 3001, RECT{224, 8, 236, 88}));
  slider.SetRange(0, 255);
  std::thread receive([&] {
    lcd.SetLcdText(u"from", u"receive", u"", 0);
    lcd.SetIcon(15, 1);
    keys.AddKey("KEY", 7);
    keys.SetLamp(0, 2);
    slider.SetPos(128);
  });
  receive.join();
  EXPECT_TRUE(lcd.Line(0).IsEmpty());
  EXPECT_EQ(lcd.IconState(15), 0);
  EXPECT_EQ(keys.KeyCount(), 0);
  EXPECT_EQ(slider.GetPos(), 0);
  Pump();
  EXPECT_EQ(lcd.Line(0), CString(u"from"));
  EXPECT_EQ(lcd.IconState(15), 1);
  EXPECT_EQ(keys.KeyCount(), 1);
  EXPECT_EQ(keys.LampState(0), 2);
  EXPECT_EQ(slider.GetPos(), 128);
}

// Each lamp state as a person sees the lamp bar: 1 and 2 lit in their colours, 7
// blinking (lit at once, then off and lit by turns at its timer), others off.
TEST_F(WidgetTest, LampStatesAsDrawnAndTheBlinkingOneTakesTurns) {
  CProgKeyList keys;
  ASSERT_TRUE(keys.CreateChild(&parent_, 2, RECT{159, 130, 231, 194}));
  const char labels[4][kProgKeyLabelBytes] = {"A", "B", "C", "D"};
  const BYTE values[4] = {1, 2, 3, 4};
  keys.FillKeys(labels, values);
  Pump();
  const auto lamp = [](int row) { return platform::GetScreenPixel(159 + 2, 130 + row * 16 + 8); };
  struct Row {
    BYTE state;
    COLORREF colour;
  } rows[] = {{1, 0x0000FF}, {2, 0xFF0000}, {0, 0xEFEFFF}, {3, 0xEFEFFF}, {7, 0x0000FF}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.state));
    keys.SetLamp(1, row.state);
    face_test::PaintAll(parent_.m_hWnd);
    EXPECT_EQ(lamp(1), row.colour);
  }
  // The blink's turns; a repaint between them draws the turn it is in.
  ::SendMessageW(keys.m_hWnd, WM_TIMER, kLampBlinkTimer, 0);
  EXPECT_EQ(lamp(1), 0xEFEFFFu);
  face_test::PaintAll(parent_.m_hWnd);
  EXPECT_EQ(lamp(1), 0xEFEFFFu);
  ::SendMessageW(keys.m_hWnd, WM_TIMER, kLampBlinkTimer, 0);
  EXPECT_EQ(lamp(1), 0x0000FFu);
  // Lit steadily again, the lamp stays lit.
  keys.SetLamp(1, 1);
  ::SendMessageW(keys.m_hWnd, WM_TIMER, kLampBlinkTimer, 0);
  face_test::PaintAll(parent_.m_hWnd);
  EXPECT_EQ(lamp(1), 0x0000FFu);
  EXPECT_EQ(lamp(0), 0xEFEFFFu);
}

TEST_F(WidgetTest, ProgKeysHitTestLabelsAndLamps) {
  CProgKeyList keys;
  ASSERT_TRUE(keys.CreateChild(&parent_, 2, RECT{159, 130, 231, 194}));
  EXPECT_EQ(keys.HitTest(POINT{5, 5}), -1);  // no keys
  const char labels[4][kProgKeyLabelBytes] = {
      {'S', 'I', 'X', 'T', 'E', 'E', 'N', '-', 'B', 'Y', 'T', 'E', 'S', '!', '!', '!'}, "B  ", "C", "D"};
  const BYTE values[4] = {21, 22, 23, 24};
  keys.FillKeys(labels, values);
  EXPECT_EQ(keys.Label(0), "SIXTEEN-BYTES!!!");  // exactly 16, nothing after
  EXPECT_EQ(keys.Label(1), "B");
  EXPECT_EQ(keys.HitTest(POINT{5, 17}), 1);
  EXPECT_EQ(keys.HitTest(POINT{5, 63}), 3);
  EXPECT_EQ(keys.HitTest(POINT{5, 64}), -1);
  EXPECT_EQ(keys.HitTest(POINT{5, -1}), -1);
  // Pressed on one key and released on another: nothing is sent.
  ::SendMessageW(keys.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
  ::SendMessageW(keys.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 40));
  MSG message;
  EXPECT_FALSE(::PeekMessageW(&message, parent_.m_hWnd, WM_PROG_MENU_CLICK, WM_PROG_MENU_CLICK, PM_REMOVE));
  ::SendMessageW(keys.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 34));
  ::SendMessageW(keys.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(6, 35));
  ASSERT_TRUE(::PeekMessageW(&message, parent_.m_hWnd, WM_PROG_MENU_CLICK, WM_PROG_MENU_CLICK, PM_REMOVE));
  EXPECT_EQ(message.wParam, 23u);
  // Lamp indexes are checked both ways.
  keys.SetLamp(-1, 1);
  keys.SetLamp(100, 1);
  keys.SetLamp(99, 1);
  EXPECT_EQ(keys.LampState(99), 1);
  // A window shorter than four pixels has no rows.
  keys.MoveWindow(159, 130, 72, 3);
  EXPECT_EQ(keys.HitTest(POINT{5, 1}), -1);
  keys.MoveWindow(159, 130, 72, 0);
  EXPECT_EQ(keys.HitTest(POINT{5, 0}), -1);
}

TEST_F(WidgetTest, SliderPositionArithmetic) {
  CSkinSlider slider;
  ASSERT_TRUE(slider.CreateChild(&parent_, 3001, RECT{0, 0, 12, 100}));
  const std::u16string thumb = face_test::SkinFile(u"scroll_bar.bmp");
  ASSERT_TRUE(slider.SetThumbBitmap(thumb.c_str(), 0, 0, 12, 10, 0, 0, 0, 0, TRUE, kColourFromPixel, 0, 0));
  slider.SetRange(0, 255);
  slider.SetVertical(TRUE);
  EXPECT_EQ(slider.PixelOfPos(255), 5);
  EXPECT_EQ(slider.PixelOfPos(0), 95);
  slider.SetPos(300);
  EXPECT_EQ(slider.GetPos(), 255);
  slider.SetPos(-5);
  EXPECT_EQ(slider.GetPos(), 0);
  // An empty range or a thumb as long as the slider never divides by zero.
  slider.SetRange(7, 7);
  EXPECT_EQ(slider.PixelOfPos(7), 5);
  slider.SetRange(0, 255);
  slider.MoveWindow(0, 0, 12, 10);
  EXPECT_EQ(slider.PosOfPixel(5), 255);
  EXPECT_EQ(slider.PixelOfPos(100), 5);
  face_test::PaintAll(parent_.m_hWnd);
  // End posts the done message with the maximum.
  slider.MoveWindow(0, 0, 12, 100);
  slider.SendMessage(WM_KEYDOWN, VK_END, 0);
  MSG message;
  ASSERT_TRUE(::PeekMessageW(&message, parent_.m_hWnd, WM_SLIDER_DONE, WM_SLIDER_DONE, PM_REMOVE));
  EXPECT_EQ(message.lParam, 255);
  // An empty thumb path removes the thumb.
  EXPECT_TRUE(slider.SetThumbBitmap(u"", 0, 0, 0, 0, 0, 0, 0, 0, FALSE, 0, 0, 0));
  EXPECT_FALSE(slider.IsThumbLoaded());
}

// A memory context with a bitmap of its own selected, for the text helpers.
struct MemoryCanvas {
  MemoryCanvas(int width, int height) {
    dc.CreateCompatibleDC(nullptr);
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    bitmap.CreateCompatibleBitmap(&screen, width, height);
    ::ReleaseDC(nullptr, screen.Detach());
    old = dc.SelectObject(&bitmap);
  }
  ~MemoryCanvas() { dc.SelectObject(old); }
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

// Counts the characters DrawTextCells draws and where, through a memory context.
TEST(DrawHelpersTest, CellsBottomUpAndNoDivisionByZero) {
  platform::testing::TempDeviceRoot root;
  MemoryCanvas canvas(200, 60);
  CDC& dc = canvas.dc;
  CFont font;
  font.CreateFont(16, 8, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
  dc.SelectObject(&font);
  const SIZE cell = dc.GetTextExtent(u"0", 1);
  ASSERT_GT(cell.cx, 0);
  // Ten cells a line; twelve characters: two on the upper line, ten below.
  RECT rect{0, 0, cell.cx * 10, 60};
  dc.FillSolidRect(&rect, RGB(0, 0, 0));
  DrawTextCells(dc, u"WWWWWWWWWWWW", &rect, FALSE, FALSE, 0);
  auto lit = [&](int left, int top, int right, int bottom) {
    for (int y = std::max(0, top); y < bottom; ++y) {
      for (int x = std::max(0, left); x < right; ++x) {
        if (dc.GetPixel(x, y) == kCellTextColour) return true;
      }
    }
    return false;
  };
  const int bottom_top = 60 - cell.cy;
  const int upper_top = bottom_top - (cell.cy - 2);
  EXPECT_TRUE(lit(0, bottom_top + 2, cell.cx, 60));                    // bottom line, first cell
  EXPECT_TRUE(lit(cell.cx * 9, upper_top, cell.cx * 10, upper_top + 4));  // upper line, right end
  EXPECT_FALSE(lit(0, upper_top, cell.cx * 7, upper_top + 4));          // upper line holds only two
  // A rectangle narrower than one cell draws nothing and divides by nothing.
  RECT narrow{0, 0, cell.cx - 1, 60};
  dc.FillSolidRect(&rect, RGB(0, 0, 0));
  DrawTextCells(dc, u"12345", &narrow, TRUE, TRUE, 0);
  EXPECT_FALSE(lit(0, 0, 200, 60));
  DrawTextCells(nullptr, u"1", &rect, FALSE, FALSE, 0);
  EXPECT_EQ(DrawCenteredLines(dc, u"", &rect), 0);
  EXPECT_EQ(DrawCenteredLines(nullptr, u"a", &rect), 0);
  EXPECT_EQ(DrawCenteredLines(dc, u"a\nb", &rect), 1);
}

// The notice's lines in the notice's font and text area: a text wider than the
// area is wrapped at its blanks and drawn whole, line by line; one too long for the
// area ends its last line shown in "...".
TEST(DrawHelpersTest, CenteredLinesWrapToTheWidthAndEndInAnEllipsisBelow) {
  platform::testing::TempDeviceRoot root;
  MemoryCanvas canvas(240, 200);
  CDC& dc = canvas.dc;
  CFont font;
  const SIZE size = CPopupMsgDlg::FontSize(3);
  font.CreateFont(size.cy, size.cx, 0, 0, 900, 0, 0, 0, 130, 0, 0, 4, 0x30, u"Tahoma");
  CFont* old_font = dc.SelectObject(&font);
  const RECT area{4, 29, 226, 120};  // the notice's text area (a box 230 by 140)
  const auto lines_of = [&](const char16_t* text) {
    platform::TextRecorder recorder;
    DrawCenteredLines(dc, text, &area);
    std::vector<std::u16string> lines;
    for (const auto& r : recorder.Records()) {
      EXPECT_GE(r.box.left, area.left);
      EXPECT_LE(r.box.right, area.right);
      EXPECT_LE(r.box.bottom, area.bottom);
      lines.push_back(r.text);
    }
    return lines;
  };
  const std::u16string notice =
      u"비밀번호 변경을 적용하기 위해서는 반드시 Softphone 설정 창의 [확인] 버튼을 클릭하시기 바랍니다.";
  std::vector<std::u16string> lines = lines_of(notice.c_str());
  EXPECT_GT(lines.size(), 1u);
  std::u16string joined;
  for (const std::u16string& line : lines) joined += (joined.empty() ? u"" : u" ") + line;
  EXPECT_EQ(joined, notice);
  // Line feeds still break; a text of many lines ends in "..." on the last shown.
  EXPECT_EQ(lines_of(u"새 비밀번호가\n일치하지 않습니다."),
            (std::vector<std::u16string>{u"새 비밀번호가", u"일치하지 않습니다."}));
  lines = lines_of(u"1\n2\n3\n4\n5\n6");
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(lines.size(), 6u);
  EXPECT_EQ(lines.back(), std::u16string(1, static_cast<char16_t>(u'0' + lines.size())) + u"...");
  dc.SelectObject(old_font);
}

TEST(PopupTest, FontTextAndKeyHolds) {
  EXPECT_EQ(CPopupMsgDlg::FontSize(1).cy, 16);
  EXPECT_EQ(CPopupMsgDlg::FontSize(1).cx, 7);
  EXPECT_EQ(CPopupMsgDlg::FontSize(3).cy, 18);
  EXPECT_EQ(CPopupMsgDlg::FontSize(3).cx, 9);
  CPopupMsgDlg notice;
  notice.SetText(std::u16string(70, u'x').c_str(), 1500);
  EXPECT_EQ(notice.Text()[0], 0);
  EXPECT_EQ(notice.Timeout(), 1500);
  notice.SetText(u"short", 2000);
  EXPECT_EQ(std::u16string(notice.Text()), u"short");
  EXPECT_EQ(ShowPopupMessage(nullptr, nullptr, nullptr, 2000, 3, 1), 0);
  // Holds are counted: a notice giving its hold back leaves the window's.
  const int before = HardwareKeyHolds();
  AcquireHardwareKeys();
  AcquireHardwareKeys();
  ReleaseHardwareKeys();
  EXPECT_EQ(HardwareKeyHolds(), before + 1);
  ReleaseHardwareKeys();
  ReleaseHardwareKeys();
  EXPECT_EQ(HardwareKeyHolds(), 0);
}

// A notice asked for on the receive thread is handed to the face's thread.
TEST_F(WidgetTest, NoticeFromAnotherThreadIsPostedToTheHost) {
  SetPopupMessageHost(parent_.m_hWnd);
  std::atomic<int> result{-1};
  std::thread receive([&] { result = ShowPopupMessage(nullptr, nullptr, u"hello", 2000, 3, 1); });
  receive.join();  // returns at once: nothing modal ran there
  EXPECT_EQ(result.load(), 1);
  MSG message;
  EXPECT_TRUE(::PeekMessageW(&message, parent_.m_hWnd, WM_FACE_RUN_QUEUED, WM_FACE_RUN_QUEUED, PM_REMOVE));
  SetPopupMessageHost(nullptr);
}

}  // namespace

namespace {

// Collects what the search list posts to the application's main window.
class SearchListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(main_.CreateEx(0, nullptr, u"main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
    previous_main_ = app_.m_pMainWnd;
    app_.m_pMainWnd = &main_;
    ASSERT_TRUE(list_.CreateChild(&main_, 3, RECT{10, 15, 220, 49}, WS_CHILD));
  }
  void TearDown() override {
    app_.m_pMainWnd = previous_main_;
    main_.DestroyWindow();
  }

  platform::testing::TempDeviceRoot root_;
  CWinApp app_{u"face"};
  CWnd* previous_main_ = nullptr;
  CWnd main_;
  CLcdSearchList list_;
};

TEST_F(SearchListTest, PagesAndChoosesAnItem) {
  list_.AddItem(u"Kim", u"0212345678");
  list_.AddItem(u"Lee", u"0311234567");
  list_.AddItem(u"Park", u"01098765432");
  list_.Show(TRUE);
  EXPECT_TRUE(list_.IsWindowVisible());
  EXPECT_EQ(list_.Current(), 0);
  MSG key{list_.m_hWnd, WM_KEYDOWN, VK_RIGHT, 0, 0, {0, 0}};
  EXPECT_TRUE(list_.PreTranslateMessage(&key));
  EXPECT_EQ(list_.Current(), 1);
  list_.PreTranslateMessage(&key);
  list_.PreTranslateMessage(&key);  // stays at the last
  EXPECT_EQ(list_.Current(), 2);
  face_test::PaintAll(main_.m_hWnd);
  // A tap on the back arrow, then on the choice area.
  list_.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(190, 25));
  EXPECT_EQ(list_.Current(), 1);
  list_.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  MSG posted;
  ASSERT_TRUE(::PeekMessageW(&posted, main_.m_hWnd, WM_LCD_SEARCH_DRAG, WM_LCD_SEARCH_DRAG, PM_REMOVE));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(posted.wParam)), "0311234567");
  EXPECT_EQ(posted.lParam, 10);
  EXPECT_FALSE(list_.IsWindowVisible());
  EXPECT_EQ(list_.Count(), 0);
}

}  // namespace
