// Between the built-in controls and their painter (platform/gdi/control_painter):
// what only drawing can measure, handed to the control so that taps land where
// the painter drew. Private to the platform layer.
#pragma once

#include "platform/base/types.h"

namespace platform::window {

// Tab control. The painter gives the width of every tab (wParam the count, lParam
// an int array); the control lays the tabs out from its first shown tab and, while
// they do not fit, keeps two scroll arrows at the right end of the strip. Then:
// kTabGetItemRect (wParam the tab, lParam RECT*) gives a tab's place in the strip,
// FALSE while the tab is scrolled out of sight; kTabGetArrows (lParam RECT*) the
// place of the two arrows (the left one first, each half), FALSE when there are
// none. The strip is kTabStripHeight pixels tall.
inline constexpr UINT kTabSetWidths = 0x13F0;
inline constexpr UINT kTabGetItemRect = 0x13F1;
inline constexpr UINT kTabGetArrows = 0x13F2;
inline constexpr int kTabStripHeight = 20;
inline constexpr int kTabArrowWidth = 13;

}  // namespace platform::window
