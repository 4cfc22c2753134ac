// Private to platform/window: the window table, per-thread queues and the hooks
// between the Win32 layer, the controls, the framework and the process channel.
//
// Lock order (outermost first): Registry::mutex, then one ThreadQueue::mutex. No
// window procedure, hook or foreign callback runs under either lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/window_api.h"

namespace platform::window {

struct ThreadQueue;
struct FlushToken;

// A send waiting for its answer.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  LRESULT result = 0;
  bool done = false;                      // guarded by sender's queue mutex
  bool notify_only = false;               // SendNotifyMessage: nobody waits
  std::shared_ptr<ThreadQueue> sender;    // null for notify-only sends
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period_ms = 0;
  uint64_t due_ms = 0;
  TIMERPROC procedure = nullptr;
};

// One thread's message queue.
struct ThreadQueue {
  DWORD thread_id = 0;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<MSG> posted;                            // guarded by mutex
  std::deque<std::shared_ptr<SentMessage>> sent;     // guarded by mutex
  std::vector<Timer> timers;                         // guarded by mutex
  bool quit_posted = false;                          // guarded by mutex
  int quit_code = 0;                                 // guarded by mutex
  bool alive = true;                                 // guarded by mutex
  bool woken = false;                                // guarded by mutex
  int sleepers = 0;                                  // guarded by mutex: threads waiting on `wake`
  UINT_PTR next_thread_timer_id = 0x7FFF0000;        // guarded by mutex
  std::vector<FlushToken*> flushes;                  // guarded by mutex: read, not yet complete
  // Written by the owner thread; read by drivers on other threads.
  std::atomic<HWND> focus{nullptr};
  std::atomic<HWND> active{nullptr};
  std::atomic<HWND> capture{nullptr};
  // Owner thread only:
  int in_send = 0;
  MSG last_message{};
};

// One window. Fields are guarded by Registry::mutex.
struct WindowData {
  HWND hwnd = nullptr;
  DWORD thread_id = 0;
  std::weak_ptr<ThreadQueue> queue;
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, top first; new children go to the bottom
  RECT rect{};                 // relative to the parent's client area, or the screen
  DWORD style = 0;
  DWORD ex_style = 0;
  std::u16string title;
  std::u16string class_name;
  WNDPROC procedure = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR user_data = 0;
  LONG_PTR dialog_result = 0;     // DWL_MSGRESULT
  LONG_PTR dialog_procedure = 0;  // DWL_DLGPROC
  LONG_PTR dialog_user = 0;       // DWL_USER
  bool invalid = false;
  bool erase = false;
  // Counts BeginPaint calls, so that a WM_PAINT handled without one is validated
  // after it and one handled with one keeps what was invalidated meanwhile.
  uint32_t paints_begun = 0;
  struct ScrollBar {
    int minimum = 0;
    int maximum = 100;
    int page = 0;
    int position = 0;
  };
  ScrollBar bars[2];  // SB_HORZ, SB_VERT; shown while WS_HSCROLL / WS_VSCROLL is set
  bool destroying = false;
  bool dialog_ended = false;
  INT_PTR end_result = 0;
  HMENU menu = nullptr;
  HICON icons[2] = {nullptr, nullptr};
  HFONT font = nullptr;
  void* framework_object = nullptr;      // the CWnd attached to the window
  std::shared_ptr<void> control_state;   // state of a built-in control
  std::vector<BYTE> extra;               // cbWndExtra bytes
  std::u16string dialog_font_face;       // a dialog's template font
  int dialog_font_points = 0;
};

struct WindowClass {
  WNDCLASSW info{};
  std::u16string name;
  std::u16string menu_name;
};

// The process's windows and classes.
struct Registry {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<WindowData>> windows;
  std::vector<HWND> top_level;                       // z-order, top first
  std::map<std::u16string, WindowClass> classes;     // by lower-case name
  std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
  HWND foreground = nullptr;
};

Registry& Windows();

// The cursor of a window's class; null for none or no such window.
HCURSOR ClassCursorOf(HWND window);
// Sends WM_SETCURSOR ahead of a stylus message that is about to be dispatched,
// unless the calling thread holds the capture.
void SendSetCursor(const MSG& message);

// The calling thread's queue, created on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD thread_id);
DWORD CurrentThreadId();

// The window record, or null (no error set). Callers hold no lock.
std::shared_ptr<WindowData> FindWindowData(HWND hwnd);

// Painting. A window's paint covers its children unless it has WS_CLIPCHILDREN:
// what invalidates a window also invalidates the children its paint covers, and a
// window's paint leaves those children to be painted after it.
enum class ChildPaint { kNone, kCovered, kAll };
// Marks the window for painting (with erase) and, as `children` says, its visible
// descendants; `area` (the window's client coordinates, null for all) limits the
// descendants to those it overlaps. Collects the queues to wake. Registry lock held.
void MarkLocked(Registry& registry, WindowData& data, const RECT* area, bool erase, ChildPaint children,
                std::vector<std::shared_ptr<ThreadQueue>>* wake);
// Marks what shows again where the window stood (`area`, in its parent's client
// coordinates or the screen's): its parent, and the siblings there with all their
// descendants. Registry lock held.
void MarkUncoveredLocked(Registry& registry, const WindowData& data, const RECT& area,
                         std::vector<std::shared_ptr<ThreadQueue>>* wake);
void WakeAll(const std::vector<std::shared_ptr<ThreadQueue>>& queues);
// Asks every window of the process under a screen area that a pop-up (a menu, a
// drop-down list) covered to paint again. No lock held.
void RepaintUnder(const RECT& area);

// The client area's size: the window's less its shown scroll bars. Lock held.
SIZE ClientSizeLocked(const WindowData& data);

// Hands dropped posted messages to the program's hook (no lock held).
void ReportDropped(const std::vector<MSG>& dropped);

// Wakes the owning thread of a queue.
void Wake(const std::shared_ptr<ThreadQueue>& queue);

// Milliseconds of the base clock's tick count.
uint64_t NowMs();

std::u16string Lower(std::u16string_view text);

// The framework attaches its window object while a window is being created: the
// hook runs before WM_NCCREATE on the creating thread, and gets the new handle.
using CreationHook = void (*)(HWND hwnd, void* context);
void SetCreationHook(CreationHook hook, void* context);

// Built-in control classes register themselves (controls.cpp).
void RegisterBuiltInClasses();

// A control's state, made on first use by the control's procedure.
template <typename T>
std::shared_ptr<T> ControlState(HWND hwnd) {
  std::shared_ptr<WindowData> data = FindWindowData(hwnd);
  if (data == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  if (data->control_state == nullptr) data->control_state = std::make_shared<T>();
  return std::static_pointer_cast<T>(data->control_state);
}

// Sends WM_COMMAND with a notification code from a control to its parent.
void NotifyParent(HWND control, WORD code);
// Sends WM_NOTIFY with hdr filled in from the control.
LRESULT NotifyParentNm(HWND control, NMHDR* header, UINT code);

// Process channel (process_channel.cpp): windows of other processes.
struct RemoteWindow {
  HWND hwnd = nullptr;
  int pid = 0;
  DWORD thread_id = 0;
  std::u16string class_name;
  std::u16string title;
};
void PublishTopLevel(HWND hwnd);      // adds or refreshes the directory entry
void UnpublishTopLevel(HWND hwnd);
std::vector<RemoteWindow> ListRemoteWindows();
std::optional<RemoteWindow> FindRemoteWindow(HWND hwnd);
// Where a message for a window that is not this process's goes: the directory's
// top-level window, else (a child window) the process that allocated the handle,
// when it is alive. Only the handle and pid are known for a child.
std::optional<RemoteWindow> FindMessageTarget(HWND hwnd);
// Delivery to another process; false when it cannot be reached.
bool RemotePost(const RemoteWindow& target, UINT message, WPARAM wparam, LPARAM lparam);
bool RemoteSend(const RemoteWindow& target, UINT message, WPARAM wparam, LPARAM lparam,
                UINT timeout_ms, LRESULT* result);
// Broadcast to the top-level windows of every other process.
void RemoteBroadcast(UINT message, WPARAM wparam, LPARAM lparam);

// Window-handle allocation through the device store (handle_allocator.cpp).
HWND AllocateWindowHandle();
// The process that allocated a window handle's block; 0 when unknown.
int WindowBlockOwner(HWND hwnd);

// Whether a window takes a person's keys and taps now: its top-level window is
// shown and enabled (a control inside a shown dialog may hold the focus hidden: the
// dialog's key handling still sees its keys). Input to one that takes none is
// dropped when it comes (keybd_event) and when it is read from the queue, never
// kept for later. A window of another process answers for itself (true). Any thread.
bool TakesInput(HWND hwnd);

// The open pop-up menu's or drop-down list's window takes every stylus tap
// (WindowFromPoint) and hardware key (keybd_event) of the process while it is set,
// and no window beneath pre-translates the keys it wants (CWnd::WalkPreTranslateTree);
// null: none. SetInputGrab returns the previous one. Any thread.
HWND SetInputGrab(HWND window);
HWND InputGrab();

// The pop-up menu a person uses (popup_menu.cpp): shows `menu` at (x, y) as the
// TPM_* alignment flags say, runs a nested message loop on the calling thread and
// returns the command chosen, 0 when the menu was dismissed. WM_INITMENUPOPUP for
// the top menu is the caller's; sub-menus send their own. Refuses (0) while
// another such menu is open on the thread.
UINT TrackMenuWindow(HMENU menu, UINT flags, int x, int y, HWND owner);

// Dialog engine (dialog_engine.cpp).
LRESULT DialogDefaultProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace platform::window
