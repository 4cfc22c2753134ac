// The pop-up menu a person uses: one topmost window of the class "#32768" for each
// open level (the menu and the sub-menus opened from it), placed as the alignment
// flags say and kept inside the screen, and a nested message loop on the calling
// thread that ends with a chosen command or a dismissal. While the menu is open its
// first window takes every stylus tap and hardware key of the process.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/menu_painter.h"
#include "platform/gdi/screen.h"
#include "platform/window/menu.h"
#include "platform/window/window_internal.h"

namespace platform::window {
namespace {

constexpr char16_t kMenuClass[] = u"#32768";
constexpr DWORD kErrorPopupAlreadyActive = 1446;
// A sub-menu overlaps its parent by this much, so the two read as one.
constexpr int kSubMenuOverlap = 2;

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= 0x020D; }

bool IsKeyboardMessage(UINT message) { return message >= WM_KEYDOWN && message <= 0x0108; }

// Keeps a rectangle of the given size, whose preferred top-left corner is
// (left, top), inside the screen.
RECT KeepOnScreen(int left, int top, SIZE size) {
  const int width = std::min<int>(size.cx, kScreenWidth);
  const int height = std::min<int>(size.cy, kScreenHeight);
  left = std::clamp(left, 0, kScreenWidth - width);
  top = std::clamp(top, 0, kScreenHeight - height);
  return RECT{left, top, left + width, top + height};
}

// Where a menu of the given size opens for TrackPopupMenu's point and flags: x is
// its left edge, centre or right edge; y its top edge, middle or bottom edge.
RECT PlaceMenu(SIZE size, int x, int y, UINT flags) {
  int left = x;
  if ((flags & TPM_CENTERALIGN) != 0) {
    left = x - size.cx / 2;
  } else if ((flags & TPM_RIGHTALIGN) != 0) {
    left = x - size.cx;
  }
  int top = y;
  if ((flags & TPM_VCENTERALIGN) != 0) {
    top = y - size.cy / 2;
  } else if ((flags & TPM_BOTTOMALIGN) != 0) {
    top = y - size.cy;
  }
  return KeepOnScreen(left, top, size);
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT Union(const RECT& a, const RECT& b) {
  if (a.right <= a.left || a.bottom <= a.top) return b;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// One open level: a menu, its window and its rows.
struct Level {
  HMENU menu = nullptr;
  HWND hwnd = nullptr;
  std::vector<MenuItemLook> rows;
  std::vector<UINT> ids;       // command of each row (0 for separators and sub-menus)
  std::vector<HMENU> popups;   // sub-menu of each row, or null
  RECT screen{0, 0, 0, 0};
  SIZE size{0, 0};
  int highlight = -1;
};

// Reads a menu's rows through the menu calls, as they stand after WM_INITMENUPOPUP.
void ReadRows(Level* level) {
  const int count = std::max(GetMenuItemCount(level->menu), 0);
  for (int i = 0; i < count; ++i) {
    const auto position = static_cast<UINT>(i);
    MenuItemLook row;
    const UINT state = GetMenuState(level->menu, position, MF_BYPOSITION);
    row.flags = state == 0xFFFFFFFFu ? MF_SEPARATOR : state;
    HMENU popup = GetSubMenu(level->menu, i);
    if (popup != nullptr) row.flags |= MF_POPUP;
    if ((row.flags & MF_SEPARATOR) == 0) {
      const int length = GetMenuStringW(level->menu, position, nullptr, 0, MF_BYPOSITION);
      if (length > 0) {
        row.text.resize(static_cast<size_t>(length) + 1);
        const int got = GetMenuStringW(level->menu, position, row.text.data(), length + 1, MF_BYPOSITION);
        row.text.resize(static_cast<size_t>(std::clamp(got, 0, length)));
      }
    }
    const UINT id = GetMenuItemID(level->menu, i);
    level->ids.push_back(popup == nullptr && (row.flags & MF_SEPARATOR) == 0 && id != 0xFFFFFFFFu ? id : 0);
    level->popups.push_back(popup);
    level->rows.push_back(std::move(row));
  }
}

class Tracker;
thread_local Tracker* t_tracker = nullptr;

LRESULT MenuWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

void RegisterMenuClass() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &MenuWindowProc;
  window_class.lpszClassName = kMenuClass;
  RegisterClassW(&window_class);  // fails harmlessly once the class exists
}

// The state of one tracked menu. Lives on the stack of TrackMenuWindow; window
// thread only.
class Tracker {
 public:
  explicit Tracker(HWND owner) : owner_(owner) {}
  Tracker(const Tracker&) = delete;
  Tracker& operator=(const Tracker&) = delete;
  ~Tracker() { CloseFrom(0); }

  bool OpenTop(HMENU menu, int x, int y, UINT flags) {
    Level level;
    level.menu = menu;
    ReadRows(&level);
    if (level.rows.empty()) return false;
    level.size = LayoutPopupMenu(&level.rows);
    level.screen = PlaceMenu(level.size, x, y, flags);
    return Show(std::move(level), owner_);
  }

  HWND top_window() const { return levels_.empty() ? nullptr : levels_.front().hwnd; }
  bool done() const { return done_; }
  UINT chosen() const { return chosen_; }
  RECT covered() const { return covered_; }

  bool Owns(HWND hwnd) const {
    return hwnd != nullptr &&
           std::any_of(levels_.begin(), levels_.end(), [hwnd](const Level& level) { return level.hwnd == hwnd; });
  }

  void Paint(HWND hwnd, HDC dc) const {
    for (const Level& level : levels_) {
      if (level.hwnd == hwnd) PaintPopupMenu(dc, level.rows, level.highlight, level.size);
    }
  }

  void OnMouse(UINT message, WPARAM buttons, POINT screen) {
    if (done_) return;
    int level = -1;
    int row = -1;
    HitTest(screen, &level, &row);
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDOWN:
        if (level < 0) {
          Finish(0);  // a tap outside dismisses the menu
          return;
        }
        pressed_ = true;
        Track(level, row);
        return;
      case WM_MOUSEMOVE:
        if (level >= 0 && (pressed_ || (buttons & MK_LBUTTON) != 0)) Track(level, row);
        return;
      case WM_LBUTTONUP:
        pressed_ = false;
        if (level < 0) return;
        Track(level, row);
        if (row >= 0) Activate(level, row, /*open_only=*/false);
        return;
      default:
        return;
    }
  }

  void OnKey(UINT key) {
    if (done_ || levels_.empty()) return;
    const int last = static_cast<int>(levels_.size()) - 1;
    Level& top = levels_.back();
    switch (key) {
      case VK_UP:
      case VK_DOWN:
        SetHighlight(last, NextRow(top, top.highlight, key == VK_DOWN ? 1 : -1));
        return;
      case VK_RIGHT:
        if (top.highlight >= 0 && top.popups[static_cast<size_t>(top.highlight)] != nullptr) {
          Activate(last, top.highlight, /*open_only=*/true);
        }
        return;
      case VK_LEFT:
        if (last > 0) CloseFrom(static_cast<size_t>(last));
        return;
      case VK_ESCAPE:
        if (last > 0) {
          CloseFrom(static_cast<size_t>(last));
        } else {
          Finish(0);
        }
        return;
      case VK_RETURN:
        if (top.highlight >= 0) Activate(last, top.highlight, /*open_only=*/false);
        return;
      default:
        return;
    }
  }

  void Cancel() { Finish(0); }

  // Destroys the windows of level `first` and deeper.
  void CloseFrom(size_t first) {
    while (levels_.size() > first) {
      HWND hwnd = levels_.back().hwnd;
      levels_.pop_back();
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
  }

 private:
  bool Show(Level level, HWND owner) {
    level.hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kMenuClass, u"", WS_POPUP, level.screen.left,
                                 level.screen.top, level.screen.right - level.screen.left,
                                 level.screen.bottom - level.screen.top, owner, nullptr, nullptr, nullptr);
    if (level.hwnd == nullptr) return false;
    covered_ = Union(covered_, level.screen);
    HWND hwnd = level.hwnd;
    levels_.push_back(std::move(level));
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return true;
  }

  void HitTest(POINT screen, int* level, int* row) const {
    for (int i = static_cast<int>(levels_.size()) - 1; i >= 0; --i) {
      const Level& candidate = levels_[static_cast<size_t>(i)];
      if (!Contains(candidate.screen, screen)) continue;
      *level = i;
      const POINT inner{screen.x - candidate.screen.left, screen.y - candidate.screen.top};
      for (size_t r = 0; r < candidate.rows.size(); ++r) {
        if (Contains(candidate.rows[r].rect, inner)) *row = static_cast<int>(r);
      }
      return;
    }
  }

  static bool Selectable(const Level& level, int row) {
    return row >= 0 && row < static_cast<int>(level.rows.size()) &&
           (level.rows[static_cast<size_t>(row)].flags & MF_SEPARATOR) == 0;
  }

  // The next row in a direction that is not a separator, wrapping around; -1 when
  // every row is one.
  static int NextRow(const Level& level, int from, int step) {
    const int count = static_cast<int>(level.rows.size());
    int row = from < 0 ? (step > 0 ? -1 : count) : from;
    for (int i = 0; i < count; ++i) {
      row = (row + step + count) % count;
      if (Selectable(level, row)) return row;
    }
    return -1;
  }

  void SetHighlight(int level, int row) {
    Level& target = levels_[static_cast<size_t>(level)];
    if (!Selectable(target, row)) row = -1;
    if (target.highlight == row) return;
    target.highlight = row;
    InvalidateRect(target.hwnd, nullptr, FALSE);
  }

  // The stylus is over `row` of `level`: deeper levels close unless they belong to
  // that row, and a row with a sub-menu opens it.
  void Track(int level, int row) {
    const auto next = static_cast<size_t>(level) + 1;
    const bool keeps_open_sub = levels_.size() > next && Selectable(levels_[static_cast<size_t>(level)], row) &&
                                levels_[next].menu == levels_[static_cast<size_t>(level)].popups[static_cast<size_t>(row)];
    if (!keeps_open_sub) CloseFrom(next);
    SetHighlight(level, row);
    if (Selectable(levels_[static_cast<size_t>(level)], row) &&
        levels_[static_cast<size_t>(level)].popups[static_cast<size_t>(row)] != nullptr && !keeps_open_sub) {
      OpenSub(level, row, /*highlight_first=*/false);
    }
  }

  // A choice of `row`: an enabled command ends the menu with it; a sub-menu opens
  // (its first row lit, as keys expect); separators and grayed rows do nothing.
  void Activate(int level, int row, bool open_only) {
    Level& source = levels_[static_cast<size_t>(level)];
    if (!Selectable(source, row)) return;
    const auto index = static_cast<size_t>(row);
    if (source.popups[index] != nullptr) {
      const auto next = static_cast<size_t>(level) + 1;
      if (levels_.size() > next && levels_[next].menu == source.popups[index]) {
        if (open_only && levels_[next].highlight < 0) SetHighlight(level + 1, NextRow(levels_[next], -1, 1));
        return;
      }
      CloseFrom(next);
      OpenSub(level, row, /*highlight_first=*/true);
      return;
    }
    if (open_only || (source.rows[index].flags & (MF_GRAYED | MF_DISABLED)) != 0) return;
    Finish(source.ids[index]);
  }

  void OpenSub(int level, int row, bool highlight_first) {
    const Level& parent = levels_[static_cast<size_t>(level)];
    HMENU sub = parent.popups[static_cast<size_t>(row)];
    const RECT anchor = parent.rows[static_cast<size_t>(row)].rect;
    const RECT parent_screen = parent.screen;
    HWND parent_window = parent.hwnd;
    SendMessageW(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(row, 0));
    if (done_ || !IsMenu(sub) || levels_.size() != static_cast<size_t>(level) + 1) return;
    Level next;
    next.menu = sub;
    ReadRows(&next);
    if (next.rows.empty()) return;
    next.size = LayoutPopupMenu(&next.rows);
    // To the right of the parent, beside the row; to its left when the screen
    // ends first.
    int left = parent_screen.right - kSubMenuOverlap;
    if (left + next.size.cx > kScreenWidth) left = parent_screen.left - next.size.cx + kSubMenuOverlap;
    next.screen = KeepOnScreen(left, parent_screen.top + anchor.top - 1, next.size);
    if (highlight_first) next.highlight = NextRow(next, -1, 1);
    Show(std::move(next), parent_window);
  }

  void Finish(UINT command) {
    if (done_) return;
    done_ = true;
    chosen_ = command;
    // A message sent from another thread is handled while the loop waits for a
    // posted one: wake it.
    if (HWND top = top_window(); top != nullptr && InSendMessage()) PostMessageW(top, WM_NULL, 0, 0);
  }

  HWND owner_ = nullptr;
  std::vector<Level> levels_;
  bool done_ = false;
  bool pressed_ = false;
  UINT chosen_ = 0;
  RECT covered_{0, 0, 0, 0};
};

LRESULT MenuWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Tracker* tracker = t_tracker;
  if (tracker == nullptr || !tracker->Owns(hwnd)) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (IsMouseMessage(message)) {
    POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ClientToScreen(hwnd, &at);
    tracker->OnMouse(message, wparam, at);
    return 0;
  }
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      if (dc != nullptr) tracker->Paint(hwnd, dc);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_KEYDOWN:
      tracker->OnKey(static_cast<UINT>(wparam));
      return 0;
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      return 0;
    case WM_CANCELMODE:
      tracker->Cancel();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

void RepaintUnder(const RECT& area) {
  struct Walk {
    static BOOL Visit(HWND hwnd, LPARAM param) {
      const RECT& cover = *reinterpret_cast<const RECT*>(param);
      RECT r;
      if (IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r) && r.left < cover.right && cover.left < r.right &&
          r.top < cover.bottom && cover.top < r.bottom) {
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return TRUE;
    }
    static BOOL VisitTop(HWND hwnd, LPARAM param) {
      if (FindWindowData(hwnd) == nullptr) return TRUE;  // another process's
      Visit(hwnd, param);
      EnumChildWindows(hwnd, &Walk::Visit, param);
      return TRUE;
    }
  };
  if (area.right <= area.left || area.bottom <= area.top) return;
  EnumWindows(&Walk::VisitTop, reinterpret_cast<LPARAM>(&area));
}

UINT TrackMenuWindow(HMENU menu, UINT flags, int x, int y, HWND owner) {
  if (t_tracker != nullptr) {
    SetLastError(kErrorPopupAlreadyActive);
    return 0;
  }
  RegisterMenuClass();
  Tracker tracker(owner);
  t_tracker = &tracker;
  if (!tracker.OpenTop(menu, x, y, flags)) {
    t_tracker = nullptr;
    return 0;
  }
  HWND previous_grab = SetInputGrab(tracker.top_window());
  MSG message;
  while (!tracker.done()) {
    // The owner's end takes the menu's windows with it.
    if (!IsWindow(tracker.top_window())) {
      tracker.Cancel();
      break;
    }
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // The quit belongs to the loops outside this one.
      PostQuitMessage(static_cast<int>(message.wParam));
      tracker.Cancel();
      break;
    }
    if (got < 0) {
      tracker.Cancel();
      break;
    }
    if (tracker.Owns(message.hwnd)) {
      DispatchMessageW(&message);
      continue;
    }
    // Input queued for other windows before the menu took it is the menu's too.
    if (IsMouseMessage(message.message)) {
      POINT at{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
      if (message.hwnd != nullptr) ClientToScreen(message.hwnd, &at);
      tracker.OnMouse(message.message, message.wParam, at);
      continue;
    }
    if (IsKeyboardMessage(message.message)) {
      if (message.message == WM_KEYDOWN) tracker.OnKey(static_cast<UINT>(message.wParam));
      continue;
    }
    if (message.message == WM_CANCELMODE) tracker.Cancel();
    DispatchMessageW(&message);
  }
  SetInputGrab(previous_grab);
  const RECT covered = tracker.covered();
  tracker.CloseFrom(0);
  t_tracker = nullptr;
  RepaintUnder(covered);
  return tracker.chosen();
}

}  // namespace platform::window
