// The tray as a person sees and taps it: icons drawn at the right end of the shell's
// bar above every window, taps on them reaching the icon's window, and the windows
// showing again where the tray shrinks.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_surface.h"
#include "platform/resource/resource.h"
#include "platform/shell/shell.h"
#include "platform/shell/shell_state.h"
#include "platform/testing/temp_device_root.h"
#include "platform/testing/test_pictures.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;
constexpr COLORREF kWindowColour = RGB(0, 160, 0);
constexpr COLORREF kFaceColour = RGB(200, 30, 30);
constexpr COLORREF kCornerColour = RGB(250, 250, 0);
constexpr COLORREF kOtherFaceColour = RGB(30, 30, 200);

// A 16 x 16 24-bit icon picture: one colour, its top-left pixel another.
std::vector<uint8_t> IconBmp(COLORREF face, COLORREF corner) {
  return platform::testing::MakeBmp24(
      16, 16, [face, corner](int x, int y) { return x == 0 && y == 0 ? corner : face; });
}

// Right and bottom are exclusive, so a rectangle of no width or height is empty. The tray's area
// without icons, {0, 0, 0, 0}, counts as empty here.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// What the plain window under the tray got: the tray's callback messages.
struct Received {
  WPARAM id;
  LPARAM mouse;
};
// A global because the window procedure is a plain function with no fixture to reach; SetUp clears
// it so that no test sees another's messages.
std::vector<Received> g_received;

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kTrayMessage) {
    g_received.push_back({wparam, lparam});
    return 0;
  }
  // The whole client area gets one colour, so reading kWindowColour from the screen proves that
  // the window, and not the tray, shows at that pixel.
  if (message == WM_PAINT) {
    platform::testing::PaintClientIn(window, kWindowColour);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Each test starts with no tray icons and one visible window that covers the screen. The picture
// buffers, images, groups and table are members that point into one another, so they must stay in
// place while the table is registered; TearDown unregisters it before they are destroyed.
class TrayBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::shell::ResetShellState();
    g_received.clear();
    images_[0] = {
        .width = 16, .height = 16, .bits_per_pixel = 24, .bmp = {first_.data(), first_.size()}};
    images_[1] = {
        .width = 16, .height = 16, .bits_per_pixel = 24, .bmp = {second_.data(), second_.size()}};
    // The group ids are the numbers the tests pass to Icon(), which loads the picture by the same
    // number it gives the tray icon.
    groups_[0] = {.id = 1129, .images = {&images_[0], 1}};
    groups_[1] = {.id = 1130, .images = {&images_[1], 1}};
    table_.icons = groups_;
    platform::RegisterResourceTable(kModule, &table_);
    WNDCLASSW plain{};
    plain.lpfnWndProc = &PlainWindowProc;
    plain.lpszClassName = u"TrayTestPlain";
    RegisterClassW(&plain);
    // A plain window over the whole screen, the bottom strip included.
    window_ = CreateWindowExW(0, u"TrayTestPlain", u"plain", WS_POPUP | WS_VISIBLE, 0, 0,
                              platform::kScreenWidth, platform::kScreenHeight, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // The tests read screen pixels straight away, so the window's first paint must be done before
    // SetUp ends.
    platform::window::FlushWindow(window_);
  }
  // The window goes first: a window class cannot be unregistered while a window of it still
  // exists.
  void TearDown() override {
    DestroyWindow(window_);
    platform::shell::ResetShellState();
    platform::RegisterResourceTable(kModule, nullptr);
    UnregisterClassW(u"TrayTestPlain", nullptr);
  }

  // Adds or deletes an icon of the test window, as `message` says. The id is both the tray's uID
  // and the resource id, so 1129 shows the first picture and 1130 the second. A delete finds its
  // icon by window and id alone.
  bool Icon(DWORD message, UINT id) {
    NOTIFYICONDATA data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = id;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = LoadIconW(kModule, MAKEINTRESOURCE(id));
    return Shell_NotifyIcon(message, &data) != FALSE;
  }

  // For a 16-pixel square starting at 100 this gives (100 + 116) / 2 = 108, the pixel at left + 8
  // that the colour checks read too.
  static POINT Centre(const RECT& r) {
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // A made-up handle that only has to match between registering the table and loading icons from
  // it.
  static inline const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(0x7A41);
  platform::testing::TempDeviceRoot root_;
  std::vector<uint8_t> first_ = IconBmp(kFaceColour, kCornerColour);
  std::vector<uint8_t> second_ = IconBmp(kOtherFaceColour, kCornerColour);
  platform::IconImage images_[2];
  platform::IconGroup groups_[2];
  platform::ResourceTable table_;
  HWND window_ = nullptr;
};

TEST_F(TrayBarTest, IconsShowRightAlignedInTheOrderAddedAboveTheWindows) {
  // Shows that the window reaches into the bottom strip before any icon is added, so later changes
  // there come from the tray.
  EXPECT_EQ(platform::GetScreenPixel(230, 310), kWindowColour);
  ASSERT_TRUE(Icon(NIM_ADD, 1129));
  ASSERT_TRUE(Icon(NIM_ADD, 1130));

  // The tray: the bottom strip's right end, two cells and the margin.
  const RECT area = platform::shell::TrayArea();
  EXPECT_EQ(area.right, platform::kScreenWidth);
  EXPECT_EQ(area.bottom, platform::kScreenHeight);
  EXPECT_EQ(area.top, platform::kScreenHeight - platform::shell::kTrayBarHeight);
  // Two cells plus the 2-pixel margin right of the last cell, as AreaFor in tray_bar.cpp computes
  // the width.
  EXPECT_EQ(area.left, platform::kScreenWidth - 2 * platform::shell::kTrayCellWidth - 2);
  const std::optional<RECT> first = platform::shell::TrayIconRect(window_, 1129);
  const std::optional<RECT> second = platform::shell::TrayIconRect(window_, 1130);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_LT(first->left, second->left) << "in the order added";
  EXPECT_EQ(first->right - first->left, 16);
  EXPECT_EQ(second->bottom - second->top, 16);
  // Each icon's picture whole at its place: the corner pixel and the face.
  EXPECT_EQ(platform::GetScreenPixel(first->left, first->top), kCornerColour);
  EXPECT_EQ(platform::GetScreenPixel(first->left + 8, first->top + 8), kFaceColour);
  // The last pixel inside the square, since right and bottom are exclusive. With the odd corner at
  // the top left, it shows that the picture is neither shifted nor flipped.
  EXPECT_EQ(platform::GetScreenPixel(first->right - 1, first->bottom - 1), kFaceColour);
  EXPECT_EQ(platform::GetScreenPixel(second->left, second->top), kCornerColour);
  EXPECT_EQ(platform::GetScreenPixel(second->left + 8, second->top + 8), kOtherFaceColour);
  // The bar's own face around them; the window still shows left of the tray.
  EXPECT_EQ(platform::GetScreenPixel(area.right - 1, area.bottom - 1), GetSysColor(COLOR_BTNFACE));
  // One pixel left of the area is the first that is no longer the tray's.
  EXPECT_EQ(platform::GetScreenPixel(area.left - 1, area.bottom - 1), kWindowColour);

  // The window paints its whole area again: the tray stays above it.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  platform::window::FlushWindow(window_);
  EXPECT_EQ(platform::GetScreenPixel(first->left + 8, first->top + 8), kFaceColour);
  EXPECT_EQ(platform::GetScreenPixel(area.left - 1, area.top + 1), kWindowColour);
  // Drawing through GetDC goes round WM_PAINT, so this tries the overlay against a second path.
  // White differs from the window's own colour: finding it left of the tray proves that the fill
  // reached the screen, and the icon check above it is then not passed by a fill that did nothing.
  HDC dc = GetDC(window_);
  HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
  const RECT whole{0, 0, platform::kScreenWidth, platform::kScreenHeight};
  FillRect(dc, &whole, brush);
  DeleteObject(brush);
  ReleaseDC(window_, dc);
  EXPECT_EQ(platform::GetScreenPixel(second->left + 8, second->top + 8), kOtherFaceColour);
  EXPECT_EQ(platform::GetScreenPixel(area.left - 1, area.top + 1), RGB(255, 255, 255));

  // A change of picture is drawn at once.
  NOTIFYICONDATA change{};
  change.cbSize = sizeof(change);
  change.hWnd = window_;
  change.uID = 1129;
  // NIF_ICON alone leaves the icon's callback message and tip as they were.
  change.uFlags = NIF_ICON;
  change.hIcon = LoadIconW(kModule, MAKEINTRESOURCE(1130));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &change));
  // The rectangle taken earlier still holds, because a cell's place depends only on the number of
  // icons and the icon's index. Nothing is flushed in between: the tray must be redrawn by the
  // call itself.
  EXPECT_EQ(platform::GetScreenPixel(first->left + 8, first->top + 8), kOtherFaceColour);
}

TEST_F(TrayBarTest, TapOnAnIconReachesItsWindowAndOnlyTheTrayTakesItsTaps) {
  ASSERT_TRUE(Icon(NIM_ADD, 1129));
  ASSERT_TRUE(Icon(NIM_ADD, 1130));
  const std::optional<RECT> second = platform::shell::TrayIconRect(window_, 1130);
  ASSERT_TRUE(second.has_value());

  EXPECT_EQ(platform::window::Tap(Centre(*second)), window_);
  // The tray posts a button-down and a button-up, so this count also relies on Tap having both
  // dispatched before it returns.
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].id, 1130u);
  EXPECT_EQ(g_received[0].mouse, static_cast<LPARAM>(WM_LBUTTONDOWN));
  EXPECT_EQ(g_received[1].id, 1130u);
  EXPECT_EQ(g_received[1].mouse, static_cast<LPARAM>(WM_LBUTTONUP));

  // The tray's margin is the tray's, yet reaches nobody; left of it, the window.
  HWND reached = window_;
  // The point lies in the margin, right of the last cell: the tray takes the tap but finds no
  // icon. `reached` starts as the window, so null afterwards shows that it was cleared.
  EXPECT_TRUE(platform::window::ShellTakesTap(POINT{platform::kScreenWidth - 1, 300}, &reached));
  EXPECT_EQ(reached, nullptr);
  const RECT area = platform::shell::TrayArea();
  EXPECT_FALSE(platform::window::ShellTakesTap(POINT{area.left - 1, 300}, &reached));
  // Within the tray's columns but one pixel above its top, so the window's.
  EXPECT_FALSE(platform::window::ShellTakesTap(POINT{area.left + 4, area.top - 1}, &reached));
  EXPECT_EQ(platform::window::Tap(POINT{area.left - 1, 300}), window_);
  // The window's own taps arrive as ordinary mouse messages, which are not recorded; a third entry
  // would mean a stray tray callback.
  EXPECT_EQ(g_received.size(), 2u);
}

TEST_F(TrayBarTest, WindowsShowAgainWhereTheTrayShrinksOrEmpties) {
  ASSERT_TRUE(Icon(NIM_ADD, 1129));
  ASSERT_TRUE(Icon(NIM_ADD, 1130));
  const RECT two = platform::shell::TrayArea();
  // Copied before the delete, as the icon has no rectangle afterwards.
  const RECT first = *platform::shell::TrayIconRect(window_, 1129);

  ASSERT_TRUE(Icon(NIM_DELETE, 1129));
  // The shrinking tray first paints the uncovered strip as bare bar and only marks the windows
  // there for repainting. The window's colour is back once that paint has run.
  platform::window::FlushWindow(window_);
  // The other icon moves to the right end; the window repaints the cell it left.
  const RECT moved = *platform::shell::TrayIconRect(window_, 1130);
  // With one icon the area starts one cell further right, so index 0 now lies where index 1 was
  // before.
  EXPECT_GT(moved.left, first.left);
  EXPECT_EQ(platform::GetScreenPixel(moved.left + 8, moved.top + 8), kOtherFaceColour);
  EXPECT_EQ(platform::GetScreenPixel(first.left + 8, first.top + 8), kWindowColour);
  // The bottom-left pixel of the old two-icon area, in the strip the tray gave up.
  EXPECT_EQ(platform::GetScreenPixel(two.left, two.bottom - 1), kWindowColour);

  ASSERT_TRUE(Icon(NIM_DELETE, 1130));
  platform::window::FlushWindow(window_);
  EXPECT_TRUE(Empty(platform::shell::TrayArea()));
  // The overlay must go along with the area, or the screen would keep holding windows off a strip
  // without a tray.
  EXPECT_TRUE(Empty(platform::ShellOverlay()));
  EXPECT_EQ(platform::GetScreenPixel(moved.left + 8, moved.top + 8), kWindowColour);
  HWND reached = nullptr;
  // The spot where the last icon stood no longer belongs to the shell, so the same tap now goes to
  // the window below.
  EXPECT_FALSE(platform::window::ShellTakesTap(Centre(moved), &reached));
  EXPECT_EQ(platform::window::Tap(Centre(moved)), window_);
  // Neither the deletes nor the tap on the old spot may send a tray callback.
  EXPECT_TRUE(g_received.empty());
}

}  // namespace
