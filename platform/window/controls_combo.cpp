// The combo box: the shared list items, the chosen row shown in the box.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/controls_internal.h"
#include "platform/window/controls_list_items.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ListOp op = ComboOp(message);
  if (op != ListOp::kOther) {
    auto state = ControlState<ListState>(hwnd);
    LRESULT result = ListCommon(hwnd, *state, op, wparam, lparam, (StyleOf(hwnd) & CBS_SORT) != 0);
    if (op == ListOp::kSetCur || op == ListOp::kSelect || op == ListOp::kReset ||
        (op == ListOp::kDelete && state->current < 0)) {
      StoreText(hwnd, state->current >= 0 ? state->items[static_cast<size_t>(state->current)].text : u"");
    }
    return result;
  }
  switch (message) {
    case WM_NCCREATE:
      // WS_VSCROLL of a combo box is its drop-down list's; the box shows no bar.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(StyleOf(hwnd) & ~(WS_VSCROLL | WS_HSCROLL)));
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case CB_SHOWDROPDOWN: {
      auto state = ControlState<ListState>(hwnd);
      bool drop = wparam != 0;
      if (drop != state->dropped) {
        state->dropped = drop;
        NotifyParent(hwnd, drop ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return TRUE;
    }
    case CB_GETDROPPEDSTATE:
      return ControlState<ListState>(hwnd)->dropped ? TRUE : FALSE;
    case CB_LIMITTEXT:
      ControlState<ListState>(hwnd)->limit = static_cast<int>(wparam);
      return TRUE;
    case WM_SETTEXT: {
      if ((StyleOf(hwnd) & 0x3) == CBS_DROPDOWNLIST) {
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
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      ComboBoxProc(hwnd, CB_SHOWDROPDOWN, !ControlState<ListState>(hwnd)->dropped, 0);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
