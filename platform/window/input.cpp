// Injected hardware keys, key state, and the test drivers that act as a person.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/base/errors.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_testing.h"
#include "platform/window/double_tap.h"

namespace platform::window {
namespace {

// Acts as the stylus, the keyboard and a person at dialog controls by turning calls into window
// messages, then reads the controls' state back. Stylus presses pass through PostStylusDown, which
// decides between a press and a double click from the last press kept under g_press_mutex. Keys
// pass through keybd_event, which records them in this table, indexed by virtual key, and posts to
// the window KeyTarget picks. The tap, drag and key drivers flush the target after posting.
// Control helpers instead send messages directly and branch on the window class.
std::array<std::atomic<bool>, 256> g_keys_down{};

// Window class names ignore case, so the name is lowered once here and callers compare it with
// lower-case literals.
std::u16string ClassOf(HWND hwnd) {
  WCHAR name[64];
  GetClassNameW(hwnd, name, 64);
  return Lower(name);
}

// The window a hardware key goes to.
HWND KeyTarget() {
  // An input grab outranks foreground and focus; a grab window that no longer exists is ignored.
  if (HWND grab = InputGrab(); grab != nullptr && IsWindow(grab)) return grab;
  HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) return nullptr;
  DWORD thread = GetWindowThreadProcessId(foreground, nullptr);
  std::shared_ptr<ThreadQueue> queue = QueueOfThread(thread);
  // Without the owning thread's queue its focus cannot be read, so the foreground window itself
  // gets the key.
  if (queue == nullptr) return foreground;
  HWND focus = queue->focus.load();
  if (focus != nullptr && IsWindow(focus)) return focus;
  HWND active = queue->active.load();
  // The fallback runs from focus to active window to foreground window, skipping handles that have
  // been destroyed.
  return active != nullptr && IsWindow(active) ? active : foreground;
}

}  // namespace

// Notification code 0 and no control handle make this look like a menu choice. It is sent, so the
// handler has finished when the result comes back.
LRESULT SendCommand(HWND window, UINT command_id) {
  return SendMessageW(window, WM_COMMAND, MAKEWPARAM(command_id, 0), 0);
}

bool ClickControl(HWND dialog, int control_id) {
  HWND control = GetDlgItem(dialog, control_id);
  // A person could not press a disabled button, so this reports false and sends nothing.
  if (control == nullptr || !IsWindowEnabled(control)) return false;
  SendMessageW(control, BM_CLICK, 0, 0);
  return true;
}

bool TypeText(HWND dialog, int control_id, const std::u16string& text) {
  HWND control = GetDlgItem(dialog, control_id);
  if (control == nullptr || !IsWindowEnabled(control)) return false;
  std::u16string kind = ClassOf(control);
  if (kind == u"combobox") {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The notification is raised here so that the parent reacts as it would to typing.
    NotifyParent(control, CBN_EDITCHANGE);
    return true;
  }
  // The range 0 to -1 selects the whole text, so the replacement below overwrites the old content
  // instead of inserting into it.
  SendMessageW(control, EM_SETSEL, 0, -1);
  SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  return true;
}

// Sets the selection by message and then sends the parent the notifications a tap would cause.
// False means a missing or disabled control, a row out of range, a refused tab change or an
// unsupported class. `activate` matters to list boxes and list views only.
bool SelectRow(HWND dialog, int control_id, int row, bool activate) {
  HWND control = GetDlgItem(dialog, control_id);
  if (control == nullptr || !IsWindowEnabled(control)) return false;
  HWND parent = GetParent(control);
  std::u16string kind = ClassOf(control);
  auto command = [&](WORD code) {
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(control_id, code), reinterpret_cast<LPARAM>(control));
  };
  if (kind == u"listbox") {
    // Row -1 clears the selection, and the control answers LB_ERR even when that works, so the
    // error counts only for real rows.
    if (SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(row), 0) == LB_ERR && row >= 0) return false;
    // A list box without LBS_NOTIFY does not report to its parent; the selection still changes and
    // the call still succeeds.
    if ((GetWindowLongW(control, GWL_STYLE) & LBS_NOTIFY) != 0) {
      command(LBN_SELCHANGE);
      if (activate) command(LBN_DBLCLK);
    }
    return true;
  }
  if (kind == u"combobox") {
    // As with the list box, CB_ERR is the normal answer to clearing with -1.
    if (SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(row), 0) == CB_ERR && row >= 0) return false;
    command(CBN_SELCHANGE);
    command(CBN_SELENDOK);
    return true;
  }
  if (kind == u"syslistview32") {
    // The range check must come first: an item index of -1 in LVM_SETITEMSTATE would change every
    // row.
    if (row < 0 || row >= static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0))) return false;
    LVITEMW item{};
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // The mask names the bits to change. Other rows are not deselected here.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(control, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    struct Click {
      static void Send(HWND list, HWND to, int index, UINT code) {
        NMITEMACTIVATE activate_record{};
        activate_record.hdr.hwndFrom = list;
        activate_record.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
        activate_record.hdr.code = code;
        activate_record.iItem = index;
        SendMessageW(to, WM_NOTIFY, activate_record.hdr.idFrom, reinterpret_cast<LPARAM>(&activate_record));
      }
    };
    Click::Send(control, parent, row, NM_CLICK);
    if (activate) Click::Send(control, parent, row, NM_DBLCLK);
    return true;
  }
  if (kind == u"systabcontrol32") {
    if (row < 0 || row >= static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0))) return false;
    // TCM_SETCURSEL sends no notifications of its own, so the parent is asked before the change
    // and told after it.
    NMHDR header{control, static_cast<UINT_PTR>(control_id), TCN_SELCHANGING};
    if (SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(control_id), reinterpret_cast<LPARAM>(&header)) != 0) {
      return false;  // the parent refused the change
    }
    SendMessageW(control, TCM_SETCURSEL, static_cast<WPARAM>(row), 0);
    header.code = TCN_SELCHANGE;
    SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(control_id), reinterpret_cast<LPARAM>(&header));
    return true;
  }
  return false;
}

bool MoveSlider(HWND dialog, int control_id, int position) {
  HWND control = GetDlgItem(dialog, control_id);
  if (control == nullptr || ClassOf(control) != u"msctls_trackbar32") return false;
  SendMessageW(control, TBM_SETPOS, TRUE, position);
  // The position is read back because the control keeps it within its range: with a range of 0 to
  // 10, asking for 15 reports 10 to the parent.
  auto actual = static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
  UINT message = (GetWindowLongW(control, GWL_STYLE) & TBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
  HWND parent = GetParent(control);
  SendMessageW(parent, message, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(actual)), reinterpret_cast<LPARAM>(control));
  // The end of tracking follows the final position, for parents that act only once the thumb is
  // let go.
  SendMessageW(parent, message, MAKEWPARAM(TB_ENDTRACK, static_cast<WORD>(actual)), reinterpret_cast<LPARAM>(control));
  return true;
}

namespace {
std::atomic<ShellTapHandler> g_shell_tap{nullptr};

constexpr UINT kDoubleClickMs = 500;

// Double clicks are a property of the window class. A window without data here, or one whose class
// is not registered, counts as not wanting them.
bool WantsDoubleTaps(HWND hwnd) {
  std::shared_ptr<WindowData> data = FindWindowData(hwnd);
  if (data == nullptr) return false;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.classes.find(Lower(data->class_name));
  return found != registry.classes.end() && (found->second.info.style & CS_DBLCLKS) != 0;
}

// The press that may begin a double tap; guarded by g_press_mutex.
struct Press {
  // Null means no press is pending, so no real target can match it.
  HWND window = nullptr;
  // Screen coordinates, so a window that moves between two presses does not distort the distance.
  POINT at{0, 0};
  uint64_t time = 0;
};
std::mutex g_press_mutex;
Press g_last_press;

// Whether a press on `window` at `at` (screen) completes a double tap; notes it as
// the next one's first press otherwise.
bool CompletesDoubleTap(HWND window, POINT at) {
  const uint64_t now = NowMs();
  // Asked before g_press_mutex is taken, because it locks the window registry; the two locks are
  // not held together here.
  const bool wants = WantsDoubleTaps(window);
  std::lock_guard<std::mutex> lock(g_press_mutex);
  const Press& last = g_last_press;
  // All conditions must hold. With the 500 ms limit, presses at 1000 and 1500 still pair, while
  // 1501 is too late. The distance may be at most half the system's double-click size in either
  // direction on each axis.
  const bool twice = wants && last.window == window && now - last.time <= GetDoubleClickTime() &&
                     std::abs(at.x - last.at.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                     std::abs(at.y - last.at.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  // A completed pair is forgotten, so three quick presses give down, double click, down, and not
  // two double clicks.
  g_last_press = twice ? Press{} : Press{window, at, now};
  return twice;
}
}  // namespace

void PostStylusDown(HWND target, POINT screen_point) {
  POINT client = screen_point;
  ScreenToClient(target, &client);
  // The casts keep the low 16 bits, so a negative coordinate survives as a signed word: -3 travels
  // as 0xFFFD.
  const LPARAM where = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
  // The double click replaces the second WM_LBUTTONDOWN; the window does not get both.
  PostMessageW(target, CompletesDoubleTap(target, screen_point) ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON,
               where);
}

void SetShellTapHandler(ShellTapHandler handler) { g_shell_tap.store(handler); }

// True means the tap is used up and must not go to a window as well; `reached` may still be null
// then.
bool ShellTakesTap(POINT screen_point, HWND* reached) {
  *reached = nullptr;
  // Loaded once, so the pointer tested is the one called even if another thread replaces it.
  const ShellTapHandler handler = g_shell_tap.load();
  // While input is grabbed the handler is not asked, and the tap goes on to the ordinary windows.
  if (handler == nullptr || InputGrab() != nullptr) return false;
  return handler(screen_point, reached);
}

namespace {
// The next press starts anew, as after a pause.
void ForgetStylusPress() {
  std::lock_guard<std::mutex> lock(g_press_mutex);
  g_last_press = Press{};
}
}  // namespace

// Forgetting the earlier press makes this a single press, however soon it follows another;
// TapAgain keeps that press and may complete a double tap.
HWND Tap(POINT screen_point) {
  ForgetStylusPress();
  return TapAgain(screen_point);
}

// Goes straight to the window under the point, without asking the shell tap handler.
HWND DoubleTap(POINT screen_point) {
  ForgetStylusPress();
  HWND target = WindowFromPoint(screen_point);
  if (target == nullptr) return nullptr;
  // Both taps are queued at once: how long the window takes over the first does not
  // part them.
  POINT client = screen_point;
  ScreenToClient(target, &client);
  const LPARAM where = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
  // A class with CS_DBLCLKS sees down, up, double click, up; another class sees two plain presses.
  // The target is fixed before the first tap, so both reach the same window.
  for (int tap = 0; tap < 2; ++tap) {
    PostStylusDown(target, screen_point);
    PostMessageW(target, WM_LBUTTONUP, 0, where);
  }
  FlushWindow(target);
  return target;
}

HWND TapAgain(POINT screen_point) {
  HWND reached = nullptr;
  if (ShellTakesTap(screen_point, &reached)) {
    // The handler has dealt with the tap, so nothing is posted here; only the window it reported
    // is waited for.
    if (reached != nullptr) FlushWindow(reached);
    return reached;
  }
  HWND target = WindowFromPoint(screen_point);
  if (target == nullptr) return nullptr;
  POINT client = screen_point;
  ScreenToClient(target, &client);
  LPARAM where = MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y));
  PostStylusDown(target, screen_point);
  PostMessageW(target, WM_LBUTTONUP, 0, where);
  FlushWindow(target);
  return target;
}

namespace {

// `screen` is a copy, so the conversion leaves the caller's point alone.
LPARAM ClientPoint(HWND window, POINT screen) {
  ScreenToClient(window, &screen);
  return MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
}

// The window that gets mouse input after a press on `pressed`: its thread's capture.
HWND MouseTarget(HWND pressed, POINT screen) {
  DWORD thread = GetWindowThreadProcessId(pressed, nullptr);
  if (std::shared_ptr<ThreadQueue> queue = QueueOfThread(thread)) {
    // Read anew on each call, because a handler may take or release the capture in the middle of a
    // drag.
    HWND capture = queue->capture.load();
    if (capture != nullptr && IsWindow(capture)) return capture;
  }
  // Without a capture the window under the point gets the input; where there is none, the pressed
  // window does.
  HWND under = WindowFromPoint(screen);
  return under != nullptr ? under : pressed;
}

}  // namespace

HWND Drag(POINT from, POINT to, int steps) {
  HWND pressed = WindowFromPoint(from);
  if (pressed == nullptr) return nullptr;
  ForgetStylusPress();
  PostStylusDown(pressed, from);
  // The press must be handled before the first move, so that a capture taken in its handler
  // already steers that move.
  FlushWindow(pressed);
  // Guarantees one move and keeps the division below from dividing by zero.
  if (steps < 1) steps = 1;
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing makes the last step land exactly on `to`: from 10 to 20 in 3
    // steps gives 13, 16, 20.
    POINT at{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
    HWND target = MouseTarget(pressed, at);
    PostMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(target, at));
    FlushWindow(target);
  }
  // Looked up again, since handling the last move may have changed the capture.
  HWND target = MouseTarget(pressed, to);
  PostMessageW(target, WM_LBUTTONUP, 0, ClientPoint(target, to));
  FlushWindow(target);
  return pressed;
}

void PressKey(UINT virtual_key) {
  // Taken before the key is queued, because handling it may move the focus and the flush must wait
  // for the window that had it.
  HWND target = KeyTarget();
  keybd_event(static_cast<BYTE>(virtual_key), 0, 0, 0);
  if (target != nullptr) FlushWindow(target);
}

void ReleaseKey(UINT virtual_key) {
  HWND target = KeyTarget();
  keybd_event(static_cast<BYTE>(virtual_key), 0, KEYEVENTF_KEYUP, 0);
  if (target != nullptr) FlushWindow(target);
}

// The press is flushed before the release looks for its target, so a key-down handler that moves
// the focus also moves where the key-up goes.
void TapKey(UINT virtual_key) {
  PressKey(virtual_key);
  ReleaseKey(virtual_key);
}

// Text beyond 1023 characters is cut.
std::u16string WindowText(HWND window) {
  WCHAR buffer[1024];
  GetWindowTextW(window, buffer, 1024);
  return buffer;
}

std::u16string ControlText(HWND dialog, int control_id) {
  HWND control = GetDlgItem(dialog, control_id);
  if (control == nullptr) return u"";
  std::u16string text = WindowText(control);
  std::u16string kind = ClassOf(control);
  // A list box normally has no window text of its own, so its selected row stands in for it.
  if (text.empty() && kind == u"listbox") {
    int row = SelectedRow(dialog, control_id);
    if (row >= 0) text = RowText(dialog, control_id, row);
  }
  return text;
}

// `column` applies to list views only. An unknown class, a missing control or a negative row gives
// an empty string.
std::u16string RowText(HWND dialog, int control_id, int row, int column) {
  HWND control = GetDlgItem(dialog, control_id);
  if (control == nullptr || row < 0) return u"";
  std::u16string kind = ClassOf(control);
  WCHAR buffer[1024] = {0};
  if (kind == u"listbox" || kind == u"combobox") {
    UINT length_message = kind == u"listbox" ? LB_GETTEXTLEN : CB_GETLBTEXTLEN;
    UINT text_message = kind == u"listbox" ? LB_GETTEXT : CB_GETLBTEXT;
    LRESULT length = SendMessageW(control, length_message, static_cast<WPARAM>(row), 0);
    // A negative length is the control's error answer, as for a row past the end.
    if (length < 0) return u"";
    // One unit more than the length, for the terminating 0 the control writes; the resize then
    // drops it. A text of 4 uses 5 units.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(control, text_message, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
  }
  if (kind == u"syslistview32") {
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    SendMessageW(control, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  if (kind == u"systabcontrol32") {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    SendMessageW(control, TCM_GETITEMW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  return u"";
}

int RowCount(HWND dialog, int control_id) {
  HWND control = GetDlgItem(dialog, control_id);
  if (control == nullptr) return 0;
  std::u16string kind = ClassOf(control);
  if (kind == u"listbox") return static_cast<int>(SendMessageW(control, LB_GETCOUNT, 0, 0));
  if (kind == u"combobox") return static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
  if (kind == u"syslistview32") return static_cast<int>(SendMessageW(control, LVM_GETITEMCOUNT, 0, 0));
  if (kind == u"systabcontrol32") return static_cast<int>(SendMessageW(control, TCM_GETITEMCOUNT, 0, 0));
  return 0;
}

// For a slider or progress bar the result is its position instead of a row.
int SelectedRow(HWND dialog, int control_id) {
  HWND control = GetDlgItem(dialog, control_id);
  if (control == nullptr) return -1;
  std::u16string kind = ClassOf(control);
  if (kind == u"listbox") return static_cast<int>(SendMessageW(control, LB_GETCURSEL, 0, 0));
  if (kind == u"combobox") return static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
  if (kind == u"syslistview32") {
    // Searching from -1 includes row 0; with several rows selected the first one is returned.
    return static_cast<int>(SendMessageW(control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }
  if (kind == u"systabcontrol32") return static_cast<int>(SendMessageW(control, TCM_GETCURSEL, 0, 0));
  if (kind == u"msctls_trackbar32") return static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
  if (kind == u"msctls_progress32") return static_cast<int>(SendMessageW(control, PBM_GETPOS, 0, 0));
  return -1;
}

// A button in the indeterminate state counts as not checked.
bool IsChecked(HWND dialog, int control_id) {
  HWND control = GetDlgItem(dialog, control_id);
  return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool IsEnabled(HWND dialog, int control_id) {
  HWND control = GetDlgItem(dialog, control_id);
  return control != nullptr && IsWindowEnabled(control);
}

// Visibility includes the parents, so a control in a hidden dialog is not shown.
bool IsShown(HWND dialog, int control_id) {
  HWND control = GetDlgItem(dialog, control_id);
  return control != nullptr && IsWindowVisible(control);
}

HWND WaitForWindow(LPCWSTR title, LPCWSTR class_name, DWORD timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    HWND found = FindWindowW(class_name, title);
    // Visibility is required only of windows with data in this process; another is accepted as
    // soon as it is found.
    if (found != nullptr && (FindWindowData(found) == nullptr || IsWindowVisible(found))) {
      FlushWindow(found);  // its thread has finished opening it
      return found;
    }
    // Tested after the search, so a timeout of 0 still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool WaitForWindowGone(HWND window, DWORD timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (IsWindow(window)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace platform::window

void keybd_event(BYTE virtual_key, BYTE scan_code, DWORD flags, ULONG_PTR) {
  using namespace platform::window;
  bool up = (flags & KEYEVENTF_KEYUP) != 0;
  // The state is recorded even when no window takes the key, so GetKeyState stays right. The
  // exchange returns the former state, which marks a repeated press.
  bool was_down = g_keys_down[virtual_key].exchange(!up);
  HWND target = KeyTarget();
  if (target == nullptr || !TakesInput(target)) return;
  // Bit 30: the key was down before; bits 30 and 31 set for a release, as the handset sends.
  LPARAM data = 1 | (was_down ? (1 << 30) : 0);
  if (up) data = static_cast<LPARAM>(static_cast<DWORD>(0xC0000001u));
  // The scan code fills bits 16 to 23: releasing scan code 0x1E gives 0xC01E0001.
  data = static_cast<LPARAM>(static_cast<DWORD>(data) | (static_cast<DWORD>(scan_code) << 16));
  // Read at queueing time: the Alt key may be up again before the window reads the key.
  const bool with_alt = virtual_key != VK_MENU && g_keys_down[VK_MENU].load();
  // Bit 29 tells the window that Alt was held.
  if (with_alt) data = static_cast<LPARAM>(static_cast<DWORD>(data) | (1u << 29));
  // Alt itself is excluded from with_alt, so its own press and release go as plain key messages.
  const UINT message = with_alt ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
  PostMessageW(target, message, virtual_key, data);
}

void PostTypedCharacter(WCHAR character) {
  HWND target = platform::window::KeyTarget();
  if (target == nullptr || character == 0 || !platform::window::TakesInput(target)) return;
  // The character rides in the high word above a repeat count of 1, so 'A' (0x41) travels as
  // 0x00410001. The key table is not touched.
  PostMessageW(target, WM_KEYDOWN, VK_PACKET, MAKELPARAM(1, character));
}

SHORT GetKeyState(int virtual_key) {
  if (virtual_key < 0 || virtual_key > 255) return 0;
  // Only the down bit is reported; the toggle bit is not set for any key.
  return platform::window::g_keys_down[static_cast<size_t>(virtual_key)].load() ? static_cast<SHORT>(0x8000) : 0;
}

// Both calls read the same live table, so GetKeyState too gives the state now, not the state when
// the current message was queued.
SHORT GetAsyncKeyState(int virtual_key) { return GetKeyState(virtual_key); }

UINT GetDoubleClickTime() { return platform::window::kDoubleClickMs; }
