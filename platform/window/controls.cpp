// The built-in control classes: static text, button (push, check, radio, group box),
// edit, list box, combo box, list view, trackbar, tab control, progress bar, each in
// a controls_<kind>.cpp of its own. They keep their state and notify their parent as
// the handset's controls do; painting is the drawing layer's.
#include <algorithm>
#include <mutex>

#include "platform/window/controls_internal.h"
#include "platform/window/window_internal.h"

namespace platform::window {
namespace controls {

// Helpers the control procedures share, and the registration of their window classes. A control's
// text is the title in its window data, and StoredText and StoreText reach it only while holding
// the registry mutex. RowAfterKey turns a navigation key into a row number without touching any
// window. RegisterBuiltInClasses fills the class table a single time, however often it is called.
DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

std::u16string TextArg(LPARAM lparam) {
  return lparam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lparam)) : std::u16string();
}

LRESULT CopyOut(const std::u16string& text, LPARAM buffer_param) {
  auto* buffer = reinterpret_cast<LPWSTR>(buffer_param);
  if (buffer == nullptr) return LB_ERR;
  // The caller's buffer must hold text.size() + 1 units: no size is passed in, and the terminator
  // is written after the text but left out of the returned length.
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<LRESULT>(text.size());
}

std::u16string StoredText(HWND hwnd) {
  auto data = FindWindowData(hwnd);
  if (data == nullptr) return u"";
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return data->title;
}

void StoreText(HWND hwnd, const std::u16string& text) {
  auto data = FindWindowData(hwnd);
  if (data == nullptr) return;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  data->title = text;
  // Set under the same lock as the title, so the new text and the mark are seen together.
  data->invalid = true;
}

std::optional<int> RowAfterKey(UINT key, int current, int count, int per_page) {
  if (count <= 0) return std::nullopt;
  const int last = count - 1;
  const int page = std::max(per_page, 1);
  int row = 0;
  switch (key) {
    case VK_UP: row = current - 1; break;
    case VK_DOWN: row = current + 1; break;
    case VK_PRIOR: row = current - page; break;
    case VK_NEXT: row = current + page; break;
    case VK_HOME: row = 0; break;
    case VK_END: row = last; break;
    default: return std::nullopt;
  }
  // With no current row, any moving key but End starts at the first row: without this, Page Down
  // from -1 with a page of 5 would land on row 4.
  if (current < 0 && key != VK_END) row = 0;
  // Moves stop at the ends: Page Down from row 8 of 10 with a page of 5 gives 13, held to 9.
  return std::clamp(row, 0, last);
}

}  // namespace controls

namespace {

void Add(Registry& registry, const char16_t* name, WNDPROC procedure, UINT style) {
  WindowClass entry;
  entry.info.style = style;
  entry.info.lpfnWndProc = procedure;
  entry.name = name;
  // The key is the lower-cased name, while entry.name keeps the spelling given.
  registry.classes.emplace(Lower(name), std::move(entry));
}

}  // namespace

void RegisterBuiltInClasses() {
  using namespace controls;
  static std::once_flag once;
  std::call_once(once, [] {
    Registry& registry = Windows();
    // Add does not lock, so the mutex is held here across all the insertions.
    std::lock_guard<std::mutex> lock(registry.mutex);
    Add(registry, u"STATIC", StaticProc, 0);
    Add(registry, u"BUTTON", ButtonProc, CS_DBLCLKS);
    Add(registry, u"EDIT", EditProc, CS_DBLCLKS);
    Add(registry, u"LISTBOX", ListBoxProc, CS_DBLCLKS);
    Add(registry, u"COMBOBOX", ComboBoxProc, CS_DBLCLKS);
    Add(registry, u"ComboLBox", ComboListProc, 0);
    Add(registry, u"SysListView32", ListViewProc, CS_DBLCLKS);
    Add(registry, u"msctls_trackbar32", TrackbarProc, 0);
    Add(registry, u"SysTabControl32", TabProc, 0);
    Add(registry, u"msctls_progress32", ProgressProc, 0);
    Add(registry, u"#32770", DefDlgProcW, CS_DBLCLKS);
  });
}

}  // namespace platform::window
