// Pictures and painting that window and drawing tests share.
#ifndef PLATFORM_TESTING_TEST_PICTURES_H_
#define PLATFORM_TESTING_TEST_PICTURES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/window/window_api.h"

namespace platform::testing {

// The bytes of a 24-bit BMP file of width x height pixels, as resources hold
// pictures; at(x, y) gives the colour of each pixel, y counted from the top.
inline std::vector<uint8_t> MakeBmp24(int width, int height,
                                      const std::function<COLORREF(int, int)>& at) {
  const int stride = (width * 3 + 3) & ~3;
  const int size = 54 + stride * height;
  std::vector<uint8_t> b(static_cast<size_t>(size), 0);
  auto put32 = [&b](int offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(offset + i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(size));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < height; ++y) {  // rows bottom-up
    for (int x = 0; x < width; ++x) {
      const COLORREF c = at(x, height - 1 - y);
      const size_t p = static_cast<size_t>(54 + y * stride + x * 3);
      b[p] = GetBValue(c);
      b[p + 1] = GetGValue(c);
      b[p + 2] = GetRValue(c);
    }
  }
  return b;
}

// Answers WM_PAINT by filling the window's client area with one colour.
inline void PaintClientIn(HWND window, COLORREF colour) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  EndPaint(window, &paint);
}

}  // namespace platform::testing

#endif  // PLATFORM_TESTING_TEST_PICTURES_H_
