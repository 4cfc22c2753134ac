// The notification bubble's drawing on the screen, private to the shell.
#pragma once

#include "platform/base/types.h"

namespace platform::shell {

// Draws the newest shown bubble as a box above the windows and the shell's bar,
// makes its box the screen's bubble overlay, and has the windows repaint what the
// previous box uncovered. Called after every change of the bubbles, never under the
// shell's state lock. Any thread.
void RefreshBubble();

// A stylus tap at a screen point. Inside the box: on a button, presses it as
// PressNotificationButton does and *reached is the sink (null elsewhere in the box). false, with *reached null,
// when the point lies outside the box.
bool TapBubble(POINT screen_point, HWND* reached);

}  // namespace platform::shell
