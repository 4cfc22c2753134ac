// The progress bar: a position within a range, set, moved or stepped.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

// Keeps a progress bar's range, position and step per window and answers the PBM_ messages that
// read or change them. Setting, moving and stepping share one path: work out the wanted position,
// bring it into the range, ask for a repaint and return the position held before. Painting is left
// to DefWindowProcW with the other messages.
struct ProgressState {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  int step = 10;
};

}  // namespace

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      auto state = ControlState<ProgressState>(hwnd);
      // The old range goes back as two 16-bit halves, so limits set through PBM_SETRANGE32 come
      // back cut to their low 16 bits.
      LRESULT old = MAKELONG(static_cast<WORD>(state->minimum), static_cast<WORD>(state->maximum));
      if (message == PBM_SETRANGE) {
        state->minimum = LOWORD(lparam);
        state->maximum = HIWORD(lparam);
      } else {
        state->minimum = static_cast<int>(wparam);
        state->maximum = static_cast<int>(static_cast<LONG>(lparam));
      }
      // The upper bound is never below the minimum, because std::clamp needs ordered bounds. A
      // range of 50 to 10 puts the position at 50.
      state->position = std::clamp(state->position, state->minimum, std::max(state->minimum, state->maximum));
      return old;
    }
    case PBM_SETPOS:
    case PBM_DELTAPOS:
    case PBM_STEPIT: {
      auto state = ControlState<ProgressState>(hwnd);
      int old = state->position;
      int wanted = message == PBM_SETPOS ? static_cast<int>(wparam)
                   : message == PBM_DELTAPOS ? old + static_cast<int>(wparam)
                                             : old + state->step;
      // Only a step past the maximum wraps, carrying the excess over: in 0 to 100, 95 plus 10
      // gives 105 and lands on 5, while 90 plus 10 rests at 100.
      if (message == PBM_STEPIT && wanted > state->maximum) wanted = state->minimum + (wanted - state->maximum);
      state->position = std::clamp(wanted, state->minimum, std::max(state->minimum, state->maximum));
      InvalidateRect(hwnd, nullptr, FALSE);
      return old;
    }
    case PBM_SETSTEP: {
      auto state = ControlState<ProgressState>(hwnd);
      int old = state->step;
      state->step = static_cast<int>(wparam);
      return old;
    }
    case PBM_GETPOS:
      return ControlState<ProgressState>(hwnd)->position;
    case PBM_GETRANGE: {
      auto state = ControlState<ProgressState>(hwnd);
      return wparam != 0 ? state->minimum : state->maximum;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
