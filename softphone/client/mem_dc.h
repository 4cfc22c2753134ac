// CMemDC: an off-screen context that collects one paint and copies it to the
// target in one blit when it goes out of scope.
#pragma once

#include "platform/gdi/afx_gdi.h"

// Use on one thread, within the life of the target context. Rectangles start at
// (0, 0) as the widgets use them.
class CMemDC : public CDC {
 public:
  // rect null: the target's clip box. copyScreen: starts as a copy of the target,
  // else filled with the target's background colour.
  CMemDC(CDC* target, const RECT* rect, BOOL copyScreen);
  ~CMemDC() override;
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

  const RECT& Rect() const { return rect_; }

 private:
  CDC* target_ = nullptr;
  CBitmap bitmap_;
  CBitmap* old_bitmap_ = nullptr;
  RECT rect_{};
};
