// Pixel loops of the painter.
#include "platform/gdi/painter.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Draws on a bitmap pixel by pixel, with short cuts for solid fills and plain copies. The
// constructor cuts clip_ to the target's bounds and every drawing method cuts its work to clip_,
// so the inner loops write to the target without checking its bounds again. Raster operations run
// on 24-bit values: SourceValue and ReadTarget widen monochrome pixels to all zeros or all ones,
// ApplyRop3 combines them, and WriteTarget narrows the result again, so one formula serves both
// kinds of bitmap. Source coordinates are not covered by the clip and are checked separately in
// the blits.
constexpr uint32_t kWhite = 0xFFFFFF;

// The operation's truth table is in bits 16 to 23; SRCCOPY, 0x00CC0020, gives 0xCC.
uint32_t Rop3Code(DWORD rop) { return (rop >> 16) & 0xFF; }

// The value a source pixel contributes to a blit, after the conversion rules.
uint32_t SourceValue(const Bitmap& source, int x, int y, bool target_mono,
                     const BlitColours& colours) {
  if (source.mono()) {
    const int bit = source.GetBit(x, y);
    // Between two monochrome bitmaps the bits pass through unchanged and the colours play no part.
    if (target_mono) return bit ? kWhite : 0;
    return (bit ? colours.background_colour : colours.text_colour) & kWhite;
  }
  const COLORREF c = source.GetPixel(x, y);
  if (target_mono) return c == (colours.source_background & kWhite) ? kWhite : 0;
  return c;
}

}  // namespace

// Bit i of the code is the result for pattern, source and destination equal to the bits 4, 2 and 1
// of i. Shifting by 2 lines up entries that differ only in the source, and 0x33 keeps one of each
// pair; a difference means the source matters. 0xCC gives 0x33 (true), 0xF0 gives 0 (false).
bool RopUsesSource(DWORD rop) {
  const uint32_t code = Rop3Code(rop);
  return (((code >> 2) ^ code) & 0x33) != 0;
}

// The same test for the pattern, whose index bit is 4: the upper half of the table is compared
// with the lower. 0xF0 gives 0x0F (true), 0xCC gives 0 (false).
bool RopUsesPattern(DWORD rop) {
  const uint32_t code = Rop3Code(rop);
  return (((code >> 4) ^ code) & 0x0F) != 0;
}

uint32_t ApplyRop3(uint32_t p, uint32_t s, uint32_t d, DWORD rop) {
  const uint32_t code = Rop3Code(rop);
  // Short cuts for common codes; they give the same results as the loop below, which handles any
  // code.
  switch (code) {
    case 0x00: return 0;
    case 0xFF: return kWhite;
    case 0xCC: return s & kWhite;
    case 0x88: return (s & d) & kWhite;
    case 0xEE: return (s | d) & kWhite;
    case 0x66: return (s ^ d) & kWhite;
    case 0xF0: return p & kWhite;
    case 0x55: return ~d & kWhite;
    case 0x33: return ~s & kWhite;
    case 0x5A: return (p ^ d) & kWhite;
    default: break;
  }
  uint32_t result = 0;
  for (int i = 0; i < 8; ++i) {
    if (((code >> i) & 1) == 0) continue;
    // Each set bit of the code adds the bit positions where p, s and d match the digits of i. For
    // 0xC0, i = 6 adds p & s & ~d and i = 7 adds p & s & d, together p & s.
    result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  // The complements also set the top byte, which is not part of a colour.
  return result & kWhite;
}

// Right and bottom edges are exclusive, so rectangles that merely touch have an empty
// intersection.
RECT IntersectRects(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return RECT{0, 0, 0, 0};
  return r;
}

bool IsEmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

// The target is read here for its size, so it must not be null.
Painter::Painter(Bitmap* target, const RECT& clip)
    : target_(target),
      clip_(IntersectRects(clip, RECT{0, 0, target->width(), target->height()})) {}

uint32_t Painter::ReadTarget(int x, int y) const {
  if (target_->mono()) return target_->GetBit(x, y) ? kWhite : 0;
  return target_->GetPixel(x, y);
}

void Painter::WriteTarget(int x, int y, uint32_t value) {
  if (target_->mono()) {
    // One bit is enough, because values for a monochrome target are either 0 or kWhite.
    target_->SetBit(x, y, value & 1);
  } else {
    target_->SetPixel(x, y, value);
  }
}

void Painter::FillRect(const RECT& rect, COLORREF colour) {
  const RECT r = IntersectRects(rect, clip_);
  if (IsEmptyRect(r)) return;
  if (target_->mono()) {
    const int bit = Bitmap::ToMonoBit(colour);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) target_->SetBit(x, y, bit);
    return;
  }
  // A COLORREF has red in its low byte, while the rows hold three bytes per pixel in the order
  // blue, green, red.
  const uint8_t b = static_cast<uint8_t>(colour >> 16);
  const uint8_t g = static_cast<uint8_t>(colour >> 8);
  const uint8_t red = static_cast<uint8_t>(colour);
  // The first row pixel by pixel, the others as copies of it.
  const size_t row_bytes = static_cast<size_t>(r.right - r.left) * 3;
  const uint8_t* first = target_->Row(r.top) + r.left * 3;
  uint8_t* p = target_->Row(r.top) + r.left * 3;
  for (int x = r.left; x < r.right; ++x, p += 3) {
    p[0] = b;
    p[1] = g;
    p[2] = red;
  }
  for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(target_->Row(y) + r.left * 3, first, row_bytes);
}

void Painter::PatBlt(const RECT& rect, COLORREF pattern, DWORD rop) {
  const RECT r = IntersectRects(rect, clip_);
  if (IsEmptyRect(r)) return;
  // On a monochrome target the pattern becomes all ones or all zeros, to match what ReadTarget
  // returns.
  const uint32_t p = target_->mono() ? (Bitmap::ToMonoBit(pattern) ? kWhite : 0) : (pattern & kWhite);
  if (Rop3Code(rop) == 0xF0) {
    FillRect(r, p);
    return;
  }
  // The source is passed as 0, so an operation that does read it would see black.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) WriteTarget(x, y, ApplyRop3(p, 0, ReadTarget(x, y), rop));
}

void Painter::StretchBlt(int x, int y, int width, int height, const Bitmap& source, int src_x,
                         int src_y, int src_width, int src_height, DWORD rop,
                         const BlitColours& colours, COLORREF pattern) {
  if (width == 0 || height == 0) return;
  // Operations such as PATCOPY and BLACKNESS never look at the source, so this comes before the
  // check of the source size and an empty source rectangle does not stop them.
  if (!RopUsesSource(rop)) {
    RECT r{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
           std::max(y, y + height)};
    PatBlt(r, pattern, rop);
    return;
  }
  if (src_width == 0 || src_height == 0) return;
  // Mirroring: a negative size on either side flips that axis.
  bool flip_x = (width < 0) != (src_width < 0);
  // An axis is mirrored only if exactly one side is negative; two negative sizes cancel out.
  bool flip_y = (height < 0) != (src_height < 0);
  // A negative extent counts back from its origin pixel, which it includes.
  if (width < 0) { x += width + 1; width = -width; }
  // With y = 10 and height = -4, y becomes 7 and height 4, covering rows 7 to 10. The flips are
  // worked out above because the signs are lost here.
  if (height < 0) { y += height + 1; height = -height; }
  if (src_width < 0) { src_x += src_width + 1; src_width = -src_width; }
  if (src_height < 0) { src_y += src_height + 1; src_height = -src_height; }

  // Only the loop bounds are clipped. x, y and the sizes stay whole, so a clipped blit shows the
  // same pixels in the same places as a full one.
  const RECT r = IntersectRects(RECT{x, y, x + width, y + height}, clip_);
  if (IsEmptyRect(r)) return;

  // Reading and writing one bitmap: read from a copy of it.
  std::unique_ptr<Bitmap> copy;
  const Bitmap* src = &source;
  // Otherwise overlapping areas would read pixels this blit has already changed. If the copy
  // cannot be made, nothing is drawn.
  if (&source == target_) {
    copy = Bitmap::Create(source.width(), source.height(), source.format(), source.row_order());
    if (copy == nullptr) return;
    std::memcpy(copy->bits(), source.bits(), source.size_bytes());
    copy->set_palette(source.palette(0), source.palette(1));
    src = copy.get();
  }

  const bool target_mono = target_->mono();
  const uint32_t p = target_mono ? (Bitmap::ToMonoBit(pattern) ? kWhite : 0) : (pattern & kWhite);
  const bool same_size = width == src_width && height == src_height && !flip_x && !flip_y;
  // Rows can be copied as bytes only when both bitmaps are in colour, nothing is scaled or
  // mirrored and the operation is SRCCOPY.
  const bool plain_copy = same_size && Rop3Code(rop) == 0xCC && !target_mono && !src->mono();

  for (int ty = r.top; ty < r.bottom; ++ty) {
    const int iy = ty - y;
    // Samples at the middle of the target pixel. Shrinking 4 rows to 2 reads rows 1 and 3;
    // stretching 2 rows to 4 reads 0, 0, 1, 1. The product is 64-bit because it can exceed an int.
    int sy_off = same_size ? iy
                           : static_cast<int>((static_cast<int64_t>(2 * iy + 1) * src_height) /
                                              (2 * static_cast<int64_t>(height)));
    if (flip_y) sy_off = src_height - 1 - sy_off;
    const int sy = src_y + sy_off;
    if (sy < 0 || sy >= src->height()) continue;
    if (plain_copy) {
      // Whole-row copy of the part whose source lies inside the source bitmap.
      const int first = std::max(r.left, x + (0 - src_x));
      const int last = std::min(r.right, x + (src->width() - src_x));
      if (first < last) {
        std::memcpy(target_->Row(ty) + first * 3, src->Row(sy) + (src_x + first - x) * 3,
                    static_cast<size_t>(last - first) * 3);
      }
      continue;
    }
    for (int tx = r.left; tx < r.right; ++tx) {
      const int ix = tx - x;
      int sx_off = same_size ? ix
                             : static_cast<int>((static_cast<int64_t>(2 * ix + 1) * src_width) /
                                                (2 * static_cast<int64_t>(width)));
      if (flip_x) sx_off = src_width - 1 - sx_off;
      const int sx = src_x + sx_off;
      if (sx < 0 || sx >= src->width()) continue;
      const uint32_t s = SourceValue(*src, sx, sy, target_mono, colours);
      WriteTarget(tx, ty, ApplyRop3(p, s, ReadTarget(tx, ty), rop));
    }
  }
}

void Painter::TransparentBlt(int x, int y, int width, int height, const Bitmap& source, int src_x,
                             int src_y, int src_width, int src_height, COLORREF key,
                             const BlitColours& colours) {
  // Unlike StretchBlt, this does not mirror: a size of zero or less draws nothing, and neither
  // does a source that is the target itself.
  if (width <= 0 || height <= 0 || src_width <= 0 || src_height <= 0) return;
  if (&source == target_) return;
  const RECT r = IntersectRects(RECT{x, y, x + width, y + height}, clip_);
  if (IsEmptyRect(r)) return;
  const bool target_mono = target_->mono();
  key &= kWhite;
  for (int ty = r.top; ty < r.bottom; ++ty) {
    const int iy = ty - y;
    // The same middle sampling as in StretchBlt; at equal sizes it gives exactly iy, so no
    // separate case is needed.
    const int sy = src_y + static_cast<int>((static_cast<int64_t>(2 * iy + 1) * src_height) /
                                            (2 * static_cast<int64_t>(height)));
    if (sy < 0 || sy >= source.height()) continue;
    for (int tx = r.left; tx < r.right; ++tx) {
      const int ix = tx - x;
      const int sx = src_x + static_cast<int>((static_cast<int64_t>(2 * ix + 1) * src_width) /
                                              (2 * static_cast<int64_t>(width)));
      if (sx < 0 || sx >= source.width()) continue;
      // The key is compared with the source's own colour.
      const COLORREF own = source.GetPixel(sx, sy);
      if (own == key) continue;
      // Conversion comes after the key test, so the blit colours have no say in which pixels are
      // skipped.
      WriteTarget(tx, ty, SourceValue(source, sx, sy, target_mono, colours));
    }
  }
}

void Painter::SetPixel(int x, int y, COLORREF colour) {
  if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
  target_->SetPixel(x, y, colour);
}

void Painter::InvertPixel(int x, int y) {
  if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
  WriteTarget(x, y, ~ReadTarget(x, y) & kWhite);
}

// Level and upright lines are walked by step index, others with Bresenham's method. The end point
// is left out, so joined lines do not draw their shared point twice and a line of zero length
// draws nothing.
void Painter::Line(int x0, int y0, int x1, int y1, COLORREF colour, uint8_t pattern_bits) {
  // Nothing to do when the line's box misses the clip; level and upright lines
  // start and stop at the clip, so a line from far away costs no more than its
  // visible part.
  if (std::max(x0, x1) < clip_.left || std::min(x0, x1) >= clip_.right ||
      std::max(y0, y1) < clip_.top || std::min(y0, y1) >= clip_.bottom) {
    return;
  }
  if (y0 == y1 || x0 == x1) {
    const bool level = y0 == y1;
    const int from = level ? x0 : y0;
    const int to = level ? x1 : y1;
    const int step = from < to ? 1 : -1;
    const int low = level ? clip_.left : clip_.top;
    const int high = (level ? clip_.right : clip_.bottom) - 1;
    // First and last step index inside the clip.
    int first = 0;
    const int length = std::abs(to - from);
    // Skips to the clip but keeps the step count, so a dash pattern does not shift with the clip.
    // From -100 to 50 with low = 0, the loop starts at i = 100, which is pattern bit 4.
    if (step > 0 && from < low) first = low - from;
    if (step < 0 && from > high) first = from - high;
    for (int i = first; i < length; ++i) {
      const int p = from + step * i;
      // The start is already inside the clip and p moves one way, so once outside it cannot come
      // back.
      if (p < low || p > high) break;
      if ((pattern_bits >> (i & 7)) & 1) SetPixel(level ? p : x0, level ? y0 : p, colour);
    }
    return;
  }
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int step_x = x0 < x1 ? 1 : -1;
  const int step_y = y0 < y1 ? 1 : -1;
  // dy is negative, so err balances the two axes. From (0, 0) to (3, 1), err starts at 2 and the
  // pixels are (0, 0), (1, 0) and (2, 1).
  int err = dx + dy;
  int x = x0;
  int y = y0;
  for (int i = 0; !(x == x1 && y == y1); ++i) {
    // Slanted lines are walked over their full length; SetPixel drops the pixels outside the clip
    // while i keeps the pattern in step.
    if ((pattern_bits >> (i & 7)) & 1) SetPixel(x, y, colour);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += step_x;
    }
    if (e2 <= dx) {
      err += dx;
      y += step_y;
    }
  }
}

void Painter::DrawMask(int x, int y, int width, int height, const uint8_t* bits, int pitch,
                       COLORREF colour) {
  const RECT r = IntersectRects(RECT{x, y, x + width, y + height}, clip_);
  if (IsEmptyRect(r)) return;
  for (int ty = r.top; ty < r.bottom; ++ty) {
    // Counted from the unclipped y, so rows cut off at the top are skipped in the mask too.
    const uint8_t* row = bits + static_cast<ptrdiff_t>(ty - y) * pitch;
    for (int tx = r.left; tx < r.right; ++tx) {
      const int ix = tx - x;
      // Zero bits leave the target as it is. For ix = 10 this tests byte 1, shifted right by 5.
      if ((row[ix >> 3] >> (7 - (ix & 7))) & 1) target_->SetPixel(tx, ty, colour);
    }
  }
}

}  // namespace platform
