// Allocation of bitmaps in the device-independent layout.
#include "platform/gdi/bitmap.h"

#include <new>

namespace platform {

namespace {
constexpr int kMaxSide = 16384;
constexpr size_t kMaxBytes = size_t{64} << 20;
}  // namespace

std::unique_ptr<Bitmap> Bitmap::Create(int width, int height, Format format, RowOrder order) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  const size_t bits_per_row = static_cast<size_t>(width) * (format == Format::kMono ? 1 : 24);
  const size_t stride = ((bits_per_row + 31) / 32) * 4;
  const size_t bytes = stride * static_cast<size_t>(height);
  if (bytes > kMaxBytes) return nullptr;
  std::unique_ptr<Bitmap> bitmap(new (std::nothrow) Bitmap());
  if (bitmap == nullptr) return nullptr;
  bitmap->width_ = width;
  bitmap->height_ = height;
  bitmap->format_ = format;
  bitmap->order_ = order;
  bitmap->stride_ = stride;
  // One byte at least, so bits() is never null for a DIB section of no pixels.
  bitmap->bits_.reset(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]());
  if (bitmap->bits_ == nullptr) return nullptr;
  return bitmap;
}

}  // namespace platform
