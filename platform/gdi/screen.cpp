// The screen framebuffer and its PNG output.
#include "platform/gdi/screen.h"

#include <atomic>
#include <mutex>

#include "platform/gdi/device_context.h"
#include "platform/gdi/png_writer.h"
#include "platform/gdi/window_surface.h"

namespace platform {

namespace {
// Holds the one screen bitmap and a counter of the changes made to it. Functions that read, clear
// or save pixels take the GDI mutex before they ask for the bitmap, while the counter is atomic
// and can be polled without that lock. The PNG functions choose a bitmap and an area and leave the
// cutting and writing to WritePng.
std::atomic<uint64_t> g_screen_changes{0};
}  // namespace

// The caller holds GdiMutex; this function does not lock. The bitmap is made on the first call and
// its owner lets go of it, so it outlives static destruction.
Bitmap& ScreenBitmapLocked() {
  static Bitmap* screen =
      Bitmap::Create(kScreenWidth, kScreenHeight, Bitmap::Format::kRgb24, Bitmap::RowOrder::kTopDown)
          .release();
  return *screen;
}

void DcObject::MarkScreenChangedLocked() { g_screen_changes.fetch_add(1, std::memory_order_relaxed); }

COLORREF GetScreenPixel(int x, int y) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  const Bitmap& screen = ScreenBitmapLocked();
  return screen.Contains(x, y) ? screen.GetPixel(x, y) : CLR_INVALID;
}

void ClearScreen(COLORREF colour) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  Painter painter(&ScreenBitmapLocked(), RECT{0, 0, kScreenWidth, kScreenHeight});
  painter.FillRect(RECT{0, 0, kScreenWidth, kScreenHeight}, colour);
  DcObject::MarkScreenChangedLocked();
}

uint64_t ScreenChangeCount() { return g_screen_changes.load(std::memory_order_relaxed); }

std::vector<uint8_t> CopyScreenRgb() {
  std::lock_guard<std::mutex> lock(GdiMutex());
  const Bitmap& screen = ScreenBitmapLocked();
  std::vector<uint8_t> rgb(static_cast<size_t>(kScreenWidth) * kScreenHeight * 3);
  size_t i = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const COLORREF c = screen.GetPixel(x, y);
      // Each cast keeps the low byte: 0x00A56E3A gives 0x3A, 0x6E, 0xA5, which is red 58, green
      // 110, blue 165.
      rgb[i++] = static_cast<uint8_t>(c);
      rgb[i++] = static_cast<uint8_t>(c >> 8);
      rgb[i++] = static_cast<uint8_t>(c >> 16);
    }
  }
  return rgb;
}

bool SaveScreenPng(const std::string& path) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  return WritePng(ScreenBitmapLocked(), RECT{0, 0, kScreenWidth, kScreenHeight}, path);
}

bool SaveWindowPng(HWND hwnd, const std::string& path) {
  RECT bounds;
  // The bounds are queried before the GDI mutex is taken, so the query does not run under it. The
  // pixels come from the screen, so whatever is painted over the window is saved too.
  if (!QueryWindowBounds(hwnd, WindowDcArea::kWindow, &bounds)) return false;
  std::lock_guard<std::mutex> lock(GdiMutex());
  return WritePng(ScreenBitmapLocked(), bounds, path);
}

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  auto* b = LookupGdiAs<BitmapObject>(bitmap);
  if (b == nullptr) return false;
  return WritePng(*b->bitmap, RECT{0, 0, b->bitmap->width(), b->bitmap->height()}, path);
}

}  // namespace platform
