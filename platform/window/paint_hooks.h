// The seam between window painting and the drawing layer: the drawing layer installs
// how a paint cycle gets its device context and how a device context handle becomes
// the framework's CDC object. Until it does, BeginPaint gives a null HDC.
#pragma once

#include "platform/base/types.h"

struct PAINTSTRUCT;
class CDC;

namespace platform::window {

struct PaintHooks {
  // Called by BeginPaint after the window is validated; returns the paint DC.
  HDC (*begin_paint)(HWND window, PAINTSTRUCT* paint) = nullptr;
  // Called by EndPaint.
  void (*end_paint)(HWND window, const PAINTSTRUCT* paint) = nullptr;
  // The framework's device-context object for a handle (temporary, owned by the
  // drawing layer); used for OnEraseBkgnd and OnCtlColor.
  CDC* (*dc_from_handle)(HDC dc) = nullptr;
  // Paints the shell's desktop where a screen rectangle shows no window (any
  // thread, no window-system lock held).
  void (*paint_desktop)(const RECT& screen_area) = nullptr;
};

// Installs the hooks (copied). Call once at start-up before windows paint.
void SetPaintHooks(const PaintHooks& hooks);
const PaintHooks& CurrentPaintHooks();

}  // namespace platform::window
