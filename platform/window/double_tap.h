// Double taps: what makes a second press a WM_LBUTTONDBLCLK, and the stylus press
// that the display and the test drivers post through it.
#pragma once

#include "platform/base/types.h"

// The rectangle around a first tap within which a second one makes a double tap,
// for GetSystemMetrics (8 by 8: a stylus drifts a little between two taps).
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;

// Milliseconds between two taps that make a double tap (500).
UINT GetDoubleClickTime();

namespace platform::window {
// The stylus going down at a screen point over `target` (a window of this process):
// posts WM_LBUTTONDOWN, or WM_LBUTTONDBLCLK when the target's class has CS_DBLCLKS
// and the press before went to the same window no longer than GetDoubleClickTime()
// ago, within the SM_CXDOUBLECLK by SM_CYDOUBLECLK rectangle centred on it. The
// press after a double tap starts anew. Any thread.
void PostStylusDown(HWND target, POINT screen_point);
}  // namespace platform::window
