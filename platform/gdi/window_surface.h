// The seam between the window system and the drawing layer: how a window's device
// context finds its place on the screen. Pixels know nothing of windows; the
// window system tells the layer, for one window, where its area lies on the
// screen and which parts of it show.
#pragma once

#include <vector>

#include "platform/base/types.h"

namespace platform {

enum class WindowDcArea { kClient, kWindow };

struct WindowSurface {
  // The area (client area or whole window) in screen coordinates; logical (0, 0)
  // of the window's context is its top-left corner.
  RECT bounds{0, 0, 0, 0};
  // Screen rectangles of the area that show: cut by the parents, the windows
  // above it in z-order and the screen. Empty while the window is hidden; the
  // context then draws nothing.
  std::vector<RECT> visible;
  // The area cut only by its parents' client areas and the screen (not by windows
  // above it): where its content can show at all.
  RECT shown{0, 0, 0, 0};
};

// Answers for one window; false when the window is unknown. The window system
// registers it once at start. It is called on the thread that asks for a context,
// without the drawing layer's lock (so it may take the window system's own locks).
// The query of this library's window system is installed when the library loads
// (window_bridge.cpp); tests may put their own in place and restore it. Returns the
// query it replaces.
using WindowSurfaceQuery = bool (*)(HWND hwnd, WindowDcArea area, WindowSurface* surface);
WindowSurfaceQuery SetWindowSurfaceQuery(WindowSurfaceQuery query);

// A context of the window's area, painting into the screen where the window
// shows; when limit (area coordinates) is given, only inside it (BeginPaint's
// update rectangle). The window's place is taken once, when the context is made.
// NULL (ERROR_INVALID_WINDOW_HANDLE) for a window the query does not know or
// when no query is registered. Free with ReleaseDC (or DeleteDC).
HDC CreateWindowDc(HWND hwnd, WindowDcArea area, const RECT* limit);

// The area's bounds in screen coordinates, through the query; false as above.
bool QueryWindowBounds(HWND hwnd, WindowDcArea area, RECT* bounds);

// The parts of the screen the shell draws above every window: its tray (kBar) and
// its notification bubble (kBubble). The registered query leaves them out of every
// window's visible rectangles, so window contexts never draw there. An empty
// rectangle: none. Any thread.
enum class ShellLayer { kBar, kBubble };
void SetShellOverlay(const RECT& area, ShellLayer layer = ShellLayer::kBar);
RECT ShellOverlay(ShellLayer layer = ShellLayer::kBar);

}  // namespace platform
