// Drawing on one bitmap inside one clip rectangle, in the bitmap's own pixel
// coordinates: fills, raster-operation blits (with the colour and monochrome
// conversion rules), nearest-neighbour stretching, colour-keyed copies, lines
// and monochrome glyph masks. Knows nothing of windows or device contexts.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/bitmap.h"

namespace platform {

// Colours a blit needs beside its pixels. A monochrome source drawn on a colour
// target gives text_colour for its 0 bits and background_colour for its 1 bits
// (the target context's colours); a colour source drawn on a monochrome target
// gives 1 where the pixel equals source_background (the source context's
// background colour) and 0 elsewhere.
struct BlitColours {
  COLORREF text_colour = 0x000000;
  COLORREF background_colour = 0xFFFFFF;
  COLORREF source_background = 0xFFFFFF;
};

// Whether a ternary raster operation reads the source or the pattern.
bool RopUsesSource(DWORD rop);
bool RopUsesPattern(DWORD rop);
// Applies a ternary raster operation bit by bit to three 24-bit values.
uint32_t ApplyRop3(uint32_t pattern, uint32_t source, uint32_t destination, DWORD rop);

// Coordinates are kept within +-2^28 so that sums of a coordinate, an origin and a
// size never overflow; values beyond are clamped (they lie far off any bitmap).
inline constexpr int kMaxCoordinate = 1 << 28;
inline int ClampCoordinate(int64_t value) {
  return static_cast<int>(value < -kMaxCoordinate ? -kMaxCoordinate
                                                  : value > kMaxCoordinate ? kMaxCoordinate : value);
}
// r moved by (dx, dy), clamped.
inline RECT OffsetRectClamped(const RECT& r, int dx, int dy) {
  return RECT{ClampCoordinate(int64_t{r.left} + dx), ClampCoordinate(int64_t{r.top} + dy),
              ClampCoordinate(int64_t{r.right} + dx), ClampCoordinate(int64_t{r.bottom} + dy)};
}

// Intersection of two rectangles; an empty result is all zero.
RECT IntersectRects(const RECT& a, const RECT& b);
bool IsEmptyRect(const RECT& r);

// Not thread-safe; the caller holds the drawing layer's lock. The target must
// outlive the painter.
class Painter {
 public:
  // clip is cut to the bitmap's bounds.
  Painter(Bitmap* target, const RECT& clip);

  const RECT& clip() const { return clip_; }

  // Sets every pixel of the rectangle (cut to the clip) to colour.
  void FillRect(const RECT& rect, COLORREF colour);
  // Applies rop with a solid pattern of colour over the rectangle.
  void PatBlt(const RECT& rect, COLORREF pattern, DWORD rop);
  // Copies (and stretches, when the sizes differ) the source rectangle to the
  // target rectangle with rop and the pattern colour. Negative widths or heights
  // mirror (a negative extent counts back from its origin pixel, which it
  // includes). Target pixels whose source falls outside the source bitmap are left
  // alone. source may be the target itself (the source is then read from a copy).
  void StretchBlt(int x, int y, int width, int height, const Bitmap& source, int src_x, int src_y,
                  int src_width, int src_height, DWORD rop, const BlitColours& colours,
                  COLORREF pattern);
  // Like StretchBlt with SRCCOPY, but source pixels whose colour (after the
  // conversion rules) equals key are skipped.
  void TransparentBlt(int x, int y, int width, int height, const Bitmap& source, int src_x,
                      int src_y, int src_width, int src_height, COLORREF key,
                      const BlitColours& colours);

  void SetPixel(int x, int y, COLORREF colour);
  // Inverts the pixel (every bit of a colour pixel).
  void InvertPixel(int x, int y);
  // A one-pixel line from (x0, y0) up to but not including (x1, y1). pattern_bits
  // nonzero draws only pixels whose step index has its bit set in a repeating
  // 8-step pattern (dotted and dashed pens); 0xFF is solid.
  void Line(int x0, int y0, int x1, int y1, COLORREF colour, uint8_t pattern_bits = 0xFF);
  // Sets the pixels of a 1-bit mask (most significant bit first, pitch bytes per
  // row) placed with its top-left at (x, y).
  void DrawMask(int x, int y, int width, int height, const uint8_t* bits, int pitch,
                COLORREF colour);

 private:
  uint32_t ReadTarget(int x, int y) const;
  void WriteTarget(int x, int y, uint32_t value);

  Bitmap* target_;
  RECT clip_;
};

}  // namespace platform
