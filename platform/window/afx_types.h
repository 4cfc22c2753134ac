// The framework's small geometry types over POINT, SIZE and RECT.
#pragma once

#include <algorithm>

#include "platform/base/types.h"

// Small value types that add construction, comparison and arithmetic to the plain Win32 structures
// they derive from. They add no data members, so an object can be handed to calls that take the
// base structure. Width, height and emptiness are worked out from the four edges on each call, so
// direct writes to the edges never leave stale values.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx_value, int cy_value) : SIZE{cx_value, cy_value} {}
  CSize(SIZE size) : SIZE(size) {}  // NOLINT(google-explicit-constructor)
  bool operator==(const SIZE& other) const { return cx == other.cx && cy == other.cy; }
  bool operator!=(const SIZE& other) const { return !(*this == other); }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x_value, int y_value) : POINT{x_value, y_value} {}
  CPoint(POINT point) : POINT(point) {}  // NOLINT(google-explicit-constructor)
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  bool operator==(const POINT& other) const { return x == other.x && y == other.y; }
  bool operator!=(const POINT& other) const { return !(*this == other); }
  CPoint operator+(const POINT& other) const { return CPoint(x + other.x, y + other.y); }
  CPoint operator-(const POINT& other) const { return CPoint(x - other.x, y - other.y); }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& rect) : RECT(rect) {}  // NOLINT(google-explicit-constructor)
  CRect(const RECT* rect) : RECT(*rect) {}  // NOLINT(google-explicit-constructor)
  CRect(POINT top_left, SIZE size) : RECT{top_left.x, top_left.y, top_left.x + size.cx, top_left.y + size.cy} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division drops the half: edges 0 and 5 give a centre of 2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Inverted edges count as empty too. A rectangle of 5, 5, 5, 9 is empty, yet it is not null,
  // because IsRectNull wants four zeros.
  BOOL IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // The right and bottom edges lie outside: in 0, 0, 10, 10 the point 9, 9 is inside and 10, 10 is
  // not.
  BOOL PtInRect(POINT point) const {
    return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
  }
  void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
  void SetRectEmpty() { *this = CRect(); }
  void OffsetRect(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
  // Each side moves, so the width grows by twice dx: 10 to 20 inflated by 2 becomes 8 to 22.
  void InflateRect(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
  }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  // PtInRect and IsRectEmpty expect ordered edges, so call this first on a rectangle dragged right
  // to left.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // The result is built before it is assigned, so a or b may point to this object. Rectangles that
  // only touch, such as 0 to 5 and 5 to 9, share no area and leave all zeros.
  BOOL IntersectRect(const RECT* a, const RECT* b) {
    *this = CRect(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                  std::min(a->bottom, b->bottom));
    if (IsRectEmpty()) {
      SetRectEmpty();
      return FALSE;
    }
    return TRUE;
  }
  BOOL UnionRect(const RECT* a, const RECT* b) {
    *this = CRect(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom));
    return !IsRectEmpty();
  }
  operator LPRECT() { return this; }               // NOLINT(google-explicit-constructor)
  operator LPCRECT() const { return this; }        // NOLINT(google-explicit-constructor)
  bool operator==(const RECT& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
  bool operator!=(const RECT& other) const { return !(*this == other); }
};
