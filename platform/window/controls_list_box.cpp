// The list box: rows from the shared list items, a top row and a scroll bar with
// WS_VSCROLL, taps and the lists' keys choose a row.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/controls_internal.h"
#include "platform/window/controls_list_items.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

// Answers a list box's messages by keeping a top row and a chosen row over the items. ListBoxProc
// passes the messages shared with combo boxes to ListCommon and handles scrolling, selection
// flags, taps, keys and focus itself. Code that moves the top row may leave it out of range,
// because UpdateListBoxBar must run afterwards to clamp it and set the bar to match. The parent is
// told of taps, keys and focus only with LBS_NOTIFY, and is not told when a message sets the
// choice.
int ListBoxRowsPerPage(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max(1, static_cast<int>(client.bottom / kRowHeight));
}

// Keeps the top row within the rows (the chosen one in sight when `show_current`)
// and the bar in step.
void UpdateListBoxBar(HWND hwnd, ListState& state, bool show_current) {
  const int rows = static_cast<int>(state.items.size());
  const int per_page = ListBoxRowsPerPage(hwnd);
  // Scrolls by the least that shows the chosen row. With 6 rows in sight, top 0 and row 9 chosen,
  // top becomes 9 - 6 + 1 = 4, and rows 4 to 9 show.
  if (show_current && state.current >= 0) {
    if (state.current < state.top) state.top = state.current;
    if (state.current >= state.top + per_page) state.top = state.current - per_page + 1;
  }
  // Callers may pass a top such as -1 or the row count. With 8 rows and 6 in sight the last top is
  // 2; when all rows fit it is 0.
  state.top = std::clamp(state.top, 0, std::max(0, rows - per_page));
  if (!state.vertical_bar) return;
  // With the range ending at the last row's index and a page of per_page, the bar's last position
  // is rows - per_page, the same limit as the clamp.
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(rows - 1, 0),
                 static_cast<UINT>(per_page), state.top, 0};
  SetScrollInfo(hwnd, SB_VERT, &bar, TRUE);
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ListOp op = ListBoxOp(message);
  if (op != ListOp::kOther) {
    auto state = ControlState<ListState>(hwnd);
    const LRESULT result = ListCommon(hwnd, *state, op, wparam, lparam, (StyleOf(hwnd) & LBS_SORT) != 0);
    // Of the shared messages, these are the ones that can change the row count or the chosen row.
    // Choosing scrolls the row into sight; adding or deleting does not.
    if (op == ListOp::kAdd || op == ListOp::kInsert || op == ListOp::kDelete || op == ListOp::kReset ||
        op == ListOp::kSetCur || op == ListOp::kSelect) {
      UpdateListBoxBar(hwnd, *state, op == ListOp::kSetCur || op == ListOp::kSelect);
    }
    return result;
  }
  switch (message) {
    case WM_CREATE: {
      auto state = ControlState<ListState>(hwnd);
      state->vertical_bar = (StyleOf(hwnd) & WS_VSCROLL) != 0;
      UpdateListBoxBar(hwnd, *state, false);
      return 0;
    }
    case WM_SIZE:
    case WM_VSCROLL: {
      auto state = ControlState<ListState>(hwnd);
      // WM_SIZE needs only the clamp and repaint below: with 20 rows and top 15, growing from 5 to
      // 10 rows in sight brings top back to 10.
      if (message == WM_VSCROLL) {
        const int per_page = ListBoxRowsPerPage(hwnd);
        const int rows = static_cast<int>(state->items.size());
        switch (LOWORD(wparam)) {
          case SB_LINEUP: --state->top; break;
          case SB_LINEDOWN: ++state->top; break;
          case SB_PAGEUP: state->top -= per_page; break;
          case SB_PAGEDOWN: state->top += per_page; break;
          case SB_THUMBPOSITION:
          case SB_THUMBTRACK: state->top = static_cast<SHORT>(HIWORD(wparam)); break;
          case SB_TOP: state->top = 0; break;
          case SB_BOTTOM: state->top = rows; break;
          default: break;
        }
      }
      UpdateListBoxBar(hwnd, *state, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETTOPINDEX:
      return ControlState<ListState>(hwnd)->top;
    case LB_SETTOPINDEX: {
      auto state = ControlState<ListState>(hwnd);
      state->top = static_cast<int>(wparam);
      UpdateListBoxBar(hwnd, *state, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_SETSEL: {
      auto state = ControlState<ListState>(hwnd);
      // Cut to 32 bits so that -1, which stands for every row, is recognised however the caller
      // widened it. Only the flags change; `current` stays.
      auto index = static_cast<int>(static_cast<LONG>(lparam));
      for (size_t i = 0; i < state->items.size(); ++i) {
        if (index == -1 || static_cast<int>(i) == index) state->items[i].selected = wparam != 0;
      }
      return 0;
    }
    case LB_GETSEL: {
      auto state = ControlState<ListState>(hwnd);
      auto index = static_cast<size_t>(wparam);
      return index < state->items.size() ? (state->items[index].selected ? 1 : 0) : LB_ERR;
    }
    case LB_GETSELCOUNT: {
      auto state = ControlState<ListState>(hwnd);
      return std::count_if(state->items.begin(), state->items.end(), [](const ListItem& i) { return i.selected; });
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      auto state = ControlState<ListState>(hwnd);
      int index = state->top + GET_Y_LPARAM(lparam) / kRowHeight;
      // A tap below the last row, or on the row already chosen, changes nothing and sends no
      // LBN_SELCHANGE.
      if (index >= 0 && index < static_cast<int>(state->items.size()) && index != state->current) {
        ListCommon(hwnd, *state, ListOp::kSetCur, static_cast<WPARAM>(index), 0, false);
        if ((StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_SELCHANGE);
      }
      // The second press of a double tap chooses as a press does, then tells the parent.
      if (message == WM_LBUTTONDBLCLK && (StyleOf(hwnd) & LBS_NOTIFY) != 0 && IsWindow(hwnd)) {
        // IsWindow comes first because the parent may have destroyed the list while handling
        // LBN_SELCHANGE.
        NotifyParent(hwnd, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      auto state = ControlState<ListState>(hwnd);
      const std::optional<int> row = RowAfterKey(static_cast<UINT>(wparam), state->current,
                                                 static_cast<int>(state->items.size()), ListBoxRowsPerPage(hwnd));
      if (!row) return DefWindowProcW(hwnd, message, wparam, lparam);
      // At either end a key can give the row already chosen: it is scrolled back into sight, but
      // the parent is not told.
      const bool changed = *row != state->current;
      if (changed) ListCommon(hwnd, *state, ListOp::kSetCur, static_cast<WPARAM>(*row), 0, false);
      UpdateListBoxBar(hwnd, *state, true);
      InvalidateRect(hwnd, nullptr, TRUE);
      if (changed && (StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_SELCHANGE);
      return 0;
    }
    case WM_SETFOCUS:
      if ((StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if ((StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
