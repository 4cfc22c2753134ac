// The screen framebuffer: the screen context, window contexts through the
// window system's seam, PNG output read back, and drawing from two threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/errors.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/testing/png_reader.h"
#include "platform/gdi/window_surface.h"

namespace {

// A stand-in for the window system: windows with their client area on screen
// and the parts of it that show.
std::mutex g_windows_mutex;
// Keyed by handle and read or written only under g_windows_mutex, because GetDC on a drawing
// thread ends up in FakeQuery. A handle missing from the map stands for a window that does not
// exist.
std::map<HWND, platform::WindowSurface> g_windows;

// Copies the surface out while the lock is held, so the caller keeps no reference into the map.
// The area argument is ignored: whichever area is asked for, the same bounds come back.
bool FakeQuery(HWND hwnd, platform::WindowDcArea, platform::WindowSurface* surface) {
  std::lock_guard<std::mutex> lock(g_windows_mutex);
  auto it = g_windows.find(hwnd);
  if (it == g_windows.end()) return false;
  *surface = it->second;
  return true;
}

// Makes a handle out of a number, so id 1 becomes 0x40000001. Here it serves only as a map key and
// is never dereferenced.
HWND WindowId(uintptr_t id) { return reinterpret_cast<HWND>(0x40000000u + id); }

// Puts FakeQuery behind the window seam and starts each test on a black screen with its own
// folder. The seam and the framebuffer outlive a single test, hence the reset in SetUp and the
// restore in TearDown.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_query_ = platform::SetWindowSurfaceQuery(&FakeQuery);
    platform::ClearScreen(RGB(0, 0, 0));
    // The test name in the path keeps tests of one run from overwriting each other's PNG files.
    dir_ = std::filesystem::temp_directory_path() /
           ("gdi_screen_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // The earlier query goes back first, so FakeQuery is out of use by the time its map is
    // emptied.
    platform::SetWindowSurfaceQuery(previous_query_);
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    g_windows.clear();
    std::filesystem::remove_all(dir_);
  }
  // Both bounds and visible are in screen coordinates, with right and bottom exclusive. An empty
  // visible list means a window that exists but shows nothing; adding the same handle again
  // replaces its entry.
  void AddWindow(HWND hwnd, RECT bounds, std::vector<RECT> visible) {
    std::lock_guard<std::mutex> lock(g_windows_mutex);
    g_windows[hwnd] = platform::WindowSurface{bounds, std::move(visible)};
  }
  std::filesystem::path dir_;
  platform::WindowSurfaceQuery previous_query_ = nullptr;
};

// Fills from logical (0, 0). Callers may pass a size larger than the target and leave the cutting
// to the context's clipping.
void FillAll(HDC dc, int width, int height, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r{0, 0, width, height};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

TEST_F(ScreenTest, ScreenContextPaintsTheFramebuffer) {
  const uint64_t before = platform::ScreenChangeCount();
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 240);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 320);
  // Runs past the 240 x 320 screen on purpose: only columns 230 to 239 and rows 310 to 319 can be
  // painted, so (239, 319) turns red and (229, 319) stays black.
  RECT r{230, 310, 260, 340};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(screen, &r, red);
  DeleteObject(red);
  EXPECT_EQ(platform::GetScreenPixel(239, 319), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(229, 319), RGB(0, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(240, 0), CLR_INVALID);
  EXPECT_GT(platform::ScreenChangeCount(), before);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

TEST_F(ScreenTest, WindowContextPaintsOnlyWhereTheWindowShows) {
  const HWND hwnd = WindowId(1);
  // Client area at (10, 20), 50 x 40; its right 20 columns are covered.
  AddWindow(hwnd, RECT{10, 20, 60, 60}, {RECT{10, 20, 40, 60}});
  HDC dc = GetDC(hwnd);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(WindowFromDC(dc), hwnd);
  // Far larger than the window, so clipping alone decides the result: screen columns 10 to 39 and
  // rows 20 to 59.
  FillAll(dc, 1000, 1000, RGB(0, 200, 0));
  EXPECT_EQ(platform::GetScreenPixel(10, 20), RGB(0, 200, 0));
  EXPECT_EQ(platform::GetScreenPixel(39, 59), RGB(0, 200, 0));
  EXPECT_EQ(platform::GetScreenPixel(40, 20), RGB(0, 0, 0));  // covered
  EXPECT_EQ(platform::GetScreenPixel(9, 20), RGB(0, 0, 0));   // outside
  EXPECT_EQ(platform::GetScreenPixel(10, 60), RGB(0, 0, 0));
  // Logical (0, 0) is the client area's corner.
  SetPixel(dc, 0, 0, RGB(1, 2, 3));
  EXPECT_EQ(platform::GetScreenPixel(10, 20), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(1, 2, 3));
  // Logical x 35 is screen x 45: inside the client area but in the covered strip, so there is no
  // pixel to read.
  EXPECT_EQ(GetPixel(dc, 35, 0), CLR_INVALID);
  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  // The clip box is in logical coordinates: the visible part ends at screen x 40, less the
  // client's left edge 10, gives 30.
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
}

TEST_F(ScreenTest, PaintLimitAndHiddenWindows) {
  const HWND shown = WindowId(2);
  const HWND hidden = WindowId(3);
  AddWindow(shown, RECT{0, 0, 100, 100}, {RECT{0, 0, 100, 100}});
  AddWindow(hidden, RECT{0, 0, 100, 100}, {});
  // A paint context limited to an update rectangle (client coordinates).
  RECT update{5, 5, 10, 10};
  HDC dc = platform::CreateWindowDc(shown, platform::WindowDcArea::kClient, &update);
  FillAll(dc, 100, 100, RGB(9, 9, 9));
  EXPECT_EQ(platform::GetScreenPixel(5, 5), RGB(9, 9, 9));
  EXPECT_EQ(platform::GetScreenPixel(10, 10), RGB(0, 0, 0));
  ReleaseDC(shown, dc);
  // A window with nothing visible still gets a context, but one whose drawing lands nowhere. Only
  // an unknown handle, as below, yields null.
  HDC none = GetDC(hidden);
  ASSERT_NE(none, nullptr);
  FillAll(none, 100, 100, RGB(255, 255, 255));
  EXPECT_EQ(platform::GetScreenPixel(50, 50), RGB(0, 0, 0));
  ReleaseDC(hidden, none);
  // Cleared first so that an error left by an earlier call cannot satisfy the check.
  SetLastError(0);
  EXPECT_EQ(GetDC(WindowId(99)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(ScreenTest, BlitFromTheScreenReadsWhatIsShown) {
  // The off-screen start of a flicker-free paint: copy the screen under a window.
  const HWND hwnd = WindowId(4);
  AddWindow(hwnd, RECT{100, 100, 110, 110}, {RECT{100, 100, 110, 110}});
  HDC screen = GetDC(nullptr);
  // Screen (103, 104) is client (3, 4) for a window at (100, 100), which is where the copy is
  // checked.
  SetPixel(screen, 103, 104, RGB(77, 66, 55));
  HDC window = GetDC(hwnd);
  HDC memory = CreateCompatibleDC(window);
  // Made compatible with the window, not with the memory context, which starts out holding a
  // monochrome bitmap and would lose the colour.
  HBITMAP bitmap = CreateCompatibleBitmap(window, 10, 10);
  HGDIOBJ old = SelectObject(memory, bitmap);
  ASSERT_TRUE(BitBlt(memory, 0, 0, 10, 10, window, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(memory, 3, 4), RGB(77, 66, 55));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(hwnd, window);
  ReleaseDC(nullptr, screen);
}

TEST_F(ScreenTest, PngOfTheScreenAndOfOneWindow) {
  const HWND hwnd = WindowId(5);
  AddWindow(hwnd, RECT{20, 30, 70, 50}, {RECT{20, 30, 70, 50}});
  HDC dc = GetDC(hwnd);
  FillAll(dc, 50, 20, RGB(10, 20, 30));
  // The last pixel of the 50 x 20 client area, at screen (69, 49). It catches a picture cut one
  // row or column short.
  SetPixel(dc, 49, 19, RGB(250, 0, 5));
  ReleaseDC(hwnd, dc);

  const std::string screen_path = (dir_ / "screen.png").string();
  ASSERT_TRUE(platform::SaveScreenPng(screen_path));
  platform::testing::Png png;
  ASSERT_TRUE(platform::testing::ReadPng(screen_path, &png));
  EXPECT_EQ(png.width, 240);
  EXPECT_EQ(png.height, 320);
  EXPECT_EQ(png.At(20, 30), RGB(10, 20, 30));
  EXPECT_EQ(png.At(69, 49), RGB(250, 0, 5));
  EXPECT_EQ(png.At(19, 30), RGB(0, 0, 0));

  const std::string window_path = (dir_ / "window.png").string();
  ASSERT_TRUE(platform::SaveWindowPng(hwnd, window_path));
  ASSERT_TRUE(platform::testing::ReadPng(window_path, &png));
  EXPECT_EQ(png.width, 50);
  EXPECT_EQ(png.height, 20);
  EXPECT_EQ(png.At(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(png.At(49, 19), RGB(250, 0, 5));

  EXPECT_FALSE(platform::SaveWindowPng(WindowId(98), window_path));
  // The parent folders were never created, so the file cannot be opened and the save must report
  // failure.
  EXPECT_FALSE(platform::SaveScreenPng((dir_ / "no" / "such" / "folder.png").string()));
}

TEST_F(ScreenTest, TwoThreadsDrawAtOnce) {
  // The keyset's receive thread draws indicators through a window context while
  // the window thread paints; each call is whole.
  const HWND hwnd = WindowId(6);
  AddWindow(hwnd, RECT{0, 0, 240, 320}, {RECT{0, 0, 240, 320}});
  // Each pass uses its own contexts and bitmap, so the threads share just the window map, the
  // framebuffer and the library's own state. The bands, rows 0 to 19 and 100 to 119, do not
  // overlap, so the final colours do not depend on which thread runs last.
  auto painter = [hwnd](COLORREF colour, int top) {
    for (int i = 0; i < 200; ++i) {
      HDC dc = GetDC(hwnd);
      HDC memory = CreateCompatibleDC(dc);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 20);
      HGDIOBJ old = SelectObject(memory, bitmap);
      FillAll(memory, 20, 20, colour);
      BitBlt(dc, 0, top, 20, 20, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteObject(bitmap);
      DeleteDC(memory);
      ReleaseDC(hwnd, dc);
    }
  };
  std::thread a(painter, RGB(255, 0, 0), 0);
  std::thread b(painter, RGB(0, 0, 255), 100);
  a.join();
  b.join();
  EXPECT_EQ(platform::GetScreenPixel(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(platform::GetScreenPixel(5, 105), RGB(0, 0, 255));
}

TEST_F(ScreenTest, BitmapPngShowsMonochromeAsBlackAndWhite) {
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mono);
  SetPixel(dc, 1, 0, RGB(255, 255, 255));
  // Deselected before the context goes away, leaving the bitmap free to be saved and later
  // deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  const std::string path = (dir_ / "mono.png").string();
  ASSERT_TRUE(platform::SaveBitmapPng(mono, path));
  platform::testing::Png png;
  ASSERT_TRUE(platform::testing::ReadPng(path, &png));
  EXPECT_EQ(png.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(png.At(1, 0), RGB(255, 255, 255));
  DeleteObject(mono);
}

}  // namespace
