// The tray at the right end of the shell's bar: geometry, drawing into the screen
// above every window, and stylus taps on it.
#include "platform/shell/tray_bar.h"

#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_surface.h"
#include "platform/shell/shell_state.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace platform::shell {
namespace {

constexpr int kIconSize = 16;
constexpr int kRightMargin = 2;
constexpr int kBarTop = kScreenHeight - kTrayBarHeight;

// Serialises drawing and the overlay's changes, so that the last state drawn is the
// last state set. Taken before the drawing layer's lock, never under the state lock.
std::mutex g_draw_lock;

RECT AreaFor(size_t count) {
  if (count == 0) return RECT{0, 0, 0, 0};
  const int width = static_cast<int>(count) * kTrayCellWidth + kRightMargin;
  return RECT{kScreenWidth - width, kBarTop, kScreenWidth, kScreenHeight};
}

// Cell i of a tray of `count` icons: the whole bar's height.
RECT CellFor(size_t count, size_t i) {
  const RECT area = AreaFor(count);
  const int left = area.left + static_cast<int>(i) * kTrayCellWidth;
  return RECT{left, kBarTop, left + kTrayCellWidth, kScreenHeight};
}

RECT IconSquare(const RECT& cell) {
  const int x = cell.left + (kTrayCellWidth - kIconSize) / 2;
  const int y = cell.top + (kTrayBarHeight - kIconSize) / 2;
  return RECT{x, y, x + kIconSize, y + kIconSize};
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The bar's own look, as the menu bar beside it: the button face under a shadow line.
void DrawBarFace(HDC screen, const RECT& part) {
  FillRect(screen, &part, GetSysColorBrush(COLOR_BTNFACE));
  const RECT line{part.left, part.top, part.right, part.top + 1};
  FillRect(screen, &line, GetSysColorBrush(COLOR_BTNSHADOW));
}

void Draw(const std::vector<TrayIconState>& icons, const RECT& area) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return;
  DrawBarFace(screen, area);
  for (size_t i = 0; i < icons.size(); ++i) {
    if (icons[i].icon == nullptr) continue;
    const RECT square = IconSquare(CellFor(icons.size(), i));
    DrawIconEx(screen, square.left, square.top, icons[i].icon, kIconSize, kIconSize, 0, nullptr,
               DI_NORMAL);
  }
  ReleaseDC(nullptr, screen);
}

}  // namespace

RECT TrayArea() { return AreaFor(TrayIcons().size()); }

std::optional<RECT> TrayIconRect(HWND window, UINT id) {
  const std::vector<TrayIconState> icons = TrayIcons();
  for (size_t i = 0; i < icons.size(); ++i) {
    if (icons[i].window == window && icons[i].id == id) return IconSquare(CellFor(icons.size(), i));
  }
  return std::nullopt;
}

bool TapTray(POINT screen_point, HWND* reached) {
  *reached = nullptr;
  const std::vector<TrayIconState> icons = TrayIcons();
  if (!Inside(AreaFor(icons.size()), screen_point)) return false;
  for (size_t i = 0; i < icons.size(); ++i) {
    const TrayIconState& icon = icons[i];
    if (!Inside(CellFor(icons.size(), i), screen_point) || icon.callback_message == 0) continue;
    if (PostMessageW(icon.window, icon.callback_message, icon.id, WM_LBUTTONDOWN) != FALSE &&
        PostMessageW(icon.window, icon.callback_message, icon.id, WM_LBUTTONUP) != FALSE) {
      *reached = icon.window;
    }
    break;
  }
  return true;
}

void RefreshTray() {
  std::lock_guard<std::mutex> guard(g_draw_lock);
  const std::vector<TrayIconState> icons = TrayIcons();
  const RECT area = AreaFor(icons.size());
  const RECT before = ShellOverlay();
  SetShellOverlay(area);
  if (!Empty(area)) Draw(icons, area);
  // The part the tray left shows the empty bar, and the windows over it paint
  // themselves there again.
  if (!Empty(before) && !Contains(area, before)) {
    const RECT left_behind{before.left, before.top, Empty(area) ? before.right : area.left,
                           before.bottom};
    if (HDC screen = GetDC(nullptr)) {
      DrawBarFace(screen, left_behind);
      ReleaseDC(nullptr, screen);
    }
    RedrawWindow(nullptr, &left_behind, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
}

}  // namespace platform::shell
