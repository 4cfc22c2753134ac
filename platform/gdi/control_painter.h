// The plain look of the window system's built-in controls and dialogs, drawn
// from what the controls answer to their own messages (text, check state,
// selection, items) and the colours their parent gives through WM_CTLCOLOR*.
#pragma once

#include "platform/base/types.h"

namespace platform {

// Paints the window's plain look into dc (a context of its client area) when it
// is a built-in control ("BUTTON" other than owner-drawn, "STATIC", "EDIT",
// "LISTBOX", "COMBOBOX", "SysListView32", "msctls_trackbar32",
// "SysTabControl32", "msctls_progress32") or, when erase is set, a dialog
// ("#32770": its background, as its erase would); false for other windows. The
// paint hook calls it before the window's own painting, so a subclass that paints
// draws over it. Window thread.
bool PaintStandardControl(HWND hwnd, HDC dc, bool erase = true);

// Draws the window's shown scroll bars (WS_VSCROLL, WS_HSCROLL) beside its client
// area: arrows at both ends, the track, and the thumb where the bar's position
// puts it. The paint hook calls it with every paint of the window.
void PaintScrollBars(HWND hwnd);

}  // namespace platform
