// Between the built-in controls and their painter (platform/gdi/control_painter):
// what only drawing can measure, handed to the control so that taps land where
// the painter drew. Private to the platform layer.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/window/styles.h"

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

// Trackbar: the painter draws the channel and the thumb where the control's
// TBM_GETCHANNELRECT and TBM_GETTHUMBRECT (lParam RECT*, client coordinates) place them.
inline constexpr UINT TBM_GETTHUMBRECT = 0x0400 + 25;
inline constexpr UINT TBM_GETCHANNELRECT = 0x0400 + 26;

// Combo box. Its box is as tall as one row of its font (text_height, the font's
// tmHeight) with a margin, within its client height (the rest is the height its
// drop-down list may take); the arrow is the box's right end.
inline int ComboBoxHeight(int text_height, int client_height) {
  const int row = text_height + 2 > 4 ? text_height + 2 : 4;
  return client_height < row + 4 ? client_height : row + 4;
}
inline int ComboArrowWidth(int box_height) { return box_height < 16 ? box_height : 16; }

// Single-line edit. Its text stands 3 pixels inside the client area on each side,
// placed as ES_CENTER / ES_RIGHT say; the caret stands before character n at this
// left edge plus the width of the first n shown characters.
inline int EditTextLeft(DWORD style, const RECT& client, int text_width) {
  const int left = client.left + 3;
  const int right = client.right - 3;
  if ((style & ES_CENTER) != 0) return left + (right - left - text_width) / 2;
  if ((style & ES_RIGHT) != 0) return right - text_width;
  return left;
}

// Edit. kEditGetCaret answers the caret's position: the selection's end that moves
// (EM_GETSEL gives the selection's ends in order).
inline constexpr UINT kEditGetCaret = 0x13F8;
// Its text stands in the client area less 3 pixels at each side and 1 at the
// top and bottom.
RECT EditTextArea(const RECT& client);
// Multi-line edit: its lines as drawn and as the caret keys walk them, each
// [start, end) of the shown text: broken at line ends ("\r\n", '\n' or '\r') and
// wrapped after blanks to width pixels, measured with the font selected into dc.
// The blanks at a wrap and the line ends belong to no line. At least one line.
struct EditLine {
  size_t start = 0;
  size_t end = 0;
};
std::vector<EditLine> EditLines(HDC dc, std::u16string_view text, int width);
// The line showing a caret at position: the last line starting at or before it.
size_t EditLineOf(const std::vector<EditLine>& lines, size_t position);

}  // namespace platform::window
