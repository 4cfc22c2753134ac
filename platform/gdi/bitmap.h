// Pixels in memory: a 24-bit colour or 1-bit monochrome bitmap whose bytes have
// the device-independent layout (rows padded to 4 bytes, bottom-up unless made
// top-down), so a DIB section's caller can write its bits directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/base/types.h"

namespace platform {

// Colours are COLORREF values 0x00BBGGRR. A monochrome pixel reads as its palette
// entry: 0 black and 1 white unless a 1-bit DIB section gave its own two colours.
// Not thread-safe; the drawing layer's lock guards every bitmap it owns.
class Bitmap {
 public:
  enum class Format { kRgb24, kMono };
  enum class RowOrder { kBottomUp, kTopDown };

  // A zero-filled bitmap; 0 x 0 is allowed. Null when the size is negative or
  // too large (more than 16384 on a side or 64 MB of pixels).
  static std::unique_ptr<Bitmap> Create(int width, int height, Format format,
                                        RowOrder order = RowOrder::kBottomUp);

  int width() const { return width_; }
  int height() const { return height_; }
  Format format() const { return format_; }
  bool mono() const { return format_ == Format::kMono; }
  int bits_per_pixel() const { return format_ == Format::kMono ? 1 : 24; }
  RowOrder row_order() const { return order_; }
  // Bytes per row, a multiple of 4.
  size_t stride() const { return stride_; }
  // The pixel bytes in their stored order (stride() * height() bytes).
  uint8_t* bits() { return bits_.get(); }
  const uint8_t* bits() const { return bits_.get(); }
  size_t size_bytes() const { return stride_ * static_cast<size_t>(height_); }

  // Bytes of the row y pixels from the top. REQUIRES: 0 <= y < height().
  uint8_t* Row(int y) {
    return bits_.get() + stride_ * static_cast<size_t>(order_ == RowOrder::kTopDown ? y : height_ - 1 - y);
  }
  const uint8_t* Row(int y) const { return const_cast<Bitmap*>(this)->Row(y); }

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // REQUIRES: Contains(x, y).
  COLORREF GetPixel(int x, int y) const {
    const uint8_t* row = Row(y);
    if (format_ == Format::kMono) return palette_[(row[x >> 3] >> (7 - (x & 7))) & 1];
    const uint8_t* p = row + x * 3;
    return static_cast<COLORREF>(p[2]) | (static_cast<COLORREF>(p[1]) << 8) |
           (static_cast<COLORREF>(p[0]) << 16);
  }
  // For a monochrome bitmap the raw bit (0 or 1). REQUIRES: mono(), Contains(x, y).
  int GetBit(int x, int y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
  void SetBit(int x, int y, int bit) {
    uint8_t& b = Row(y)[x >> 3];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    b = bit ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
  }
  // Colour pixels take the colour; monochrome pixels take 1 when the colour is
  // nearer white than black (by its grey value), else 0. REQUIRES: Contains(x, y).
  void SetPixel(int x, int y, COLORREF colour) {
    if (format_ == Format::kMono) {
      SetBit(x, y, ToMonoBit(colour));
      return;
    }
    uint8_t* p = Row(y) + x * 3;
    p[0] = static_cast<uint8_t>(colour >> 16);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour);
  }

  // The colours of bit 0 and bit 1 of a monochrome bitmap.
  COLORREF palette(int bit) const { return palette_[bit & 1]; }
  void set_palette(COLORREF zero, COLORREF one) {
    palette_[0] = zero & 0xFFFFFF;
    palette_[1] = one & 0xFFFFFF;
  }

  static int ToMonoBit(COLORREF colour) {
    const int grey = static_cast<int>((colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF));
    return grey >= 384 ? 1 : 0;
  }

 private:
  Bitmap() = default;

  int width_ = 0;
  int height_ = 0;
  Format format_ = Format::kRgb24;
  RowOrder order_ = RowOrder::kBottomUp;
  size_t stride_ = 0;
  std::unique_ptr<uint8_t[]> bits_;
  COLORREF palette_[2] = {0x000000, 0xFFFFFF};
};

}  // namespace platform
