// Device-context objects: where a context draws (a memory bitmap, the screen, a
// window's part of the screen), what is selected into it and its drawing state.
// Private to the drawing layer.
#pragma once

#include <utility>
#include <vector>

#include "platform/gdi/gdi_object_table.h"
#include "platform/gdi/painter.h"

namespace platform {

class DcObject final : public GdiObject {
 public:
  enum class Kind { kMemory, kScreen, kWindow };

  DWORD Type() const override { return kind == Kind::kMemory ? OBJ_MEMDC : OBJ_DC; }

  // The bitmap drawn on: the selected bitmap or the screen.
  Bitmap* Target();
  int OffsetX() const { return origin.x + viewport.x; }
  int OffsetY() const { return origin.y + viewport.y; }
  // Target rectangles where drawing lands: the bitmap or the visible parts of
  // the window, cut by the clip rectangle.
  std::vector<RECT> DeviceClips();
  // Calls f(Painter&) once per rectangle of DeviceClips(); marks the screen
  // changed when the target is the screen.
  template <typename F>
  void Paint(F&& f) {
    Bitmap* target = Target();
    if (target == nullptr) return;
    for (const RECT& r : DeviceClips()) {
      Painter painter(target, r);
      f(painter);
    }
    if (kind != Kind::kMemory) MarkScreenChangedLocked();
  }
  static void MarkScreenChangedLocked();

  Kind kind = Kind::kMemory;
  HWND hwnd = nullptr;
  POINT origin{0, 0};          // target position of logical (0, 0), before the viewport
  POINT viewport{0, 0};
  std::vector<RECT> visible;   // target rectangles a screen or window context may paint
  RECT shown{0, 0, 0, 0};      // a window context's area cut by its parents and the screen
  HBITMAP bitmap = nullptr;
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  HFONT font = nullptr;
  COLORREF text_colour = 0x000000;
  COLORREF bk_colour = 0xFFFFFF;
  int bk_mode = OPAQUE;
  UINT text_align = TA_LEFT | TA_TOP;
  int stretch_mode = BLACKONWHITE;
  bool has_clip = false;
  RECT clip{0, 0, 0, 0};       // logical coordinates
  POINT current{0, 0};

  // What SaveDC keeps: a copy of the state above (its objects count as selected).
  struct SavedState {
    HBITMAP bitmap;
    HBRUSH brush;
    HPEN pen;
    HFONT font;
    COLORREF text_colour;
    COLORREF bk_colour;
    int bk_mode;
    UINT text_align;
    int stretch_mode;
    bool has_clip;
    RECT clip;
    POINT viewport;
    POINT current;
  };
  std::vector<SavedState> saved;
};

// REQUIRES: GdiMutex() held. The context, or null with ERROR_INVALID_HANDLE.
DcObject* LookupDc(HDC hdc);
// The screen bitmap. REQUIRES: GdiMutex() held.
Bitmap& ScreenBitmapLocked();
// The colour of the selected brush, or nothing for a hollow brush.
bool BrushColourLocked(HBRUSH brush, COLORREF* colour);
// The selected font's instance (the system font when the selected one is gone).
FontInstance* FontOfLocked(DcObject* dc);
// Makes a screen or window context with its visible rectangles; takes the lock.
// shown: where the window's content can show at all (DcObject::shown).
HDC CreateSurfaceDc(DcObject::Kind kind, HWND hwnd, POINT origin, std::vector<RECT> visible, RECT shown);

}  // namespace platform
