// The desktop window for real, on an X server of the test's own: what the X server
// shows is the framebuffer, scaled; a pointer click on it is a stylus tap on the
// window under it; desktop keys arrive as the handset's hardware keys. Skipped only
// where Xvfb is not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/devices/game_input.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/resource/resource.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_state.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "platform/testing/test_pictures.h"
#include "platform/testing/xvfb_server.h"
#include "platform/base/device_root.h"
#include "platform/base/utf.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace {

constexpr COLORREF kFaceColour = RGB(6, 75, 200);
constexpr COLORREF kKeyColour = RGB(240, 240, 240);
constexpr COLORREF kPressedColour = RGB(220, 30, 30);
constexpr RECT kKey{60, 160, 120, 200};

std::map<HWND, COLORREF> g_colours;  // test thread only
std::vector<WPARAM> g_keys;          // test thread only
std::vector<std::pair<WPARAM, LPARAM>> g_tray;  // test thread only

constexpr UINT kTrayMessage = WM_APP + 1;
constexpr COLORREF kTrayIconColour = RGB(250, 200, 0);

// A 16 x 16 24-bit icon picture of one colour.
std::vector<uint8_t> TrayIconBmp() {
  return platform::testing::MakeBmp24(16, 16, [](int, int) { return kTrayIconColour; });
}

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
    case kTrayMessage:
      g_tray.emplace_back(wparam, lparam);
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
    ASSERT_TRUE(x_.Start(800, desktop_height_)) << "Xvfb did not start";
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
    platform::shell::ResetShellState();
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
        const int sx = left_ + scale_ * x;
        const int sy = top_ + scale_ * y;
        if (sx + scale_ - 1 >= server.width || sy + scale_ - 1 >= server.height) return -1;
        const COLORREF pixel = screen.At(x, y);
        wrong += (server.At(sx, sy) != pixel || server.At(sx + scale_ - 1, sy + scale_ - 1) != pixel) ? 1 : 0;
      }
    }
    return wrong;
  }
  // Waits (pumping) until the X server shows the framebuffer.
  bool ShowsTheFramebuffer() {
    return PumpUntil([this] { return Mismatches() == 0; });
  }

  // Finds this program's window (titled with the program's name) and its place.
  bool FindWindow() {
    window_ = x_.Run("xdotool search --sync --name '^platform_display_tests$' | head -1");
    if (window_.empty()) return false;
    const std::string geometry = x_.Run("xdotool getwindowgeometry --shell " + window_);
    left_ = Field(geometry, "X");
    top_ = Field(geometry, "Y");
    width_ = Field(geometry, "WIDTH");
    height_ = Field(geometry, "HEIGHT");
    return true;
  }
  void Click(int x, int y) {
    x_.Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }

  int desktop_height_ = 700;
  int scale_ = 2;
  int width_ = 0;
  int height_ = 0;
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
  ASSERT_TRUE(FindWindow()) << "no window titled with the program's name on the X server";
  EXPECT_EQ(width_, 480);
  EXPECT_EQ(height_, 640);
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

// The shell's tray shows on the desktop window, and a click on an icon reaches the
// icon's window as the tray's callback, not as a tap on the window under it.
TEST_F(DesktopDisplayTest, AClickOnATrayIconReachesItsWindow) {
  const std::vector<uint8_t> bmp = TrayIconBmp();
  const platform::IconImage images[] = {
      {.width = 16, .height = 16, .bits_per_pixel = 24, .bmp = {bmp.data(), bmp.size()}}};
  const platform::IconGroup icons[] = {{.id = 1129, .images = images}};
  platform::ResourceTable table;
  table.icons = icons;
  const auto module = reinterpret_cast<HINSTANCE>(0x7A42);
  platform::RegisterResourceTable(module, &table);
  g_tray.clear();
  NOTIFYICONDATA data{};
  data.cbSize = sizeof(data);
  data.hWnd = face_;
  data.uID = 7;
  data.uFlags = NIF_MESSAGE | NIF_ICON;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = LoadIconW(module, MAKEINTRESOURCE(1129));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &data));
  const std::optional<RECT> icon = platform::shell::TrayIconRect(face_, 7);
  ASSERT_TRUE(icon.has_value());
  const POINT centre{(icon->left + icon->right) / 2, (icon->top + icon->bottom) / 2};
  EXPECT_EQ(platform::GetScreenPixel(centre.x, centre.y), kTrayIconColour);

  ASSERT_TRUE(platform::display::StartDisplay(2));
  ASSERT_TRUE(FindWindow());
  EXPECT_TRUE(ShowsTheFramebuffer()) << Mismatches() << " pixels differ";
  Click(left_ + 2 * centre.x + 1, top_ + 2 * centre.y + 1);
  ASSERT_TRUE(PumpUntil([] { return g_tray.size() >= 2; }));
  EXPECT_EQ(g_tray, (std::vector<std::pair<WPARAM, LPARAM>>{{7, WM_LBUTTONDOWN}, {7, WM_LBUTTONUP}}));
  EXPECT_EQ(g_colours[face_], kFaceColour) << "the window under the tray took the click";
  platform::shell::ResetShellState();
  platform::RegisterResourceTable(module, nullptr);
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

// Letters typed on the desktop are written into the focused edit, the keypad's
// "*" and "#" too; Delete and Escape arrive as the handset's keys.
TEST_F(DesktopDisplayTest, LettersTypedOnTheDesktopAreWrittenIntoTheFocusedEdit) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, face_, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(platform::display::StartDisplay(2));
  ASSERT_TRUE(FindWindow());
  SetForegroundWindow(face_);
  SetFocus(edit);
  x_.Run("xdotool windowfocus --sync " + window_ + " type 'Ok, see you 2morrow!'");
  ASSERT_TRUE(PumpUntil([edit] { return platform::window::WindowText(edit) == u"Ok, see you 2morrow!"; }))
      << "the edit holds \"" << platform::ToUtf8(platform::window::WindowText(edit)) << "\"";
  // "*" and "#" come as the handset's keypad keys and type themselves too.
  x_.Run("xdotool windowfocus --sync " + window_ + " type ' *21#'");
  ASSERT_TRUE(PumpUntil([edit] {
    return platform::window::WindowText(edit) == u"Ok, see you 2morrow! *21#";
  })) << "the edit holds \""
      << platform::ToUtf8(platform::window::WindowText(edit)) << "\"";

  SetFocus(face_);
  x_.Run("xdotool key --window " + window_ + " Delete Escape BackSpace");
  ASSERT_TRUE(PumpUntil([] { return g_keys.size() >= 3; }));
  EXPECT_EQ(g_keys, (std::vector<WPARAM>{VK_DELETE, VK_ESCAPE, VK_BACK}));
}

// Another program's window took the desktop's keys (as the Today host or a second
// start of the phone does): a click on this window gives them back to it.
TEST_F(DesktopDisplayTest, AClickOnTheWindowTakesTheKeysBackFromAnotherProgram) {
  ASSERT_TRUE(platform::display::StartDisplay(2));
  ASSERT_TRUE(FindWindow());
  SetForegroundWindow(face_);
  SetFocus(face_);
  const std::string other = x_.Run("xmessage -geometry -0-0 other >/dev/null 2>&1 & echo $!");
  ASSERT_FALSE(other.empty());
  const std::string other_window = x_.Run("xdotool search --sync --name '^xmessage$' | head -1");
  ASSERT_FALSE(other_window.empty());
  x_.Run("xdotool windowfocus --sync " + other_window + " key 7");

  Click(left_ + 20, top_ + 20);
  x_.Run("xdotool key 5");
  const bool arrived = PumpUntil([] { return !g_keys.empty(); });
  kill(std::atoi(other.c_str()), SIGTERM);
  ASSERT_TRUE(arrived) << "no key reached the phone after the click";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Pump();
  EXPECT_EQ(g_keys, (std::vector<WPARAM>{'5'}));
}

// The program brings its window forward (a second start of the phone asks the first
// to): the desktop window takes the keys from another program's window.
TEST_F(DesktopDisplayTest, BringingAWindowForwardTakesTheKeysBackFromAnotherProgram) {
  ASSERT_TRUE(platform::display::StartDisplay(2));
  ASSERT_TRUE(FindWindow());
  SetFocus(face_);
  const std::string other = x_.Run("xmessage -geometry -0-0 other >/dev/null 2>&1 & echo $!");
  ASSERT_FALSE(other.empty());
  const std::string other_window = x_.Run("xdotool search --sync --name '^xmessage$' | head -1");
  ASSERT_FALSE(other_window.empty());
  x_.Run("xdotool windowfocus --sync " + other_window);

  SetForegroundWindow(face_);
  const bool focused = PumpUntil([this] { return x_.Run("xdotool getwindowfocus") == window_; });
  x_.Run("xdotool key 5");
  const bool arrived = PumpUntil([] { return !g_keys.empty(); });
  kill(std::atoi(other.c_str()), SIGTERM);
  EXPECT_TRUE(focused) << "the desktop's keys stayed with the other program";
  ASSERT_TRUE(arrived) << "no key reached the phone after it came forward";
  EXPECT_EQ(g_keys, (std::vector<WPARAM>{'5'}));
}

// Another program's window holds the first place on the desktop: this window
// stands beside it, not on top of it; alone, it takes the first place.
TEST_F(DesktopDisplayTest, TheWindowStandsBesideAnotherProgramsWindow) {
  scale_ = 1;
  ASSERT_TRUE(platform::display::StartDisplay(1));
  ASSERT_TRUE(FindWindow());
  const int first = left_;
  EXPECT_LT(first + width_, 2 * width_) << "alone, the window takes the first place";
  platform::display::StopDisplay();

  const std::string first_place = platform::DeviceRoot() + "/run/display-place-0";
  const int other = open(first_place.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  ASSERT_TRUE(platform::display::StartDisplay(1));
  ASSERT_TRUE(PumpUntil([this] { return FindWindow(); }));
  EXPECT_GE(left_, first + width_) << "the window stands on the other program's window";
  EXPECT_LE(left_ + width_, 800);
  EXPECT_TRUE(ShowsTheFramebuffer()) << Mismatches() << " pixels differ";
  close(other);
}

class SmallDesktopDisplayTest : public DesktopDisplayTest {
 protected:
  SmallDesktopDisplayTest() {
    desktop_height_ = 600;
    scale_ = 1;
  }
};

// On an 800 x 600 desktop the whole face (with its bottom bar) is on the screen.
TEST_F(SmallDesktopDisplayTest, TheWholeFaceFitsTheDesktop) {
  ASSERT_TRUE(platform::display::StartDisplay(2));
  ASSERT_TRUE(FindWindow());
  EXPECT_EQ(width_, 240);
  EXPECT_EQ(height_, 320);
  EXPECT_GE(top_, 0);
  EXPECT_LE(top_ + height_, 600);
  EXPECT_TRUE(ShowsTheFramebuffer()) << Mismatches() << " pixels differ";
}

}  // namespace
