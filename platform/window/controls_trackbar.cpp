// The trackbar: a position within a range, moved by keys, with scroll
// notifications to the parent.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

struct TrackbarState {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  int page = 20;
  int line = 1;
};

void ScrollParent(HWND hwnd, WORD code, int position) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return;
  UINT message = (StyleOf(hwnd) & TBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(parent, message, MAKEWPARAM(code, static_cast<WORD>(position)), reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

LRESULT TrackbarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TBM_GETPOS: return ControlState<TrackbarState>(hwnd)->position;
    case TBM_GETRANGEMIN: return ControlState<TrackbarState>(hwnd)->minimum;
    case TBM_GETRANGEMAX: return ControlState<TrackbarState>(hwnd)->maximum;
    case TBM_SETPOS: {
      auto state = ControlState<TrackbarState>(hwnd);
      state->position = std::clamp(static_cast<int>(static_cast<LONG>(lparam)), state->minimum, state->maximum);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
      auto state = ControlState<TrackbarState>(hwnd);
      if (message == TBM_SETRANGE) {
        state->minimum = static_cast<SHORT>(LOWORD(lparam));
        state->maximum = static_cast<SHORT>(HIWORD(lparam));
      } else if (message == TBM_SETRANGEMIN) {
        state->minimum = static_cast<int>(static_cast<LONG>(lparam));
      } else {
        state->maximum = static_cast<int>(static_cast<LONG>(lparam));
      }
      state->position = std::clamp(state->position, state->minimum, std::max(state->minimum, state->maximum));
      return 0;
    }
    case TBM_SETPAGESIZE: {
      auto state = ControlState<TrackbarState>(hwnd);
      int old = state->page;
      state->page = static_cast<int>(static_cast<LONG>(lparam));
      return old;
    }
    case TBM_GETPAGESIZE: return ControlState<TrackbarState>(hwnd)->page;
    case TBM_SETLINESIZE: {
      auto state = ControlState<TrackbarState>(hwnd);
      int old = state->line;
      state->line = static_cast<int>(static_cast<LONG>(lparam));
      return old;
    }
    case TBM_GETLINESIZE: return ControlState<TrackbarState>(hwnd)->line;
    case WM_KEYDOWN: {
      auto state = ControlState<TrackbarState>(hwnd);
      int step = 0;
      WORD code = TB_ENDTRACK;
      if (wparam == VK_RIGHT || wparam == VK_DOWN) { step = state->line; code = TB_LINEDOWN; }
      if (wparam == VK_LEFT || wparam == VK_UP) { step = -state->line; code = TB_LINEUP; }
      if (wparam == VK_NEXT) { step = state->page; code = TB_PAGEDOWN; }
      if (wparam == VK_PRIOR) { step = -state->page; code = TB_PAGEUP; }
      if (step == 0) return 0;
      state->position = std::clamp(state->position + step, state->minimum, state->maximum);
      ScrollParent(hwnd, code, state->position);
      ScrollParent(hwnd, TB_ENDTRACK, state->position);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
