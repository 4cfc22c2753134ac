// Static text: text, an icon or a bitmap; taps notify the parent with SS_NOTIFY.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

// Keeps one image handle per window and reports clicks to the parent when the style asks for it.
// The handle is only stored and handed back; this code destroys neither the old image nor the new
// one.
struct StaticState {
  HANDLE image = nullptr;
};

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case STM_SETICON:
    case STM_SETIMAGE: {
      auto state = ControlState<StaticState>(hwnd);
      HANDLE old = state->image;
      // STM_SETICON carries the handle in wparam, STM_SETIMAGE in lparam.
      state->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wparam : static_cast<WPARAM>(lparam));
      // Erasing the background keeps parts of a larger old image from staying around a smaller new
      // one.
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(ControlState<StaticState>(hwnd)->image);
    case WM_LBUTTONUP:
      if ((StyleOf(hwnd) & SS_NOTIFY) != 0) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if ((StyleOf(hwnd) & SS_NOTIFY) != 0) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
