// The trackbar: a position within a range, moved by keys, with scroll
// notifications to the parent.
#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/window/control_layout.h"
#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window::controls {
namespace {

// Maps a position in a range to a thumb along a channel and back, and moves it by keys, page taps
// and dragging. CentreOf turns a position into pixels and PositionAt turns pixels into a position;
// ThumbRect, used for hit tests and TBM_GETTHUMBRECT, builds on the first. Moves go through
// MoveTo, which keeps the range and asks for a repaint, and then ScrollParent reports the
// resulting position. A drag lives in dragging and grip from button down until the button is
// released or capture is lost.
struct TrackbarState {
  int minimum = 0;
  int maximum = 100;
  int position = 0;
  int page = 20;
  int line = 1;
  bool dragging = false;  // the thumb follows the stylus
  int grip = 0;           // where on the thumb the stylus took it, along the channel
  UINT held_key = 0;      // a key whose release ends the move
};

constexpr int kThumb = 10;  // the thumb's length along the channel

bool Vertical(HWND hwnd) { return (StyleOf(hwnd) & TBS_VERT) != 0; }

// The channel: the track the thumb's centre runs along, inset by half a thumb.
RECT ChannelRect(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  if (Vertical(hwnd)) {
    const int cx = (client.left + client.right) / 2;
    return RECT{cx - 2, client.top + kThumb / 2, cx + 2, client.bottom - kThumb / 2};
  }
  const int cy = (client.top + client.bottom) / 2;
  return RECT{client.left + kThumb / 2, cy - 2, client.right - kThumb / 2, cy + 2};
}

int ChannelLength(HWND hwnd) {
  const RECT channel = ChannelRect(hwnd);
  // A window shorter than the thumb would give a negative length, so it counts as 0.
  return std::max<int>(0, Vertical(hwnd) ? channel.bottom - channel.top : channel.right - channel.left);
}

// The thumb's centre along the channel for a position.
int CentreOf(HWND hwnd, const TrackbarState& state, int position) {
  // A range of a single position would divide by zero, so the span is at least 1 and the thumb
  // rests at the start.
  const int span = std::max(1, state.maximum - state.minimum);
  // The product is taken in 64 bits because a wide range times the length can overflow an int. For
  // 0 to 100 on a channel of 200, position 50 gives 100 along and a centre of 105.
  const int along = static_cast<int>(static_cast<int64_t>(std::clamp(position, state.minimum, state.maximum) -
                                                          state.minimum) *
                                     ChannelLength(hwnd) / span);
  return kThumb / 2 + along;
}

// The position nearest to a thumb centre along the channel.
int PositionAt(HWND hwnd, const TrackbarState& state, int centre) {
  const int length = ChannelLength(hwnd);
  // With no channel to divide by, the minimum is the answer.
  if (length <= 0) return state.minimum;
  const int along = std::clamp(centre - kThumb / 2, 0, length);
  const int span = state.maximum - state.minimum;
  // Adding half the length rounds to the nearest position instead of down. For 0 to 100 over 200
  // pixels, a centre of 106 is 101 along, and (10100 + 100) / 200 gives 51.
  return state.minimum + static_cast<int>((static_cast<int64_t>(along) * span + length / 2) / length);
}

// The thumb is kThumb long along the channel and fills the other direction but for 2 pixels on
// each side.
RECT ThumbRect(HWND hwnd, const TrackbarState& state) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int centre = CentreOf(hwnd, state, state.position);
  if (Vertical(hwnd)) {
    return RECT{client.left + 2, client.top + centre - kThumb / 2, client.right - 2, client.top + centre + kThumb / 2};
  }
  return RECT{client.left + centre - kThumb / 2, client.top + 2, client.left + centre + kThumb / 2, client.bottom - 2};
}

int Along(HWND hwnd, LPARAM lparam) { return Vertical(hwnd) ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam); }

// Only the low 16 bits of the position fit beside the code; a parent with a wider range can read
// the full value with TBM_GETPOS. The call waits for the parent's handler to return.
void ScrollParent(HWND hwnd, WORD code, int position) {
  HWND parent = GetParent(hwnd);
  if (parent == nullptr) return;
  UINT message = Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(parent, message, MAKEWPARAM(code, static_cast<WORD>(position)), reinterpret_cast<LPARAM>(hwnd));
}

// Moves the thumb; true when the position changed.
bool MoveTo(HWND hwnd, TrackbarState& state, int position) {
  // Callers may pass positions outside the range, such as a page beyond the end. The upper bound
  // is raised to the minimum when the range is reversed, since std::clamp needs ordered bounds.
  position = std::clamp(position, state.minimum, std::max(state.minimum, state.maximum));
  if (position == state.position) return false;
  state.position = position;
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

// A key's move: the code and the new position; false for keys a trackbar ignores.
bool KeyMove(const TrackbarState& state, UINT key, WORD* code, int* position) {
  switch (key) {
    case VK_RIGHT:
    case VK_DOWN: *code = TB_LINEDOWN; *position = state.position + state.line; return true;
    case VK_LEFT:
    case VK_UP: *code = TB_LINEUP; *position = state.position - state.line; return true;
    case VK_NEXT: *code = TB_PAGEDOWN; *position = state.position + state.page; return true;
    case VK_PRIOR: *code = TB_PAGEUP; *position = state.position - state.page; return true;
    case VK_HOME: *code = TB_TOP; *position = state.minimum; return true;
    case VK_END: *code = TB_BOTTOM; *position = state.maximum; return true;
    default: return false;
  }
}

}  // namespace

LRESULT TrackbarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case TBM_GETPOS: return ControlState<TrackbarState>(hwnd)->position;
    case TBM_GETRANGEMIN: return ControlState<TrackbarState>(hwnd)->minimum;
    case TBM_GETRANGEMAX: return ControlState<TrackbarState>(hwnd)->maximum;
    case TBM_SETPOS: {
      auto state = ControlState<TrackbarState>(hwnd);
      MoveTo(hwnd, *state, static_cast<int>(static_cast<LONG>(lparam)));
      return 0;
    }
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
      auto state = ControlState<TrackbarState>(hwnd);
      if (message == TBM_SETRANGE) {
        // The halves are read as signed 16-bit numbers, so a low word of 0xFFF6 is a minimum of
        // -10.
        state->minimum = static_cast<SHORT>(LOWORD(lparam));
        state->maximum = static_cast<SHORT>(HIWORD(lparam));
      } else if (message == TBM_SETRANGEMIN) {
        state->minimum = static_cast<int>(static_cast<LONG>(lparam));
      } else {
        state->maximum = static_cast<int>(static_cast<LONG>(lparam));
      }
      // A range that no longer holds the position pulls it to the nearer end, without telling the
      // parent.
      state->position = std::clamp(state->position, state->minimum, std::max(state->minimum, state->maximum));
      InvalidateRect(hwnd, nullptr, TRUE);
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
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT: {
      auto* rect = reinterpret_cast<RECT*>(lparam);
      if (rect != nullptr) {
        *rect = message == TBM_GETCHANNELRECT ? ChannelRect(hwnd) : ThumbRect(hwnd, *ControlState<TrackbarState>(hwnd));
      }
      return 0;
    }
    case WM_KEYDOWN: {
      auto state = ControlState<TrackbarState>(hwnd);
      WORD code = 0;
      int position = 0;
      if (!KeyMove(*state, static_cast<UINT>(wparam), &code, &position)) return 0;
      // Kept so that WM_KEYUP can tell the end of this move from the release of an unrelated key.
      // A second movement key pressed meanwhile takes its place.
      state->held_key = static_cast<UINT>(wparam);
      MoveTo(hwnd, *state, position);
      // Sent even when the thumb was already at the end and did not move. The position comes from
      // the state, after clamping, not from KeyMove.
      ScrollParent(hwnd, code, state->position);
      return 0;
    }
    case WM_KEYUP: {
      auto state = ControlState<TrackbarState>(hwnd);
      if (state->held_key == 0 || state->held_key != wparam) return 0;
      state->held_key = 0;
      ScrollParent(hwnd, TB_ENDTRACK, state->position);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Focus brings the following key presses here, so a tap can be continued with the arrow
      // keys.
      SetFocus(hwnd);
      auto state = ControlState<TrackbarState>(hwnd);
      const RECT thumb = ThumbRect(hwnd, *state);
      const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      // Capture keeps moves and the release coming when the stylus leaves the window. It is taken
      // for a channel tap as well, because WM_LBUTTONUP sends TB_ENDTRACK only while this window
      // holds it.
      SetCapture(hwnd);
      const int centre = CentreOf(hwnd, *state, state->position);
      if (at.x >= thumb.left && at.x < thumb.right && at.y >= thumb.top && at.y < thumb.bottom) {
        state->dragging = true;
        // The distance from the centre is kept so the thumb does not jump when taken off centre.
        // With the centre at 105 and a press at 108, grip is 3, and a move to 118 puts the centre
        // at 115.
        state->grip = Along(hwnd, lparam) - centre;
        return 0;
      }
      // A tap on the channel moves a page towards the tap.
      const bool before = Along(hwnd, lparam) < centre;
      MoveTo(hwnd, *state, state->position + (before ? -state->page : state->page));
      ScrollParent(hwnd, before ? TB_PAGEUP : TB_PAGEDOWN, state->position);
      return 0;
    }
    case WM_MOUSEMOVE: {
      auto state = ControlState<TrackbarState>(hwnd);
      if (!state->dragging) return 0;
      // The parent hears only of moves that change the position, so small movements within one
      // position send nothing.
      if (MoveTo(hwnd, *state, PositionAt(hwnd, *state, Along(hwnd, lparam) - state->grip))) {
        ScrollParent(hwnd, TB_THUMBTRACK, state->position);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      auto state = ControlState<TrackbarState>(hwnd);
      // A release without capture did not end a press held here, so it sends no notification.
      if (GetCapture() != hwnd) return 0;
      // The flag is saved first because ReleaseCapture sends WM_CAPTURECHANGED, whose handler
      // clears it.
      const bool dragged = state->dragging;
      state->dragging = false;
      ReleaseCapture();
      // A drag reports its final position before the end of the move; a page tap has already sent
      // its code and gets only TB_ENDTRACK.
      if (dragged) ScrollParent(hwnd, TB_THUMBPOSITION, state->position);
      ScrollParent(hwnd, TB_ENDTRACK, state->position);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing capture to another window ends the drag where it stands: the position is kept, and
      // later moves no longer affect it.
      ControlState<TrackbarState>(hwnd)->dragging = false;
      return 0;
    case WM_GETDLGCODE:
      // In a dialog, arrow keys would otherwise move the focus between controls and never reach
      // WM_KEYDOWN here.
      return DLGC_WANTARROWS;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace platform::window::controls
