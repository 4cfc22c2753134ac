// The built-in controls paint a plain look: their texts land where a person
// expects them, in the colours their parent chooses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/gdi/control_painter.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/window_api.h"

namespace {

bool Drawn(const std::vector<platform::TextRecord>& records, HWND hwnd, const std::u16string& text,
           platform::TextRecord* found = nullptr) {
  for (const auto& r : records) {
    if (r.hwnd == hwnd && r.text == text) {
      if (found != nullptr) *found = r;
      return true;
    }
  }
  return false;
}

void Repaint(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  UpdateWindow(hwnd);
}

class ControlPainterTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ClearScreen(RGB(0, 0, 0)); }
  void TearDown() override {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
  }
  HWND Child(const char16_t* cls, const char16_t* text, DWORD style, int x, int y, int w, int h, int id) {
    HWND hwnd = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog_,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr) << std::string(cls, cls + 4);
    return hwnd;
  }
  platform::testing::TempDeviceRoot root_;
  HWND dialog_ = nullptr;
};

TEST_F(ControlPainterTest, DialogWithTheCommonControlsShowsEveryText) {
  dialog_ = CreateWindowExW(0, u"#32770", u"Settings", WS_POPUP | WS_VISIBLE, 0, 0, 240, 200, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(dialog_, nullptr);
  HWND label = Child(u"STATIC", u"Station", SS_LEFT, 10, 10, 100, 20, 1);
  HWND ok = Child(u"BUTTON", u"OK", BS_DEFPUSHBUTTON, 10, 40, 60, 24, 2);
  HWND check = Child(u"BUTTON", u"Silent", BS_AUTOCHECKBOX, 10, 70, 120, 20, 3);
  HWND edit = Child(u"EDIT", u"2401", WS_BORDER, 10, 95, 100, 22, 4);
  HWND list = Child(u"LISTBOX", u"", WS_BORDER, 120, 10, 110, 80, 5);
  HWND bar = Child(u"msctls_progress32", u"", 0, 10, 125, 100, 10, 6);
  SendMessageW(check, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"\ud1b5\ud654"));  // 통화
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Lobby"));
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageW(bar, PBM_SETPOS, 50, 0);

  platform::TextRecorder recorder;
  for (HWND w : {dialog_, label, ok, check, edit, list, bar}) Repaint(w);
  const auto records = recorder.Records();
  EXPECT_TRUE(Drawn(records, label, u"Station"));
  platform::TextRecord button_text;
  ASSERT_TRUE(Drawn(records, ok, u"OK", &button_text));
  // Centred in the button.
  const int middle = (button_text.box.left + button_text.box.right) / 2;
  EXPECT_NEAR(middle, 30, 2);
  EXPECT_TRUE(Drawn(records, check, u"Silent"));
  EXPECT_TRUE(Drawn(records, edit, u"2401"));
  EXPECT_TRUE(Drawn(records, list, u"\ud1b5\ud654"));
  platform::TextRecord selected;
  ASSERT_TRUE(Drawn(records, list, u"Lobby", &selected));
  EXPECT_EQ(selected.colour, GetSysColor(COLOR_HIGHLIGHTTEXT));

  // Plain look: the dialog white, the button face grey, the edit framed, the
  // progress bar half filled.
  EXPECT_EQ(platform::GetScreenPixel(200, 190), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(platform::GetScreenPixel(15, 50), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(platform::GetScreenPixel(10, 95), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(platform::GetScreenPixel(20, 130), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(platform::GetScreenPixel(100, 130), GetSysColor(COLOR_WINDOW));
  // The check box shows its mark.
  int marked = 0;
  for (int y = 70; y < 90; ++y)
    for (int x = 10; x < 23; ++x) marked += platform::GetScreenPixel(x, y) == GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_GT(marked, 40);  // frame and tick

  const auto path = std::filesystem::path(root_.path()) / "dialog.png";
  EXPECT_TRUE(platform::SaveWindowPng(dialog_, path.string()));
  if (const char* keep = std::getenv("GDI_KEEP_PNG")) platform::SaveScreenPng(keep);
}

TEST_F(ControlPainterTest, OwnerDrawnButtonsAndOtherClassesAreLeftAlone) {
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr);
  HWND owner_drawn = Child(u"BUTTON", u"Key", BS_OWNERDRAW, 0, 0, 50, 50, 7);
  HDC dc = GetDC(owner_drawn);
  EXPECT_FALSE(platform::PaintStandardControl(owner_drawn, dc));
  ReleaseDC(owner_drawn, dc);
  // A dialog repainted without an erase keeps what it shows.
  UpdateWindow(dialog_);  // the paint pending since creation erases
  HDC screen = GetDC(nullptr);
  SetPixel(screen, 90, 90, RGB(1, 2, 3));
  ReleaseDC(nullptr, screen);
  InvalidateRect(dialog_, nullptr, FALSE);
  UpdateWindow(dialog_);
  EXPECT_EQ(platform::GetScreenPixel(90, 90), RGB(1, 2, 3));
  InvalidateRect(dialog_, nullptr, TRUE);
  UpdateWindow(dialog_);
  EXPECT_EQ(platform::GetScreenPixel(90, 90), GetSysColor(COLOR_WINDOW));
}

TEST_F(ControlPainterTest, BorderedStaticIsALineAcrossItsWidth) {
  dialog_ = CreateWindowExW(0, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(dialog_, nullptr);
  // A separator as the resource library makes them (no text, one unit high), a
  // plain static without border, and a framed label.
  HWND separator = Child(u"STATIC", u"", WS_BORDER, 10, 30, 180, 2, 1);
  HWND plain = Child(u"STATIC", u"", 0, 10, 50, 180, 2, 2);
  HWND framed = Child(u"STATIC", u"Name", WS_BORDER, 10, 60, 100, 20, 3);
  for (HWND w : {dialog_, separator, plain, framed}) Repaint(w);
  const COLORREF line = GetSysColor(COLOR_WINDOWFRAME);
  for (int x = 10; x < 190; ++x) {
    ASSERT_EQ(platform::GetScreenPixel(x, 30), line) << x;
    ASSERT_EQ(platform::GetScreenPixel(x, 31), line) << x;
    ASSERT_NE(platform::GetScreenPixel(x, 50), line) << x;
  }
  EXPECT_NE(platform::GetScreenPixel(100, 29), line);
  EXPECT_NE(platform::GetScreenPixel(100, 32), line);
  // The framed label: the frame round it, its text inside.
  EXPECT_EQ(platform::GetScreenPixel(10, 70), line);
  EXPECT_EQ(platform::GetScreenPixel(109, 70), line);
  EXPECT_EQ(platform::GetScreenPixel(60, 79), line);
  EXPECT_NE(platform::GetScreenPixel(60, 70), line);
}

}  // namespace
