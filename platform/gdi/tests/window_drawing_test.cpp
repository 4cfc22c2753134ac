// Windows of the window system painting into the screen through the framework's
// drawing classes: z-order, children cut to their parent, paint contexts, PNG of
// one window; and the framework wrappers' ownership rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/shell/locale.h"
#include "platform/base/utf.h"
#include "platform/gdi/afx_gdi.h"
#include "platform/gdi/afx_window_dc.h"
#include "platform/gdi/gdi_object_table.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace {

std::map<HWND, COLORREF>& PaintColours() {
  static std::map<HWND, COLORREF> colours;
  return colours;
}

// Fills its whole client area with its colour on every paint.
LRESULT CALLBACK_Paint(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    CPaintDC dc(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    CBrush brush(PaintColours()[hwnd]);
    dc.FillRect(&client, &brush);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class WindowDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CALLBACK_Paint;
    wc.lpszClassName = u"GdiPaintTest";
    RegisterClassW(&wc);
    platform::ClearScreen(RGB(0, 0, 0));
  }
  void TearDown() override {
    for (HWND w : windows_) DestroyWindow(w);
    UnregisterClassW(u"GdiPaintTest", nullptr);
  }
  HWND Make(int x, int y, int w, int h, COLORREF colour, HWND parent = nullptr) {
    const DWORD style = WS_VISIBLE | (parent != nullptr ? WS_CHILD : WS_POPUP);
    HWND hwnd = CreateWindowExW(0, u"GdiPaintTest", u"", style, x, y, w, h, parent, nullptr,
                                nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    PaintColours()[hwnd] = colour;
    if (parent == nullptr) windows_.push_back(hwnd);
    return hwnd;
  }
  void Paint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
  }

  platform::testing::TempDeviceRoot root_;
  std::vector<HWND> windows_;
};

TEST_F(WindowDrawingTest, LowerWindowPaintsOnlyWhereItShows) {
  HWND below = Make(0, 0, 100, 100, RGB(255, 0, 0));
  HWND above = Make(50, 50, 100, 100, RGB(0, 0, 255));
  Paint(above);
  Paint(below);  // painted last, but cut by the window above
  EXPECT_EQ(platform::GetScreenPixel(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(60, 60), RGB(0, 0, 255));
  EXPECT_EQ(platform::GetScreenPixel(149, 149), RGB(0, 0, 255));
  EXPECT_EQ(platform::GetScreenPixel(150, 150), RGB(0, 0, 0));
  ShowWindow(above, SW_HIDE);
  Paint(below);
  EXPECT_EQ(platform::GetScreenPixel(60, 60), RGB(255, 0, 0));
}

TEST_F(WindowDrawingTest, ChildPaintsInsideItsParentAtItsPlace) {
  HWND parent = Make(20, 20, 60, 60, RGB(0, 255, 0));
  // The child reaches past its parent's right edge.
  HWND child = Make(40, 10, 40, 20, RGB(255, 255, 0), parent);
  Paint(parent);
  Paint(child);
  EXPECT_EQ(platform::GetScreenPixel(20, 20), RGB(0, 255, 0));
  EXPECT_EQ(platform::GetScreenPixel(60, 30), RGB(255, 255, 0));
  EXPECT_EQ(platform::GetScreenPixel(79, 49), RGB(255, 255, 0));
  EXPECT_EQ(platform::GetScreenPixel(80, 30), RGB(0, 0, 0));  // cut by the parent
  CClientDC dc(child);
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 255, 0));
  RECT box{};
  dc.GetClipBox(&box);
  EXPECT_EQ(box.right, 20);
}

TEST_F(WindowDrawingTest, WindowPngShowsTheWindowAsOnScreen) {
  HWND hwnd = Make(30, 40, 20, 10, RGB(10, 20, 30));
  Paint(hwnd);
  const auto path = std::filesystem::path(root_.path()) / "window.png";
  ASSERT_TRUE(platform::SaveWindowPng(hwnd, path.string()));
  platform::testing::Png png;
  ASSERT_TRUE(platform::testing::ReadPng(path.string(), &png));
  EXPECT_EQ(png.width, 20);
  EXPECT_EQ(png.height, 10);
  EXPECT_EQ(png.At(19, 9), RGB(10, 20, 30));
}

// Handles what the window system has queued for this thread, paints included.
void Pump() {
  MSG message;
  for (int i = 0; i < 1000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&message);
}

TEST_F(WindowDrawingTest, AParentThatPaintsOverItsChildrenHasThemPaintedAfterIt) {
  HWND parent = Make(20, 20, 100, 100, RGB(255, 0, 0));
  HWND child = Make(10, 10, 30, 30, RGB(0, 0, 255), parent);
  HWND grandchild = Make(5, 5, 10, 10, RGB(0, 255, 0), child);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(31, 31), RGB(0, 0, 255));
  EXPECT_EQ(platform::GetScreenPixel(36, 36), RGB(0, 255, 0));
  // Only the parent is invalidated; its paint covers the child, which paints after it.
  InvalidateRect(parent, nullptr, TRUE);
  RECT update{};
  EXPECT_TRUE(GetUpdateRect(child, &update, FALSE));
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(25, 25), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(31, 31), RGB(0, 0, 255));
  EXPECT_EQ(platform::GetScreenPixel(36, 36), RGB(0, 255, 0));
  // Painted directly (UpdateWindow after a change of text), the same holds.
  SetWindowTextW(parent, u"x");
  UpdateWindow(parent);
  EXPECT_EQ(platform::GetScreenPixel(31, 31), RGB(0, 0, 255));
  EXPECT_EQ(platform::GetScreenPixel(36, 36), RGB(0, 255, 0));
  EXPECT_FALSE(GetUpdateRect(grandchild, &update, FALSE));
}

TEST_F(WindowDrawingTest, AParentThatClipsItsChildrenLeavesThemAloneUnlessAllAreAsked) {
  HWND parent = CreateWindowExW(0, u"GdiPaintTest", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 100,
                                100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  windows_.push_back(parent);
  PaintColours()[parent] = RGB(255, 0, 0);
  HWND child = Make(10, 10, 30, 30, RGB(0, 0, 255), parent);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(31, 31), RGB(0, 0, 255));
  InvalidateRect(parent, nullptr, TRUE);
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(child, &update, FALSE));
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(31, 31), RGB(0, 0, 255));  // clipped out of the parent's paint
  EXPECT_EQ(platform::GetScreenPixel(25, 25), RGB(255, 0, 0));
  // Drawn over behind the window system's back, the child comes back with its parent
  // when all children are asked for.
  {
    CClientDC dc(child);
    CBrush white(RGB(255, 255, 255));
    RECT all{0, 0, 30, 30};
    dc.FillRect(&all, &white);
  }
  EXPECT_EQ(platform::GetScreenPixel(31, 31), RGB(255, 255, 255));
  RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(platform::GetScreenPixel(31, 31), RGB(255, 255, 255));
  RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(platform::GetScreenPixel(31, 31), RGB(0, 0, 255));
}

TEST_F(WindowDrawingTest, AMovedOrHiddenWindowRepaintsWhereItWasAndWhereItIs) {
  HWND below = Make(0, 0, 200, 200, RGB(255, 0, 0));
  HWND panel = Make(10, 10, 50, 50, RGB(0, 0, 255), below);
  HWND label = Make(5, 5, 20, 10, RGB(0, 255, 0), panel);
  HWND above = Make(100, 100, 40, 40, RGB(255, 255, 0));
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(16, 16), RGB(0, 255, 0));
  // One line of scrolling: the panel and its label are drawn at the new place, the
  // parent where the panel was.
  SetWindowPos(panel, nullptr, 10, 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(16, 8), RGB(0, 255, 0));
  EXPECT_EQ(platform::GetScreenPixel(30, 55), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(30, 40), RGB(0, 0, 255));
  (void)label;
  // A top-level window hidden or moved shows what is below it again.
  ShowWindow(above, SW_HIDE);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(120, 120), RGB(255, 0, 0));
  ShowWindow(above, SW_SHOWNA);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(120, 120), RGB(255, 255, 0));
  SetWindowPos(above, nullptr, 150, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(110, 110), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(160, 160), RGB(255, 255, 0));
}

// Siblings stack by creation (the first child on top, a new top-level window
// above the others) and SetWindowPos restacks them; with WS_CLIPSIBLINGS or
// without, a tap and the pixels at an overlap are the upper sibling's.
TEST_F(WindowDrawingTest, SiblingsStackByCreationAndSetWindowPosRestacksThemForTheEyeAndForTaps) {
  for (const DWORD clip : {DWORD{0}, WS_CLIPSIBLINGS}) {
    SCOPED_TRACE(clip);
    platform::ClearScreen(RGB(0, 0, 0));
    HWND parent = Make(0, 0, 200, 200, RGB(255, 0, 0));
    auto child = [&](int x, COLORREF colour) {
      HWND hwnd = CreateWindowExW(0, u"GdiPaintTest", u"", WS_CHILD | WS_VISIBLE | clip, x, 10, 100, 50,
                                  parent, nullptr, nullptr, nullptr);
      PaintColours()[hwnd] = colour;
      return hwnd;
    };
    // A display panel made first, a list made after it over the same place.
    HWND panel = child(10, RGB(0, 0, 255));
    HWND list = child(40, RGB(0, 255, 0));
    Pump();
    const POINT overlap{70, 30};
    const POINT list_only{130, 30};
    struct Step {
      const char* what;
      HWND window;
      HWND insert_after;
      UINT flags;
      HWND on_top;  // the window seen and tapped at the overlap afterwards
      bool bring_to_top = false;
    };
    const Step steps[] = {
        {"as made", nullptr, nullptr, 0, panel},
        {"list to the top", list, HWND_TOP, 0, list},
        {"no z-order asked", panel, HWND_TOP, SWP_NOZORDER, list},
        {"list to the bottom", list, HWND_BOTTOM, 0, panel},
        {"list after the panel", list, panel, 0, panel},
        {"panel after the list", panel, list, 0, list},
        {"panel brought to the top", panel, nullptr, 0, panel, true},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      if (step.bring_to_top) {
        BringWindowToTop(step.window);
      } else if (step.window != nullptr) {
        SetWindowPos(step.window, step.insert_after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | step.flags);
      }
      Pump();
      EXPECT_EQ(platform::GetScreenPixel(overlap.x, overlap.y), PaintColours()[step.on_top]);
      EXPECT_EQ(platform::GetScreenPixel(list_only.x, list_only.y), RGB(0, 255, 0));
      EXPECT_EQ(platform::GetScreenPixel(15, 15), RGB(0, 0, 255));
      EXPECT_EQ(WindowFromPoint(overlap), step.on_top);
      EXPECT_EQ(WindowFromPoint(list_only), list);
    }
    for (HWND w : windows_) DestroyWindow(w);
    windows_.clear();
  }
}

// Top-level windows: a topmost one stays above later ones, and a window stays
// above the window that owns it when the owner is brought to the top.
TEST_F(WindowDrawingTest, TopmostAndOwnedTopLevelWindowsKeepTheirPlaceAbove) {
  HWND notice = CreateWindowExW(WS_EX_TOPMOST, u"GdiPaintTest", u"", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50,
                                nullptr, nullptr, nullptr, nullptr);
  windows_.push_back(notice);
  PaintColours()[notice] = RGB(255, 255, 0);
  HWND dialog = Make(0, 0, 200, 200, RGB(255, 0, 0));
  HWND bar = CreateWindowExW(0, u"GdiPaintTest", u"", WS_POPUP | WS_VISIBLE, 0, 180, 200, 20, dialog, nullptr,
                             nullptr, nullptr);
  PaintColours()[bar] = RGB(0, 0, 255);
  HWND other = Make(20, 150, 100, 100, RGB(0, 255, 0));
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(110, 110), RGB(255, 255, 0));
  EXPECT_EQ(platform::GetScreenPixel(50, 190), RGB(0, 255, 0)) << "a later window covers the dialog and its bar";
  EXPECT_EQ(platform::GetScreenPixel(150, 190), RGB(0, 0, 255));
  BringWindowToTop(dialog);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(50, 190), RGB(0, 0, 255)) << "the bar comes up with its dialog";
  EXPECT_EQ(WindowFromPoint(POINT{50, 190}), bar);
  EXPECT_EQ(platform::GetScreenPixel(50, 160), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(110, 110), RGB(255, 255, 0));
  EXPECT_EQ(WindowFromPoint(POINT{110, 110}), notice);
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(50, 190), RGB(0, 255, 0));
  EXPECT_EQ(platform::GetScreenPixel(110, 110), RGB(255, 255, 0));
}

// What a top-level window leaves when it is hidden, destroyed or moved shows the
// windows under it again, and the shell's desktop where there is none.
TEST_F(WindowDrawingTest, AWindowThatGoesLeavesTheWindowsUnderItAndElseTheDesktop) {
  HWND under = Make(0, 0, 100, 100, RGB(255, 0, 0));
  HWND face = Make(50, 50, 150, 200, RGB(0, 0, 255));
  HWND key = Make(10, 10, 30, 30, RGB(0, 255, 0), face);
  (void)key;
  Pump();
  ASSERT_EQ(platform::GetScreenPixel(55, 55), RGB(0, 0, 255));
  ASSERT_EQ(platform::GetScreenPixel(65, 65), RGB(0, 255, 0));
  ShowWindow(face, SW_HIDE);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(55, 55), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(65, 65), RGB(255, 0, 0));
  for (const POINT p : {POINT{150, 150}, POINT{199, 249}, POINT{110, 55}}) {
    EXPECT_EQ(platform::GetScreenPixel(p.x, p.y), platform::kDesktopColour) << p.x << "," << p.y;
  }
  EXPECT_EQ(platform::GetScreenPixel(200, 250), RGB(0, 0, 0)) << "outside the window nothing changes";
  EXPECT_EQ(WindowFromPoint(POINT{150, 150}), nullptr);

  ShowWindow(face, SW_SHOWNA);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(150, 150), RGB(0, 0, 255));
  SetWindowPos(face, nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(55, 150), platform::kDesktopColour);
  EXPECT_EQ(platform::GetScreenPixel(55, 95), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(150, 150), RGB(0, 0, 255));

  DestroyWindow(face);
  windows_.erase(std::remove(windows_.begin(), windows_.end(), face), windows_.end());
  Pump();
  EXPECT_EQ(platform::GetScreenPixel(150, 150), platform::kDesktopColour);
  EXPECT_EQ(platform::GetScreenPixel(70, 70), RGB(255, 0, 0));
  (void)under;
}

TEST(FrameworkDrawing, WrappersOwnWhatTheyMakeAndTemporariesNothing) {
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(4, 4, 1, 24, nullptr));
  CBitmap* old = memory.SelectObject(&bitmap);
  ASSERT_NE(old, nullptr);
  EXPECT_NE(old->m_hObject, bitmap.m_hObject);
  memory.FillSolidRect(0, 0, 4, 4, RGB(1, 2, 3));
  EXPECT_EQ(memory.GetPixel(3, 3), RGB(1, 2, 3));
  memory.Draw3dRect(0, 0, 4, 4, RGB(255, 255, 255), RGB(0, 0, 0));
  EXPECT_EQ(memory.GetPixel(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(memory.GetPixel(3, 0), RGB(0, 0, 0));
  EXPECT_EQ(memory.GetPixel(0, 3), RGB(0, 0, 0));
  EXPECT_EQ(memory.GetPixel(1, 1), RGB(1, 2, 3));
  // The same handle gives the same temporary, of the handle's own kind.
  EXPECT_EQ(CGdiObject::FromHandle(old->m_hObject), old);
  EXPECT_NE(dynamic_cast<CBitmap*>(CGdiObject::FromHandle(old->m_hObject)), nullptr);
  CFont font;
  ASSERT_TRUE(font.CreateFont(14, 0, 0, 0, 600, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma"));
  CFont* old_font = memory.SelectObject(&font);
  const SIZE size = memory.GetTextExtent(CString(u"Call"));
  EXPECT_GT(size.cx, 0);
  EXPECT_EQ(size.cy, 14);
  memory.SelectObject(old_font);
  memory.SelectObject(old);
  CFont point_font;
  ASSERT_TRUE(point_font.CreatePointFont(90, u"Tahoma"));
  LOGFONTW lf{};
  point_font.GetLogFont(&lf);
  EXPECT_EQ(lf.lfHeight, -12);  // 9 points at 96 pixels an inch
  const size_t live = platform::LiveGdiObjectCount();
  {
    CBrush brush(RGB(9, 9, 9));
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CRgn region;
    region.CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(platform::LiveGdiObjectCount(), live + 3);
  }
  EXPECT_EQ(platform::LiveGdiObjectCount(), live);
}

}  // namespace

namespace {

// Where the picture stands on the screen inside `area`, or {-1, -1}.
POINT FindPicture(const platform::MessageBoxIcon& icon, const RECT& area) {
  for (int top = area.top; top + platform::kMessageBoxIconSize <= area.bottom; ++top) {
    for (int left = area.left; left + platform::kMessageBoxIconSize <= area.right; ++left) {
      bool same = true;
      for (int y = 0; y < platform::kMessageBoxIconSize && same; ++y) {
        for (int x = 0; x < platform::kMessageBoxIconSize && same; ++x) {
          const char pixel = icon.rows[y][x];
          if (pixel == ' ') continue;
          const COLORREF want = pixel == '#' ? icon.colour : pixel == 'o' ? RGB(255, 255, 255) : RGB(0, 0, 0);
          same = platform::GetScreenPixel(left + x, top + y) == want;
        }
      }
      if (same) return POINT{left, top};
    }
  }
  return POINT{-1, -1};
}

// A real box shows its caption in a title bar across its top and the picture its
// icon flag asks for left of its text.
TEST(MessageBoxDrawing, ShowsItsCaptionInATitleBarAndTheIconItsFlagsAskFor) {
  const UINT icons[] = {MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONHAND, MB_ICONINFORMATION, 0};
  for (const UINT icon_flag : icons) {
    SCOPED_TRACE(icon_flag);
    platform::ClearScreen(RGB(0, 0, 0));
    platform::TextRecorder recorder;
    std::atomic<int> answer{0};
    std::thread asker([&] { answer = ::MessageBoxW(nullptr, u"종료하시겠습니까?", u"QX 끝내기", MB_YESNO | icon_flag); });
    HWND box = platform::window::WaitForWindow(u"QX 끝내기", nullptr, 5000);
    ASSERT_NE(box, nullptr);
    RECT frame{};
    GetWindowRect(box, &frame);
    HWND text = GetDlgItem(box, platform::kMessageBoxTextId);
    RECT text_frame{};
    GetWindowRect(text, &text_frame);
    // Painted once its thread has nothing else to do.
    platform::window::FlushWindow(box);

    // The title bar: the caption colour across the top, the caption in it whole.
    EXPECT_EQ(platform::GetScreenPixel(frame.left + 1, frame.top + 1), GetSysColor(COLOR_ACTIVECAPTION));
    EXPECT_EQ(platform::GetScreenPixel(frame.right - 2, frame.top + 1), GetSysColor(COLOR_ACTIVECAPTION));
    bool caption_shown = false;
    for (const platform::TextRecord& line : recorder.Records()) {
      if (line.hwnd != box || line.text != u"QX 끝내기") continue;
      caption_shown = true;
      if (line.clipped) {  // the whole line inside what it is cut to
        EXPECT_GE(line.box.left, line.clip_rect.left);
        EXPECT_LE(line.box.right, line.clip_rect.right);
        EXPECT_GE(line.box.top, line.clip_rect.top);
        EXPECT_LE(line.box.bottom, line.clip_rect.bottom);
      }
      EXPECT_EQ(line.colour, GetSysColor(COLOR_CAPTIONTEXT));
      EXPECT_LT(line.box.bottom + frame.top, text_frame.top) << "the caption stands above the text";
    }
    EXPECT_TRUE(caption_shown);
    int caption_ink = 0;
    for (int x = frame.left; x < frame.right; ++x) {
      for (int y = frame.top; y < text_frame.top; ++y) {
        caption_ink += platform::GetScreenPixel(x, y) == GetSysColor(COLOR_CAPTIONTEXT) ? 1 : 0;
      }
    }
    EXPECT_GT(caption_ink, 10) << "no caption letters in the title bar";

    // The icon: its whole picture left of the text; none without an icon flag.
    const RECT left_of_text{frame.left, text_frame.top - 2, text_frame.left, frame.bottom};
    const platform::MessageBoxIcon icon = platform::MessageBoxIconFor(icon_flag);
    if (icon.rows != nullptr) {
      EXPECT_GE(FindPicture(icon, left_of_text).x, frame.left) << "the icon's picture is not shown";
    } else {
      EXPECT_LT(text_frame.left - frame.left, platform::kMessageBoxIconSize) << "room is kept for no icon";
      for (UINT other : {MB_ICONQUESTION, MB_ICONHAND}) {
        EXPECT_EQ(FindPicture(platform::MessageBoxIconFor(other), frame).x, -1);
      }
    }
    platform::window::ClickControl(box, IDNO);
    asker.join();
    EXPECT_EQ(answer, IDNO);
  }
}

// A real box is as big as its text needs within the screen: every line of the
// text shows whole above the buttons, and the buttons say the system's words in
// the device's language.
TEST(MessageBoxDrawing, IsSizedToItsWholeTextWithTheButtonsBelowInTheDevicesLanguage) {
  platform::testing::TempDeviceRoot root;
  struct Row {
    const char16_t* text;
    UINT flags;
    LANGID language;
    std::vector<std::u16string> buttons;
  };
  const Row rows[] = {
      {u"Corvane Softphone 설치 후 처음 실행입니다.\n\n'확인' 버튼을 클릭하시면 [로그인설정]창으로 바로 "
       u"이동합니다.",
       MB_OKCANCEL, kLangKorean, {u"확인", u"취소"}},
      {u"SSID:\n[Office]\n\nLocal IPAddress:\n[127.32.0.9]\n\nWLAN Status:[-61]", MB_ICONINFORMATION,
       kLangKorean, {u"확인"}},
      {u"종료하시겠습니까?", MB_YESNO | MB_ICONQUESTION, kLangKorean, {u"예", u"아니오"}},
      {u"Delete all & quit?", MB_YESNOCANCEL, kLangEnglishUs, {u"Yes", u"No", u"Cancel"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(platform::ToUtf8(row.text));
    ASSERT_TRUE(platform::SetDeviceLanguage(row.language));
    platform::ClearScreen(RGB(0, 0, 0));
    platform::TextRecorder recorder;
    std::thread asker([&] { ::MessageBoxW(nullptr, row.text, u"상자", row.flags); });
    HWND box = platform::window::WaitForWindow(u"상자", nullptr, 5000);
    ASSERT_NE(box, nullptr);
    platform::window::FlushWindow(box);
    RECT frame{};
    GetWindowRect(box, &frame);
    EXPECT_GE(frame.left, 0);
    EXPECT_GE(frame.top, 0);
    EXPECT_LE(frame.right, platform::kScreenWidth);
    EXPECT_LE(frame.bottom, platform::kScreenHeight - 26);
    HWND text = GetDlgItem(box, platform::kMessageBoxTextId);
    RECT text_frame{};
    GetWindowRect(text, &text_frame);
    RECT text_client{};
    GetClientRect(text, &text_client);

    // The text: every line drawn whole inside the text's box, all words there.
    std::u16string shown;
    for (const platform::TextRecord& line : recorder.Records()) {
      if (line.hwnd != text) continue;
      shown += line.text;
      EXPECT_GE(line.box.top, 0) << platform::ToUtf8(line.text);
      EXPECT_LE(line.box.bottom, text_client.bottom) << platform::ToUtf8(line.text);
      EXPECT_LE(line.box.right, text_client.right) << platform::ToUtf8(line.text);
    }
    auto squeezed = [](std::u16string value) {
      value.erase(std::remove_if(value.begin(), value.end(), [](char16_t c) { return c == u' ' || c == u'\n'; }),
                  value.end());
      return value;
    };
    EXPECT_EQ(squeezed(shown), squeezed(row.text));

    // The buttons: below the text, inside the box, with the system's words.
    for (size_t i = 0; i < row.buttons.size(); ++i) {
      HWND button = nullptr;
      for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child != text && platform::window::WindowText(child) == row.buttons[i]) button = child;
      }
      ASSERT_NE(button, nullptr) << platform::ToUtf8(row.buttons[i]);
      RECT button_frame{};
      GetWindowRect(button, &button_frame);
      EXPECT_GE(button_frame.top, text_frame.bottom);
      EXPECT_LE(button_frame.bottom, frame.bottom);
      EXPECT_GE(button_frame.left, frame.left);
      EXPECT_LE(button_frame.right, frame.right);
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
    asker.join();
  }
}

}  // namespace
