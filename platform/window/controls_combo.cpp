// The combo box: the shared list items, the chosen row shown in the box, and its
// drop-down list. The list is a topmost pop-up window of the class "ComboLBox"
// (below the box, above it where the screen ends first, with a scroll bar when its
// rows do not fit) that takes every tap and key of the process while it is open: a
// tap or Enter chooses a row, Escape or a tap elsewhere closes it unchanged. The key
// presses it acts on are its alone, before any dialog's own key handling; others
// (a key's release, Backspace) still pass the dialog's.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/window/control_layout.h"
#include "platform/window/controls_internal.h"
#include "platform/window/controls_list_items.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

constexpr char16_t kDropListClass[] = u"ComboLBox";

bool IsDropDownList(HWND hwnd) { return (StyleOf(hwnd) & 0x3) == CBS_DROPDOWNLIST; }

void ShowChosen(HWND hwnd, const ListState& state) {
  StoreText(hwnd, state.current >= 0 ? state.items[static_cast<size_t>(state.current)].text : u"");
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The box's height in client pixels, measured with its font as the painter draws it.
int BoxHeight(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) return client.bottom;
  auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  if (font == nullptr || GetObjectType(font) != OBJ_FONT) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HGDIOBJ old_font = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old_font);
  ReleaseDC(hwnd, dc);
  return ComboBoxHeight(tm.tmHeight, client.bottom);
}

// Where the list stands on the screen: as wide as the box, below it, as tall as the
// rows that fit the box's dropped height (the height it was made with, or its
// window's when taller, less the box); above the box when the screen ends first.
RECT DropListPlace(HWND hwnd, int rows) {
  RECT window;
  GetWindowRect(hwnd, &window);
  const int box_height = BoxHeight(hwnd);
  const int full_height = std::max<int>(window.bottom - window.top, ControlState<ListState>(hwnd)->created_height);
  const int dropped_height = std::max(full_height - box_height, kRowHeight + 2);
  const int shown = std::clamp(rows, 1, std::max(1, (dropped_height - 2) / kRowHeight));
  const int height = shown * kRowHeight + 2;
  const int box_bottom = window.top + box_height;
  int top = box_bottom;
  if (top + height > kScreenHeight && window.top - height >= 0) top = window.top - height;
  top = std::clamp(top, 0, std::max(0, kScreenHeight - height));
  return RECT{window.left, top, window.right, top + height};
}

int RowsInSight(HWND list) {
  RECT client;
  GetClientRect(list, &client);
  return std::max(1, static_cast<int>(client.bottom / kRowHeight));
}

// Lights a row of the open list, scrolling it into sight.
void Highlight(HWND list, ListState& state, int row) {
  const int count = static_cast<int>(state.items.size());
  if (count == 0) return;
  row = std::clamp(row, 0, count - 1);
  state.highlight = row;
  const int in_sight = RowsInSight(list);
  int top = state.top;
  if (row < top) top = row;
  if (row >= top + in_sight) top = row - in_sight + 1;
  ListBoxProc(list, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
  InvalidateRect(list, nullptr, FALSE);
}

void OpenList(HWND hwnd) {
  auto state = ControlState<ListState>(hwnd);
  if (state->dropped) return;
  state->box = hwnd;
  NotifyParent(hwnd, CBN_DROPDOWN);  // the parent may fill the list now
  if (!IsWindow(hwnd) || state->dropped) return;
  const int rows = static_cast<int>(state->items.size());
  const RECT place = DropListPlace(hwnd, rows);
  const bool bar = rows > (place.bottom - place.top - 2) / kRowHeight;
  // The list belongs to the box's own top-level window, not to that window's owner:
  // keys in the list are pre-translated by the box's dialog, never by a window below it.
  HWND top_level = hwnd;
  while ((GetWindowLongW(top_level, GWL_STYLE) & WS_CHILD) != 0 && GetParent(top_level) != nullptr) {
    top_level = GetParent(top_level);
  }
  state->dropped = true;
  HWND list = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kDropListClass, u"",
                              WS_POPUP | WS_BORDER | (bar ? WS_VSCROLL : 0), place.left, place.top,
                              place.right - place.left, place.bottom - place.top, top_level, nullptr, nullptr,
                              reinterpret_cast<LPVOID>(hwnd));
  if (list == nullptr) {
    state->dropped = false;
    return;
  }
  state->drop_list = list;
  state->previous_grab = SetInputGrab(list);
  Highlight(list, *state, state->current >= 0 ? state->current : 0);
  ShowWindow(list, SW_SHOWNOACTIVATE);
  InvalidateRect(hwnd, nullptr, FALSE);
}

enum class Close { kChoose, kCancel, kQuiet };

// Closes the open list: a choice takes the lit row (CBN_SELCHANGE when it differs),
// then CBN_SELENDOK or CBN_SELENDCANCEL and CBN_CLOSEUP; kQuiet sends nothing (the
// box is going away).
void CloseList(HWND hwnd, Close how) {
  auto state = ControlState<ListState>(hwnd);
  if (state == nullptr || !state->dropped) return;
  state->dropped = false;
  HWND list = state->drop_list;
  state->drop_list = nullptr;
  if (InputGrab() == list) SetInputGrab(state->previous_grab);
  state->previous_grab = nullptr;
  RECT covered{0, 0, 0, 0};
  if (list != nullptr && IsWindow(list)) {
    GetWindowRect(list, &covered);
    DestroyWindow(list);
  }
  RepaintUnder(covered);
  if (how == Close::kQuiet) return;
  const int chosen = state->highlight;
  const bool changed = how == Close::kChoose && chosen >= 0 && chosen != state->current;
  if (changed) {
    ListCommon(hwnd, *state, ListOp::kSetCur, static_cast<WPARAM>(chosen), 0, false);
    ShowChosen(hwnd, *state);
    NotifyParent(hwnd, CBN_SELCHANGE);
  }
  if (!IsWindow(hwnd)) return;
  NotifyParent(hwnd, how == Close::kChoose ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (IsWindow(hwnd)) NotifyParent(hwnd, CBN_CLOSEUP);
}

// Up, Down, Home and End on a closed box choose another row at once.
bool StepChoice(HWND hwnd, UINT key) {
  if (key != VK_UP && key != VK_DOWN && key != VK_HOME && key != VK_END) return false;
  auto state = ControlState<ListState>(hwnd);
  const std::optional<int> row = RowAfterKey(key, state->current, static_cast<int>(state->items.size()), 1);
  if (!row) return false;
  if (*row == state->current) return true;
  ListCommon(hwnd, *state, ListOp::kSetCur, static_cast<WPARAM>(*row), 0, false);
  ShowChosen(hwnd, *state);
  NotifyParent(hwnd, CBN_SELCHANGE);
  return true;
}

// Alt was held with a key: the system key message says so (the Alt key's own state
// may have changed since the key was queued).
bool WithAlt(UINT message) { return message == WM_SYSKEYDOWN; }

// The open list's keys: the lists' keys light a row, Enter (or F4, Alt+Up,
// Alt+Down) chooses it, Escape closes the list unchanged.
void ListKey(HWND list, ListState& state, UINT key, bool alt) {
  if ((key == VK_UP || key == VK_DOWN) && alt) {
    CloseList(state.box, Close::kChoose);
    return;
  }
  if (const std::optional<int> row =
          RowAfterKey(key, state.highlight, static_cast<int>(state.items.size()), RowsInSight(list))) {
    Highlight(list, state, *row);
    return;
  }
  switch (key) {
    case VK_RETURN:
    case VK_F4: CloseList(state.box, Close::kChoose); return;
    case VK_ESCAPE: CloseList(state.box, Close::kCancel); return;
    default: return;
  }
}

// Whether a key press is one the open list acts on (ListKey) or holds (Left and
// Right): such a press is the list's alone.
bool IsListKey(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  const auto key = static_cast<UINT>(message.wParam);
  return RowAfterKey(key, 0, 1, 1).has_value() || key == VK_RETURN || key == VK_F4 || key == VK_ESCAPE ||
         key == VK_LEFT || key == VK_RIGHT;
}

// The row under a point of the list's client area; -1 outside the rows.
int RowAt(HWND list, const ListState& state, POINT at) {
  RECT client;
  GetClientRect(list, &client);
  if (at.x < 0 || at.x >= client.right || at.y < 0 || at.y >= client.bottom) return -1;
  const int row = state.top + at.y / kRowHeight;
  return row < static_cast<int>(state.items.size()) ? row : -1;
}

}  // namespace

LRESULT ComboListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // The list shares the box's items.
    const auto* create = reinterpret_cast<const CREATESTRUCT*>(lparam);
    auto box = reinterpret_cast<HWND>(create != nullptr ? create->lpCreateParams : nullptr);
    std::shared_ptr<WindowData> box_data = FindWindowData(box);
    std::shared_ptr<WindowData> list_data = FindWindowData(list);
    if (box_data == nullptr || list_data == nullptr) return FALSE;
    {
      std::lock_guard<std::mutex> lock(Windows().mutex);
      if (box_data->control_state == nullptr) return FALSE;
      list_data->control_state = box_data->control_state;
    }
    return DefWindowProcW(list, message, wparam, lparam);
  }
  auto state = ControlState<ListState>(list);
  if (state == nullptr || state->box == nullptr) return DefWindowProcW(list, message, wparam, lparam);
  const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  switch (message) {
    case LB_GETCURSEL:
      return state->highlight;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const int row = RowAt(list, *state, at);
      if (row >= 0) {
        Highlight(list, *state, row);
        return 0;
      }
      RECT window;
      GetWindowRect(list, &window);
      POINT screen = at;
      ClientToScreen(list, &screen);
      const bool inside = screen.x >= window.left && screen.x < window.right && screen.y >= window.top &&
                          screen.y < window.bottom;
      // A tap anywhere else (the box too) closes the list; the tap goes no further.
      if (!inside) CloseList(state->box, Close::kCancel);
      return 0;
    }
    case WM_MOUSEMOVE:
      if ((wparam & MK_LBUTTON) != 0) {
        const int row = RowAt(list, *state, at);
        if (row >= 0 && row != state->highlight) Highlight(list, *state, row);
      }
      return 0;
    case WM_LBUTTONUP: {
      const int row = RowAt(list, *state, at);
      if (row >= 0 && row == state->highlight) CloseList(state->box, Close::kChoose);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      ListKey(list, *state, static_cast<UINT>(wparam), WithAlt(message));
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_SYSCHAR:
      return 0;
    case WM_GETDLGCODE: {
      // Its keys are its own: no dialog beneath pre-translates them (CWnd::WalkPreTranslateTree).
      const auto* key = reinterpret_cast<const MSG*>(lparam);
      return DLGC_WANTARROWS | (key != nullptr && IsListKey(*key) ? DLGC_WANTMESSAGE : 0);
    }
    case WM_CANCELMODE:
      CloseList(state->box, Close::kCancel);
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
      return DefWindowProcW(list, message, wparam, lparam);
    default:
      return ListBoxProc(list, message, wparam, lparam);
  }
}

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ListOp op = ComboOp(message);
  if (op != ListOp::kOther) {
    auto state = ControlState<ListState>(hwnd);
    LRESULT result = ListCommon(hwnd, *state, op, wparam, lparam, (StyleOf(hwnd) & CBS_SORT) != 0);
    if (op == ListOp::kSetCur || op == ListOp::kSelect || op == ListOp::kReset ||
        (op == ListOp::kDelete && state->current < 0)) {
      StoreText(hwnd, state->current >= 0 ? state->items[static_cast<size_t>(state->current)].text : u"");
    }
    if (state->drop_list != nullptr && op != ListOp::kGetCur && op != ListOp::kGetText &&
        op != ListOp::kGetTextLen && op != ListOp::kCount && op != ListOp::kGetData && op != ListOp::kFind &&
        op != ListOp::kFindExact) {
      InvalidateRect(state->drop_list, nullptr, TRUE);
    }
    return result;
  }
  switch (message) {
    case WM_NCCREATE: {
      // WS_VSCROLL of a combo box is its drop-down list's; the box shows no bar.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(StyleOf(hwnd) & ~(WS_VSCROLL | WS_HSCROLL)));
      auto state = ControlState<ListState>(hwnd);
      state->box = hwnd;
      state->created_height = reinterpret_cast<const CREATESTRUCTW*>(lparam)->cy;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    case WM_DESTROY:
      CloseList(hwnd, Close::kQuiet);
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case CB_SHOWDROPDOWN:
      if (wparam != 0) {
        OpenList(hwnd);
      } else {
        CloseList(hwnd, Close::kCancel);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return ControlState<ListState>(hwnd)->dropped ? TRUE : FALSE;
    case CB_LIMITTEXT:
      ControlState<ListState>(hwnd)->limit = static_cast<int>(wparam);
      return TRUE;
    case WM_SETTEXT: {
      if (IsDropDownList(hwnd)) {
        auto state = ControlState<ListState>(hwnd);
        int found = FindItem(*state, static_cast<WPARAM>(-1), lparam, true);
        if (found == LB_ERR) return CB_ERR;
        ListCommon(hwnd, *state, ListOp::kSetCur, static_cast<WPARAM>(found), 0, false);
      }
      StoreText(hwnd, TextArg(lparam));
      return TRUE;
    }
    case WM_SETFOCUS:
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      CloseList(hwnd, Close::kCancel);
      if (IsWindow(hwnd)) NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      // A drop-down list box opens from anywhere on the box, an editable one from its arrow.
      RECT client;
      GetClientRect(hwnd, &client);
      const int box_height = BoxHeight(hwnd);
      const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      const bool on_arrow = at.x >= client.right - ComboArrowWidth(box_height) && at.y < box_height;
      if (IsWindow(hwnd) && (IsDropDownList(hwnd) || on_arrow)) {
        if (ControlState<ListState>(hwnd)->dropped) {
          CloseList(hwnd, Close::kCancel);
        } else {
          OpenList(hwnd);
        }
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const auto key = static_cast<UINT>(wparam);
      if (key == VK_F4 || ((key == VK_DOWN || key == VK_UP) && WithAlt(message))) {
        OpenList(hwnd);
        return 0;
      }
      if (message == WM_KEYDOWN && StepChoice(hwnd, key)) return 0;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
