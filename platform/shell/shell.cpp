// The shell's state for the process: tray icons, bubbles, the input panel and the
// input method, under one lock that no callback runs under. The shell library
// "aygshell.dll" is registered as a built-in module when the layer loads.
#include "platform/shell/shell.h"

#include <algorithm>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/base/modules.h"
#include "platform/base/time.h"
#include "platform/shell/bubble_view.h"
#include "platform/shell/shell_state.h"
#include "platform/shell/tray_bar.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace platform::shell {
namespace {

// Keeps the process's tray icons, bubbles, input panel and input method behind one mutex. The
// functions follow one pattern: check the arguments, change or copy the state in a locked block,
// and only after unlocking redraw, set a timer or post a message. Readers get copies, so a result
// stays usable after its entry is gone, but it may already be out of date. A bubble with a
// duration and a sink also gets a timer on that window, whose callback drops expired bubbles and
// redraws. Taps come in through a handler registered, with the library's exports, during static
// initialisation.
struct ShellState {
  std::mutex lock;
  std::vector<TrayIconState> icons;                // guarded by lock
  std::vector<NotificationState> notifications;    // guarded by lock
  InputPanelState panel;                           // guarded by lock
  InputMethodState input_method;                   // guarded by lock
};

// Created on the first call, so code running during static initialisation may use it too; the
// language makes racing first calls build just one.
ShellState& State() {
  static ShellState* state = new ShellState;  // outlives every static that may call
  return *state;
}

// A bubble's key is this comparison plus its id, so bubbles of different classes may share an id.
bool SameClsid(const CLSID& a, const CLSID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::equal(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4));
}

// Stops at a null character or after limit characters, whichever comes first. With the tip's limit
// of 63 it reads at most text[0] to text[62], so an unterminated 64-character array is not
// overrun.
std::u16string CopyText(LPCWSTR text, size_t limit) {
  std::u16string copy;
  if (text == nullptr) return copy;
  for (size_t i = 0; i < limit && text[i] != 0; ++i) copy.push_back(text[i]);
  return copy;
}

std::u16string CopyText(LPCWSTR text) {
  return text == nullptr ? std::u16string() : std::u16string(text);
}

// The input method's one context handle.
HIMC TheContext() { return reinterpret_cast<HIMC>(static_cast<uintptr_t>(0x1A1C)); }

// Copies just the fields named in mask and leaves the others as they were; SHNotificationAdd
// passes all five bits, SHNotificationUpdate the caller's. A null text becomes an empty string.
// Flags, sink and lparam have no bit here and keep the values given when the bubble was added.
// When into points into the shared list, the caller must hold the lock.
void TakeNotificationFields(DWORD mask, const SHNOTIFICATIONDATA& data, NotificationState* into) {
  if ((mask & SHNUM_PRIORITY) != 0) into->priority = data.npPriority;
  if ((mask & SHNUM_DURATION) != 0) into->duration_seconds = data.csDuration;
  if ((mask & SHNUM_ICON) != 0) into->icon = data.hicon;
  if ((mask & SHNUM_HTML) != 0) into->html = CopyText(data.pszHTML);
  if ((mask & SHNUM_TITLE) != 0) into->title = CopyText(data.pszTitle);
}

// The sink's timer that ends a bubble's time; ids of this range are the shell's.
UINT_PTR ExpiryTimerId(DWORD id) { return 0x5EB00000u + (id & 0xFFFFu); }

// A duration of 0 never expires. The unsigned difference stays right when the tick count wraps:
// shown at 0xFFFFFF00 and now 0x100 gives 0x200, or 512 ms elapsed. The limit is inclusive, so 10
// seconds end at exactly 10000 ms.
bool Expired(const NotificationState& shown, DWORD now) {
  return shown.duration_seconds != 0 &&
         now - shown.shown_tick >= static_cast<DWORD>(shown.duration_seconds) * 1000u;
}

// Removes every bubble whose time has passed, then draws what is left.
void ExpireBubbles(HWND sink, UINT /*message*/, UINT_PTR timer, DWORD /*time*/) {
  // SetTimer timers repeat, so this one is killed to make it fire once.
  KillTimer(sink, timer);
  const DWORD now = GetTickCount();
  {
    std::lock_guard<std::mutex> guard(State().lock);
    std::vector<NotificationState>& list = State().notifications;
    // Entries are judged by their own tick and duration, not by the timer's id. A timer left over
    // from a removed or restarted bubble therefore takes away nothing that still has time left.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [now](const NotificationState& shown) { return Expired(shown, now); }),
               list.end());
  }
  RefreshBubble();
}

// Starts the bubble's timer on its sink's thread.
void StartExpiry(HWND sink, DWORD id, DWORD duration_seconds) {
  // Without a sink there is no window to carry the timer, and 0 seconds means no time limit.
  if (sink == nullptr || duration_seconds == 0) return;
  // The cap keeps the product below within a DWORD: 86400 * 1000 is 86400000 ms.
  const DWORD capped = std::min<DWORD>(duration_seconds, 24u * 3600u);
  // Setting a timer with the same window and id replaces the earlier one, so a new duration
  // restarts the wait. Bubble id 4711 (0x1267) gives timer id 0x5EB01267.
  SetTimer(sink, ExpiryTimerId(id), capped * 1000u, &ExpireBubbles);
}

}  // namespace

std::vector<TrayIconState> TrayIcons() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().icons;
}

std::optional<TrayIconState> FindTrayIcon(HWND window, UINT id) {
  std::lock_guard<std::mutex> guard(State().lock);
  for (const TrayIconState& icon : State().icons) {
    if (icon.window == window && icon.id == id) return icon;
  }
  return std::nullopt;
}

std::vector<NotificationState> Notifications() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().notifications;
}

std::optional<NotificationState> FindNotification(const CLSID& clsid, DWORD id) {
  std::lock_guard<std::mutex> guard(State().lock);
  for (const NotificationState& shown : State().notifications) {
    if (SameClsid(shown.clsid, clsid) && shown.id == id) return shown;
  }
  return std::nullopt;
}

InputPanelState InputPanel() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().panel;
}

InputMethodState InputMethod() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().input_method;
}

bool TapTrayIcon(HWND window, UINT id, UINT mouse_message) {
  // Works on a copy, so the lock is not held while posting.
  std::optional<TrayIconState> icon = FindTrayIcon(window, id);
  if (!icon || icon->callback_message == 0) return false;
  return PostMessageW(icon->window, icon->callback_message, icon->id,
                      static_cast<LPARAM>(mouse_message)) != FALSE;
}

std::vector<int> NotificationButtons(const std::u16string& html) {
  static const std::u16string kName = u"name=";
  static const std::u16string kCommand = u"cmd:";
  std::vector<int> commands;
  size_t at = 0;
  // Each pass first moves at past the name= it found, so the continue below cannot meet the same
  // one again and the loop ends.
  while ((at = html.find(kName, at)) != std::u16string::npos) {
    at += kName.size();
    size_t value = at;
    if (value < html.size() && (html[value] == u'\'' || html[value] == u'"')) ++value;
    // value is at most html.size() here, which compare accepts; a body that ends early just fails
    // to match.
    if (html.compare(value, kCommand.size(), kCommand) != 0) continue;
    value += kCommand.size();
    long number = 0;
    size_t digits = 0;
    // Nine digits at most keep the number under 1000000000, inside an int. For name='cmd:13' the
    // loop reads 1, then 1 * 10 + 3 = 13.
    while (value < html.size() && html[value] >= u'0' && html[value] <= u'9' && digits < 9) {
      number = number * 10 + (html[value] - u'0');
      ++value;
      ++digits;
    }
    // A cmd: with no digit after it gives no command.
    if (digits > 0) commands.push_back(static_cast<int>(number));
  }
  return commands;
}

bool PressNotificationButton(const CLSID& clsid, DWORD id, int command) {
  std::optional<NotificationState> shown = FindNotification(clsid, id);
  if (!shown) return false;
  // The body as now stored decides which commands exist, so a button dropped by
  // SHNotificationUpdate can no longer be pressed.
  const std::vector<int> buttons = NotificationButtons(shown->html);
  if (std::find(buttons.begin(), buttons.end(), command) == buttons.end()) return false;
  // The bubble has been answered: it leaves the screen, and its sink hears which
  // button did it.
  SHNotificationRemove(&shown->clsid, shown->id);
  // shown is a copy, so its sink and id are still readable after the removal.
  return PostMessageW(shown->sink, WM_COMMAND, static_cast<WPARAM>(command),
                      static_cast<LPARAM>(shown->id)) != FALSE;
}

void ResetShellState() {
  {
    std::lock_guard<std::mutex> guard(State().lock);
    State().icons.clear();
    State().notifications.clear();
    State().panel = InputPanelState{};
    State().input_method = InputMethodState{};
  }
  // Drawn after the block because the state getters take the same lock, and one thread must not
  // lock a std::mutex twice.
  RefreshTray();
  RefreshBubble();
}

namespace {

// The bubble lies above the bar; a tap goes to what shows at its point.
bool TapShell(POINT screen_point, HWND* reached) {
  // The tray is asked only when the bubble did not take the tap.
  return TapBubble(screen_point, reached) || TapTray(screen_point, reached);
}

// Registers the shell library's exports when the layer loads.
struct ShellLibrary {
  ShellLibrary() {
    RegisterBuiltinModule(
        u"aygshell.dll",
        {{"SHSipPreference", kShSipPreferenceOrdinal, reinterpret_cast<FARPROC>(&::SHSipPreference)},
         {"SHNotificationAdd", 0, reinterpret_cast<FARPROC>(&::SHNotificationAdd)},
         {"SHNotificationUpdate", 0, reinterpret_cast<FARPROC>(&::SHNotificationUpdate)},
         {"SHNotificationRemove", 0, reinterpret_cast<FARPROC>(&::SHNotificationRemove)}});
    platform::window::SetShellTapHandler(&TapShell);
  }
};

const ShellLibrary g_shell_library;

}  // namespace
}  // namespace platform::shell

using platform::shell::State;

namespace {

// The change to the icons, under the state lock; the tray is drawn after it.
BOOL ChangeTrayIcons(DWORD message, PNOTIFYICONDATAW data) {
  if (data == nullptr || data->cbSize != sizeof(NOTIFYICONDATAW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(State().lock);
  std::vector<platform::shell::TrayIconState>& icons = State().icons;
  // found points into the vector, so it is good only under this lock and until the vector next
  // changes.
  auto found = std::find_if(icons.begin(), icons.end(), [data](const auto& icon) {
    return icon.window == data->hWnd && icon.id == data->uID;
  });
  switch (message) {
    case NIM_ADD:
    case NIM_MODIFY: {
      if (message == NIM_ADD && found != icons.end()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      if (message == NIM_MODIFY && found == icons.end()) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
      }
      platform::shell::TrayIconState added;
      // Both messages fill their fields through one reference: a fresh local for NIM_ADD, the
      // stored entry for NIM_MODIFY. *found is evaluated only for NIM_MODIFY, where the check
      // above has ruled out end().
      platform::shell::TrayIconState& icon = message == NIM_ADD ? added : *found;
      icon.window = data->hWnd;
      icon.id = data->uID;
      if ((data->uFlags & NIF_MESSAGE) != 0) icon.callback_message = data->uCallbackMessage;
      if ((data->uFlags & NIF_ICON) != 0) icon.icon = data->hIcon;
      if ((data->uFlags & NIF_TIP) != 0) {
        icon.tip = platform::shell::CopyText(data->szTip, std::size(data->szTip) - 1);
      }
      // Appending keeps the icons in the order added. Fields without a flag hold their defaults,
      // so an icon added without NIF_MESSAGE has callback message 0 and TapTrayIcon refuses it.
      if (message == NIM_ADD) icons.push_back(added);
      return TRUE;
    }
    case NIM_DELETE:
      if (found == icons.end()) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
      }
      icons.erase(found);
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
  const BOOL changed = ChangeTrayIcons(message, data);
  // ChangeTrayIcons has released the lock by now; a failed change leaves the drawn tray as it is.
  if (changed != FALSE) platform::shell::RefreshTray();
  return changed;
}

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
  return Shell_NotifyIconW(message, data);
}

LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data) {
  if (data == nullptr || data->cbStruct != sizeof(SHNOTIFICATIONDATA)) {
    return ERROR_INVALID_PARAMETER;
  }
  platform::shell::NotificationState shown;
  shown.clsid = data->clsid;
  shown.id = data->dwID;
  shown.flags = data->grfFlags;
  shown.sink = data->hwndSink;
  shown.lparam = data->lParam;
  shown.shown_tick = GetTickCount();
  platform::shell::TakeNotificationFields(
      SHNUM_PRIORITY | SHNUM_DURATION | SHNUM_ICON | SHNUM_HTML | SHNUM_TITLE, *data, &shown);
  {
    std::lock_guard<std::mutex> guard(State().lock);
    std::vector<platform::shell::NotificationState>& list = State().notifications;
    // Removing the old entry before appending makes a replaced bubble the newest: with A, B shown,
    // adding A again leaves B, A.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& old) {
                                return platform::shell::SameClsid(old.clsid, shown.clsid) &&
                                       old.id == shown.id;
                              }),
               list.end());
    list.push_back(std::move(shown));
  }
  // Reads data, since shown has been moved from.
  platform::shell::StartExpiry(data->hwndSink, data->dwID, data->csDuration);
  platform::shell::RefreshBubble();
  return ERROR_SUCCESS;
}

LRESULT SHNotificationUpdate(DWORD grfUpdateMask, SHNOTIFICATIONDATA* data) {
  if (data == nullptr || data->cbStruct != sizeof(SHNOTIFICATIONDATA)) {
    return ERROR_INVALID_PARAMETER;
  }
  HWND sink = nullptr;
  DWORD duration = 0;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    auto& list = State().notifications;
    auto found = std::find_if(list.begin(), list.end(), [data](const auto& shown) {
      return platform::shell::SameClsid(shown.clsid, data->clsid) && shown.id == data->dwID;
    });
    if (found == list.end()) return ERROR_NOT_FOUND;
    // Changes the entry in place, so an updated bubble keeps its position in the list.
    platform::shell::TakeNotificationFields(grfUpdateMask, *data, &*found);
    // A new duration counts from now.
    if ((grfUpdateMask & SHNUM_DURATION) != 0) found->shown_tick = GetTickCount();
    // Copied out because found may dangle once the lock is released.
    sink = found->sink;
    duration = found->duration_seconds;
  }
  // With a new duration of 0 no timer is set, and one still running finds the bubble unexpired and
  // leaves it.
  if ((grfUpdateMask & SHNUM_DURATION) != 0) {
    platform::shell::StartExpiry(sink, data->dwID, duration);
  }
  platform::shell::RefreshBubble();
  return ERROR_SUCCESS;
}

LRESULT SHNotificationRemove(const CLSID* clsid, DWORD id) {
  if (clsid == nullptr) return ERROR_INVALID_PARAMETER;
  {
    std::lock_guard<std::mutex> guard(State().lock);
    std::vector<platform::shell::NotificationState>& list = State().notifications;
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& shown) {
      return platform::shell::SameClsid(shown.clsid, *clsid) && shown.id == id;
    });
    if (found == list.end()) return ERROR_NOT_FOUND;
    list.erase(found);
  }
  platform::shell::RefreshBubble();
  return ERROR_SUCCESS;
}

BOOL SHSipPreference(HWND window, SIPSTATE state) {
  if (window == nullptr || !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (state < SIP_UP || state > SIP_INPUTDIALOG) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(State().lock);
  platform::shell::InputPanelState& panel = State().panel;
  // SIP_UNCHANGED and SIP_INPUTDIALOG match neither test, yet are recorded below as a successful
  // call.
  if (state == SIP_UP) panel.up = true;
  if (state == SIP_DOWN || state == SIP_FORCEDOWN) panel.up = false;
  panel.last_window = window;
  panel.last_state = state;
  ++panel.calls;
  return TRUE;
}

HIMC ImmGetContext(HWND window) {
  if (window == nullptr || !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(State().lock);
  // Successful calls share one handle, so only this count tells how many are still to be released.
  ++State().input_method.open_contexts;
  return platform::shell::TheContext();
}

BOOL ImmReleaseContext(HWND /*window*/, HIMC context) {
  if (context != platform::shell::TheContext()) return FALSE;
  std::lock_guard<std::mutex> guard(State().lock);
  // An extra release of the right handle still returns TRUE; the test keeps the count from going
  // below 0.
  if (State().input_method.open_contexts > 0) --State().input_method.open_contexts;
  return TRUE;
}

BOOL ImmSetConversionStatus(HIMC /*context*/, DWORD conversion, DWORD sentence) {
  // Both words change under one lock, so ImmGetConversionStatus cannot return a mix of two calls.
  std::lock_guard<std::mutex> guard(State().lock);
  State().input_method.conversion = conversion;
  State().input_method.sentence = sentence;
  ++State().input_method.set_calls;
  return TRUE;
}

BOOL ImmGetConversionStatus(HIMC /*context*/, LPDWORD conversion, LPDWORD sentence) {
  std::lock_guard<std::mutex> guard(State().lock);
  if (conversion != nullptr) *conversion = State().input_method.conversion;
  if (sentence != nullptr) *sentence = State().input_method.sentence;
  return TRUE;
}
