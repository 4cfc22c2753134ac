// The stylus cursor: WM_SETCURSOR ahead of stylus messages, a parent deciding for
// its children, the class cursor otherwise, and nothing asked while a window holds
// the capture.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/resource/resource.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/tests/test_support.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace platform::window {
namespace {

using test::CreateTestWindow;
using test::kDefault;

// Two cursor groups of a module of the test's own; LoadCursor needs only an image
// record (one handle per record), never its pixels.
constexpr UINT kArrowId = 104;
constexpr UINT kHandId = 1151;
const IconImage kArrowImage[] = {{.width = 32, .height = 32, .bits_per_pixel = 1}};
const IconImage kHandImage[] = {{.width = 32, .height = 32, .bits_per_pixel = 1, .hotspot_x = 5}};
const IconGroup kCursors[] = {{.id = kArrowId, .images = kArrowImage}, {.id = kHandId, .images = kHandImage}};

// The child's class: its cursor is the arrow; it counts WM_SETCURSOR and holds the
// capture from press to release.
std::atomic<int> g_set_cursor_count{0};
LRESULT ChildProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETCURSOR) ++g_set_cursor_count;
  if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
  if (message == WM_LBUTTONUP) ReleaseCapture();
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.cursors = kCursors;
    RegisterResourceTable(module_, &table_);
    arrow_ = LoadCursorW(module_, MAKEINTRESOURCE(kArrowId));
    hand_ = LoadCursorW(module_, MAKEINTRESOURCE(kHandId));
    ASSERT_NE(arrow_, nullptr);
    ASSERT_NE(hand_, nullptr);
    ASSERT_NE(arrow_, hand_);
    static const bool registered = [this] {
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = ChildProc;
      window_class.hCursor = arrow_;
      window_class.lpszClassName = u"CursorTestChild";
      return RegisterClassW(&window_class) != 0;
    }();
    ASSERT_TRUE(registered);
    g_set_cursor_count = 0;
    SetCursor(nullptr);
  }
  void TearDown() override {
    SetCursor(nullptr);
    RegisterResourceTable(module_, nullptr);
  }

  testing::TempDeviceRoot root_;
  ResourceTable table_;
  HINSTANCE module_ = reinterpret_cast<HINSTANCE>(0x5A17);
  HCURSOR arrow_ = nullptr;
  HCURSOR hand_ = nullptr;
};

TEST_F(CursorTest, ParentDecidesElseTheClassCursorIsShown) {
  bool parent_decides = false;
  HCURSOR hand = hand_;
  HWND parent = CreateTestWindow(
      u"cursor parent",
      [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_SETCURSOR && parent_decides) {
          SetCursor(hand);
          return TRUE;
        }
        return kDefault;
      },
      nullptr, WS_POPUP | WS_VISIBLE);
  ASSERT_NE(parent, nullptr);
  SetWindowPos(parent, HWND_TOPMOST, 0, 0, 240, 320, SWP_NOACTIVATE);
  HWND child = CreateWindowExW(0, u"CursorTestChild", u"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 30, parent,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);

  // The parent lets it be: the child's class cursor.
  EXPECT_EQ(Tap(POINT{20, 20}), child);
  EXPECT_EQ(GetCursor(), arrow_);
  EXPECT_GE(g_set_cursor_count.load(), 1);

  // The parent sets one: it stands, and SetCursor hands back the one before.
  parent_decides = true;
  EXPECT_EQ(Tap(POINT{20, 20}), child);
  EXPECT_EQ(GetCursor(), hand_);
  EXPECT_EQ(SetCursor(nullptr), hand_);
  EXPECT_EQ(GetCursor(), nullptr);

  // On the parent itself (a class without a cursor) nothing changes.
  parent_decides = false;
  SetCursor(hand_);
  EXPECT_EQ(Tap(POINT{200, 200}), parent);
  EXPECT_EQ(GetCursor(), hand_);
  DestroyWindow(parent);
}

TEST_F(CursorTest, NoQuestionWhileTheCaptureIsHeld) {
  HWND parent = CreateTestWindow(u"capture parent", nullptr, nullptr, WS_POPUP | WS_VISIBLE);
  ASSERT_NE(parent, nullptr);
  SetWindowPos(parent, HWND_TOPMOST, 0, 0, 240, 320, SWP_NOACTIVATE);
  HWND child = CreateWindowExW(0, u"CursorTestChild", u"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 30, parent,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // Press (asked: no capture yet), four moves and the release (the child holds it).
  EXPECT_EQ(Drag(POINT{20, 20}, POINT{100, 200}, 4), child);
  EXPECT_EQ(g_set_cursor_count.load(), 1);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(parent);
}

}  // namespace
}  // namespace platform::window
