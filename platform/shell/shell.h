// The handset shell's services to programs: the tray icon, notification bubbles, the
// soft input panel and the input method. The shell keeps their state for the process
// (see shell_state.h for what tests observe and how they play the user's taps); the
// tray icons are drawn on the screen in the shell's bar and the newest bubble in a
// box above it, both taking stylus taps; panel and input method are state only. All functions are thread-safe; callbacks to a program are
// posted window messages, never calls under a lock.
#pragma once

#include "platform/base/types.h"

// ---------------------------------------------------------------------------------
// Tray icon.

constexpr DWORD NIM_ADD = 0x00000000;
constexpr DWORD NIM_MODIFY = 0x00000001;
constexpr DWORD NIM_DELETE = 0x00000002;

constexpr UINT NIF_MESSAGE = 0x00000001;
constexpr UINT NIF_ICON = 0x00000002;
constexpr UINT NIF_TIP = 0x00000004;

struct NOTIFYICONDATAW {
  DWORD cbSize;  // sizeof(NOTIFYICONDATAW)
  HWND hWnd;     // the window that gets the callback message
  UINT uID;      // the program's id of the icon
  UINT uFlags;   // which of the three fields below are valid
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[64];
};
using NOTIFYICONDATA = NOTIFYICONDATAW;
using PNOTIFYICONDATAW = NOTIFYICONDATAW*;
using PNOTIFYICONDATA = NOTIFYICONDATAW*;

// Adds, changes or deletes the icon named by (hWnd, uID). A tap on an icon with a
// callback message posts that message to hWnd with wParam uID and lParam the mouse
// message (WM_LBUTTONDOWN, WM_LBUTTONUP). NIM_MODIFY changes only the fields uFlags
// names; the tip is cut to 63 characters. FALSE with ERROR_INVALID_PARAMETER for a
// null data, a wrong cbSize or an unknown message; NIM_ADD of an icon that exists
// gives ERROR_ALREADY_EXISTS, NIM_MODIFY and NIM_DELETE of a missing one
// ERROR_NOT_FOUND.
BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);
BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAW data);

// ---------------------------------------------------------------------------------
// Notification bubbles.

using CLSID = GUID;
using REFCLSID = const CLSID&;

enum SHNP {
  SHNP_INFORM = 0x1B1,  // shown as a bubble at once
  SHNP_ICONIC = 0,      // only an icon in the title bar
};

constexpr DWORD SHNF_STRAIGHTTOTRAY = 0x00000001;
constexpr DWORD SHNF_CRITICAL = 0x00000002;
constexpr DWORD SHNF_FORCEMESSAGE = 0x00000008;
constexpr DWORD SHNF_DISPLAYON = 0x00000010;
constexpr DWORD SHNF_SILENT = 0x00000020;

// Which fields SHNotificationUpdate takes.
constexpr DWORD SHNUM_PRIORITY = 0x0001;
constexpr DWORD SHNUM_DURATION = 0x0002;
constexpr DWORD SHNUM_ICON = 0x0004;
constexpr DWORD SHNUM_HTML = 0x0008;
constexpr DWORD SHNUM_TITLE = 0x0010;

struct SHNOTIFICATIONDATA {
  DWORD cbStruct;  // sizeof(SHNOTIFICATIONDATA)
  DWORD dwID;      // the program's id of the bubble, unique within its clsid
  SHNP npPriority;
  DWORD csDuration;  // seconds the bubble stays up
  HICON hicon;
  DWORD grfFlags;
  CLSID clsid;  // the program's notification class
  HWND hwndSink;  // gets the button commands
  LPCWSTR pszHTML;
  LPCWSTR pszTitle;
  LPARAM lParam;
};
using PSHNOTIFICATIONDATA = SHNOTIFICATIONDATA*;

// Shows a bubble; the shell keeps copies of the texts. A bubble with the same clsid
// and id that is still shown is replaced. A button of the HTML body written
// <input type=button name='cmd:N' ...> sends, when pressed, WM_COMMAND with wParam N
// and lParam the bubble's id to hwndSink; the bubble stays until removed or until
// csDuration seconds have passed (0: until removed).
// ERROR_SUCCESS; ERROR_INVALID_PARAMETER for a null data or a wrong cbStruct.
LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data);

// Changes the fields grfUpdateMask names of the bubble (data->clsid, data->dwID).
// ERROR_SUCCESS; ERROR_NOT_FOUND when no such bubble is shown;
// ERROR_INVALID_PARAMETER for a null data or a wrong cbStruct.
LRESULT SHNotificationUpdate(DWORD grfUpdateMask, SHNOTIFICATIONDATA* data);

// Removes a bubble. ERROR_SUCCESS; ERROR_NOT_FOUND when none was shown;
// ERROR_INVALID_PARAMETER for a null clsid.
LRESULT SHNotificationRemove(const CLSID* clsid, DWORD id);

// ---------------------------------------------------------------------------------
// Soft input panel. The shell library exports SHSipPreference by ordinal 21; programs
// load "aygshell.dll" and look it up by that ordinal (or call it directly).

enum SIPSTATE : int {
  SIP_UP = 0,
  SIP_DOWN = 1,
  SIP_FORCEDOWN = 2,
  SIP_UNCHANGED = 3,
  SIP_INPUTDIALOG = 4,
};

inline constexpr WORD kShSipPreferenceOrdinal = 21;

// Asks for the panel up or down on behalf of window. SIP_UP raises it; SIP_DOWN and
// SIP_FORCEDOWN lower it (the handset delays SIP_DOWN a little in case another
// control asks for it again; here it goes down at once); SIP_UNCHANGED and
// SIP_INPUTDIALOG leave it. FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that
// does not exist, ERROR_INVALID_PARAMETER for another state.
BOOL SHSipPreference(HWND window, SIPSTATE state);

// ---------------------------------------------------------------------------------
// Input method. The handset has one input method; every context, and the null
// context, names its state.

struct HIMC__;
using HIMC = HIMC__*;

// The context of a window; NULL (ERROR_INVALID_WINDOW_HANDLE) when the window does
// not exist. Release it with ImmReleaseContext.
HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);

// Sets the conversion and sentence modes (any values; the system passes raw words).
// Always TRUE.
BOOL ImmSetConversionStatus(HIMC context, DWORD conversion, DWORD sentence);
// Writes the current modes (either pointer may be null). Always TRUE.
BOOL ImmGetConversionStatus(HIMC context, LPDWORD conversion, LPDWORD sentence);
