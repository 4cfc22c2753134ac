// Window objects: classes, creation and destruction, the window tree, geometry,
// text, state, focus and hit testing.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/window/paint_hooks.h"
#include "platform/window/window_internal.h"

namespace platform::window {
namespace {

// Hook waiting for the next window this thread creates. CreateWindowExW takes it over and clears
// it, so one SetCreationHook call serves one window.
struct PendingCreation {
  CreationHook hook = nullptr;
  void* context = nullptr;
};
thread_local PendingCreation t_creation;

// Marker values that a handle argument can carry in place of a window. FindWindowData turns them
// away before it takes the registry lock, so they read as unknown windows instead of being looked
// up.
bool IsSpecialHandle(HWND hwnd) {
  auto value = reinterpret_cast<intptr_t>(hwnd);
  return value == 0 || value == 1 || value == -1 || value == -2 || value == -3 || value == 0xFFFF;
}

// Screen offset of a window's client origin. Registry lock held.
POINT ClientOriginLocked(const Registry& registry, HWND hwnd) {
  // Adds up the top-left corners from the window to its top-level window, where the climb stops. A
  // child at (5, 6) in a top-level window at (10, 20) gives (15, 26). The sum uses `rect` alone,
  // so a client area starts at its window's own corner. An unknown or null handle ends the climb
  // with what was added so far.
  POINT origin{0, 0};
  while (hwnd != nullptr) {
    auto found = registry.windows.find(hwnd);
    if (found == registry.windows.end()) break;
    origin.x += found->second->rect.left;
    origin.y += found->second->rect.top;
    if ((found->second->style & WS_CHILD) == 0) break;
    hwnd = found->second->parent;
  }
  return origin;
}

// The list that holds `data` in z-order, front on top: the parent's children for a child window,
// otherwise the top-level list. Null when a child's parent is not registered, so callers must test
// it. The pointer leads into the registry and may be used just while the lock is held.
std::vector<HWND>* SiblingsLocked(Registry& registry, const WindowData& data) {
  if ((data.style & WS_CHILD) != 0 && data.parent != nullptr) {
    auto parent = registry.windows.find(data.parent);
    if (parent != registry.windows.end()) return &parent->second->children;
    return nullptr;
  }
  return &registry.top_level;
}

// Puts a top-level window at the top of its band: topmost windows stay above the rest.
void InsertTopLevelLocked(Registry& registry, HWND hwnd, bool topmost) {
  auto& list = registry.top_level;
  auto position = list.begin();
  // Skips the leading topmost windows. With topmost A and B above an ordinary C, a new ordinary
  // window lands between B and C, while a new topmost one goes to the very front.
  if (!topmost) {
    while (position != list.end()) {
      auto found = registry.windows.find(*position);
      if (found == registry.windows.end() || (found->second->ex_style & WS_EX_TOPMOST) == 0) break;
      ++position;
    }
  }
  list.insert(position, hwnd);
}

// Removes the handle wherever it occurs and does nothing when it is absent, so DestroyWindow can
// run it on a list that may not hold the window.
void Erase(std::vector<HWND>& list, HWND hwnd) {
  list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
}

// Moves the top-level windows that `owner` owns (and theirs) right above it, in
// their order, each within its band: an owned window never lies below its owner.
void RaiseOwnedLocked(Registry& registry, HWND owner, int depth = 0) {
  if (depth > 16) return;  // owner chains are short; a cycle must not loop
  auto& list = registry.top_level;
  // Collected before any move, because the loop below erases from and inserts into the list walked
  // here, which would invalidate the iteration.
  std::vector<HWND> owned;
  for (HWND hwnd : list) {
    auto found = registry.windows.find(hwnd);
    if (found != registry.windows.end() && found->second->owner == owner && hwnd != owner) owned.push_back(hwnd);
  }
  if (owned.empty()) return;
  auto owner_data = registry.windows.find(owner);
  const bool owner_topmost =
      owner_data != registry.windows.end() && (owner_data->second->ex_style & WS_EX_TOPMOST) != 0;
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
    auto found = registry.windows.find(*it);
    const bool topmost = (found->second->ex_style & WS_EX_TOPMOST) != 0;
    if (topmost != owner_topmost) continue;  // a topmost window already lies above
    Erase(list, *it);
    list.insert(std::find(list.begin(), list.end(), owner), *it);
  }
  // The next level is placed after this one, since windows owned by an owned window are positioned
  // relative to where that window now stands.
  for (HWND hwnd : owned) RaiseOwnedLocked(registry, hwnd, depth + 1);
}

// Lookup for calls that report a bad handle through the last error, which FindWindowData leaves
// alone. It takes the registry lock itself, so the caller must not hold it.
std::shared_ptr<WindowData> RequireWindow(HWND hwnd) {
  std::shared_ptr<WindowData> data = FindWindowData(hwnd);
  if (data == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return data;
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return SendMessageW(hwnd, message, wparam, lparam);
}

// A null text becomes an empty string; building a string straight from a null pointer would be
// undefined.
std::u16string TextOf(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

}  // namespace

// Rectangles are half-open, so two that merely share an edge do not overlap: a right edge of 10
// against a left edge of 10 gives false.
bool Overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Flags a window for repaint and, as far as `children` allows, its visible children under `area`.
// Invalidity is one flag per window: `area`, in this window's client coordinates, limits which
// children are reached, not how much of this window repaints. A null area reaches the children
// wherever they lie. Registry lock held; the queues to wake are gathered in `wake`, possibly
// repeated, for WakeAll after the lock is released.
void MarkLocked(Registry& registry, WindowData& data, const RECT* area, bool erase, ChildPaint children,
                std::vector<std::shared_ptr<ThreadQueue>>* wake) {
  data.invalid = true;
  // The flag is set but not cleared here, so a later request without erase does not cancel an
  // erase that is still pending.
  if (erase) data.erase = true;
  if (auto queue = data.queue.lock()) wake->push_back(std::move(queue));
  if (children == ChildPaint::kNone) return;
  // A window that clips its children does not draw over them, so its repaint leaves them intact
  // and kCovered stops at it. The test is made again at each level of the recursion; kAll passes
  // it.
  if (children == ChildPaint::kCovered && (data.style & WS_CLIPCHILDREN) != 0) return;
  for (HWND child : data.children) {
    auto found = registry.windows.find(child);
    if (found == registry.windows.end()) continue;
    WindowData& child_data = *found->second;
    if ((child_data.style & WS_VISIBLE) == 0 || child_data.destroying) continue;
    if (area != nullptr && !Overlaps(*area, child_data.rect)) continue;
    if (area == nullptr) {
      MarkLocked(registry, child_data, nullptr, erase, children, wake);
      continue;
    }
    // Shifts the area into the child's own client coordinates. Area {10, 10, 50, 50} over a child
    // at {20, 0, 60, 40} becomes {-10, 10, 30, 50}; parts outside the child do no harm because
    // just overlaps are tested.
    const RECT inner{area->left - child_data.rect.left, area->top - child_data.rect.top,
                     area->right - child_data.rect.left, area->bottom - child_data.rect.top};
    MarkLocked(registry, child_data, &inner, erase, children, wake);
  }
}

// What lies under `area` (the window's old place, in its parent's client
// coordinates, or the screen's for a top-level window) once the window has left
// it: the parent and the siblings there, or the top-level windows there.
void MarkUncoveredLocked(Registry& registry, const WindowData& data, const RECT& area,
                         std::vector<std::shared_ptr<ThreadQueue>>* wake) {
  std::vector<HWND> siblings;
  if ((data.style & WS_CHILD) != 0 && data.parent != nullptr) {
    auto parent = registry.windows.find(data.parent);
    if (parent == registry.windows.end()) return;
    // The parent is marked with kCovered, so its children follow unless it clips them. The loop
    // below marks the overlapping siblings with kAll in either case, because what they show there
    // was hidden until now.
    MarkLocked(registry, *parent->second, &area, true, ChildPaint::kCovered, wake);
    siblings = parent->second->children;
  } else {
    siblings = registry.top_level;
  }
  for (HWND sibling : siblings) {
    auto found = registry.windows.find(sibling);
    // The window that moved or went away is told apart by its data pointer and skipped;
    // SetWindowPos marks it separately.
    if (found == registry.windows.end() || found->second.get() == &data) continue;
    WindowData& other = *found->second;
    if ((other.style & WS_VISIBLE) == 0 || other.destroying || !Overlaps(area, other.rect)) continue;
    const RECT inner{area.left - other.rect.left, area.top - other.rect.top, area.right - other.rect.left,
                     area.bottom - other.rect.top};
    MarkLocked(registry, other, &inner, true, ChildPaint::kAll, wake);
  }
}

// Second half of the marking protocol: callers gather queues under the registry lock and call this
// once they have released it, so Wake does not run inside the lock.
void WakeAll(const std::vector<std::shared_ptr<ThreadQueue>>& queues) {
  for (const auto& queue : queues) Wake(queue);
}

// The client area is the window less the scroll bars its style shows, taken off the right and
// bottom and held at 0 for a window narrower than a bar. Changing WS_VSCROLL or WS_HSCROLL
// therefore changes the client size while `rect` stays the same. Registry lock held.
SIZE ClientSizeLocked(const WindowData& data) {
  LONG width = data.rect.right - data.rect.left;
  LONG height = data.rect.bottom - data.rect.top;
  if ((data.style & WS_VSCROLL) != 0) width -= kScrollBarSize;
  if ((data.style & WS_HSCROLL) != 0) height -= kScrollBarSize;
  return SIZE{std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

Registry& Windows() {
  static Registry* registry = [] {
    auto* created = new Registry;  // lives for the process: windows outlive statics
    return created;
  }();
  return *registry;
}

// Asked on every window call; the base layer reads the kernel's id once per thread.
DWORD CurrentThreadId() { return ::GetCurrentThreadId(); }

uint64_t NowMs() { return CurrentClock().TickMilliseconds(); }

// Folds just the letters A to Z, so class keys do not depend on the locale; other characters pass
// through unchanged.
std::u16string Lower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& ch : lower) {
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
  }
  return lower;
}

// Gateway from a handle to its data. It locks the registry mutex, which is not recursive, so
// calling it with that lock held would deadlock. The returned pointer keeps the data alive after
// the lock is gone, even if the window is destroyed meanwhile, but its mutable fields still need
// the lock. A window counts as unknown once `destroying` is set.
std::shared_ptr<WindowData> FindWindowData(HWND hwnd) {
  if (IsSpecialHandle(hwnd)) return nullptr;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.windows.find(hwnd);
  if (found == registry.windows.end() || found->second->destroying) return nullptr;
  return found->second;
}

// Stored per thread, so creations on other threads do not pick it up. A second call replaces a
// hook still waiting, and the hook stays pending until a creation gets as far as registering its
// window.
void SetCreationHook(CreationHook hook, void* context) {
  t_creation.hook = hook;
  t_creation.context = context;
}

// Sends WM_COMMAND with the id in the low word and the code in the high word: id 5 with code 1
// gives 0x00010005. GetParent returns the owner for a window without WS_CHILD, so an owned window
// reports to its owner, with id 0.
void NotifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  Send(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
       reinterpret_cast<LPARAM>(control));
}

// Fills the common header before sending, and does so even when there is no parent. The send is
// synchronous, so `header` may be the first member of a larger structure on the caller's stack,
// and the parent's answer is returned for the control to act on.
LRESULT NotifyParentNm(HWND control, NMHDR* header, UINT code) {
  HWND parent = GetParent(control);
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  header->code = code;
  if (parent == nullptr) return 0;
  return Send(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

}  // namespace platform::window

using platform::window::FindWindowData;
using platform::window::Registry;
using platform::window::WindowData;
using platform::window::Windows;

// Classes are keyed by lower-cased name, so "Edit" and "EDIT" collide and the second registration
// fails with 0. A numeric resource id is refused as a class name.
ATOM RegisterClassW(const WNDCLASSW* window_class) {
  platform::window::RegisterBuiltInClasses();
  if (window_class == nullptr || window_class->lpszClassName == nullptr ||
      window_class->lpfnWndProc == nullptr || IS_INTRESOURCE(window_class->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::u16string key = platform::window::Lower(window_class->lpszClassName);
  if (registry.classes.count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  platform::window::WindowClass entry;
  entry.info = *window_class;
  entry.name = window_class->lpszClassName;
  if (window_class->lpszMenuName != nullptr && !IS_INTRESOURCE(window_class->lpszMenuName)) {
    entry.menu_name = window_class->lpszMenuName;
  }
  // The caller's strings may vanish after this call. The text is held in `entry`, and the borrowed
  // pointers are cleared so that no later reader of `info` follows them.
  entry.info.lpszClassName = nullptr;
  entry.info.lpszMenuName = nullptr;
  registry.classes.emplace(key, std::move(entry));
  return static_cast<ATOM>(0xC000 + registry.classes.size() % 0x3FFF);
}

// Windows already made from the class keep working, because CreateWindowExW copied the procedure
// and class name into each. ClassCursorOf, which looks the class up again, gets null for them from
// then on.
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE) {
  if (class_name == nullptr || IS_INTRESOURCE(class_name)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::u16string key = platform::window::Lower(class_name);
  if (registry.classes.erase(key) == 0) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR class_name, WNDCLASSW* window_class) {
  platform::window::RegisterBuiltInClasses();
  if (class_name == nullptr || IS_INTRESOURCE(class_name) || window_class == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.classes.find(platform::window::Lower(class_name));
  if (found == registry.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *window_class = found->second.info;
  // The stored pointer was cleared at registration, so the caller's own string is handed back and
  // lives as long as the caller keeps it.
  window_class->lpszClassName = class_name;
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR buffer, int max_chars) {
  std::u16string name;
  // A window of this registry is tried first, then one known through FindRemoteWindow. The error
  // is set when neither has the handle.
  if (auto data = FindWindowData(window)) {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    name = data->class_name;
  } else if (auto remote = platform::window::FindRemoteWindow(window)) {
    name = remote->class_name;
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (buffer == nullptr || max_chars <= 0) return 0;
  // `max_chars` counts the terminating zero: "Button" into a buffer of 4 gives "But" and returns
  // 3. The check above keeps the subtraction from going below 0.
  size_t count = std::min(name.size(), static_cast<size_t>(max_chars - 1));
  std::copy_n(name.data(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

// Creates the window in stages: look up the class, settle parent or owner, fill the data, register
// it, run the creation hook, send WM_NCCREATE and WM_CREATE, then publish and show. From
// registration on the handle is live, so handlers may use it. Messages are sent without the
// registry lock, because handlers call back into functions that take it.
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
  using namespace platform::window;
  RegisterBuiltInClasses();
  Registry& registry = Windows();
  WindowClass window_class;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.classes.find(class_name != nullptr && !IS_INTRESOURCE(class_name)
                                           ? Lower(class_name)
                                           : std::u16string());
    if (found == registry.classes.end()) {
      SetLastError(platform::kErrorCannotFindWndClass);
      return nullptr;
    }
    // Copied so that the rest of the creation does not depend on the class staying registered once
    // the lock is released.
    window_class = found->second;
  }
  bool message_only = parent == HWND_MESSAGE;
  // HWND_MESSAGE is a marker and not a window. With the parent null the lookup is skipped, and a
  // message-only window that asks for WS_CHILD fails the check below.
  if (message_only) parent = nullptr;
  std::shared_ptr<WindowData> parent_data;
  if (parent != nullptr) {
    parent_data = FindWindowData(parent);
    if (parent_data == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if ((style & WS_CHILD) != 0 && parent_data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A pop-up made over a child window (a message box over a dialog's page) is owned
  // by that child's top-level window: the window a modal loop disables beneath it.
  if ((style & WS_CHILD) == 0 && parent_data != nullptr) {
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Climbs from a child to its top-level window, replacing both the handle and the data. A
    // dialog with a page with a button takes two steps from the button. The bound of 64 ends the
    // climb if the parent links should form a cycle.
    for (int depth = 0; depth < 64 && (parent_data->style & WS_CHILD) != 0; ++depth) {
      auto above = registry.windows.find(parent_data->parent);
      if (above == registry.windows.end()) break;
      parent = above->first;
      parent_data = above->second;
    }
  }
  HWND hwnd = AllocateWindowHandle();
  if (hwnd == nullptr) {
    SetLastError(platform::kErrorNotEnoughQuota);
    return nullptr;
  }
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  auto data = std::make_shared<WindowData>();
  data->hwnd = hwnd;
  data->thread_id = queue->thread_id;
  // WindowData::queue is read through lock(), so a window does not keep its thread's queue alive;
  // users of it check for null.
  data->queue = queue;
  // Visibility is held back until the end. If WS_VISIBLE were set here, the final ShowWindow would
  // find the window already shown and skip WM_SHOWWINDOW and the first repaint.
  data->style = style & ~WS_VISIBLE;
  data->ex_style = ex_style;
  data->title = TextOf(title);
  data->class_name = window_class.name;
  data->procedure = window_class.info.lpfnWndProc;
  data->instance = instance;
  // Each CW_USEDEFAULT is replaced on its own before the rectangle is computed; with all four the
  // window becomes {0, 0, 240, 320}.
  if (x == CW_USEDEFAULT) x = 0;
  if (y == CW_USEDEFAULT) y = 0;
  if (width == CW_USEDEFAULT) width = 240;
  if (height == CW_USEDEFAULT) height = 320;
  // A negative size is treated as 0, so right and bottom do not fall before left and top.
  data->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  data->extra.assign(static_cast<size_t>(std::max(window_class.info.cbWndExtra, 0)), 0);
  if ((style & WS_CHILD) != 0) {
    data->parent = parent;
    // For a child window the menu argument carries the control id, which GetDlgItem and
    // GetDlgCtrlID use later.
    data->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
  } else {
    // An owned window records its owner in both fields. GetParent and the stacking code read
    // `owner`, while GWL_HWNDPARENT reads `parent`.
    data->owner = parent;
    data->parent = parent;
    data->menu = menu;
  }
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.windows.emplace(hwnd, data);
    // Children join at the back, below their earlier siblings, and a top-level window goes to the
    // front of its band. A message-only window enters neither list, so enumeration and hit testing
    // do not find it.
    if ((style & WS_CHILD) != 0) {
      parent_data->children.push_back(hwnd);
    } else if (!message_only) {
      InsertTopLevelLocked(registry, hwnd, (ex_style & WS_EX_TOPMOST) != 0);
    }
  }
  if (t_creation.hook != nullptr) {
    // The hook is taken out before it runs, so a window created from inside it does not trigger it
    // again. It runs before the first message, which lets it attach its own state to the handle in
    // time for WM_NCCREATE.
    CreationHook hook = t_creation.hook;
    void* context = t_creation.context;
    t_creation = PendingCreation{};
    hook(hwnd, context);
  }
  std::u16string class_text = window_class.name;
  // The fields follow the declared order of CREATESTRUCTW, in which height precedes width and y
  // precedes x. The style is the one asked for, WS_VISIBLE included, although the window does not
  // carry that bit yet. The sizes are those after the defaults were filled in.
  CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x,
                       static_cast<LONG>(style), title, class_text.c_str(), ex_style};
  if (Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0 ||
      Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    // A refused creation goes through the full destruction, so handlers that already allocated
    // something get WM_DESTROY and WM_NCDESTROY. The error is set afterwards because those
    // handlers may change it.
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A creation handler may have destroyed the window and still reported success; its handle must
  // not be returned or published.
  if (!IsWindow(hwnd)) return nullptr;
  if ((style & WS_CHILD) == 0 && !message_only) PublishTopLevel(hwnd);
  if ((style & WS_VISIBLE) != 0) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

namespace platform::window {
// The active window was hidden or destroyed: another window of this thread becomes
// active (and the foreground window), so that keys keep a target. Its owner when
// it has one; a window without an owner hands on to the topmost shown window of
// this thread that has none either (an owned window such as a command bar is never
// chosen). Nothing is chosen while the owner is disabled (a modal dialog ending):
// the dialog's end activates it.
void ActivateOwnerInstead(HWND owner) {
  // Both this test and SetActiveWindow take the registry lock, so they run outside the locked
  // block below. Visibility covers the parents too, through IsWindowVisible.
  const auto takes_input = [](HWND candidate) {
    auto data = FindWindowData(candidate);
    return data != nullptr && data->thread_id == CurrentThreadId() && IsWindowVisible(candidate) &&
           IsWindowEnabled(candidate);
  };
  if (owner != nullptr) {
    // With an owner present the choice ends here even if it cannot take input: no other window is
    // tried.
    if (takes_input(owner)) SetActiveWindow(owner);
    return;
  }
  // Candidates are copied in z-order under the lock and tested after it is released. The list may
  // be out of date by then, which is why each one is looked up again.
  std::vector<HWND> stack;
  {
    Registry& registry = Windows();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (HWND candidate : registry.top_level) {
      auto found = registry.windows.find(candidate);
      if (found != registry.windows.end() && found->second->owner == nullptr) stack.push_back(candidate);
    }
  }
  for (HWND candidate : stack) {
    if (takes_input(candidate)) {
      SetActiveWindow(candidate);
      return;
    }
  }
}
}  // namespace platform::window

// Runs on the window's own thread: owned windows go first, then the window is hidden and gets
// WM_DESTROY, then its children are destroyed, then it gets WM_NCDESTROY. The handle stays valid
// up to that last message, so handlers can still query it. The registry entry and then the queue's
// references follow, and last another window is activated.
BOOL DestroyWindow(HWND window) {
  using namespace platform::window;
  std::shared_ptr<WindowData> data = RequireWindow(window);
  if (data == nullptr) return FALSE;
  if (data->thread_id != CurrentThreadId()) {
    SetLastError(platform::kErrorWindowOfOtherThread);
    return FALSE;
  }
  Registry& registry = Windows();
  std::vector<HWND> owned;
  std::vector<HWND> children;
  bool top_level;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Scans the whole registry and not just the top-level list, so an owned window outside that
    // list is found too. The handles are copied because each nested call erases entries from the
    // map walked here.
    for (const auto& [handle, other] : registry.windows) {
      if (other->owner == window && (other->style & WS_CHILD) == 0) owned.push_back(handle);
    }
    top_level = (data->style & WS_CHILD) == 0;
  }
  for (HWND handle : owned) DestroyWindow(handle);
  HWND owner = nullptr;
  bool was_active = false;
  if (top_level) {
    std::lock_guard<std::mutex> lock(registry.mutex);
    owner = data->owner;
  }
  // Read before hiding: ShowWindow hands activation to another window, after which the queue no
  // longer names this one.
  if (auto queue = data->queue.lock()) was_active = queue->active.load() == window;
  if (IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
  Send(window, WM_DESTROY);
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Copied after WM_DESTROY, so children that its handler added or removed are accounted for. A
    // copy is needed because each child's destruction erases it from data->children.
    children = data->children;
  }
  for (HWND child : children) DestroyWindow(child);
  Send(window, WM_NCDESTROY);
  std::shared_ptr<ThreadQueue> queue = data->queue.lock();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Set together with the removal from the registry. Code that obtained the data earlier can
    // still hold it, and this flag tells it that the window is gone.
    data->destroying = true;
    if (std::vector<HWND>* siblings = SiblingsLocked(registry, *data)) Erase(*siblings, window);
    Erase(registry.top_level, window);
    if (registry.foreground == window) registry.foreground = nullptr;
    registry.windows.erase(window);
    // Dropped after WM_NCDESTROY, the last message sent here, so handlers could still reach both
    // until then.
    data->framework_object = nullptr;
    data->control_state.reset();
  }
  std::vector<MSG> dropped;
  if (queue != nullptr) {
    // The registry lock has been released by now, so the two mutexes are not held together here.
    std::lock_guard<std::mutex> lock(queue->mutex);
    auto& timers = queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [window](const Timer& timer) { return timer.hwnd == window; }),
                 timers.end());
    auto& posted = queue->posted;
    // A stable partition keeps the remaining messages in posting order. From A1, B1, A2,
    // destroying B's window leaves A1, A2 and moves B1 to `dropped`.
    auto kept = std::stable_partition(posted.begin(), posted.end(),
                                      [window](const MSG& message) { return message.hwnd != window; });
    dropped.assign(kept, posted.end());
    posted.erase(kept, posted.end());
    // Focus, activation and capture each name a window by handle and must not outlive it. Each is
    // cleared just if it still names this window, since a handler may have moved it already.
    if (queue->focus == window) queue->focus = nullptr;
    if (queue->active == window) queue->active = nullptr;
    if (queue->capture == window) queue->capture = nullptr;
  }
  if (top_level) UnpublishTopLevel(window);
  // Reported after the queue lock is released, on the copy made above.
  ReportDropped(dropped);
  // Repeats the hand-over that hiding may have made already, for a window that was active but not
  // visible, or for handlers that changed activation in between. It changes nothing if the owner
  // is active by then.
  if (was_active) ActivateOwnerInstead(owner);
  return TRUE;
}

// True for a live window of this registry and for one that FindRemoteWindow knows.
BOOL IsWindow(HWND window) {
  if (FindWindowData(window) != nullptr) return TRUE;
  if (platform::window::FindRemoteWindow(window)) return TRUE;
  return FALSE;
}

namespace platform::window {
namespace {

// The window and each parent up to its top-level window carry WS_VISIBLE.
bool VisibleLocked(const Registry& registry, HWND window) {
  // A child with WS_VISIBLE set still counts as hidden when one of its parents is hidden. A broken
  // chain, where a parent is not registered, counts as hidden too.
  HWND current = window;
  while (current != nullptr) {
    auto found = registry.windows.find(current);
    if (found == registry.windows.end()) return false;
    if ((found->second->style & WS_VISIBLE) == 0) return false;
    if ((found->second->style & WS_CHILD) == 0) return true;
    current = found->second->parent;
  }
  return false;
}

// Appends the screen rectangle of `window` when it is visible and not going away.
void AddVisibleRectLocked(const Registry& registry, HWND window, std::vector<RECT>* rects) {
  auto found = registry.windows.find(window);
  if (found == registry.windows.end() || found->second->destroying || !VisibleLocked(registry, window)) return;
  const WindowData& data = *found->second;
  // A child's rectangle is relative to its parent's client area and is shifted to the screen. A
  // top-level rectangle is in screen coordinates already.
  POINT origin{0, 0};
  if ((data.style & WS_CHILD) != 0) origin = ClientOriginLocked(registry, data.parent);
  rects->push_back(RECT{data.rect.left + origin.x, data.rect.top + origin.y, data.rect.right + origin.x,
                        data.rect.bottom + origin.y});
}

}  // namespace

// Screen rectangles of the siblings that may cover `window`. The list has its top at the front, so
// the walk goes from the window back to the beginning and yields the nearest sibling first. Empty
// for an unknown window or one without siblings above it.
std::vector<RECT> VisibleSiblingRectsAbove(HWND window) {
  std::vector<RECT> rects;
  auto data = FindWindowData(window);
  if (data == nullptr) return rects;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const std::vector<HWND>* siblings = SiblingsLocked(registry, *data);
  if (siblings == nullptr) return rects;
  auto position = std::find(siblings->begin(), siblings->end(), window);
  if (position == siblings->end()) return rects;
  while (position != siblings->begin()) {
    --position;
    AddVisibleRectLocked(registry, *position, &rects);
  }
  return rects;
}

std::vector<RECT> VisibleChildRects(HWND window) {
  std::vector<RECT> rects;
  auto data = FindWindowData(window);
  if (data == nullptr) return rects;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (HWND child : data->children) AddVisibleRectLocked(registry, child, &rects);
  return rects;
}

std::vector<RECT> VisibleTopLevelRects() {
  std::vector<RECT> rects;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Topmost windows first, as the screen stacks them.
  for (const bool topmost : {true, false}) {
    for (HWND hwnd : registry.top_level) {
      auto found = registry.windows.find(hwnd);
      if (found == registry.windows.end()) continue;
      if (((found->second->ex_style & WS_EX_TOPMOST) != 0) != topmost) continue;
      AddVisibleRectLocked(registry, hwnd, &rects);
    }
  }
  return rects;
}

void PaintDesktop(const RECT& screen_area) {
  // An empty rectangle means that nothing was uncovered. ShowWindow and SetWindowPos rely on this:
  // they pass zeros when the desktop needs no painting.
  if (screen_area.right <= screen_area.left || screen_area.bottom <= screen_area.top) return;
  if (const auto painter = CurrentPaintHooks().paint_desktop) painter(screen_area);
}

}  // namespace platform::window

BOOL IsWindowVisible(HWND window) {
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return platform::window::VisibleLocked(registry, window) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  auto data = FindWindowData(window);
  if (data == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return (data->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// Climbs from `window`, testing after each step, so a window is not its own child. The climb ends
// at a window without WS_CHILD, which means that ownership does not count.
BOOL IsChild(HWND parent, HWND window) {
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  HWND current = window;
  while (current != nullptr) {
    auto found = registry.windows.find(current);
    if (found == registry.windows.end() || (found->second->style & WS_CHILD) == 0) return FALSE;
    current = found->second->parent;
    if (current == parent) return TRUE;
  }
  return FALSE;
}

// The parent for a child window and the owner for others, so null can be a valid answer for an
// unowned top-level window. The last error is set just for a bad handle.
HWND GetParent(HWND window) {
  auto data = FindWindowData(window);
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return (data->style & WS_CHILD) != 0 ? data->parent : data->owner;
}

HWND SetParent(HWND window, HWND new_parent) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr) return nullptr;
  auto parent_data = new_parent != nullptr ? FindWindowData(new_parent) : nullptr;
  if (new_parent != nullptr && parent_data == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  HWND old = data->parent;
  // The old list must be found before `parent` changes, because SiblingsLocked chooses the list
  // from that field; afterwards the handle would stay behind in the old list.
  if (std::vector<HWND>* siblings = platform::window::SiblingsLocked(registry, *data)) {
    platform::window::Erase(*siblings, window);
  }
  data->parent = new_parent;
  if (parent_data != nullptr && (data->style & WS_CHILD) != 0) {
    parent_data->children.push_back(window);
  } else {
    // Without a new parent, or without WS_CHILD, the window is stacked among the top-level
    // windows, and the argument becomes its owner.
    data->owner = new_parent;
    platform::window::InsertTopLevelLocked(registry, window, (data->ex_style & WS_EX_TOPMOST) != 0);
  }
  return old;
}

HWND GetWindow(HWND window, UINT relation) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr) return nullptr;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // The front of the list, which is the topmost child. GW_CHILD and GW_OWNER need no sibling list
  // and are answered before one is looked up.
  if (relation == GW_CHILD) return data->children.empty() ? nullptr : data->children.front();
  if (relation == GW_OWNER) return (data->style & WS_CHILD) != 0 ? nullptr : data->owner;
  const std::vector<HWND>* siblings = platform::window::SiblingsLocked(registry, *data);
  if (siblings == nullptr || siblings->empty()) return nullptr;
  auto position = std::find(siblings->begin(), siblings->end(), window);
  switch (relation) {
    case GW_HWNDFIRST: return siblings->front();
    case GW_HWNDLAST: return siblings->back();
    case GW_HWNDNEXT:
      // No wrap-around: the bottom window has no next one and the top window no previous one. With
      // siblings A, B, C the next after C is null. A window missing from its own list gives null
      // as well.
      return position == siblings->end() || position + 1 == siblings->end() ? nullptr : *(position + 1);
    case GW_HWNDPREV:
      return position == siblings->begin() || position == siblings->end() ? nullptr : *(position - 1);
    default: return nullptr;
  }
}

HWND GetDlgItem(HWND dialog, int id) {
  auto data = FindWindowData(dialog);
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // Searches direct children from the top of the z-order and returns the first match, so with
  // duplicate ids the upper control wins. Controls nested deeper are not found.
  for (HWND child : data->children) {
    auto found = registry.windows.find(child);
    if (found != registry.windows.end() && static_cast<int>(found->second->id) == id) return child;
  }
  SetLastError(platform::kErrorControlIdNotFound);
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  auto data = FindWindowData(window);
  if (data == nullptr) return 0;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return (data->style & WS_CHILD) != 0 ? static_cast<int>(data->id) : 0;
}

// Null stands for the desktop in this code: MapWindowPoints treats a null window as the screen,
// and RedrawWindow treats it as the whole set of top-level windows.
HWND GetDesktopWindow() { return nullptr; }

// For a window of this registry the process is the current one; for a remote window both ids come
// from its record. A bad handle leaves `process_id` unwritten.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id) {
  if (auto data = FindWindowData(window)) {
    if (process_id != nullptr) *process_id = static_cast<DWORD>(getpid());
    return data->thread_id;
  }
  if (auto remote = platform::window::FindRemoteWindow(window)) {
    if (process_id != nullptr) *process_id = static_cast<DWORD>(remote->pid);
    return remote->thread_id;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr) return 0;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(data->procedure);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(data->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(data->parent);
    case GWL_ID: return data->id;
    // The cast to LONG makes the high bit extend into a wider result: style 0x80000000 comes back
    // as a negative number, as callers using the 32-bit GetWindowLongW also see it.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(data->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(data->ex_style));
    case GWL_USERDATA: return data->user_data;
    case DWL_MSGRESULT: return data->dialog_result;
    case DWL_DLGPROC: return data->dialog_procedure;
    case DWL_USER: return data->dialog_user;
    default:
      // Reads a LONG from the window's extra bytes when all of it fits: with 8 extra bytes, index
      // 4 is accepted and index 5 is not. Index 0 is answered by the DWL_MSGRESULT case above.
      if (index > 0 && static_cast<size_t>(index) + sizeof(LONG) <= data->extra.size()) {
        LONG value = 0;
        for (size_t i = 0; i < sizeof(LONG); ++i) {
          // Assembled byte by byte, low byte first, so the index needs no alignment: bytes 78 56
          // 34 12 in hexadecimal give 0x12345678.
          value |= static_cast<LONG>(static_cast<uint32_t>(data->extra[static_cast<size_t>(index) + i]) << (8 * i));
        }
        return value;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr) return 0;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  LONG_PTR old = 0;
  switch (index) {
    case GWL_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(data->procedure);
      // The new procedure is stored and the old one returned, which is how a subclassing procedure
      // learns whom to pass its messages on to.
      data->procedure = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWL_ID: old = data->id; data->id = value; return old;
    case GWL_STYLE:
      old = static_cast<LONG>(data->style);
      // Replaces the style word and does nothing else: no message, repaint or restacking follows.
      // Use ShowWindow, EnableWindow or SetWindowPos when the effects of a change are wanted.
      data->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(data->ex_style);
      data->ex_style = static_cast<DWORD>(value);
      return old;
    case GWL_USERDATA: old = data->user_data; data->user_data = value; return old;
    case DWL_MSGRESULT: old = data->dialog_result; data->dialog_result = value; return old;
    case DWL_DLGPROC: old = data->dialog_procedure; data->dialog_procedure = value; return old;
    case DWL_USER: old = data->dialog_user; data->dialog_user = value; return old;
    default:
      if (index > 0 && static_cast<size_t>(index) + sizeof(LONG) <= data->extra.size()) {
        old = GetWindowLongPtrW(window, index);
        for (size_t i = 0; i < sizeof(LONG); ++i) {
          data->extra[static_cast<size_t>(index) + i] = static_cast<BYTE>(static_cast<uint32_t>(value) >> (8 * i));
        }
        return old;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG GetWindowLongW(HWND window, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}
LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

BOOL EnumWindows(WNDENUMPROC callback, LPARAM param) {
  // A copy is walked, because the callback runs without the lock and may create, destroy or
  // restack windows. Windows destroyed since the copy are skipped. Returns FALSE when the callback
  // stops the walk.
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    list = Windows().top_level;
  }
  for (HWND hwnd : list) {
    if (IsWindow(hwnd) && !callback(hwnd, param)) return FALSE;
  }
  return TRUE;
}

// Depth first: a child is reported before its own descendants. A FALSE from the callback at some
// depth is passed up and ends the whole walk.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param) {
  auto data = FindWindowData(parent);
  if (data == nullptr) return FALSE;
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    children = data->children;
  }
  for (HWND child : children) {
    if (!IsWindow(child)) continue;
    if (!callback(child, param)) return FALSE;
    if (!EnumChildWindows(child, callback, param)) return FALSE;
  }
  return TRUE;
}

// The text travels as WM_SETTEXT, so the window procedure decides what becomes of it and its
// result decides the return value. Null is sent as an empty string, which spares procedures a null
// check.
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (FindWindowData(window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  static const WCHAR kEmpty[] = {0};
  return platform::window::Send(window, WM_SETTEXT, 0,
                                reinterpret_cast<LPARAM>(text != nullptr ? text : kEmpty)) != 0
             ? TRUE
             : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int max_chars) {
  if (buffer == nullptr || max_chars <= 0) return 0;
  // Terminated at once, so the caller has an empty string even when the handle turns out to be
  // bad.
  buffer[0] = 0;
  auto data = FindWindowData(window);
  // The window's own thread asks the procedure, which may keep its text elsewhere. For another
  // thread's window the stored title is read instead, so the call does not wait for that thread to
  // handle a message.
  if (data != nullptr && data->thread_id == platform::window::CurrentThreadId()) {
    return static_cast<int>(platform::window::Send(window, WM_GETTEXT,
                                                   static_cast<WPARAM>(max_chars),
                                                   reinterpret_cast<LPARAM>(buffer)));
  }
  std::u16string text;
  if (data != nullptr) {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    text = data->title;
  } else if (auto remote = platform::window::FindRemoteWindow(window)) {
    text = remote->title;
  } else {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Room is kept for the terminating zero: "Hello" into a buffer of 4 gives "Hel" and returns 3.
  size_t count = std::min(text.size(), static_cast<size_t>(max_chars - 1));
  std::copy_n(text.data(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

// Chooses its source the same way as GetWindowTextW, so both agree on which text they describe.
// The count leaves out the terminating zero, and a caller must allocate one more.
int GetWindowTextLengthW(HWND window) {
  auto data = FindWindowData(window);
  if (data != nullptr && data->thread_id == platform::window::CurrentThreadId()) {
    return static_cast<int>(platform::window::Send(window, WM_GETTEXTLENGTH));
  }
  if (data != nullptr) {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    return static_cast<int>(data->title.size());
  }
  if (auto remote = platform::window::FindRemoteWindow(window)) {
    return static_cast<int>(remote->title.size());
  }
  return 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max_chars) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) {
    // The buffer is terminated even when the control is missing; GetDlgItemInt parses it without
    // looking at the returned length.
    if (buffer != nullptr && max_chars > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, buffer, max_chars));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // The same bits print differently by sign: 0xFFFFFFFF gives "-1" when signed and "4294967295"
  // when not.
  std::string digits = is_signed ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  std::u16string text(digits.begin(), digits.end());
  return SetDlgItemTextW(dialog, id, text.c_str());
}

// Accepts spaces, an optional minus when signed, digits and more spaces, and nothing else: " 42 "
// gives 42, while "42a", "" and an unsigned "-5" fail. Failure returns 0, so a caller must use
// `translated` to tell it from a real zero.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  WCHAR buffer[32];
  GetDlgItemTextW(dialog, id, buffer, 32);
  const WCHAR* p = buffer;
  while (*p == u' ') ++p;
  bool negative = false;
  if (is_signed && *p == u'-') {
    negative = true;
    ++p;
  }
  uint64_t value = 0;
  bool any = false;
  while (*p >= u'0' && *p <= u'9') {
    value = value * 10 + static_cast<uint64_t>(*p - u'0');
    any = true;
    // Stops as soon as the value exceeds 32 bits, long before the 64-bit accumulator could
    // overflow. Clearing `any` makes the result a failure.
    if (value > 0xFFFFFFFFull) {
      any = false;
      break;
    }
    ++p;
  }
  while (*p == u' ') ++p;
  // The negative side reaches one further: "-2147483648" is accepted but "2147483648" is not when
  // signed. Without a sign the limit is the 32-bit one tested in the loop.
  bool ok = any && *p == 0 && (!is_signed || value <= (negative ? 0x80000000ull : 0x7FFFFFFFull));
  if (translated != nullptr) *translated = ok ? TRUE : FALSE;
  if (!ok) return 0;
  // Negated in 64 bits, where 0x80000000 has a positive counterpart, and then cut to 32: "-5"
  // returns 0xFFFFFFFB.
  return negative ? static_cast<UINT>(-static_cast<int64_t>(value)) : static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (item == nullptr) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first_id, int last_id, int check_id) {
  // Walks the inclusive id range and sends each existing control its state, which clears the
  // others of the group. Gaps in the numbering are skipped. A `check_id` outside the range leaves
  // the whole group unchecked.
  for (int id = first_id; id <= last_id; ++id) {
    HWND item = GetDlgItem(dialog, id);
    if (item != nullptr) SendMessageW(item, BM_SETCHECK, id == check_id ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND item = GetDlgItem(dialog, id);
  return item != nullptr ? SendMessageW(item, message, wparam, lparam) : 0;
}

// Shows or hides the window and returns whether it was visible before. The message, repaint marks
// and uncovered area are handled just on a real change, but showing a window that is already
// visible can still activate it.
BOOL ShowWindow(HWND window, int command) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr) return FALSE;
  bool show = command != SW_HIDE;
  bool was_visible;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    was_visible = (data->style & WS_VISIBLE) != 0;
  }
  if (was_visible != show) {
    // Sent before the style changes and outside the lock, so the handler still sees the old
    // visibility and may call back into the window functions.
    platform::window::Send(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    RECT uncovered{0, 0, 0, 0};  // on the screen, what a hidden top-level window leaves
    std::vector<std::shared_ptr<platform::window::ThreadQueue>> wake;
    {
      Registry& registry = Windows();
      std::lock_guard<std::mutex> lock(registry.mutex);
      if (show) {
        data->style |= WS_VISIBLE;
        // The whole visible subtree is marked, because children were not drawn while this window
        // was hidden.
        platform::window::MarkLocked(registry, *data, nullptr, true, platform::window::ChildPaint::kAll, &wake);
      } else {
        data->style &= ~WS_VISIBLE;
        // The style bit is cleared first, then whatever lay beneath is marked. For a top-level
        // window the desktop may show through as well, so its rectangle is kept for PaintDesktop.
        platform::window::MarkUncoveredLocked(registry, *data, data->rect, &wake);
        if ((data->style & WS_CHILD) == 0) uncovered = data->rect;
      }
    }
    platform::window::WakeAll(wake);
    platform::window::PaintDesktop(uncovered);
  }
  if (!show && was_visible && (data->style & WS_CHILD) == 0 &&
      data->thread_id == platform::window::CurrentThreadId()) {
    auto queue = data->queue.lock();
    // Hiding the active window would leave key input without a visible target, so activation moves
    // on. The owner is read in its own short lock because ActivateOwnerInstead takes the same
    // lock.
    if (queue != nullptr && queue->active.load() == window) {
      HWND owner = nullptr;
      {
        std::lock_guard<std::mutex> lock(Windows().mutex);
        owner = data->owner;
      }
      platform::window::ActivateOwnerInstead(owner);
    }
  }
  if (show) {
    if (auto queue = data->queue.lock()) platform::window::Wake(queue);
    bool top_level = (data->style & WS_CHILD) == 0;
    // SW_SHOWNA, SW_SHOWNOACTIVATE and WS_EX_NOACTIVATE each suppress activation. The thread must
    // match because SetActiveWindow works on the calling thread's queue.
    bool activate = top_level && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                    (data->ex_style & WS_EX_NOACTIVATE) == 0 &&
                    data->thread_id == platform::window::CurrentThreadId();
    if (activate) SetActiveWindow(window);
  }
  return was_visible ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr) return FALSE;
  bool was_disabled;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    was_disabled = (data->style & WS_DISABLED) != 0;
    if (enable) {
      data->style &= ~WS_DISABLED;
    } else {
      data->style |= WS_DISABLED;
    }
    data->invalid = true;
  }
  // True exactly when the state changes: a disabled window being enabled, or an enabled one being
  // disabled. Repeating the current state sends nothing.
  if (was_disabled == (enable != FALSE)) platform::window::Send(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return was_disabled ? TRUE : FALSE;
}

// Changes position, size and z-order under one lock, gathers what must repaint, and sends messages
// after releasing it, so handlers see the finished geometry. Coordinates are relative to the
// parent's client area for a child and to the screen for a top-level window. SWP_NOMOVE,
// SWP_NOSIZE and SWP_NOZORDER each leave their part untouched.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr) return FALSE;
  Registry& registry = Windows();
  WINDOWPOS position{window, insert_after, x, y, width, height, flags};
  bool moved = false;
  bool sized = false;
  bool restacked = false;
  RECT uncovered{0, 0, 0, 0};  // on the screen, the old place of a moved top-level window
  std::vector<std::shared_ptr<platform::window::ThreadQueue>> wake;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    RECT& rect = data->rect;
    // A copy, because `rect` refers to the live rectangle changed below; the old place is still
    // needed to repaint what it uncovers.
    const RECT old_rect = rect;
    if ((flags & SWP_NOMOVE) == 0 && (rect.left != x || rect.top != y)) {
      int w = rect.right - rect.left;
      int h = rect.bottom - rect.top;
      // Right and bottom move along, so moving {0, 0, 30, 20} to (5, 5) gives {5, 5, 35, 25} and
      // the size test that follows compares the true size.
      rect = RECT{x, y, x + w, y + h};
      moved = true;
    }
    if ((flags & SWP_NOSIZE) == 0 &&
        (rect.right - rect.left != width || rect.bottom - rect.top != height)) {
      rect.right = rect.left + std::max(width, 0);
      rect.bottom = rect.top + std::max(height, 0);
      sized = true;
    }
    // The message reports the resulting geometry and not the arguments, which have no meaning
    // under SWP_NOMOVE or SWP_NOSIZE.
    position.x = rect.left;
    position.y = rect.top;
    position.cx = rect.right - rect.left;
    position.cy = rect.bottom - rect.top;
    const bool top_level = (data->style & WS_CHILD) == 0;
    // The band flag must be settled before the reordering below, since InsertTopLevelLocked places
    // the window by it.
    if (insert_after == HWND_TOPMOST) data->ex_style |= WS_EX_TOPMOST;
    if (insert_after == HWND_NOTOPMOST) data->ex_style &= ~WS_EX_TOPMOST;
    if ((flags & SWP_NOZORDER) == 0) {
      if (std::vector<HWND>* siblings = platform::window::SiblingsLocked(registry, *data)) {
        // Kept for comparison: raising a window that is on top already leaves the order unchanged,
        // and then nothing was uncovered.
        const std::vector<HWND> before = *siblings;
        platform::window::Erase(*siblings, window);
        if (insert_after == HWND_BOTTOM) {
          siblings->push_back(window);
        } else if (insert_after == HWND_TOP || insert_after == HWND_TOPMOST ||
                   insert_after == HWND_NOTOPMOST) {
          // Just the top-level list has a topmost band; among children the top is simply the
          // front.
          if (siblings == &registry.top_level) {
            platform::window::InsertTopLevelLocked(registry, window, (data->ex_style & WS_EX_TOPMOST) != 0);
          } else {
            siblings->insert(siblings->begin(), window);
          }
        } else {
          auto after = std::find(siblings->begin(), siblings->end(), insert_after);
          // `insert_after` names the window that ends up directly above this one: with A, B and
          // insert_after A the order becomes A, window, B. A handle not in the list puts the
          // window at the front.
          siblings->insert(after == siblings->end() ? siblings->begin() : after + 1, window);
        }
        if (siblings == &registry.top_level) platform::window::RaiseOwnedLocked(registry, window);
        restacked = *siblings != before;
      }
    }
    // A visible window that moves, changes size or is restacked repaints with all
    // its children, and what it uncovered (its old place, or the siblings it went
    // below) repaints too.
    if ((moved || sized || (flags & SWP_NOZORDER) == 0) && (data->style & WS_VISIBLE) != 0) {
      platform::window::MarkLocked(registry, *data, nullptr, true, platform::window::ChildPaint::kAll, &wake);
      if (moved || sized) platform::window::MarkUncoveredLocked(registry, *data, old_rect, &wake);
      // Here the window's present rectangle is used: a window that went below others exposes them
      // where it still stands, even if it did not move.
      if (restacked) platform::window::MarkUncoveredLocked(registry, *data, data->rect, &wake);
      if ((moved || sized) && top_level) uncovered = old_rect;
    } else if (moved || sized) {
      data->invalid = true;
    }
  }
  platform::window::WakeAll(wake);
  platform::window::PaintDesktop(uncovered);
  // Shown without activation; the caller asked for visibility alone. This runs before the geometry
  // messages and outside the lock, as ShowWindow locks for itself.
  if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(window, SW_SHOWNA);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(window, SW_HIDE);
  if (moved || sized || (flags & SWP_NOZORDER) == 0) {
    platform::window::Send(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  }
  if (moved) platform::window::Send(window, WM_MOVE, 0, MAKELPARAM(position.x, position.y));
  if (sized) platform::window::Send(window, WM_SIZE, 0, MAKELPARAM(position.cx, position.cy));
  // Published again because the geometry recorded at creation no longer holds.
  if ((moved || sized) && (data->style & WS_CHILD) == 0) platform::window::PublishTopLevel(window);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER makes the null `insert_after` irrelevant; without it, null would count as
  // HWND_TOP and raise the window.
  BOOL done = SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (done && repaint) InvalidateRect(window, nullptr, TRUE);
  return done;
}

BOOL BringWindowToTop(HWND window) {
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr || rect == nullptr) return FALSE;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  POINT origin{0, 0};
  if ((data->style & WS_CHILD) != 0) origin = platform::window::ClientOriginLocked(registry, data->parent);
  *rect = RECT{data->rect.left + origin.x, data->rect.top + origin.y, data->rect.right + origin.x,
               data->rect.bottom + origin.y};
  return TRUE;
}

// The origin is always (0, 0), so right and bottom are the client width and height without the
// scroll bars shown.
BOOL GetClientRect(HWND window, LPRECT rect) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr || rect == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  const SIZE size = platform::window::ClientSizeLocked(*data);
  *rect = RECT{0, 0, size.cx, size.cy};
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  if (FindWindowData(window) == nullptr || point == nullptr) return FALSE;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  POINT origin = platform::window::ClientOriginLocked(registry, window);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  if (FindWindowData(window) == nullptr || point == nullptr) return FALSE;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  POINT origin = platform::window::ClientOriginLocked(registry, window);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// Goes through screen coordinates: with origins (10, 20) and (4, 5) the shift is (6, 15), and the
// point (1, 1) becomes (7, 16). A null window means the screen, and so does an unknown one,
// because ClientToScreen then leaves the zero origin as it is. The shift is also returned, with dx
// in the low word.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT from_origin{0, 0};
  POINT to_origin{0, 0};
  if (from != nullptr) ClientToScreen(from, &from_origin);
  if (to != nullptr) ClientToScreen(to, &to_origin);
  int dx = from_origin.x - to_origin.x;
  int dy = from_origin.y - to_origin.y;
  for (UINT i = 0; points != nullptr && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace platform::window {
namespace {

// Half-open like Overlaps: the right and bottom edges are outside, so a point between two
// adjoining windows belongs to just one of them.
bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Deepest visible child of `hwnd` under a point in hwnd's client coordinates.
HWND DeepestChildLocked(Registry& registry, HWND hwnd, POINT point) {
  // Descends one level per call, handing the child a point in its own coordinates. The first child
  // that qualifies is final, because the list runs from top to bottom. The result may be `hwnd`
  // itself, but not null.
  auto found = registry.windows.find(hwnd);
  if (found == registry.windows.end()) return hwnd;
  // On a scroll bar: the window itself.
  const SIZE client = ClientSizeLocked(*found->second);
  if (point.x >= client.cx || point.y >= client.cy) return hwnd;
  for (HWND child : found->second->children) {
    auto child_data = registry.windows.find(child);
    if (child_data == registry.windows.end()) continue;
    const WindowData& data = *child_data->second;
    if ((data.style & WS_VISIBLE) == 0 || !Contains(data.rect, point)) continue;
    // Group boxes are transparent to taps, as on the handset.
    if (Lower(data.class_name) == u"button" && (data.style & BS_TYPEMASK) == BS_GROUPBOX) continue;
    // A disabled child takes no tap; the window holding it gets it.
    if ((data.style & WS_DISABLED) != 0) return hwnd;
    POINT inner{point.x - data.rect.left, point.y - data.rect.top};
    return DeepestChildLocked(registry, child, inner);
  }
  return hwnd;
}

std::atomic<HWND> g_input_grab{nullptr};
std::atomic<uint64_t> g_foreground_requests{0};

}  // namespace

// Returns the previous grab so that a caller can restore it. While set, WindowFromPoint answers
// with this window for every point.
HWND SetInputGrab(HWND window) { return g_input_grab.exchange(window); }
HWND InputGrab() { return g_input_grab.load(); }

}  // namespace platform::window

HWND WindowFromPoint(POINT point) {
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // A grab left over from a destroyed window is ignored, because its handle is no longer in the
  // registry.
  if (HWND grab = platform::window::InputGrab(); grab != nullptr && registry.windows.count(grab) != 0) {
    return grab;
  }
  // Topmost windows first, then the others, each in z-order.
  for (int pass = 0; pass < 2; ++pass) {
    for (HWND hwnd : registry.top_level) {
      auto found = registry.windows.find(hwnd);
      if (found == registry.windows.end()) continue;
      const WindowData& data = *found->second;
      bool topmost = (data.ex_style & WS_EX_TOPMOST) != 0;
      if ((pass == 0) != topmost) continue;
      if ((data.style & WS_VISIBLE) == 0 || !platform::window::Contains(data.rect, point)) continue;
      // A disabled window (the owner of an open modal dialog) takes no tap.
      if ((data.style & WS_DISABLED) != 0) return nullptr;
      POINT inner{point.x - data.rect.left, point.y - data.rect.top};
      return platform::window::DeepestChildLocked(registry, hwnd, inner);
    }
  }
  return nullptr;
}

// Looks at direct children and counts hidden and disabled ones too, unlike WindowFromPoint.
// Returns `parent` for a point on its bare client area and null for one outside, which includes
// its scroll bars.
HWND ChildWindowFromPoint(HWND parent, POINT client_point) {
  auto data = FindWindowData(parent);
  if (data == nullptr) return nullptr;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const SIZE size = platform::window::ClientSizeLocked(*data);
  RECT client{0, 0, size.cx, size.cy};
  if (!platform::window::Contains(client, client_point)) return nullptr;
  for (HWND child : data->children) {
    auto found = registry.windows.find(child);
    if (found != registry.windows.end() && platform::window::Contains(found->second->rect, client_point)) {
      return child;
    }
  }
  return parent;
}

// Moves the keyboard focus within the calling thread. A window of another thread is refused, since
// focus is kept per queue. Null takes the focus away. The previous focus is returned, so null can
// mean either failure or that there was none.
HWND SetFocus(HWND window) {
  auto queue = platform::window::CurrentQueue();
  HWND old = queue->focus;
  if (window != nullptr) {
    auto data = platform::window::RequireWindow(window);
    if (data == nullptr) return nullptr;
    if (data->thread_id != queue->thread_id) {
      SetLastError(platform::kErrorWindowOfOtherThread);
      return nullptr;
    }
  }
  if (old == window) return old;
  // Stored before the messages go out, so GetFocus gives the new window inside the WM_KILLFOCUS
  // handler.
  queue->focus = window;
  if (old != nullptr && IsWindow(old)) {
    platform::window::Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  }
  // The WM_KILLFOCUS handler may have moved the focus again or destroyed the window; then this
  // window must not be told that it has it.
  if (window != nullptr && queue->focus == window) {
    platform::window::Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() { return platform::window::CurrentQueue()->focus; }

// Makes the window active for the calling thread and records it as foreground. Nothing is sent
// when it is active already, which ends repeated hand-overs. Null deactivates the old window and
// leaves the foreground entry alone.
HWND SetActiveWindow(HWND window) {
  auto queue = platform::window::CurrentQueue();
  HWND old = queue->active;
  if (old == window) return old;
  queue->active = window;
  if (old != nullptr && IsWindow(old)) {
    platform::window::Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(window));
  }
  if (window != nullptr && IsWindow(window)) {
    {
      std::lock_guard<std::mutex> lock(Windows().mutex);
      Windows().foreground = window;
    }
    platform::window::Send(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  }
  return old;
}

HWND GetActiveWindow() { return platform::window::CurrentQueue()->active; }

BOOL SetForegroundWindow(HWND window) {
  auto data = FindWindowData(window);
  if (data == nullptr) {
    // A window of another process: ask it to come forward is not possible here.
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Raised before activation, so handlers of WM_ACTIVATE find it already on top along with the
  // windows it owns.
  BringWindowToTop(window);
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    Windows().foreground = window;
  }
  // For another thread's window just the stacking and the foreground entry change, because
  // activation is stored in the calling thread's queue.
  if (data->thread_id == platform::window::CurrentThreadId()) SetActiveWindow(window);
  platform::window::g_foreground_requests.fetch_add(1);
  return TRUE;
}

uint64_t platform::window::ForegroundRequests() { return g_foreground_requests.load(); }

HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return Windows().foreground;
}

HWND SetCapture(HWND window) {
  auto queue = platform::window::CurrentQueue();
  HWND old = queue->capture;
  queue->capture = window;
  return old;
}

HWND GetCapture() { return platform::window::CurrentQueue()->capture; }

BOOL ReleaseCapture() {
  auto queue = platform::window::CurrentQueue();
  HWND old = queue->capture;
  // Cleared before WM_CAPTURECHANGED goes out, so GetCapture gives null in the handler and a new
  // capture taken there is kept.
  queue->capture = nullptr;
  if (old != nullptr && IsWindow(old)) platform::window::Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

namespace platform::window {
namespace {
// The cursor shown; handles are ids, so an atomic word holds it.
std::atomic<HCURSOR> g_cursor{nullptr};
}  // namespace

// Goes from window to class by name and lower-cases it first, because the window keeps the name as
// registered while the map is keyed in lower case. Null when either is missing.
HCURSOR ClassCursorOf(HWND window) {
  auto data = FindWindowData(window);
  if (data == nullptr) return nullptr;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.classes.find(Lower(data->class_name));
  return found != registry.classes.end() ? found->second.info.hCursor : nullptr;
}

void SendSetCursor(const MSG& message) {
  // Passes over messages outside the numeric range tested here and messages without a window.
  // While the thread has a capture nothing is sent either, so the capturing window keeps the
  // cursor it chose.
  if (message.message < WM_MOUSEMOVE || message.message > 0x020D || message.hwnd == nullptr) return;
  if (CurrentQueue()->capture.load() != nullptr) return;
  SendMessageW(message.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(message.hwnd),
               MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(message.message)));
}

}  // namespace platform::window

HCURSOR SetCursor(HCURSOR cursor) { return platform::window::g_cursor.exchange(cursor); }

HCURSOR GetCursor() { return platform::window::g_cursor.load(); }

// A null window reaches all top-level windows, with `rect` in screen coordinates; otherwise `rect`
// is in the window's client coordinates.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (window == nullptr) return RedrawWindow(nullptr, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
  return RedrawWindow(window, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

// Clears the whole window whatever rectangle is passed, since invalidity is one flag and not a
// region. Children keep their own flags.
BOOL ValidateRect(HWND window, const RECT*) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  data->invalid = false;
  data->erase = false;
  return TRUE;
}

namespace platform::window {
namespace {

// The first window of the subtree (the window before its descendants) that wants
// painting, visible and of this thread; null when none.
HWND FirstInvalidLocked(Registry& registry, HWND hwnd, bool with_children, DWORD thread_id) {
  auto found = registry.windows.find(hwnd);
  if (found == registry.windows.end()) return nullptr;
  const WindowData& data = *found->second;
  // A hidden window ends the search of its subtree, because its children cannot be seen either.
  // Their flags stay set until it is shown.
  if ((data.style & WS_VISIBLE) == 0 || data.destroying) return nullptr;
  if (data.invalid && data.thread_id == thread_id) return hwnd;
  if (!with_children) return nullptr;
  // From the bottom of the z-order to the top, so a sibling lying above is painted later and ends
  // up over the ones it covers.
  for (auto it = data.children.rbegin(); it != data.children.rend(); ++it) {
    if (HWND inner = FirstInvalidLocked(registry, *it, true, thread_id)) return inner;
  }
  return nullptr;
}

// Paints the window and then its descendants that want it, now (window thread).
void PaintNow(HWND window, bool with_children) {
  const DWORD thread_id = CurrentThreadId();
  // Bounded: a paint handler that invalidates what it paints must not hang here.
  for (int round = 0; round < 512; ++round) {
    // The search starts afresh in each round, because a paint handler can invalidate, hide or
    // destroy windows. The lock is released before WM_PAINT is sent, since that handler needs it.
    HWND next;
    {
      Registry& registry = Windows();
      std::lock_guard<std::mutex> lock(registry.mutex);
      next = FirstInvalidLocked(registry, window, with_children, thread_id);
    }
    if (next == nullptr) return;
    SendMessageW(next, WM_PAINT, 0, 0);
    // Cleared even if the handler did not do it; otherwise the same window would be found again
    // and the descendants would not get their turn.
    ValidateRect(next, nullptr);
  }
}

}  // namespace
}  // namespace platform::window

// Marks or clears the targets under the lock, wakes their threads after it, and paints at once if
// asked. Invalidation wins when both RDW_INVALIDATE and RDW_VALIDATE are given.
BOOL RedrawWindow(HWND window, const RECT* rect, HRGN, UINT flags) {
  using platform::window::ChildPaint;
  Registry& registry = Windows();
  std::vector<HWND> targets;
  if (window == nullptr) {
    std::lock_guard<std::mutex> lock(registry.mutex);
    targets = registry.top_level;
  } else {
    if (platform::window::RequireWindow(window) == nullptr) return FALSE;
    targets.push_back(window);
  }
  // RDW_ALLCHILDREN wins over RDW_NOCHILDREN. With neither, children follow unless WS_CLIPCHILDREN
  // keeps the parent from drawing over them.
  const ChildPaint children = (flags & RDW_ALLCHILDREN) != 0  ? ChildPaint::kAll
                              : (flags & RDW_NOCHILDREN) != 0 ? ChildPaint::kNone
                                                              : ChildPaint::kCovered;
  std::vector<std::shared_ptr<platform::window::ThreadQueue>> wake;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (HWND target : targets) {
      auto found = registry.windows.find(target);
      if (found == registry.windows.end() || found->second->destroying) continue;
      WindowData& data = *found->second;
      if ((flags & (RDW_INVALIDATE | RDW_INTERNALPAINT)) != 0) {
        const bool erase = (flags & RDW_ERASE) != 0 && (flags & RDW_NOERASE) == 0;
        RECT area{};
        const RECT* limit = nullptr;
        if (rect != nullptr) {
          // The desktop's rectangle is the screen's; a window's is its client area's.
          area = *rect;
          if (window == nullptr) {
            // The screen rectangle is shifted for each top-level window: {100, 100, 200, 200} over
            // a window at (80, 90) becomes {20, 10, 120, 110}.
            area = RECT{rect->left - data.rect.left, rect->top - data.rect.top, rect->right - data.rect.left,
                        rect->bottom - data.rect.top};
          }
          limit = &area;
        }
        platform::window::MarkLocked(registry, data, limit, erase, children, &wake);
      } else if ((flags & RDW_VALIDATE) != 0) {
        data.invalid = false;
        data.erase = false;
      }
    }
  }
  platform::window::WakeAll(wake);
  if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) != 0) {
    // PaintNow picks just windows of the calling thread; those of other threads stay marked and
    // are painted after their queue has been woken.
    for (HWND target : targets) platform::window::PaintNow(target, children != ChildPaint::kNone);
  }
  return TRUE;
}

// Reports the full window rectangle from (0, 0) or an empty one, as no smaller area is recorded.
// Asking does not clear the flag.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  auto data = FindWindowData(window);
  if (data == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  if (rect != nullptr) {
    *rect = data->invalid ? RECT{0, 0, data->rect.right - data->rect.left, data->rect.bottom - data->rect.top}
                          : RECT{0, 0, 0, 0};
  }
  return data->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr) return FALSE;
  // Painting happens on the window's own thread. From another thread the call succeeds without
  // painting, and the mark stays.
  if (data->thread_id == platform::window::CurrentThreadId()) platform::window::PaintNow(window, true);
  return TRUE;
}

// ---- Scroll bars -------------------------------------------------------------------

namespace platform::window {
namespace {

// A bar's track between its arrows and its thumb's size, in pixels, and the
// positions the thumb travels over.
struct BarGeometry {
  int track = 0;
  int size = 0;
  int span = 1;  // positions past the first, at least 1
  int last = 0;  // the last position less the first
};

BarGeometry GeometryOf(const SCROLLINFO& info, int length) {
  BarGeometry geometry;
  // The track is what two arrows leave of `length`, and 0 when the bar is too short for them. With
  // a track of 100, range 0 to 99 and page 10, the thumb is 10 pixels and both `span` and `last`
  // are 90.
  geometry.track = std::max(0, length - 2 * kScrollBarSize);
  const int range = std::max(1, info.nMax - info.nMin + 1);
  const int page = info.nPage == 0 ? 1 : static_cast<int>(info.nPage);
  // The thumb's share of the track equals the page's share of the range, but it stays at least 8
  // pixels long, or fills the track if that is shorter.
  geometry.size = std::clamp(geometry.track * page / range, std::min(8, geometry.track), geometry.track);
  // At least 1 because ThumbOf divides by it, even when the page covers the whole range.
  geometry.span = std::max(1, range - page);
  geometry.last = std::max(0, range - page);
  return geometry;
}

}  // namespace

// Start and end of the thumb along the bar, counted from the bar's beginning with the first arrow
// included. A position outside the range is drawn at the nearest end.
ScrollThumb ThumbOf(const SCROLLINFO& info, int length) {
  const BarGeometry bar = GeometryOf(info, length);
  const int offset = (bar.track - bar.size) * std::clamp(info.nPos - info.nMin, 0, bar.span) / bar.span;
  return ScrollThumb{kScrollBarSize + offset, kScrollBarSize + offset + bar.size};
}

// Inverse of ThumbOf, for a dragged thumb. Half the travel is added before dividing, so the result
// rounds to the nearest position: with range 0 to 19, page 10 and a track of 100, travel is 50 and
// span 10, so offset 22 gives position 4 and offset 23 gives 5.
int PositionOfThumb(const SCROLLINFO& info, int length, int thumb_start) {
  const BarGeometry bar = GeometryOf(info, length);
  const int travel = bar.track - bar.size;
  // The thumb fills the track, so there is nowhere to drag it; this also keeps the division below
  // from dividing by zero.
  if (travel <= 0) return info.nMin;
  const int offset = std::clamp(thumb_start - kScrollBarSize, 0, travel);
  const int64_t nearest = (static_cast<int64_t>(offset) * bar.span + travel / 2) / travel;
  return info.nMin + std::min(static_cast<int>(nearest), bar.last);
}

namespace {

DWORD BarStyle(int bar) { return bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL; }

int MaxPosition(const WindowData::ScrollBar& bar) {
  // The last position is the one that shows the final full page: range 0 to 99 with page 10 ends
  // at 90. A page of 0 or 1 allows the maximum itself, and the result does not drop below the
  // minimum.
  return std::max(bar.minimum, bar.maximum - std::max(bar.page - 1, 0));
}

// Applies a change to one bar and repaints the window (its bar, and all of it when
// the bar came or went). Returns the position afterwards, or -1 for a bad window.
template <typename Change>
int ChangeBar(HWND window, int bar, BOOL redraw, Change change) {
  // `bars` is indexed by this value, so other bar codes must be stopped here. ShowScrollBar splits
  // SB_BOTH into two calls for this reason.
  if (bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto data = RequireWindow(window);
  if (data == nullptr) return 0;
  bool shown_before;
  bool shown_after;
  int position;
  {
    std::lock_guard<std::mutex> lock(Windows().mutex);
    WindowData::ScrollBar& state = data->bars[bar];
    shown_before = (data->style & BarStyle(bar)) != 0;
    // `change` edits the state and returns whether the bar shall show. It runs under the registry
    // lock, so it must not call window functions that take the lock.
    shown_after = change(state, shown_before);
    // Clamped after every change, so a shrunken range or a larger page pulls the position back
    // with it. With a range of 0 to 99 and page 10, asking for 95 stores 90.
    state.position = std::clamp(state.position, state.minimum, MaxPosition(state));
    position = state.position;
    if (shown_after) {
      data->style |= BarStyle(bar);
    } else {
      data->style &= ~BarStyle(bar);
    }
  }
  // A bar that came or went changes the client size, so the window repaints even if the caller did
  // not ask for it. RedrawWindow takes the lock itself and has to come after the block.
  if (redraw || shown_before != shown_after) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  }
  return position;
}

}  // namespace
}  // namespace platform::window

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (info == nullptr) return 0;
  return platform::window::ChangeBar(window, bar, redraw, [&](WindowData::ScrollBar& state, bool) {
    // The range is applied before the page because the page is limited by it. The maximum is
    // raised to the minimum if it lies below.
    if ((info->fMask & SIF_RANGE) != 0) {
      state.minimum = info->nMin;
      state.maximum = std::max(info->nMin, info->nMax);
    }
    if ((info->fMask & SIF_PAGE) != 0) {
      // A page is at most the number of positions: with range 0 to 9, a page of 50 is stored as
      // 10.
      state.page = static_cast<int>(std::min<UINT>(info->nPage, static_cast<UINT>(state.maximum - state.minimum + 1)));
    }
    if ((info->fMask & SIF_POS) != 0) state.position = info->nPos;
    // A bar is needed when there is something to scroll. With range 0 to 9, a page of 9 leaves two
    // positions and shows the bar, while a page of 10 leaves one and hides it unless
    // SIF_DISABLENOSCROLL keeps it.
    const bool needed = state.maximum > state.minimum && (state.page == 0 || state.page <= state.maximum - state.minimum);
    return needed || (info->fMask & SIF_DISABLENOSCROLL) != 0;
  });
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  auto data = platform::window::RequireWindow(window);
  if (data == nullptr || info == nullptr || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  const WindowData::ScrollBar& state = data->bars[bar];
  if ((info->fMask & SIF_RANGE) != 0) {
    info->nMin = state.minimum;
    info->nMax = state.maximum;
  }
  if ((info->fMask & SIF_PAGE) != 0) info->nPage = static_cast<UINT>(state.page);
  if ((info->fMask & SIF_POS) != 0) info->nPos = state.position;
  // No separate drag position is stored, so the tracking position equals the settled one.
  if ((info->fMask & SIF_TRACKPOS) != 0) info->nTrackPos = state.position;
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
  // Read before the change, because ChangeBar returns the new position and callers expect the old
  // one.
  int old = GetScrollPos(window, bar);
  platform::window::ChangeBar(window, bar, redraw, [&](WindowData::ScrollBar& state, bool shown) {
    state.position = position;
    // Returning the previous visibility keeps the bar as it was: setting a position neither shows
    // nor hides it.
    return shown;
  });
  return old;
}

int GetScrollPos(HWND window, int bar) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
  // Just SIF_RANGE is set, so the zeros for page and position are ignored and the stored page is
  // kept. The position may still move, as ChangeBar clamps it to the new range.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, minimum, maximum, 0, 0, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return IsWindow(window);
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  for (int one : {SB_HORZ, SB_VERT}) {
    if (bar != SB_BOTH && bar != one) continue;
    // Redraw is passed as FALSE since ChangeBar repaints by itself when visibility changes; a bar
    // already in the wanted state causes no repaint. Range, page and position stay stored while a
    // bar is hidden.
    platform::window::ChangeBar(window, one, FALSE, [&](WindowData::ScrollBar&, bool) { return show != FALSE; });
  }
  return IsWindow(window);
}
