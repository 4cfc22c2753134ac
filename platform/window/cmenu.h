// CMenu: the framework's menu object over a menu handle.
#pragma once

#include "platform/base/cstring.h"
#include "platform/window/cmd_target.h"
#include "platform/window/menu.h"

// Wraps a menu handle so that menus can be created, loaded, changed and shown through an object.
// Most operations pass m_hMenu straight to the Win32 function of the same name and return its
// result, so flags and failure values are those of Win32. Handles enter through Attach and leave
// through Detach or DestroyMenu.
class CWnd;

class CMenu : public CObject {
 public:
  CMenu() = default;
  ~CMenu() override;
  // A copy would leave two objects holding one handle, so copying is off.
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;

  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  // From the framework's resource module.
  BOOL LoadMenu(UINT id);
  BOOL DestroyMenu();
  BOOL Attach(HMENU menu);
  HMENU Detach();
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }  // NOLINT(google-explicit-constructor)
  // A temporary object for a handle (valid while the menu lives). Null for null.
  static CMenu* FromHandle(HMENU menu);

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::AppendMenuW(m_hMenu, flags, id, text);
  }
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::InsertMenuW(m_hMenu, position, flags, id, text);
  }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, LPCWSTR text = nullptr) {
    return ::ModifyMenuW(m_hMenu, position, flags, id, text);
  }
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  UINT EnableMenuItem(UINT item, UINT flags) { return ::EnableMenuItem(m_hMenu, item, flags); }
  UINT CheckMenuItem(UINT item, UINT flags) { return static_cast<UINT>(::CheckMenuItem(m_hMenu, item, flags)); }
  UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
  // In Win32 an item that opens a submenu has no id and yields 0xFFFFFFFF.
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  // The result comes from FromHandle, so the caller must not delete it. A position without a
  // submenu gives null.
  CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
};
