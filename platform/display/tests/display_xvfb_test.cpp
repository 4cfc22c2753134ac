// The desktop window for real, on an X server of the test's own: what the X server
// shows is the framebuffer, scaled; a pointer click on it is a stylus tap on the
// window under it; desktop keys arrive as the handset's hardware keys. Skipped only
// where Xvfb is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/game_input.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/resource/resource.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "platform/testing/xvfb_server.h"
#include "platform/window/window_api.h"

namespace {

constexpr COLORREF kFaceColour = RGB(6, 75, 200);
constexpr COLORREF kKeyColour = RGB(240, 240, 240);
constexpr COLORREF kPressedColour = RGB(220, 30, 30);
constexpr RECT kKey{60, 160, 120, 200};

std::map<HWND, COLORREF> g_colours;  // test thread only
std::vector<WPARAM> g_keys;          // test thread only

LRESULT TestProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      RECT client;
      GetClientRect(hwnd, &client);
      HBRUSH brush = CreateSolidBrush(g_colours[hwnd]);
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_LBUTTONUP:
      g_colours[hwnd] = g_colours[hwnd] == kKeyColour ? kPressedColour : kKeyColour;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      g_keys.push_back(wparam);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Pumps until done holds; false after 10 s.
template <typename Done>
bool PumpUntil(Done done) {
  for (int i = 0; i < 1000; ++i) {
    Pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int Field(const std::string& shell, const std::string& name) {
  const size_t at = shell.find(name + "=");
  return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + name.size() + 1);
}

class DesktopDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (platform::testing::XvfbServer::Program().empty()) GTEST_SKIP() << "Xvfb is not installed";
    // No desktop bus on this server: no bus is looked for or launched.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ASSERT_TRUE(x_.Start(800, 700)) << "Xvfb did not start";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    platform::ClearScreen(RGB(0, 0, 0));
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = TestProc;
    window_class.lpszClassName = u"DesktopDisplayTest";
    RegisterClassW(&window_class);
    face_ = CreateWindowExW(0, u"DesktopDisplayTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                            nullptr, nullptr);
    key_ = CreateWindowExW(0, u"DesktopDisplayTest", u"", WS_CHILD | WS_VISIBLE, kKey.left, kKey.top,
                           kKey.right - kKey.left, kKey.bottom - kKey.top, face_, nullptr, nullptr, nullptr);
    ASSERT_NE(key_, nullptr);
    g_colours[face_] = kFaceColour;
    g_colours[key_] = kKeyColour;
    g_keys.clear();
    UpdateWindow(face_);
    UpdateWindow(key_);
  }
  void TearDown() override {
    platform::display::StopDisplay();
    platform::devices::ResetGameInput();
    if (face_ != nullptr) DestroyWindow(face_);
    g_colours.clear();
    unsetenv("SDL_VIDEODRIVER");
  }

  // Pixels of the framebuffer that the X server does not show at twice the size,
  // from screenshots of both.
  int Mismatches() {
    const std::string framebuffer = root_.path() + "/framebuffer.png";
    const std::string shown = root_.path() + "/xserver.png";
    if (!platform::SaveScreenPng(framebuffer)) return -1;
    x_.Run("import -window root " + shown);
    platform::testing::Png screen;
    platform::testing::Png server;
    if (!platform::testing::ReadPng(framebuffer, &screen) || !platform::testing::ReadPng(shown, &server)) return -1;
    int wrong = 0;
    for (int y = 0; y < screen.height; ++y) {
      for (int x = 0; x < screen.width; ++x) {
        const int sx = left_ + 2 * x;
        const int sy = top_ + 2 * y;
        if (sx + 1 >= server.width || sy + 1 >= server.height) return -1;
        const COLORREF pixel = screen.At(x, y);
        wrong += (server.At(sx, sy) != pixel || server.At(sx + 1, sy + 1) != pixel) ? 1 : 0;
      }
    }
    return wrong;
  }
  // Waits (pumping) until the X server shows the framebuffer.
  bool ShowsTheFramebuffer() {
    return PumpUntil([this] { return Mismatches() == 0; });
  }

  platform::testing::TempDeviceRoot root_;
  platform::testing::XvfbServer x_;
  HWND face_ = nullptr;
  HWND key_ = nullptr;
  std::string window_;
  int left_ = 0;
  int top_ = 0;
};

TEST_F(DesktopDisplayTest, ShowsTheScreenAndTurnsClicksAndKeysIntoTapsAndHardwareKeys) {
  ASSERT_TRUE(platform::display::StartDisplay(2));
  window_ = x_.Run("xdotool search --sync --name 'QX Softphone' | head -1");
  ASSERT_FALSE(window_.empty()) << "no window on the X server";
  const std::string geometry = x_.Run("xdotool getwindowgeometry --shell " + window_);
  left_ = Field(geometry, "X");
  top_ = Field(geometry, "Y");
  EXPECT_EQ(Field(geometry, "WIDTH"), 480);
  EXPECT_EQ(Field(geometry, "HEIGHT"), 640);
  EXPECT_TRUE(ShowsTheFramebuffer()) << Mismatches() << " pixels differ";

  // A click on the key is a tap on it: it turns red, on the screen and on the X server.
  const int cx = left_ + (kKey.left + kKey.right);
  const int cy = top_ + (kKey.top + kKey.bottom);
  x_.Run("xdotool mousemove " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
  ASSERT_TRUE(PumpUntil([] { return platform::GetScreenPixel(90, 180) == kPressedColour; }));
  EXPECT_TRUE(ShowsTheFramebuffer()) << Mismatches() << " pixels differ";
  // A click beside it is a tap on the face, not on the key.
  x_.Run("xdotool mousemove " + std::to_string(left_ + 20) + " " + std::to_string(top_ + 20) + " click 1");
  Pump();
  EXPECT_EQ(g_colours[key_], kPressedColour);

  // Keys: Talk (F3) is the shell's until the program captures the keys; digits
  // always arrive.
  SetForegroundWindow(face_);
  SetFocus(face_);
  x_.Run("xdotool windowfocus --sync " + window_ + " key F3 5");
  ASSERT_TRUE(PumpUntil([] { return !g_keys.empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Pump();
  EXPECT_EQ(g_keys, (std::vector<WPARAM>{'5'}));
  ASSERT_EQ(GXOpenInput(), 1);
  g_keys.clear();
  x_.Run("xdotool windowfocus --sync " + window_ + " key F3");
  ASSERT_TRUE(PumpUntil([] { return !g_keys.empty(); }));
  EXPECT_EQ(g_keys, (std::vector<WPARAM>{VK_F3}));
}

TEST_F(DesktopDisplayTest, PlatformCursorIsTheWindowsPointer) {
  // A 1 x 1 one-bit cursor of a module of the test's own: mask clear, picture white.
  static const uint8_t kBmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header
                                 40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,  // info header
                                 0, 0, 0, 0, 255, 255, 255, 0,                    // black, white
                                 0x80, 0, 0, 0, 0x00, 0, 0, 0};                   // picture, mask
  static const platform::IconImage kImages[] = {
      {.width = 1, .height = 1, .bits_per_pixel = 1, .bmp = {kBmp, sizeof(kBmp)}}};
  static const platform::IconGroup kCursors[] = {{.id = 1151, .images = kImages}};
  platform::ResourceTable table;
  table.cursors = kCursors;
  const auto module = reinterpret_cast<HINSTANCE>(0xC0C5);
  platform::RegisterResourceTable(module, &table);
  const HCURSOR cursor = LoadCursorW(module, MAKEINTRESOURCE(1151));
  ASSERT_NE(cursor, nullptr);
  ASSERT_TRUE(platform::display::CursorPictureFor(cursor, 2).has_value());

  SetCursor(nullptr);
  ASSERT_TRUE(platform::display::StartDisplay(2));
  EXPECT_EQ(platform::display::ShownCursor(), nullptr) << "the desktop's pointer until a cursor is set";
  SetCursor(cursor);
  EXPECT_TRUE(PumpUntil([cursor] { return platform::display::ShownCursor() == cursor; }));
  SetCursor(nullptr);
  EXPECT_TRUE(PumpUntil([] { return platform::display::ShownCursor() == nullptr; }));
  platform::display::StopDisplay();
  platform::RegisterResourceTable(module, nullptr);
}

}  // namespace
