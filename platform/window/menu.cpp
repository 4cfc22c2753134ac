// Menus, pop-up menus and accelerators.
#include "platform/window/menu.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/utf.h"
#include "platform/resource/resource.h"
#include "platform/window/window_internal.h"

namespace platform {
namespace {

// Keeps menus and accelerator tables as reference-counted objects behind handles and implements
// the system's menu calls on them. Calls that name an item use Locate to find the owning menu and
// index, then lock that owner to read or change it. LoadMenuW builds a tree from a resource
// template. TrackPopupMenuEx lets the owner update the menu, gathers its commands and obtains a
// choice from a script, a chooser or the menu window. Each menu has its own mutex, released before
// the code descends into a pop-up.
struct MenuItem {
  // Stays 0 for a pop-up, whose handle goes in `popup` instead.
  UINT id = 0;
  std::u16string text;
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
  // DestroyMenu and DeleteMenu destroy this along with the item; RemoveMenu leaves it alive.
  HMENU popup = nullptr;
};

class MenuObject : public KernelObject {
 public:
  std::mutex mutex;
  std::vector<MenuItem> items;  // guarded by mutex
  bool popup = false;
};

// Needs no mutex: the entries are filled before the handle is given out and only read afterwards.
class AcceleratorObject : public KernelObject {
 public:
  std::vector<ACCEL> entries;
};

std::shared_ptr<MenuObject> Lookup(HMENU menu) {
  auto object = LookupHandleAs<MenuObject>(menu);
  // The error is set here for all callers; IsMenu avoids this function so that a mere question
  // leaves the last error alone.
  if (object == nullptr) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return object;
}

// Finds an item by command (searching pop-ups too) or by position. Returns the
// owning menu object and the index.
bool Locate(HMENU menu, UINT item, UINT flags, std::shared_ptr<MenuObject>* owner, size_t* index) {
  auto object = Lookup(menu);
  if (object == nullptr) return false;
  // Pop-up handles are collected under the lock and searched after it is released, so only one
  // menu is locked at a time.
  std::vector<HMENU> nested;
  {
    std::lock_guard<std::mutex> lock(object->mutex);
    if ((flags & MF_BYPOSITION) != 0) {
      // Positions count from 0 within this menu alone; pop-ups are not searched.
      if (item >= object->items.size()) return false;
      *owner = object;
      *index = item;
      return true;
    }
    for (size_t i = 0; i < object->items.size(); ++i) {
      const MenuItem& entry = object->items[i];
      // Pop-ups and separators cannot match, so looking for command 0 does not hit a pop-up
      // heading. A command in this menu wins over the same id in a pop-up, even one listed
      // earlier.
      if ((entry.flags & MF_POPUP) == 0 && (entry.flags & MF_SEPARATOR) == 0 && entry.id == item) {
        *owner = object;
        *index = i;
        return true;
      }
      if (entry.popup != nullptr) nested.push_back(entry.popup);
    }
  }
  for (HMENU sub : nested) {
    if (Locate(sub, item, flags, owner, index)) return true;
  }
  return false;
}

HMENU NewMenu(bool popup) {
  auto object = std::make_shared<MenuObject>();
  object->popup = popup;
  return static_cast<HMENU>(AddHandle(object));
}

MenuItem MakeItem(UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  MenuItem item;
  // Only state and kind bits are stored: MF_BYPOSITION | MF_CHECKED becomes MF_CHECKED.
  item.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  if ((flags & MF_POPUP) != 0) {
    // MF_POPUP decides whether the argument is a menu handle or a command id.
    item.popup = reinterpret_cast<HMENU>(id_or_popup);
  } else {
    item.id = static_cast<UINT>(id_or_popup);
  }
  if (text != nullptr && (flags & MF_SEPARATOR) == 0) item.text = text;
  return item;
}

void Build(HMENU menu, const ResourceSpan<MenuItemTemplate>& items) {
  for (const MenuItemTemplate& source : items) {
    std::u16string text = FromUtf8(source.text != nullptr ? source.text : "");
    if ((source.flags & MF_POPUP) != 0) {
      HMENU popup = CreatePopupMenu();
      // The pop-up is filled, with its own pop-ups, before it is attached to its parent.
      Build(popup, source.children);
      AppendMenuW(menu, source.flags, reinterpret_cast<UINT_PTR>(popup), text.c_str());
    } else {
      AppendMenuW(menu, source.flags, source.id, text.c_str());
    }
  }
}

// While a script is set it takes precedence over the chooser.
std::atomic<PopupMenuScript*> g_menu_script{nullptr};
std::atomic<PopupMenuChooser> g_chooser{nullptr};

void CollectItems(HMENU menu, std::vector<TrackedMenu::Item>* items) {
  auto object = Lookup(menu);
  if (object == nullptr) return;
  std::vector<MenuItem> copy;
  {
    std::lock_guard<std::mutex> lock(object->mutex);
    // Copied so that the lock is not held during the recursion.
    copy = object->items;
  }
  for (const MenuItem& item : copy) {
    if (item.popup != nullptr) {
      // The tree is flattened in order: a pop-up's commands take the place of its heading. Greyed
      // commands are kept, with their flags.
      CollectItems(item.popup, items);
    } else if ((item.flags & MF_SEPARATOR) == 0) {
      items->push_back(TrackedMenu::Item{item.id, item.text, item.flags});
    }
  }
}

}  // namespace

// Constructing a script puts it in charge of all tracked menus; the global pointer does not own
// it.
PopupMenuScript::PopupMenuScript() { g_menu_script.store(this); }
PopupMenuScript::~PopupMenuScript() { g_menu_script.store(nullptr); }

// Choices are used first in, first out, one for each menu tracked.
void PopupMenuScript::PushChoice(UINT command_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  choices_.push_back(command_id);
}

std::vector<TrackedMenu> PopupMenuScript::Tracked() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tracked_;
}

UINT PopupMenuScript::Choose(TrackedMenu menu) {
  std::lock_guard<std::mutex> lock(mutex_);
  // 0 stands for a menu closed without a choice, also when no choice is queued.
  UINT choice = 0;
  if (!choices_.empty()) {
    choice = choices_.front();
    // The choice is used up even if this menu cannot honour it. With 101 and 205 queued, a menu
    // where 101 is greyed yields 0, and the next menu is offered 205.
    choices_.pop_front();
  }
  auto found = std::find_if(menu.items.begin(), menu.items.end(),
                            [&](const TrackedMenu::Item& item) { return item.id == choice; });
  // Like a person, the script cannot pick a command that is absent, greyed or disabled.
  if (found == menu.items.end() || (found->state & (MF_GRAYED | MF_DISABLED)) != 0) choice = 0;
  menu.chosen = choice;
  // Recorded even when nothing was chosen, so tests can inspect each menu offered.
  tracked_.push_back(std::move(menu));
  return choice;
}

void SetPopupMenuChooser(PopupMenuChooser chooser) { g_chooser.store(chooser); }

}  // namespace platform

using platform::Locate;
using platform::MenuItem;
using platform::MenuObject;

HMENU CreateMenu() { return platform::NewMenu(false); }
HMENU CreatePopupMenu() { return platform::NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  auto object = platform::Lookup(menu);
  if (object == nullptr) return FALSE;
  std::vector<HMENU> popups;
  {
    std::lock_guard<std::mutex> lock(object->mutex);
    for (const MenuItem& item : object->items) {
      if (item.popup != nullptr) popups.push_back(item.popup);
    }
    // The items are emptied under the lock, so code still holding the object finds no handles of
    // the pop-ups about to be destroyed.
    object->items.clear();
  }
  // Runs without the lock, since each pop-up locks itself and may hold further pop-ups.
  for (HMENU popup : popups) DestroyMenu(popup);
  platform::RemoveHandle(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return platform::LookupHandleAs<MenuObject>(menu) != nullptr ? TRUE : FALSE; }

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  auto object = platform::Lookup(menu);
  if (object == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(object->mutex);
  object->items.push_back(platform::MakeItem(flags, id_or_popup, text));
  return TRUE;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  std::shared_ptr<MenuObject> owner;
  size_t index = 0;
  // With three items, position 1 inserts before the second, while position 3 or 0xFFFFFFFF
  // appends. By command, an unknown id fails, and a known one puts the new item into whichever
  // pop-up holds it.
  if (position == 0xFFFFFFFFu || !Locate(menu, position, flags, &owner, &index)) {
    if ((flags & MF_BYPOSITION) != 0) return AppendMenuW(menu, flags, id_or_popup, text);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(owner->mutex);
  owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index),
                      platform::MakeItem(flags, id_or_popup, text));
  return TRUE;
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text) {
  std::shared_ptr<MenuObject> owner;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  std::lock_guard<std::mutex> lock(owner->mutex);
  // The whole item is replaced: state bits not passed are cleared, and a null text leaves the item
  // without text.
  owner->items[index] = platform::MakeItem(flags, id_or_popup, text);
  return TRUE;
}

// Only detaches the item; a pop-up it held stays valid and is the caller's to destroy.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  std::shared_ptr<MenuObject> owner;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  std::lock_guard<std::mutex> lock(owner->mutex);
  owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::shared_ptr<MenuObject> owner;
  size_t index = 0;
  if (!Locate(menu, position, flags, &owner, &index)) return FALSE;
  HMENU popup;
  {
    std::lock_guard<std::mutex> lock(owner->mutex);
    // The handle is saved before the erase and destroyed after the lock is released.
    popup = owner->items[index].popup;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (popup != nullptr) DestroyMenu(popup);
  return TRUE;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::shared_ptr<MenuObject> owner;
  size_t index = 0;
  // All bits set means not found, which differs from 0, the former state of an enabled item.
  if (!Locate(menu, item, flags, &owner, &index)) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> lock(owner->mutex);
  UINT& state = owner->items[index].flags;
  UINT previous = state & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is 0, so both bits are cleared first and then taken from `flags`; other state, such
  // as a check mark, is kept.
  state = (state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::shared_ptr<MenuObject> owner;
  size_t index = 0;
  if (!Locate(menu, item, flags, &owner, &index)) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> lock(owner->mutex);
  UINT& state = owner->items[index].flags;
  DWORD previous = state & MF_CHECKED;
  // MF_UNCHECKED is 0, so clearing the bit first lets the same line check and uncheck.
  state = (state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::shared_ptr<MenuObject> owner;
  size_t index = 0;
  if (!Locate(menu, item, flags, &owner, &index)) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> lock(owner->mutex);
  // The bits as stored by MakeItem and later changes; 0 is an enabled, unchecked command.
  return owner->items[index].flags;
}

int GetMenuItemCount(HMENU menu) {
  auto object = platform::Lookup(menu);
  // -1 tells a bad handle from an empty menu, which gives 0.
  if (object == nullptr) return -1;
  std::lock_guard<std::mutex> lock(object->mutex);
  return static_cast<int>(object->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  auto object = platform::Lookup(menu);
  if (object == nullptr || position < 0) return 0xFFFFFFFFu;
  std::lock_guard<std::mutex> lock(object->mutex);
  if (static_cast<size_t>(position) >= object->items.size()) return 0xFFFFFFFFu;
  const MenuItem& item = object->items[static_cast<size_t>(position)];
  // A pop-up has no command id and gives the same value as a bad position.
  return item.popup != nullptr ? 0xFFFFFFFFu : item.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  auto object = platform::Lookup(menu);
  if (object == nullptr || position < 0) return nullptr;
  std::lock_guard<std::mutex> lock(object->mutex);
  if (static_cast<size_t>(position) >= object->items.size()) return nullptr;
  // Null also for an ordinary command, so null alone does not mean that the position is wrong.
  return object->items[static_cast<size_t>(position)].popup;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_chars, UINT flags) {
  std::shared_ptr<MenuObject> owner;
  size_t index = 0;
  if (!Locate(menu, item, flags, &owner, &index)) return 0;
  std::lock_guard<std::mutex> lock(owner->mutex);
  const std::u16string& text = owner->items[index].text;
  // Without a usable buffer the full length is returned, not counting the terminating 0, so a
  // caller can size one.
  if (buffer == nullptr || max_chars <= 0) return static_cast<int>(text.size());
  // Room is kept for the terminating 0: "Open" with max_chars 3 copies "Op" and returns 2.
  size_t count = std::min(text.size(), static_cast<size_t>(max_chars - 1));
  std::copy_n(text.data(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  // Menus are found by numeric id only; a name given as a string yields null.
  if (!IS_INTRESOURCE(name)) return nullptr;
  const platform::MenuTemplate* source =
      platform::FindMenuTemplate(instance, static_cast<UINT>(reinterpret_cast<uintptr_t>(name)));
  if (source == nullptr) return nullptr;
  HMENU menu = CreateMenu();
  platform::Build(menu, source->items);
  return menu;
}

BOOL SetMenu(HWND window, HMENU menu) {
  auto data = platform::window::FindWindowData(window);
  if (data == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(platform::window::Windows().mutex);
  // The former handle is overwritten and not destroyed, so it remains the caller's.
  data->menu = menu;
  return TRUE;
}

HMENU GetMenu(HWND window) {
  auto data = platform::window::FindWindowData(window);
  if (data == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(platform::window::Windows().mutex);
  // A child window reports no menu, even if SetMenu stored one.
  return (data->style & WS_CHILD) != 0 ? nullptr : data->menu;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void*) {
  if (platform::Lookup(menu) == nullptr) return FALSE;
  // Sent before the items are gathered, so that the owner can still grey, check or add commands
  // and have them count.
  SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  platform::TrackedMenu tracked;
  tracked.owner = owner;
  tracked.at = POINT{x, y};
  tracked.flags = flags;
  platform::CollectItems(menu, &tracked.items);
  UINT chosen = 0;
  // A script comes first, then a chooser; only without either is a menu window shown.
  if (platform::PopupMenuScript* script = platform::g_menu_script.load()) {
    chosen = script->Choose(tracked);
  } else if (platform::PopupMenuChooser chooser = platform::g_chooser.load()) {
    chosen = chooser(tracked);
  } else {
    chosen = platform::window::TrackMenuWindow(menu, flags, x, y, owner);
  }
  // With TPM_RETURNCMD the result is the command id itself, 0 for none, and no WM_COMMAND follows.
  if ((flags & TPM_RETURNCMD) != 0) return static_cast<BOOL>(chosen);
  // Posted, so the owner handles the command after this call has returned.
  if (chosen != 0 && (flags & TPM_NONOTIFY) == 0) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return chosen != 0 ? TRUE : FALSE;
}

// The reserved argument and the rectangle are ignored.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
  if (entries == nullptr || count <= 0) return nullptr;
  auto object = std::make_shared<platform::AcceleratorObject>();
  // The entries are copied, so the caller's array may go away afterwards.
  object->entries.assign(entries, entries + count);
  return static_cast<HACCEL>(platform::AddHandle(object));
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const platform::AcceleratorTable* source =
      platform::FindAcceleratorTable(instance, static_cast<UINT>(reinterpret_cast<uintptr_t>(name)));
  if (source == nullptr) return nullptr;
  std::vector<ACCEL> entries;
  for (const platform::AcceleratorEntry& entry : source->entries) {
    entries.push_back(ACCEL{entry.flags, entry.key, entry.command});
  }
  // An empty resource table gives null, because the creation refuses a count of 0.
  return CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  if (platform::LookupHandleAs<platform::AcceleratorObject>(table) == nullptr) return FALSE;
  platform::RemoveHandle(table);
  return TRUE;
}

int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG message) {
  auto object = platform::LookupHandleAs<platform::AcceleratorObject>(table);
  if (object == nullptr || message == nullptr ||
      (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) {
    return 0;
  }
  // Shift and Control are read from the live key table at translation time, unlike Alt below.
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool alt = message->message == WM_SYSKEYDOWN;  // as queued, not as the Alt key is now
  for (const ACCEL& entry : object->entries) {
    // Only virtual-key entries can match; those given as characters are skipped.
    if ((entry.fVirt & FVIRTKEY) == 0 || entry.key != message->wParam) continue;
    // Modifiers must match exactly: an entry for Control+S does not fire while Shift is held too.
    if (((entry.fVirt & FSHIFT) != 0) != shift || ((entry.fVirt & FCONTROL) != 0) != control ||
        ((entry.fVirt & FALT) != 0) != alt) {
      continue;
    }
    // The high word 1 marks the command as coming from an accelerator. It is sent, so the handler
    // has run before 1 tells the caller that the key message is used up.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
    return 1;
  }
  return 0;
}
