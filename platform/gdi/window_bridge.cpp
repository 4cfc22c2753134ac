// Where the window system meets the drawing layer: the surface query that places
// a window's context on the screen (the window's rectangle, cut by its parents and
// by the windows above it), and the paint hooks that give BeginPaint its context,
// the framework its CDC wrappers and the desktop its background. Installed when
// the library loads.
#include <mutex>
#include <vector>

#include "platform/gdi/afx_gdi.h"
#include "platform/gdi/control_painter.h"
#include "platform/gdi/painter.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_surface.h"
#include "platform/window/paint_hooks.h"
#include "platform/window/window_api.h"

namespace platform {

namespace {

// Removes cut from every rectangle of the list (each piece becomes up to four).
void Subtract(std::vector<RECT>* rects, const RECT& cut) {
  std::vector<RECT> result;
  for (const RECT& r : *rects) {
    const RECT common = IntersectRects(r, cut);
    if (IsEmptyRect(common)) {
      result.push_back(r);
      continue;
    }
    const RECT pieces[4] = {
        {r.left, r.top, r.right, common.top},
        {r.left, common.bottom, r.right, r.bottom},
        {r.left, common.top, common.left, common.bottom},
        {common.right, common.top, r.right, common.bottom},
    };
    for (const RECT& piece : pieces) {
      if (!IsEmptyRect(piece)) result.push_back(piece);
    }
  }
  *rects = std::move(result);
}

// The shell's bar: the strip at the screen's bottom that holds the tray; where no
// window covers it, it shows its button face under a shadow line.
constexpr int kShellBarHeight = 26;

std::mutex g_overlay_lock;
RECT g_overlays[2]{};  // by ShellLayer; guarded by g_overlay_lock

bool IsChildWindow(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) != 0; }

// Cuts away the visible windows above w among its siblings.
void SubtractWindowsAbove(HWND w, std::vector<RECT>* visible) {
  for (const RECT& above : window::VisibleSiblingRectsAbove(w)) {
    if (visible->empty()) break;
    Subtract(visible, above);
  }
}

// The client area on the screen: the window less its scroll bars.
bool ClientOnScreen(HWND hwnd, RECT* rect) {
  RECT client;
  POINT origin{0, 0};
  if (!GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &origin)) return false;
  *rect = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  return true;
}

bool QuerySurface(HWND hwnd, WindowDcArea area, WindowSurface* surface) {
  // The window system draws no frames; scroll bars lie beside the client area.
  RECT bounds;
  if (!IsWindow(hwnd) || !GetWindowRect(hwnd, &bounds)) return false;
  if (area == WindowDcArea::kClient && !ClientOnScreen(hwnd, &bounds)) return false;
  surface->bounds = bounds;
  surface->visible.clear();
  surface->shown = IntersectRects(bounds, RECT{0, 0, kScreenWidth, kScreenHeight});
  for (HWND w = hwnd; IsChildWindow(w);) {
    HWND parent = GetParent(w);
    RECT parent_rect;
    if (parent == nullptr || !ClientOnScreen(parent, &parent_rect)) break;
    surface->shown = IntersectRects(surface->shown, parent_rect);
    w = parent;
  }
  if (!IsWindowVisible(hwnd)) return true;
  std::vector<RECT> visible;
  const RECT on_screen = IntersectRects(bounds, RECT{0, 0, kScreenWidth, kScreenHeight});
  if (!IsEmptyRect(on_screen)) visible.push_back(on_screen);
  for (HWND w = hwnd; w != nullptr && !visible.empty();) {
    SubtractWindowsAbove(w, &visible);
    if (!IsChildWindow(w)) break;
    HWND parent = GetParent(w);
    RECT parent_rect;
    if (parent == nullptr || !ClientOnScreen(parent, &parent_rect)) break;
    for (RECT& r : visible) r = IntersectRects(r, parent_rect);
    std::vector<RECT> kept;
    for (const RECT& r : visible) {
      if (!IsEmptyRect(r)) kept.push_back(r);
    }
    visible = std::move(kept);
    w = parent;
  }
  if (area == WindowDcArea::kClient && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CLIPCHILDREN) != 0) {
    for (const RECT& child : window::VisibleChildRects(hwnd)) Subtract(&visible, child);
  }
  for (const ShellLayer layer : {ShellLayer::kBar, ShellLayer::kBubble}) {
    if (const RECT overlay = ShellOverlay(layer); !IsEmptyRect(overlay)) Subtract(&visible, overlay);
  }
  surface->visible = std::move(visible);
  return true;
}

// The desktop (the shell's bar at the bottom) in the parts of `area` that no
// window and no shell layer covers.
void PaintDesktopArea(const RECT& area) {
  const RECT on_screen = IntersectRects(area, RECT{0, 0, kScreenWidth, kScreenHeight});
  if (IsEmptyRect(on_screen)) return;
  std::vector<RECT> bare{on_screen};
  for (const RECT& window : window::VisibleTopLevelRects()) Subtract(&bare, window);
  for (const ShellLayer layer : {ShellLayer::kBar, ShellLayer::kBubble}) {
    if (const RECT overlay = ShellOverlay(layer); !IsEmptyRect(overlay)) Subtract(&bare, overlay);
  }
  if (bare.empty()) return;
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return;
  HBRUSH brush = CreateSolidBrush(kDesktopColour);
  const int bar_top = kScreenHeight - kShellBarHeight;
  const RECT desktop{0, 0, kScreenWidth, bar_top};
  const RECT bar{0, bar_top, kScreenWidth, kScreenHeight};
  const RECT bar_line{0, bar_top, kScreenWidth, bar_top + 1};
  for (const RECT& piece : bare) {
    const RECT above = IntersectRects(piece, desktop);
    if (!IsEmptyRect(above)) FillRect(screen, &above, brush);
    const RECT in_bar = IntersectRects(piece, bar);
    if (!IsEmptyRect(in_bar)) FillRect(screen, &in_bar, GetSysColorBrush(COLOR_BTNFACE));
    const RECT line = IntersectRects(piece, bar_line);
    if (!IsEmptyRect(line)) FillRect(screen, &line, GetSysColorBrush(COLOR_BTNSHADOW));
  }
  DeleteObject(brush);
  ReleaseDC(nullptr, screen);
}

// The built-in controls and dialogs get their plain look first; the window's own
// painting then goes over it.
HDC BeginPaintDc(HWND hwnd, PAINTSTRUCT* paint) {
  PaintScrollBars(hwnd);
  HDC dc = CreateWindowDc(hwnd, WindowDcArea::kClient, &paint->rcPaint);
  if (dc != nullptr) PaintStandardControl(hwnd, dc, paint->fErase != FALSE);
  return dc;
}

void EndPaintDc(HWND hwnd, const PAINTSTRUCT* paint) {
  if (paint->hdc != nullptr) ReleaseDC(hwnd, paint->hdc);
}

CDC* DcFromHandle(HDC dc) { return CDC::FromHandle(dc); }

struct Installer {
  Installer() {
    SetWindowSurfaceQuery(&QuerySurface);
    window::PaintHooks hooks;
    hooks.begin_paint = &BeginPaintDc;
    hooks.end_paint = &EndPaintDc;
    hooks.dc_from_handle = &DcFromHandle;
    hooks.paint_desktop = &PaintDesktopArea;
    window::SetPaintHooks(hooks);
  }
};
const Installer installer;

}  // namespace

void SetShellOverlay(const RECT& area, ShellLayer layer) {
  std::lock_guard<std::mutex> guard(g_overlay_lock);
  g_overlays[static_cast<int>(layer)] = area;
}

RECT ShellOverlay(ShellLayer layer) {
  std::lock_guard<std::mutex> guard(g_overlay_lock);
  return g_overlays[static_cast<int>(layer)];
}

}  // namespace platform
