// What the shell shows, as tests and the desktop screen read it, and the user's taps
// on it. The state belongs to the process. Thread-safe; nothing here calls a program
// under a lock (taps are posted messages).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/shell/shell.h"

namespace platform::shell {

struct TrayIconState {
  HWND window = nullptr;
  UINT id = 0;
  UINT callback_message = 0;  // 0 without NIF_MESSAGE
  HICON icon = nullptr;
  std::u16string tip;
};

struct NotificationState {
  CLSID clsid{};
  DWORD id = 0;
  SHNP priority = SHNP_INFORM;
  DWORD duration_seconds = 0;
  HICON icon = nullptr;
  DWORD flags = 0;
  HWND sink = nullptr;
  std::u16string html;
  std::u16string title;
  LPARAM lparam = 0;
  DWORD shown_tick = 0;  // GetTickCount when added (or its duration last changed)
};

struct InputPanelState {
  bool up = false;
  HWND last_window = nullptr;    // the window of the last SHSipPreference call
  SIPSTATE last_state = SIP_UNCHANGED;
  int calls = 0;                 // SHSipPreference calls that succeeded
};

struct InputMethodState {
  DWORD conversion = 0;
  DWORD sentence = 0;
  int set_calls = 0;  // ImmSetConversionStatus calls
  int open_contexts = 0;  // ImmGetContext results not yet released
};

// The icons in the order they were added.
std::vector<TrayIconState> TrayIcons();
std::optional<TrayIconState> FindTrayIcon(HWND window, UINT id);

// The bubbles shown, oldest first.
std::vector<NotificationState> Notifications();
std::optional<NotificationState> FindNotification(const CLSID& clsid, DWORD id);

InputPanelState InputPanel();
InputMethodState InputMethod();

// The tray as the screen shows it: the right end of the shell's bar, the strip of
// kTrayBarHeight rows at the bottom of the screen below the windows' work area. It
// holds the icons right-aligned in the order added, each 16 x 16 in a cell
// kTrayCellWidth wide, and lies above every window (window contexts never draw
// there). It is drawn again whenever an icon is added, changed or removed.
inline constexpr int kTrayBarHeight = 26;
inline constexpr int kTrayCellWidth = 18;
// The tray's rectangle on the screen; empty while there is no icon.
RECT TrayArea();
// The screen square where icon (window, id) is drawn; nullopt when there is none.
std::optional<RECT> TrayIconRect(HWND window, UINT id);
// A stylus tap at a screen point. In the tray: on an icon with a callback message,
// posts it to the icon's window with wParam the icon's id, lParam WM_LBUTTONDOWN,
// then again with WM_LBUTTONUP, and *reached is that window (null elsewhere in the
// tray). false, with *reached null, when the point lies outside the tray.
bool TapTray(POINT screen_point, HWND* reached);

// The user taps the icon: posts its callback message with wParam the icon's id and
// lParam mouse_message (WM_LBUTTONDOWN by default). false when there is no such icon,
// it has no callback message, or the post fails.
bool TapTrayIcon(HWND window, UINT id, UINT mouse_message);

// The newest bubble (of priority SHNP_INFORM) as the screen shows it: a box above
// every window, just over the shell's bar, with the title in bold, the HTML body's
// text and the body's buttons in a row at the box's bottom. A tap on a button
// presses it (PressNotificationButton); a tap outside the box reaches the windows
// under it. A bubble goes when removed, when a button is pressed or when its
// duration has passed (a timer of its sink's thread, driven by the base clock).
// The box's rectangle; empty while no bubble is shown.
RECT BubbleArea();
// The screen rectangle of the shown bubble's button 'cmd:command'; nullopt when none.
std::optional<RECT> BubbleButtonRect(int command);

// The user presses the button 'cmd:command' of a bubble: the bubble is dismissed
// (removed, its box gives the screen back) and WM_COMMAND (wParam command, lParam
// the bubble's id) is posted to its sink. false when there is no such bubble, its
// body has no button of that name, or the post fails.
bool PressNotificationButton(const CLSID& clsid, DWORD id, int command);

// The commands of the buttons of an HTML body ("cmd:N" names), in order.
std::vector<int> NotificationButtons(const std::u16string& html);

// Forgets every icon and bubble and resets panel and input method (between tests).
void ResetShellState();

}  // namespace platform::shell
