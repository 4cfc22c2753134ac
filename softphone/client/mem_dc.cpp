// Off-screen painting with one copy to the target.
#include "softphone/client/mem_dc.h"

// Redirects drawing to a bitmap the size of the rectangle, which the destructor copies to the
// target in one step; with no target or an empty rectangle no context is created and the
// destructor does nothing.
CMemDC::CMemDC(CDC* target, const RECT* rect, BOOL copyScreen) : target_(target) {
  if (target_ == nullptr || target_->GetSafeHdc() == nullptr) return;
  if (rect != nullptr) {
    rect_ = *rect;
  } else {
    target_->GetClipBox(&rect_);
  }
  const int width = rect_.right - rect_.left;
  const int height = rect_.bottom - rect_.top;
  if (width <= 0 || height <= 0 || !CreateCompatibleDC(target_)) return;
  bitmap_.CreateCompatibleBitmap(target_, width, height);
  old_bitmap_ = SelectObject(&bitmap_);
  // Shifts the origin so callers keep using the target's coordinates: with a left edge of 10, x 10
  // lands in bitmap column 0.
  SetViewportOrg(-rect_.left, -rect_.top);
  if (copyScreen) {
    BitBlt(rect_.left, rect_.top, width, height, target_, rect_.left, rect_.top, SRCCOPY);
  } else {
    FillSolidRect(&rect_, target_->GetBkColor());
  }
}

CMemDC::~CMemDC() {
  if (GetSafeHdc() == nullptr) return;
  const int width = rect_.right - rect_.left;
  const int height = rect_.bottom - rect_.top;
  // The copy reads from (0, 0), so the shift must be undone first.
  SetViewportOrg(0, 0);
  target_->BitBlt(rect_.left, rect_.top, width, height, this, 0, 0, SRCCOPY);
  if (old_bitmap_ != nullptr) SelectObject(old_bitmap_);
  DeleteDC();
}
