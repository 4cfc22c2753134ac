// The window system in the handset's Win32 shape: window classes and objects,
// per-thread message queues, post and send, timers, focus and z-order, hit testing,
// registered messages and windows of other processes.
//
// Threads: every thread gets its message queue on first use. A window belongs to
// the thread that created it; its procedure always runs on that thread. Posting and
// sending work from any thread; a send to a window of another thread waits until
// that thread has handled it (handling sends to the waiting thread meanwhile).
#pragma once

#include <vector>

#include "platform/base/types.h"
#include "platform/window/messages.h"
#include "platform/window/styles.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
using WNDCLASS = WNDCLASSW;

namespace platform {
// Last-error values of the window system (the handset's numbers).
inline constexpr DWORD kErrorCannotFindWndClass = 1407;
inline constexpr DWORD kErrorWindowOfOtherThread = 1408;
inline constexpr DWORD kErrorControlIdNotFound = 1421;
inline constexpr DWORD kErrorInvalidThreadId = 1444;
inline constexpr DWORD kErrorNotEnoughQuota = 1816;
}  // namespace platform

// Classes. Names compare without regard to case. The built-in classes ("BUTTON",
// "STATIC", "EDIT", "LISTBOX", "COMBOBOX", "SysListView32", "msctls_trackbar32",
// "SysTabControl32", "msctls_progress32" and the dialog class "#32770") always
// exist. RegisterClassW fails with ERROR_CLASS_ALREADY_EXISTS for a taken name.
ATOM RegisterClassW(const WNDCLASSW* window_class);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR class_name, WNDCLASSW* window_class);
int GetClassNameW(HWND window, LPWSTR buffer, int max_chars);

// Windows. Handles are ids at or above 0x40000000, unique across the processes of
// one device root and never reused. A child's rectangle is relative to its parent's
// client area (which is the whole window: the layer draws no frames); a top-level
// window's is in screen coordinates. For a child, `menu` is its control id.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
inline HWND CreateWindowW(LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, class_name, title, style, x, y, width, height, parent, menu, instance,
                         param);
}
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
// Destroys the window, its children and the windows it owns (WM_DESTROY, then
// WM_NCDESTROY). Only the owning thread may destroy a window
// (kErrorWindowOfOtherThread otherwise). Messages still queued for it are
// dropped.
BOOL DestroyWindow(HWND window);
// TRUE for a live window of any process.
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsWindowEnabled(HWND window);
BOOL IsChild(HWND parent, HWND window);
HWND GetParent(HWND window);
HWND SetParent(HWND window, HWND new_parent);
HWND GetWindow(HWND window, UINT relation);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
HWND GetDesktopWindow();
DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
BOOL EnumWindows(WNDENUMPROC callback, LPARAM param);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param);

// Text. SetWindowTextW sends WM_SETTEXT; GetWindowTextW sends WM_GETTEXT to a window
// of the calling thread and reads the stored title of any other window.
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int max_chars);
int GetWindowTextLengthW(HWND window);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max_chars);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);

// Geometry, visibility, state, z-order.
// Siblings stack in z-order: a new child goes below its siblings (so a dialog's
// first control lies on top), a new top-level window above the others of its band
// (WS_EX_TOPMOST windows above the rest), and top-level windows stay below the
// windows they own. Siblings never paint over each other, with WS_CLIPSIBLINGS or
// without: what a window above covers stays the upper window's, for painting and
// for taps. SetWindowPos restacks unless SWP_NOZORDER (HWND_TOP, HWND_BOTTOM,
// HWND_TOPMOST, HWND_NOTOPMOST or after a sibling), and what a window leaves or
// uncovers paints again; BringWindowToTop is SetWindowPos with HWND_TOP. A tap
// never reaches a disabled window: on a disabled top-level window it is lost, on a
// disabled child it goes to the enabled window that holds it.
BOOL ShowWindow(HWND window, int command);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
BOOL BringWindowToTop(HWND window);
BOOL GetWindowRect(HWND window, LPRECT rect);
namespace platform::window {
// The screen rectangles (as GetWindowRect gives them) of the visible windows
// above `window` among its siblings, nearest first, or of the visible children of
// `window` from the top of their order down; read under one hold of the window
// system's lock, for the drawing layer's clipping. Empty for a window that is gone.
std::vector<RECT> VisibleSiblingRectsAbove(HWND window);
std::vector<RECT> VisibleChildRects(HWND window);
// The screen rectangles of the visible top-level windows, top of the order first.
std::vector<RECT> VisibleTopLevelRects();
// Has the shell's desktop painted again in the parts of `screen_area` that no
// visible top-level window covers (what a hidden, destroyed or moved window, or a
// removed bubble, leaves). The windows there are invalidated by the caller. Any
// thread; does nothing until the drawing layer installs its painter.
void PaintDesktop(const RECT& screen_area);
}  // namespace platform::window
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
// The deepest visible window under a screen point (a stylus tap): the topmost
// visible top-level window containing it, then its visible children; null on a
// disabled top-level window, and a disabled child's holder for a point on the
// child. While a
// pop-up menu is open (TrackPopupMenu), the menu takes every tap: the answer is
// the menu's window wherever the point lies.
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT client_point);
namespace platform::window {
// The shell's part of the screen (its tray) takes a stylus tap before any window:
// the handler answers whether the point lies there and, when it does, has handled
// the tap and names in *reached the window it posted to (null: none). The shell
// registers it when the library loads. Any thread.
using ShellTapHandler = bool (*)(POINT screen_point, HWND* reached);
void SetShellTapHandler(ShellTapHandler handler);
// false (and *reached null) when no handler is registered, a pop-up menu holds the
// taps, or the point lies outside the shell's part.
bool ShellTakesTap(POINT screen_point, HWND* reached);
}  // namespace platform::window

// Focus and activation (per thread for focus, per device for the foreground).
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetActiveWindow(HWND window);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
namespace platform::window {
// Counts the SetForegroundWindow calls that brought a window of this process
// forward, so that the process's desktop window can come to the front with it.
uint64_t ForegroundRequests();
}  // namespace platform::window
HWND SetCapture(HWND window);
HWND GetCapture();
BOOL ReleaseCapture();
// The stylus cursor, one for the device. SetCursor shows `cursor` (null: none) and
// returns the one shown before; GetCursor gives the one shown. Before a stylus
// message is dispatched to a window while its thread holds no capture, the window
// is sent WM_SETCURSOR (wParam the window, lParam HTCLIENT and the message);
// DefWindowProc asks a child's parent first, then shows the class cursor if the
// class has one. Any thread.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Keyboard state and injected keys. keybd_event queues WM_KEYDOWN/WM_KEYUP for the
// focus window (else the active window) of the foreground window's thread, as a
// hardware key does (for an open pop-up menu's window while there is one); a key
// other than Alt pressed or released while Alt is down queues WM_SYSKEYDOWN/
// WM_SYSKEYUP with the context bit 29 set, so the message itself says Alt was held
// when it was queued. GetKeyState answers 0x8000 while a key is down. The scan code
// goes into bits 16 to 23 of lParam.
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
void keybd_event(BYTE virtual_key, BYTE scan_code, DWORD flags, ULONG_PTR extra_info);
// A typed character (a desktop keyboard's letters): queues WM_KEYDOWN VK_PACKET with
// the character in HIWORD(lParam) for the window keybd_event would send a key to,
// in order with the keys; TranslateMessage makes it a WM_CHAR.
void PostTypedCharacter(WCHAR character);
SHORT GetKeyState(int virtual_key);
SHORT GetAsyncKeyState(int virtual_key);

// Scroll bars. A window with WS_VSCROLL (WS_HSCROLL) shows a bar kScrollBarSize
// pixels wide at its right (bottom) edge, beside its client area, which the bar
// narrows. SetScrollInfo keeps the range, page and position (the position within
// min .. max - page + 1) and shows the bar while the range is larger than the page
// (always, with SIF_DISABLENOSCROLL); a bar starts with the range 0 .. 100. The
// window system draws the bar; a tap on it sends the window WM_VSCROLL
// (WM_HSCROLL) with SB_LINEUP / SB_LINEDOWN on the arrows, SB_PAGEUP / SB_PAGEDOWN
// beside the thumb, then SB_ENDSCROLL. A stylus pressed on the thumb holds it (the
// window takes the capture): each move sends SB_THUMBTRACK with the position under
// the stylus in the high word, the release SB_THUMBPOSITION, then SB_ENDSCROLL. Bars SB_HORZ and SB_VERT (SB_BOTH for
// ShowScrollBar).
constexpr int kScrollBarSize = 13;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
struct SCROLLINFO {
  UINT cbSize;
  UINT fMask;
  int nMin;
  int nMax;
  UINT nPage;
  int nPos;
  int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;
// Returns the new position.
int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
// Return the previous position.
int SetScrollPos(HWND window, int bar, int position, BOOL redraw);
int GetScrollPos(HWND window, int bar);
BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
BOOL ShowScrollBar(HWND window, int bar, BOOL show);

namespace platform::window {
// Where a bar's thumb lies along a bar `length` pixels long (arrows included), as
// the window system draws the bar and reads taps on it.
struct ScrollThumb {
  int start = 0;
  int end = 0;
};
ScrollThumb ThumbOf(const SCROLLINFO& info, int length);
// The position whose thumb starts `thumb_start` pixels along such a bar (the
// nearest one, within min .. max - page + 1): where a dragged thumb puts the bar.
int PositionOfThumb(const SCROLLINFO& info, int length, int thumb_start);
}  // namespace platform::window

// Painting state. The drawing layer supplies device contexts (see paint_hooks.h);
// until it does, BeginPaint returns a null HDC. Either way it validates the window.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
// Paints the window now if it wants it, then its descendants that want it.
BOOL UpdateWindow(HWND window);
// RDW_INVALIDATE marks the window (null: every top-level window; rect in client
// or, for null, screen coordinates) and the children as RDW_ALLCHILDREN /
// RDW_NOCHILDREN say (neither: the children a window without WS_CLIPCHILDREN
// paints over); RDW_UPDATENOW then paints them at once. The region is not used.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// Procedures.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam);

// Messages. PostMessageW returns FALSE (ERROR_INVALID_WINDOW_HANDLE) when the
// window does not exist, so that the poster can free what the parameters point to.
// A null window posts to the calling thread. HWND_BROADCAST posts to every
// top-level window of every process. Windows of other processes get the integer
// parameters; WM_COPYDATA carries its bytes (delivered as a sent message there).
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);

namespace platform::window {
// Called (on the thread destroying the window, or ending) for every posted message
// that is dropped unread because its window or thread went away, so that a program
// can free what its parameters point to. One hook per process; null removes it.
using DroppedMessageHook = void (*)(const MSG& message);
void SetDroppedMessageHook(DroppedMessageHook hook);
}  // namespace platform::window
// To a window of the calling thread: a direct call of its procedure. To another
// thread: queued, and the caller waits (handling messages sent to itself) until
// the procedure has returned. To another process: integer parameters and copy-data
// bytes cross, the result comes back; 0 when the window does not exist.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
constexpr UINT SMTO_NORMAL = 0x0000;
constexpr UINT SMTO_BLOCK = 0x0001;
constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
// Like SendMessageW with a limit: FALSE (ERROR_TIMEOUT) when the window's thread has
// not begun handling the message in time (it is then withdrawn, so its parameters
// are never read later); once handling has begun, waits for it to finish.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT flags,
                            UINT timeout_ms, DWORD_PTR* result);
// Queues like a post but ahead of posted messages, without waiting.
BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL InSendMessage();
BOOL ReplyMessage(LRESULT result);

// Waits for a message; FALSE for WM_QUIT, -1 for a bad filter window. Sent
// messages are handled inside. Order: sent, posted, quit, paint, timers.
BOOL GetMessageW(LPMSG message, HWND window, UINT filter_min, UINT filter_max);
BOOL PeekMessageW(LPMSG message, HWND window, UINT filter_min, UINT filter_max, UINT remove);
// Posts WM_CHAR for a key-down that types: digits, letters (lower case), space,
// backspace, return, VK_PACKET's character, and the keypad's "*" and "#" (see
// kKeypadStarScan). TRUE when it posted one.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
void PostQuitMessage(int exit_code);
BOOL WaitMessage();
namespace platform::window {
// Waits until the calling thread has a message to retrieve or ms milliseconds have
// passed; true when a message is there. A message sent to the thread meanwhile is
// handled inside and ends the wait too. A pending flush (window_testing.h) is no
// message: it completes at the next retrieval that removes. Under a test's manual
// clock it lets at most 1 ms of that clock pass (the clock's Sleep) and looks once.
bool WaitMessageFor(DWORD ms);
}  // namespace platform::window
// Where the stylus was on the screen (x low word, y high word) when the message
// last retrieved was posted: taps posted to a window move it.
DWORD GetMessagePos();
LONG GetMessageTime();
DWORD GetQueueStatus(UINT flags);
constexpr UINT QS_KEY = 0x0001;
constexpr UINT QS_MOUSEMOVE = 0x0002;
constexpr UINT QS_MOUSEBUTTON = 0x0004;
constexpr UINT QS_POSTMESSAGE = 0x0008;
constexpr UINT QS_TIMER = 0x0010;
constexpr UINT QS_PAINT = 0x0020;
constexpr UINT QS_SENDMESSAGE = 0x0040;
constexpr UINT QS_HOTKEY = 0x0080;
constexpr UINT QS_INPUT = QS_MOUSEMOVE | QS_MOUSEBUTTON | QS_KEY;
constexpr UINT QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr UINT QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// Timers. Set and kill from any thread; WM_TIMER arrives on the thread that owns the
// window (or the calling thread for a null window, which gets a fresh id). Setting an
// existing id again restarts it with the new period. A timer is never queued twice:
// its message is made when the queue is read. Time comes from the base clock, so a
// test's manual clock drives timers (waiting threads notice it within a few ms).
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);

// Registered messages: the same name (without regard to case) gives the same id,
// 0xC000 to 0xFFFF, in every process of the device root. 0 for an empty name or a
// full table.
UINT RegisterWindowMessageW(LPCWSTR name);
// Marks a message whose parameters are pointers into this process: the process
// channel drops it when it comes from another process (a sender gets 0). Posts and
// sends inside the process are untouched. Thread-safe.
void RefuseFromOtherProcesses(UINT message);

// Top-level windows of any process by class and/or title (null matches any).
HWND FindWindowW(LPCWSTR class_name, LPCWSTR title);

// Dialogs (Win32 shape; the framework's CDialog builds on the same engine).
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL IsDialogMessageW(HWND dialog, LPMSG message);
LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
BOOL MapDialogRect(HWND dialog, LPRECT rect);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);

// Message boxes (see message_box.h for scripted answers in tests).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Undecorated names as the system's code writes them.
#define CreateWindowEx CreateWindowExW
#define CreateWindow CreateWindowW
#define RegisterClass RegisterClassW
#define UnregisterClass UnregisterClassW
#define GetClassInfo GetClassInfoW
#define GetClassName GetClassNameW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#define SendDlgItemMessage SendDlgItemMessageW
#define DefWindowProc DefWindowProcW
#define CallWindowProc CallWindowProcW
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
#define SendMessage SendMessageW
#define SendMessageTimeout SendMessageTimeoutW
#define SendNotifyMessage SendNotifyMessageW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define RegisterWindowMessage RegisterWindowMessageW
#define FindWindow FindWindowW
#define IsDialogMessage IsDialogMessageW
#define DefDlgProc DefDlgProcW
#define MessageBox MessageBoxW
