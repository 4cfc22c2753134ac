// Menus and pop-up menus with enabled and checked state, menus from resource
// templates, accelerators, and a script that chooses from tracked pop-up menus in
// tests. Menus belong to the process; use them from the thread of their owner window.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/window/window_api.h"

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id_or_popup, LPCWSTR text);
// RemoveMenu keeps a pop-up it removes; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Previous state (MF_GRAYED/MF_DISABLED bits, or MF_CHECKED), -1 when the item is missing.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The item's flags (MF_GRAYED, MF_CHECKED, MF_POPUP, MF_SEPARATOR...), -1 when missing.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max_chars, UINT flags);
BOOL IsMenu(HMENU menu);
// A menu built from the module's template: a menu bar whose pop-ups are the
// template's pop-ups. Null when the module has no such menu.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);

// Shows a pop-up menu for `owner`: WM_INITMENUPOPUP first (so the owner can gray and
// check items), then the choice. With TPM_RETURNCMD the chosen command is returned;
// otherwise, unless TPM_NONOTIFY, it is posted to the owner as WM_COMMAND and TRUE
// is returned. Nothing chosen: 0. The choice comes from the installed
// PopupMenuScript, else from the display layer's chooser, else from a person: the
// menu opens on the screen at (x, y) as the TPM_* alignment flags say (kept inside
// the screen) and a nested message loop on the calling thread runs until a tap on
// an enabled item (its command), a tap outside, Escape or WM_CANCELMODE (nothing),
// or Enter on the item the up and down keys lit. Rows with sub-menus open them as
// further pop-ups. While it is open the menu takes every tap and hardware key of
// the process; a WM_QUIT that arrives ends it and is posted again. One such menu
// at a time per thread (a second gives 0).
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void* params);

struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name);
HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A key-down matching an entry becomes WM_COMMAND (high word 1) sent to `window`.
int TranslateAcceleratorW(HWND window, HACCEL table, LPMSG message);

#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define ModifyMenu ModifyMenuW
#define GetMenuString GetMenuStringW
#define LoadMenu LoadMenuW
#define LoadAccelerators LoadAcceleratorsW
#define CreateAcceleratorTable CreateAcceleratorTableW
#define TranslateAccelerator TranslateAcceleratorW

namespace platform {

// One tracked pop-up menu as a test sees it.
struct TrackedMenu {
  HWND owner = nullptr;
  POINT at{0, 0};
  UINT flags = 0;
  // Items at the moment of the choice (after WM_INITMENUPOPUP): id, text, state.
  struct Item {
    UINT id;
    std::u16string text;
    UINT state;
  };
  std::vector<Item> items;
  UINT chosen = 0;
};

// Chooses commands from tracked pop-up menus for the life of the object (one at a
// time, process-wide); records every menu. A chosen command that is grayed or
// missing counts as no choice. Thread-safe.
class PopupMenuScript {
 public:
  PopupMenuScript();
  ~PopupMenuScript();
  PopupMenuScript(const PopupMenuScript&) = delete;
  PopupMenuScript& operator=(const PopupMenuScript&) = delete;

  void PushChoice(UINT command_id);  // 0: dismiss
  std::vector<TrackedMenu> Tracked() const;

  UINT Choose(TrackedMenu menu);

 private:
  mutable std::mutex mutex_;
  std::deque<UINT> choices_;
  std::vector<TrackedMenu> tracked_;
};

// The display layer's chooser for a person: returns the command chosen (0 none).
using PopupMenuChooser = UINT (*)(const TrackedMenu& menu);
void SetPopupMenuChooser(PopupMenuChooser chooser);

}  // namespace platform
