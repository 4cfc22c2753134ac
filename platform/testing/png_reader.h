// Reads a PNG file back through libpng, for tests that check what was drawn.
#pragma once

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform::testing {

struct Png {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  // Pixels are three bytes each, row after row without padding: in a picture 10 wide, (2, 1)
  // starts at byte (10 + 2) * 3 = 36. The point must lie inside the picture.
  COLORREF At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return RGB(p[0], p[1], p[2]);
  }
};

inline bool ReadPng(const std::string& path, Png* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Makes libpng convert whatever the file holds to 8-bit RGB.
  image.format = PNG_FORMAT_RGB;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, as At() expects.
  const bool ok = png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace platform::testing
