// Run-time classes, command routing through message maps, command-UI updates, menus.
#include "platform/window/cmd_target.h"

#include <map>
#include <memory>

#include "platform/resource/resource.h"
#include "platform/window/cmenu.h"
#include "platform/window/cwnd.h"
#include "platform/window/win_app.h"

// Finds handlers for commands and messages by walking static tables from the most derived class to
// its bases, and wraps menus and command-state updates. DoUpdate sends a CCmdUI through OnCmdMsg
// as the extra argument, and the handler calls back into it to change a menu item or a control.
// Menu wrappers made by FromHandle live in a per-thread map that names menus without owning them,
// so they are detached before being deleted.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* current = this; current != nullptr; current = current->m_pBaseClass) {
    // Tested before moving to the base, so a class counts as derived from itself.
    if (current == base) return TRUE;
  }
  return FALSE;
}

const CRuntimeClass* CObject::GetThisClass() {
  // A local static is built on first use, so other static objects may ask for it during start-up.
  static const CRuntimeClass record{"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr};
  return &record;
}
const CRuntimeClass* CObject::GetRuntimeClass() const { return GetThisClass(); }

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The entry with a null function marks the end of a table; both search loops stop on it.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Matches on the notification code and an inclusive id range. A handler that returns false does
// not end the search, so a later entry or a base class may still take the command.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void*) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
      if (entry->nMessage != WM_COMMAND || entry->nCode != static_cast<UINT>(nCode)) continue;
      if (nID < entry->nID || nID > entry->nLastID) continue;
      LRESULT ignored = 0;
      // For an update request the high word is zero, and the CCmdUI itself arrives through pExtra.
      WPARAM wparam = MAKEWPARAM(nID, nCode == CN_UPDATE_COMMAND_UI ? 0 : nCode);
      if (entry->pfn(this, wparam, reinterpret_cast<LPARAM>(pExtra), &ignored)) return TRUE;
    }
  }
  return FALSE;
}

BOOL CCmdTarget::DispatchMappedMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
      bool matches = false;
      if (entry->pnRegistered != nullptr) {
        // A registered message number is known only at run time, hence the pointer. The lower
        // bound stops a variable still at 0 from matching message 0.
        matches = message >= 0xC000 && *entry->pnRegistered == message;
      } else {
        // Commands and notifications are kept out because the message number alone cannot tell
        // which control they concern; OnCmdMsg matches commands by id and code.
        matches = entry->nMessage == message && message != WM_COMMAND && message != WM_NOTIFY;
      }
      if (matches && entry->pfn(this, wparam, lparam, result)) return TRUE;
    }
  }
  return FALSE;
}

void CCmdUI::Enable(BOOL on) {
  if (m_pMenu != nullptr) {
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  } else if (m_pOther != nullptr) {
    m_pOther->EnableWindow(on);
  }
  m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu != nullptr) {
    // A menu item is only checked or unchecked, so 2 shows as checked here, while a button
    // receives the 2 itself.
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check != 0 ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther != nullptr) {
    m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0);
  }
}

void CCmdUI::SetText(LPCWSTR text) {
  if (m_pMenu != nullptr) {
    // ModifyMenu replaces the item's state along with its text, so the grayed and checked flags
    // are read first and passed back in.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)), m_nID, text);
  } else if (m_pOther != nullptr) {
    m_pOther->SetWindowText(text);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler) {
  if (target == nullptr) return FALSE;
  // Cleared first, so that afterwards it shows whether Enable ran during this update.
  m_bEnableChanged = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  if (!handled && disable_if_no_handler && !target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, nullptr)) Enable(FALSE);
  return handled;
}

// ---- CMenu -----------------------------------------------------------------------

namespace {
// Temporary menu objects per thread; they never destroy the menus they name.
struct TemporaryMenus {
  std::map<HMENU, std::unique_ptr<CMenu>> menus;
  ~TemporaryMenus() {
    // The CMenu destructor would otherwise destroy menus that belong to others.
    for (auto& [handle, menu] : menus) menu->Detach();
  }
};
thread_local TemporaryMenus t_menus;
}  // namespace

// An object that still holds a handle owns the menu; call Detach first to keep the menu alive.
CMenu::~CMenu() {
  if (m_hMenu != nullptr) DestroyMenu();
}

BOOL CMenu::Attach(HMENU menu) {
  if (menu == nullptr) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  return menu;
}

BOOL CMenu::DestroyMenu() {
  if (m_hMenu == nullptr) return FALSE;
  HMENU menu = Detach();
  auto found = t_menus.menus.find(menu);
  // The temporary wrapper for the same menu must drop the handle too, or it would later destroy a
  // handle that is no longer valid.
  if (found != t_menus.menus.end()) found->second->Detach();
  return ::DestroyMenu(menu);
}

BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCE(id))); }

// Repeated calls for one handle on one thread return the same object. The caller must not delete
// it or keep it beyond the life of the menu.
CMenu* CMenu::FromHandle(HMENU menu) {
  if (menu == nullptr) return nullptr;
  // Above 256 entries, wrappers whose menus no longer exist are removed, which ends the life of
  // pointers to them.
  if (t_menus.menus.size() > 256) {
    std::erase_if(t_menus.menus, [](auto& entry) {
      if (::IsMenu(entry.first)) return false;
      entry.second->Detach();
      return true;
    });
  }
  auto& slot = t_menus.menus[menu];
  if (slot == nullptr) slot = std::make_unique<CMenu>();
  // Set every time, because DestroyMenu may have emptied a wrapper whose handle value is now in
  // use again.
  slot->m_hMenu = menu;
  return slot.get();
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // The first call only measures, without the terminator; the second passes one more to leave room
  // for it.
  int length = ::GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
  LPWSTR buffer = text.GetBufferSetLength(length);
  ::GetMenuStringW(m_hMenu, item, buffer, length + 1, flags);
  text.ReleaseBuffer();
  return text.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner != nullptr ? owner->m_hWnd : nullptr, rect);
}
