// Driving windows as a person would, for tests of any folder: commands, taps, hardware
// keys, typing into controls, choosing rows, and reading back what controls show.
// Every function may be called from any thread; each returns after the window's
// thread has handled the input (a handler that opens a modal dialog counts as
// handled once the dialog's loop is running).
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/window/window_api.h"

namespace platform::window {

// Waits until the thread has handled everything posted to it before the call (its
// own queue when called on that thread) and then painted every window of it that
// wanted painting, so the screen shows what those messages changed. Returns at once
// for a thread without a queue.
void Flush(DWORD thread_id);
void FlushWindow(HWND window);

// A command as a menu item, toolbar button or accelerator gives it (WM_COMMAND with
// code 0 and no control), sent to the window. Returns the handler's result.
LRESULT SendCommand(HWND window, UINT command_id);

// A tap on a control of a dialog: buttons click (check boxes toggle, radio buttons
// take the check), as a person's tap does. False when the control is missing or
// disabled.
bool ClickControl(HWND dialog, int control_id);

// Replaces what a person typed into an edit (or a combo box's edit): the whole text
// is selected and replaced, within the control's text limit, with EN_CHANGE.
bool TypeText(HWND dialog, int control_id, const std::u16string& text);

// Chooses a row as a person does: list box (LBN_SELCHANGE), combo box
// (CBN_SELCHANGE, CBN_SELENDOK), list view (selected and focused, LVN_ITEMCHANGED,
// NM_CLICK; `activate` adds NM_DBLCLK), tab control (TCN_SELCHANGING, TCN_SELCHANGE).
bool SelectRow(HWND dialog, int control_id, int row, bool activate = false);

// Moves a trackbar as a drag does (WM_HSCROLL/WM_VSCROLL with TB_THUMBPOSITION and
// TB_ENDTRACK to its parent).
bool MoveSlider(HWND dialog, int control_id, int position);

// A stylus tap at a screen point: hit testing picks the window, which gets
// WM_LBUTTONDOWN and WM_LBUTTONUP at client coordinates through its queue. Returns
// the window tapped, null when nothing is there. A tap on the shell's tray goes to
// the shell (see ShellTakesTap), which posts to the icon's window: that window is
// returned once it has handled the tap. While a pop-up menu is open (see
// TrackPopupMenu), taps and hardware keys go to the menu wherever they land.
HWND Tap(POINT screen_point);
// A tap that follows the one before as closely as a person's quick second tap: when
// it lands within the double-tap time and distance on the same window of a class
// with CS_DBLCLKS, the window gets WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN
// (see PostStylusDown). Tap and Drag start anew, as after a pause.
HWND TapAgain(POINT screen_point);
// Two taps at one point, queued together: a double tap for a window whose class
// asks for them, however long the window takes over the first.
HWND DoubleTap(POINT screen_point);

// A stylus drag: down at `from`, moves in `steps` equal steps, up at `to`. After the
// press, the window that took the capture (SetCapture) gets the moves and the release,
// as on the handset. Returns the window pressed.
HWND Drag(POINT from, POINT to, int steps = 4);

// Hardware keys: WM_KEYDOWN / WM_KEYUP through the queue of the focus window of the
// foreground window's thread (see keybd_event), then waits for them to be handled.
void PressKey(UINT virtual_key);
void ReleaseKey(UINT virtual_key);
void TapKey(UINT virtual_key);

// What a control shows: its text; for a list box or combo box without text, the
// chosen row's text.
std::u16string ControlText(HWND dialog, int control_id);
std::u16string WindowText(HWND window);
// A row (and column, for list views) of a list box, combo box, list view or tab.
std::u16string RowText(HWND dialog, int control_id, int row, int column = 0);
int RowCount(HWND dialog, int control_id);
// The chosen row, -1 for none.
int SelectedRow(HWND dialog, int control_id);
bool IsChecked(HWND dialog, int control_id);
bool IsEnabled(HWND dialog, int control_id);
bool IsShown(HWND dialog, int control_id);

// Waits (real time, up to timeout_ms) until a visible top-level window with the
// title (and class, when given) exists in this process (in another process: exists),
// and its thread has finished opening it; null when none appeared.
HWND WaitForWindow(LPCWSTR title, LPCWSTR class_name, DWORD timeout_ms);
// Waits until the window is gone; false on timeout.
bool WaitForWindowGone(HWND window, DWORD timeout_ms);

}  // namespace platform::window
