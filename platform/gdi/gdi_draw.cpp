// Blits, pixels and shapes of device contexts.
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi.h"

using platform::Bitmap;
using platform::BitmapObject;
using platform::BlitColours;
using platform::DcObject;
using platform::GdiMutex;
using platform::Painter;

namespace {

// Brushes may also be given as a system-colour index + 1, as the window classes do.
bool ResolveBrush(HBRUSH brush, COLORREF* colour) {
  // Values 1 to 32 are read as colour indexes before the object table is consulted, so a brush
  // made from COLOR_WINDOW + 1, which is 6, gives index 5 and 0xFFFFFF. GetSysColor takes no lock,
  // which lets this run while the caller holds GdiMutex.
  const uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  if (value > 0 && value <= 32) {
    *colour = GetSysColor(static_cast<int>(value - 1));
    return true;
  }
  return platform::BrushColourLocked(brush, colour);
}

// Shifts a rectangle from the context's own coordinates to those of its target bitmap. Painter
// calls take the shifted form.
RECT Translate(const RECT& r, const DcObject* dc) {
  return platform::OffsetRectClamped(r, dc->OffsetX(), dc->OffsetY());
}

// Takes 64-bit edges so that callers can add a width to a position without overflow, then orders
// them and narrows them to int. An x of 10 with a width of -4 arrives as 10 and 6 and leaves as
// left 6, right 10.
RECT Normalised(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  using platform::ClampCoordinate;
  return RECT{ClampCoordinate(std::min(left, right)), ClampCoordinate(std::min(top, bottom)),
              ClampCoordinate(std::max(left, right)), ClampCoordinate(std::max(top, bottom))};
}

int Clamp(int64_t v) { return platform::ClampCoordinate(v); }

// The bitmap a blit reads and the offset of the source context's origin.
struct Source {
  // Borrowed from the context or bitmap object that owns it. It stays valid because the lock is
  // held for the whole blit.
  const Bitmap* bitmap = nullptr;
  int dx = 0;
  int dy = 0;
  COLORREF background = 0xFFFFFF;
};

// Fills the source from a context, including the origin offset that the caller must add to its
// source coordinates. On failure the bitmap may be null, so the caller has to return without using
// it.
bool SourceOfDc(HDC hdc, Source* source) {
  DcObject* s = platform::LookupDc(hdc);
  if (s == nullptr) return false;
  source->bitmap = s->Target();
  if (source->bitmap == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  source->dx = s->OffsetX();
  source->dy = s->OffsetY();
  source->background = s->bk_colour;
  return true;
}

// Shared body of BitBlt and StretchBlt. The caller must already hold GdiMutex, and every check is
// made before Paint so that a rejected call draws nothing.
BOOL StretchLocked(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y,
                   int src_width, int src_height, DWORD rop) {
  DcObject* d = platform::LookupDc(dest);
  if (d == nullptr) return FALSE;
  Bitmap* target = d->Target();
  if (target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Source src;
  // The source context is looked up only when the raster operation reads it, so a call with
  // BLACKNESS, for example, may pass a null source.
  if (platform::RopUsesSource(rop)) {
    if (!SourceOfDc(source, &src)) return FALSE;
  } else {
    // The painter takes the source by reference, so a real bitmap is needed even when it is not
    // read; the target itself fills that place.
    src.bitmap = target;
  }
  COLORREF pattern = 0;
  ResolveBrush(d->brush, &pattern);
  const BlitColours colours{d->text_colour, d->bk_colour, src.background};
  // Widening one operand first makes the addition 64-bit. An x near INT_MAX plus a positive offset
  // would otherwise overflow before the clamp could act.
  const int tx = Clamp(int64_t{x} + d->OffsetX());
  const int ty = Clamp(int64_t{y} + d->OffsetY());
  const int sx = Clamp(int64_t{src_x} + src.dx);
  const int sy = Clamp(int64_t{src_y} + src.dy);
  // The lambda only reads its captured values, so its outcome does not depend on how often Paint
  // runs it or with which clip.
  d->Paint([&](Painter& p) {
    p.StretchBlt(tx, ty, Clamp(width), Clamp(height), *src.bitmap, sx, sy, Clamp(src_width),
                 Clamp(src_height), rop, colours, pattern);
  });
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y,
            DWORD rop) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  // Passing the same width and height for source and destination makes the stretch a one-to-one
  // copy.
  return StretchLocked(dest, x, y, width, height, source, src_x, src_y, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y,
                int src_width, int src_height, DWORD rop) {
  // The mutex is not recursive, so the shared work sits in a helper that expects the lock; calling
  // BitBlt from here would lock it twice.
  std::lock_guard<std::mutex> lock(GdiMutex());
  return StretchLocked(dest, x, y, width, height, source, src_x, src_y, src_width, src_height, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr) return FALSE;
  // There is no source argument here, so an operation that reads one is refused instead of being
  // run on an arbitrary bitmap.
  if (platform::RopUsesSource(rop)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  COLORREF pattern = 0;
  ResolveBrush(d->brush, &pattern);
  // The far edges are summed in 64 bits and then ordered, so a negative width or height covers the
  // area to the left of or above the starting point.
  const RECT r = Translate(Normalised(x, y, int64_t{x} + width, int64_t{y} + height), d);
  d->Paint([&](Painter& p) { p.PatBlt(r, pattern, rop); });
  return TRUE;
}

// Copies a stretched source with a key colour passed on to the painter. The source handle may name
// either a bitmap or a context. Negative sizes are refused here, whereas StretchLocked passes them
// on to its painter.
BOOL TransparentImage(HDC dest, LONG x, LONG y, LONG width, LONG height, HANDLE source, LONG src_x,
                      LONG src_y, LONG src_width, LONG src_height, COLORREF key) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(dest);
  if (d == nullptr) return FALSE;
  if (d->Target() == nullptr || width < 0 || height < 0 || src_width < 0 || src_height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Source src;
  platform::GdiObject* object = platform::LookupGdiObject(source);
  // A cast of null yields null, so an unknown handle and a handle of another type both fall
  // through to the context lookup. A bare bitmap has no origin, so dx and dy stay 0 and the
  // background keeps its default of white.
  if (auto* b = dynamic_cast<BitmapObject*>(object)) {
    src.bitmap = b->bitmap.get();
  } else if (!SourceOfDc(static_cast<HDC>(source), &src)) {
    return FALSE;
  }
  const BlitColours colours{d->text_colour, d->bk_colour, src.background};
  const int tx = Clamp(int64_t{x} + d->OffsetX());
  const int ty = Clamp(int64_t{y} + d->OffsetY());
  const int sx = Clamp(int64_t{src_x} + src.dx);
  const int sy = Clamp(int64_t{src_y} + src.dy);
  d->Paint([&](Painter& p) {
    p.TransparentBlt(tx, ty, Clamp(width), Clamp(height), *src.bitmap, sx, sy, Clamp(src_width),
                     Clamp(src_height), key, colours);
  });
  return TRUE;
}

// Does not lock, because TransparentImage takes the mutex itself. The null test comes first so
// that a missing source is reported as an invalid handle before the destination is looked at.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x,
                    int src_y, int src_width, int src_height, UINT key) {
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TransparentImage(dest, x, y, width, height, source, src_x, src_y, src_width, src_height,
                          key);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr) return CLR_INVALID;
  const int tx = Clamp(int64_t{x} + d->OffsetX());
  const int ty = Clamp(int64_t{y} + d->OffsetY());
  // A pixel can be read only where the context could also draw. Right and bottom edges are
  // exclusive, so a clip from 0 to 10 accepts 9 and refuses 10; a point outside every clip gives
  // CLR_INVALID.
  for (const RECT& r : d->DeviceClips()) {
    if (tx >= r.left && tx < r.right && ty >= r.top && ty < r.bottom) return d->Target()->GetPixel(tx, ty);
  }
  return CLR_INVALID;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr) return CLR_INVALID;
  const int tx = Clamp(int64_t{x} + d->OffsetX());
  const int ty = Clamp(int64_t{y} + d->OffsetY());
  // Set from inside the lambda, so it becomes true if any clip that Paint hands over contains the
  // point. It is the only way to tell a drawn pixel from a clipped one.
  bool inside = false;
  d->Paint([&](Painter& p) {
    const RECT& c = p.clip();
    if (tx >= c.left && tx < c.right && ty >= c.top && ty < c.bottom) {
      p.SetPixel(tx, ty, colour);
      inside = true;
    }
  });
  if (!inside) return CLR_INVALID;
  Bitmap* target = d->Target();
  // Returns the colour that the bitmap can hold, not the one asked for: a monochrome target
  // answers with one of its two palette colours, and a colour target drops the top byte.
  return target->mono() ? target->palette(Bitmap::ToMonoBit(colour)) : (colour & 0xFFFFFF);
}

// Returns 1 or 0 instead of a handle or a colour. The rectangle is shifted but its edges are not
// reordered, unlike in PatBlt and Rectangle.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr) return 0;
  COLORREF colour = 0;
  // A null rectangle and a brush that yields no colour are reported alike, before anything is
  // painted.
  if (rect == nullptr || !ResolveBrush(brush, &colour)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const RECT r = Translate(*rect, d);
  d->Paint([&](Painter& p) { p.FillRect(r, colour); });
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr) return 0;
  COLORREF colour = 0;
  if (rect == nullptr || !ResolveBrush(brush, &colour)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const RECT r = Translate(*rect, d);
  // An empty rectangle counts as success but must stop here. With left and right both 5, the left
  // strip would be built as 5 to 6 and would paint a column outside the rectangle.
  if (platform::IsEmptyRect(r)) return 1;
  d->Paint([&](Painter& p) {
    // Four one-pixel strips lie just inside the edges: for 0, 0, 10, 5 they are row 0, row 4,
    // column 0 and column 9. They overlap at the corners, which does no harm because all use the
    // same solid colour.
    p.FillRect(RECT{r.left, r.top, r.right, r.top + 1}, colour);
    p.FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    p.FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, colour);
    p.FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, colour);
  });
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr || rect == nullptr) return FALSE;
  const RECT r = Translate(*rect, d);
  // DSTINVERT reads only the destination, so the pattern of 0 has no effect, and a second call
  // with the same rectangle restores the pixels.
  d->Paint([&](Painter& p) { p.PatBlt(r, 0, DSTINVERT); });
  return TRUE;
}

// Draws the interior with the selected brush and the border with the selected pen, either of which
// may be absent. Corners may come in any order, and the right and bottom edges are exclusive.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr) return FALSE;
  const RECT r = Translate(Normalised(left, top, right, bottom), d);
  // Anything thinner than two pixels is accepted but draws nothing. At exactly 2 by 2 the outline
  // covers all four pixels and the inner rectangle is empty.
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return TRUE;
  auto* pen = platform::LookupGdiAs<platform::PenObject>(d->pen);
  const bool outline = pen != nullptr && pen->style != PS_NULL;
  COLORREF fill = 0;
  const bool filled = ResolveBrush(d->brush, &fill);
  d->Paint([&](Painter& p) {
    if (filled) {
      // With an outline the fill keeps clear of the border: for 0 to 10 it covers 1 to 8. Without
      // one it starts at the edge but still leaves out the last row and column, covering 0 to 8.
      p.FillRect(outline ? RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}
                         : RECT{r.left, r.top, r.right - 1, r.bottom - 1},
                 fill);
    }
    if (outline) {
      const COLORREF c = pen->colour;
      p.FillRect(RECT{r.left, r.top, r.right, r.top + 1}, c);
      p.FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, c);
      p.FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, c);
      p.FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, c);
    }
  });
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr) return FALSE;
  if (previous != nullptr) *previous = d->current;
  // The position is kept in the context's own coordinates. LineLocked adds the origin offset when
  // it draws, so the offset must not be added here.
  d->current = POINT{x, y};
  return TRUE;
}

namespace {

// Draws from the current position to the given point and then moves there. The caller must hold
// the lock. LineTo uses it once, and Polyline chains its calls through the updated position.
void LineLocked(DcObject* d, int x, int y) {
  auto* pen = platform::LookupGdiAs<platform::PenObject>(d->pen);
  if (pen != nullptr && pen->style != PS_NULL) {
    // Dotted and dashed pens have a pattern byte of their own; any other visible style uses 0xFF.
    const uint8_t pattern = pen->style == PS_DOT ? 0x55 : pen->style == PS_DASH ? 0x3F : 0xFF;
    const int x0 = Clamp(int64_t{d->current.x} + d->OffsetX());
    const int y0 = Clamp(int64_t{d->current.y} + d->OffsetY());
    const int x1 = Clamp(int64_t{x} + d->OffsetX());
    const int y1 = Clamp(int64_t{y} + d->OffsetY());
    const COLORREF colour = pen->colour;
    d->Paint([&](Painter& p) { p.Line(x0, y0, x1, y1, colour, pattern); });
  }
  // The position advances even when no pen is selected or the pen is PS_NULL, so that a later
  // segment still starts at the right place.
  d->current = POINT{x, y};
}

}  // namespace

BOOL LineTo(HDC hdc, int x, int y) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr) return FALSE;
  LineLocked(d, x, y);
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr) return FALSE;
  if (points == nullptr || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // LineLocked reads and changes the current position, so it is borrowed for the run and put back
  // afterwards. Three points give two segments, and the caller's position is unchanged.
  const POINT saved = d->current;
  d->current = points[0];
  for (int i = 1; i < count; ++i) LineLocked(d, points[i].x, points[i].y);
  d->current = saved;
  return TRUE;
}

BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr || rect == nullptr) return FALSE;
  RECT r = Translate(*rect, d);
  // Outer ring first, then the inner one, each one pixel wide.
  struct Ring {
    // The edge bits that pick the raised or the sunken look of this ring, followed by the
    // system-colour indexes for its lit and shaded sides.
    UINT raised;
    UINT sunken;
    int raised_top_left, raised_bottom_right, sunken_top_left, sunken_bottom_right;
  };
  const Ring rings[2] = {
      {BDR_RAISEDOUTER, BDR_SUNKENOUTER, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNSHADOW,
       COLOR_BTNHIGHLIGHT},
      {BDR_RAISEDINNER, BDR_SUNKENINNER, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW,
       COLOR_3DLIGHT},
  };
  // Strokes are collected first because the middle has to be painted before them, and its size is
  // known only after both rings have shrunk the rectangle.
  std::vector<std::pair<RECT, COLORREF>> strokes;
  for (const Ring& ring : rings) {
    int top_left;
    int bottom_right;
    // If both bits of one ring are set, raised wins. A ring with neither bit is skipped without
    // shrinking the rectangle, so the other ring then lies at the outer edge.
    if (edge & ring.raised) {
      top_left = ring.raised_top_left;
      bottom_right = ring.raised_bottom_right;
    } else if (edge & ring.sunken) {
      top_left = ring.sunken_top_left;
      bottom_right = ring.sunken_bottom_right;
    } else {
      continue;
    }
    COLORREF tl = GetSysColor(top_left);
    COLORREF br = GetSysColor(bottom_right);
    // The flat test comes after the mono test, so BF_FLAT decides when both flags are given.
    if (flags & BF_MONO) tl = br = GetSysColor(COLOR_WINDOWFRAME);
    if (flags & BF_FLAT) tl = br = GetSysColor(COLOR_BTNSHADOW);
    // Each stroke runs the full length of its side. Bottom and right are queued after top and
    // left, so the shared top-right and bottom-left corners end up in the bottom-right colour.
    if (flags & BF_TOP) strokes.push_back({RECT{r.left, r.top, r.right, r.top + 1}, tl});
    if (flags & BF_LEFT) strokes.push_back({RECT{r.left, r.top, r.left + 1, r.bottom}, tl});
    if (flags & BF_BOTTOM) strokes.push_back({RECT{r.left, r.bottom - 1, r.right, r.bottom}, br});
    if (flags & BF_RIGHT) strokes.push_back({RECT{r.right - 1, r.top, r.right, r.bottom}, br});
    // Only sides that were drawn move inwards. With all four sides and both rings, 0, 0, 20, 10
    // becomes 2, 2, 18, 8, which is the area left for the middle.
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_BOTTOM) --r.bottom;
    if (flags & BF_RIGHT) --r.right;
  }
  const bool middle = (flags & BF_MIDDLE) != 0 && !platform::IsEmptyRect(r);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  d->Paint([&](Painter& p) {
    if (middle) p.FillRect(r, face);
    for (const auto& [stroke, colour] : strokes) p.FillRect(stroke, colour);
  });
  // The shrunken rectangle is in target coordinates, so the origin offset is taken off again
  // before the caller gets it as the remaining content area.
  if (flags & BF_ADJUST) *rect = platform::OffsetRectClamped(r, -d->OffsetX(), -d->OffsetY());
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* d = platform::LookupDc(hdc);
  if (d == nullptr || rect == nullptr) return FALSE;
  const RECT r = Translate(*rect, d);
  if (platform::IsEmptyRect(r)) return TRUE;
  d->Paint([&](Painter& p) {
    // Every other pixel of the border, each pixel once, so a second call
    // restores what the first changed.
    auto dot = [&](int x, int y) {
      // Parity is counted from the rectangle's corner, so the dots do not depend on where it lies.
      // A 4 by 3 rectangle at 0, 0 inverts x 0 and 2 in the top and bottom rows, and x 3 in the
      // middle row.
      if (((x - r.left) + (y - r.top)) % 2 == 0) p.InvertPixel(x, y);
    };
    for (int x = r.left; x < r.right; ++x) {
      dot(x, r.top);
      // In a rectangle one pixel high the bottom row is the top row, and inverting it again would
      // erase the dots. The test on the right column below does the same for a width of one.
      if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
    }
    // The first and last rows are left out because the horizontal pass has already covered the
    // corners.
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
      dot(r.left, y);
      if (r.right - 1 > r.left) dot(r.right - 1, y);
    }
  });
  return TRUE;
}
