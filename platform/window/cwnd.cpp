// CWnd: attaching window objects to handles, routing messages through message maps,
// and the default handlers.
#include "platform/window/cwnd.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gdi/afx_gdi.h"
#include "platform/window/cmenu.h"
#include "platform/window/data_exchange.h"
#include "platform/window/window_internal.h"

namespace {

// Temporary window objects for handles without an attached one, per thread; they go
// with the thread.
struct Temporaries {
  // The map owns the temporary objects, so a pointer handed out by FromHandle dies when its entry
  // is erased or the thread ends.
  std::map<HWND, std::unique_ptr<CWnd>> windows;
  ~Temporaries() {
    // With m_hWnd cleared, ~CWnd returns at its first test and does not look up window data or
    // touch the window while the thread is ending.
    for (auto& [hwnd, window] : windows) window->m_hWnd = nullptr;
  }
};
thread_local Temporaries t_temporaries;

// The message being handled on this thread, for CWnd::Default.
struct CurrentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
thread_local CurrentMessage t_current{};

// framework_object is read under the mutex that AttachWindow and Detach hold when writing it. The
// lock ends on return, so it does not keep the object alive for the caller.
CWnd* PermanentOf(HWND hwnd) {
  auto data = platform::window::FindWindowData(hwnd);
  if (data == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(platform::window::Windows().mutex);
  return static_cast<CWnd*>(data->framework_object);
}

// Runs as the creation hook set by CreateEx, which passes its own CWnd as the context. The void*
// is cast straight back to CWnd*, so whoever sets this hook must pass exactly that type.
void CreationAttach(HWND hwnd, void* context) {
  auto* window = static_cast<CWnd*>(context);
  window->SubclassWindow(hwnd);
}

// Items of a pop-up menu that have a command-UI handler get their state from it.
void UpdateMenuItems(CWnd* target, CMenu* popup) {
  if (popup == nullptr) return;
  int count = popup->GetMenuItemCount();
  // One state object serves the whole loop; the index and id are overwritten before each DoUpdate
  // call.
  CCmdUI state;
  state.m_pMenu = popup;
  state.m_nIndexMax = static_cast<UINT>(count);
  for (int i = 0; i < count; ++i) {
    UINT id = popup->GetMenuItemID(i);
    // GetMenuItemID gives 0 for a separator and 0xFFFFFFFF (-1) for an item that opens a submenu.
    // Neither names a command, so both are skipped, though they still count towards m_nIndex.
    if (id == 0 || id == 0xFFFFFFFFu) continue;
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nID = id;
    state.DoUpdate(target, FALSE);
  }
}

}  // namespace

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

const CWnd CWnd::wndTop(HWND_TOP);
// These objects carry special z-order values instead of real windows. They exist to be passed as
// insert_after to SetWindowPos.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() = default;
// Stores the value without attaching, so no window data refers to the object and PermanentOf
// cannot find it.
CWnd::CWnd(HWND special) : m_hWnd(special) {}

CWnd::~CWnd() {
  if (m_hWnd == nullptr || m_hWnd == HWND_TOP || m_hWnd == HWND_BOTTOM || m_hWnd == HWND_TOPMOST ||
      m_hWnd == HWND_NOTOPMOST) {
    return;
  }
  // Temporary objects also reach this point, but PermanentOf does not return them, so dropping one
  // leaves its window alone. Messages sent during this DestroyWindow run CWnd's own virtuals,
  // because the derived part of the object is already gone.
  if (PermanentOf(m_hWnd) == this && ::IsWindow(m_hWnd)) {
    // The object goes first: its window goes with it.
    ::DestroyWindow(m_hWnd);
  }
  // If the window's messages came through AfxWndProc, WM_NCDESTROY has already cleared m_hWnd. An
  // object that was attached without subclassing still holds it and is released here.
  if (m_hWnd != nullptr) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) { return hwnd == nullptr ? nullptr : PermanentOf(hwnd); }

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  if (CWnd* permanent = PermanentOf(hwnd)) return permanent;
  // The purge runs before the slot is looked up, so it cannot erase the entry about to be
  // returned. Entries of live windows stay, so the map can remain above 256.
  if (t_temporaries.windows.size() > 256) {
    // Objects of windows that are gone are dropped now and then.
    std::erase_if(t_temporaries.windows, [](const auto& entry) { return !::IsWindow(entry.first); });
  }
  // operator[] inserts an empty pointer for a handle not seen before, which the next test
  // recognises. The handle is then stored directly, not through Attach, so the object is not
  // recorded as the window's permanent one.
  auto& slot = t_temporaries.windows[hwnd];
  if (slot == nullptr) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

// Fails when the handle has no window data or already belongs to another object. Attaching the
// same object again is allowed, which lets a plain Attach be followed by SubclassWindow.
BOOL CWnd::AttachWindow(HWND hwnd, bool subclass) {
  auto data = platform::window::FindWindowData(hwnd);
  if (data == nullptr) return FALSE;
  {
    std::lock_guard<std::mutex> lock(platform::window::Windows().mutex);
    if (data->framework_object != nullptr && data->framework_object != this) return FALSE;
    data->framework_object = this;
    // If AfxWndProc is already installed, saving it as m_pfnSuper would make DefWindowProc call
    // back into AfxWndProc without end. In that case m_pfnSuper keeps its value.
    if (subclass && data->procedure != AfxWndProc) {
      m_pfnSuper = data->procedure;
      data->procedure = AfxWndProc;
    }
  }
  m_hWnd = hwnd;
  // Must stay outside the locked block: erasing destroys the temporary CWnd, whose destructor
  // locks the same non-recursive mutex through PermanentOf and Detach. By now framework_object is
  // this object, so that destructor neither destroys the window nor clears the new link.
  t_temporaries.windows.erase(hwnd);
  return TRUE;
}

BOOL CWnd::Attach(HWND hwnd) { return AttachWindow(hwnd, false); }

// Breaks the link between object and window but leaves the window alive and its procedure
// unchanged. If AfxWndProc stays installed, it passes later messages to DefWindowProcW, because no
// object is found.
HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd == nullptr) return nullptr;
  if (auto data = platform::window::FindWindowData(hwnd)) {
    std::lock_guard<std::mutex> lock(platform::window::Windows().mutex);
    // The comparison keeps a temporary object from unlinking the permanent one attached to the
    // same handle.
    if (data->framework_object == this) data->framework_object = nullptr;
  }
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!AttachWindow(hwnd, true)) return FALSE;
  // Called after attaching, so an override can already use m_hWnd and send messages to the window.
  PreSubclassWindow();
  return TRUE;
}

// Returns FALSE for a null parent or an id without a control, as well as when SubclassWindow
// fails.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND control = parent != nullptr ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return control != nullptr ? SubclassWindow(control) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  if (m_hWnd == nullptr) return nullptr;
  // The old procedure goes back before Detach, which clears the handle needed for the call.
  // m_pfnSuper is null when nothing was replaced, and then this amounts to a Detach.
  if (m_pfnSuper != nullptr) {
    ::SetWindowLongPtrW(m_hWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
  }
  return Detach();
}

// An override can edit the structure, and CreateEx uses the edited values. Returning FALSE cancels
// the creation before any window exists.
BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void*) {
  return CreateEx(0, class_name, window_name, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  HWND parent_hwnd = parent != nullptr ? parent->m_hWnd : nullptr;
  // For a child window, CreateWindowExW takes the control id in its menu parameter, hence the
  // cast.
  HMENU id_or_menu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(id));
  // The rectangle holds edges, while the other overload wants a size: {10, 20, 110, 70} becomes x
  // 10, y 20, width 100, height 50.
  return CreateEx(ex_style, class_name, window_name, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent_hwnd, id_or_menu, param);
}

BOOL CWnd::CreateEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU id_or_menu, LPVOID param) {
  if (class_name == nullptr) class_name = AfxRegisterWndClass(CS_DBLCLKS);
  // The initializer is positional and follows the CREATESTRUCT field order, in which height
  // precedes width and y precedes x.
  CREATESTRUCT create{param,  nullptr, id_or_menu,          parent,     height,     width,
                      y,      x,       static_cast<LONG>(style), window_name, class_name, ex_style};
  if (!PreCreateWindow(create)) return FALSE;
  // Nothing after CreateWindowExW attaches the object, so the attachment depends on this hook. It
  // is set after PreCreateWindow, so a cancelled creation leaves no hook behind.
  platform::window::SetCreationHook(CreationAttach, this);
  HWND hwnd = ::CreateWindowExW(create.dwExStyle, create.lpszClass, create.lpszName, static_cast<DWORD>(create.style),
                                create.x, create.y, create.cx, create.cy, create.hwndParent, create.hMenu, nullptr,
                                create.lpCreateParams);
  // Cleared at once, on success and failure alike, so that a window created later does not get
  // attached to this object.
  platform::window::SetCreationHook(nullptr, nullptr);
  if (hwnd == nullptr) {
    // The hook may have attached the object before creation failed, so the stale handle has to be
    // dropped.
    if (m_hWnd != nullptr) Detach();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return FALSE;
  HWND hwnd = m_hWnd;
  // Worked out before the call, because destruction can change both the link and m_pfnSuper. An
  // object that was only attached gets no WM_NCDESTROY through AfxWndProc, so it must be detached
  // here; a subclassed one is detached there, and its members are not read again after the call.
  bool attached_only = PermanentOf(hwnd) == this && m_pfnSuper == nullptr;
  BOOL done = ::DestroyWindow(hwnd);
  if (attached_only && m_hWnd == hwnd) Detach();
  return done;
}

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  CWnd* window = PermanentOf(hwnd);
  if (window == nullptr) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  // Handlers can send messages that re-enter this function on the same thread. Restoring the outer
  // message afterwards lets Default, called later in the outer handler, still replay the right
  // one.
  CurrentMessage saved = t_current;
  t_current = CurrentMessage{hwnd, message, wparam, lparam};
  LRESULT result = window->WindowProc(message, wparam, lparam);
  t_current = saved;
  // WM_NCDESTROY is the last message a window gets, so the object is unlinked once its handlers
  // have run. Detach clears m_hWnd, which is why the hwnd parameter is used from here on.
  // PostNcDestroy comes last, and the object is not touched after it, so an override may delete
  // the object.
  if (message == WM_NCDESTROY) {
    WNDPROC super = window->m_pfnSuper;
    window->Detach();
    if (super != nullptr && ::IsWindow(hwnd)) ::SetWindowLongPtrW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    window->m_pfnSuper = nullptr;
    window->PostNcDestroy();
  }
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  // The default processing runs only when OnWndMsg returns FALSE; its value then replaces whatever
  // was in result.
  if (!OnWndMsg(message, wparam, lparam, &result)) result = DefWindowProc(message, wparam, lparam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // CallWindowProcW hands the message to the procedure that AttachWindow replaced, so a subclassed
  // control keeps its built-in behaviour.
  if (m_pfnSuper != nullptr) return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wparam, lparam);
  return ::DefWindowProcW(m_hWnd, message, wparam, lparam);
}

LRESULT CWnd::Default() {
  // An attached object gets 0 when its window is not the one whose message is being handled, for
  // example when a handler calls Default on another window. The parameters come from t_current, so
  // a handler changing its own arguments does not affect the default processing.
  if (t_current.hwnd != m_hWnd) return 0;
  return DefWindowProc(t_current.message, t_current.wparam, t_current.lparam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // Commands leave through this branch whether handled or not, so DispatchMappedMessage does not
  // see WM_COMMAND. An unhandled one goes on to the default processing.
  if (message == WM_COMMAND) {
    if (OnCommand(wparam, lparam)) {
      *result = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header == nullptr) return FALSE;
    CWnd* child = FromHandlePermanent(header->hwndFrom);
    // The control that sent the notification is asked first, so a control class can handle its own
    // notifications; the parent's OnNotify follows if it declines. The test against this avoids
    // asking the same object twice.
    if (child != nullptr && child != this && child->OnChildNotify(message, wparam, lparam, result)) return TRUE;
    return OnNotify(wparam, lparam, result);
  }
  if (message == WM_DRAWITEM) {
    auto* item = reinterpret_cast<LPDRAWITEMSTRUCT>(lparam);
    CWnd* child = item != nullptr ? FromHandlePermanent(item->hwndItem) : nullptr;
    // Unlike WM_NOTIFY, an item the child declines falls through to this window's message map.
    if (child != nullptr && child != this && child->OnChildNotify(message, wparam, lparam, result)) return TRUE;
  }
  // The WM_CTLCOLOR messages have consecutive numbers, so a range test covers them. Their lparam
  // is the handle of the control being coloured.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    CWnd* child = FromHandlePermanent(reinterpret_cast<HWND>(lparam));
    if (child != nullptr && child != this && child->OnChildNotify(message, wparam, lparam, result)) return TRUE;
  }
  if (DispatchMappedMessage(message, wparam, lparam, result)) return TRUE;
  // Reached only when no mapped handler took the message, so items are not updated a second time
  // after such a handler. The function still returns FALSE, so default processing follows.
  if (message == WM_INITMENUPOPUP) {
    UpdateMenuItems(this, CMenu::FromHandle(reinterpret_cast<HMENU>(wparam)));
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
  UINT id = LOWORD(wparam);
  int code = HIWORD(wparam);
  // For menus and accelerators the high word is no notification code. An accelerator with wparam
  // 0x000103E9 gives id 1001 and code 1; replacing the code with CN_COMMAND lets one handler serve
  // both sources. A control sends its handle in lparam and keeps its code.
  if (lparam == 0) code = CN_COMMAND;  // menus (0) and accelerators (1)
  return OnCmdMsg(id, code, nullptr, nullptr);
}

// Dereferences the header without a test, so it must not be null; OnWndMsg checks this before
// calling.
BOOL CWnd::OnNotify(WPARAM, LPARAM lparam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lparam);
  AFX_NOTIFY notify{result, header};
  // The search starts at the map GetMessageMap returns and moves on to the base maps, so a derived
  // class's entry is tried before its base's. An entry with a null pfn ends a table.
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
      if (entry->nMessage != WM_NOTIFY || entry->nCode != header->code) continue;
      // An entry covers an inclusive id range: with nID 100 and nLastID 105, id 103 matches and
      // 106 does not.
      if (header->idFrom < entry->nID || header->idFrom > entry->nLastID) continue;
      // A handler that returns FALSE does not end the search; later entries and base maps still
      // get their turn.
      if (entry->pfn(this, header->idFrom, reinterpret_cast<LPARAM>(&notify), result)) return TRUE;
    }
  }
  return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
// FALSE tells the parent's OnWndMsg that the control declined, and the parent goes on handling the
// message itself.
BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }
void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}
void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* message) {
  // A key the window holding the input grab (an open drop-down list) wants for
  // itself (DLGC_WANTMESSAGE) is its alone: no window beneath pre-translates it.
  if (message->hwnd != nullptr && message->hwnd == platform::window::InputGrab() &&
      (::SendMessageW(message->hwnd, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message)) &
       DLGC_WANTMESSAGE) != 0) {
    return FALSE;
  }
  // The stop window is itself asked, because the comparison comes after the call. If stop is not
  // on the path, the walk runs until GetParent returns null. Handles without a permanent object
  // are passed over, and a message without a window gives FALSE.
  for (HWND hwnd = message->hwnd; hwnd != nullptr; hwnd = ::GetParent(hwnd)) {
    CWnd* window = FromHandlePermanent(hwnd);
    if (window != nullptr && window->PreTranslateMessage(message)) return TRUE;
    if (hwnd == stop) break;
  }
  return FALSE;
}

BOOL CWnd::UpdateData(BOOL save_and_validate) {
  CDataExchange exchange(this, save_and_validate);
  // The outcome travels in m_bFail of the exchange object, which is read once DoDataExchange has
  // returned.
  DoDataExchange(&exchange);
  return exchange.m_bFail ? FALSE : TRUE;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

// Climbs while the window has WS_CHILD. Testing the style matters because GetParent also returns
// the owner of a pop-up window: an owned dialog is its own top-level parent here, not its owner.
CWnd* CWnd::GetTopLevelParent() const {
  HWND hwnd = m_hWnd;
  while (hwnd != nullptr && (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) != 0) hwnd = ::GetParent(hwnd);
  return FromHandle(hwnd);
}

void CWnd::GetWindowText(CString& text) const {
  // The length leaves out the terminating null, while GetWindowTextW counts it in the buffer size:
  // "abc" gives 3 here and 4 in that call.
  int length = ::GetWindowTextLengthW(m_hWnd);
  LPWSTR buffer = text.GetBufferSetLength(length);
  ::GetWindowTextW(m_hWnd, buffer, length + 1);
  // Resets the string's length to the text actually copied, since GetWindowTextLengthW may report
  // more than that.
  text.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  // Emptied first, so a missing control gives an empty string and 0 rather than the caller's old
  // text.
  text.Empty();
  HWND item = ::GetDlgItem(m_hWnd, id);
  if (item == nullptr) return 0;
  FromHandle(item)->GetWindowText(text);
  return text.GetLength();
}

// Tries the ids in ascending order and returns the first checked one. 0 means none was checked, or
// that first is greater than last, so 0 cannot serve as a button id here.
int CWnd::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id) {
    if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) return id;
  }
  return 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  DWORD style = GetStyle();
  // Removal comes before addition, so a bit in both masks ends up set. Style 0x5 with remove 0x1
  // and add 0x2 gives 0x6. FALSE below means nothing had to change.
  DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
  // The added flags make SetWindowPos ignore the zero position, size and order, leaving the
  // caller's flags, such as SWP_FRAMECHANGED, to take effect. With flags 0 the call is skipped.
  if (flags != 0) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
  return TRUE;
}

// Works as ModifyStyle does, but on the extended style bits.
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  DWORD style = GetExStyle();
  DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(changed));
  if (flags != 0) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
  return TRUE;
}

BOOL CWnd::SetWindowPos(const CWnd* insert_after, int x, int y, int width, int height, UINT flags) {
  // A null insert_after passes a null handle, which equals HWND_TOP, so the window moves to the
  // top unless flags contain SWP_NOZORDER.
  return ::SetWindowPos(m_hWnd, insert_after != nullptr ? insert_after->m_hWnd : nullptr, x, y, width, height, flags);
}

void CWnd::ClientToScreen(LPRECT rect) const {
  // Mapping the client origin gives one offset for all four edges, so the size is kept. With the
  // origin at (30, 50), {0, 0, 10, 20} becomes {30, 50, 40, 70}.
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  rect->left += origin.x;
  rect->right += origin.x;
  rect->top += origin.y;
  rect->bottom += origin.y;
}

void CWnd::ScreenToClient(LPRECT rect) const {
  // Uses the same origin as ClientToScreen but subtracts it, which makes this the exact inverse.
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  rect->left -= origin.x;
  rect->right -= origin.x;
  rect->top -= origin.y;
  rect->bottom -= origin.y;
}

void CWnd::CenterWindow(CWnd* alternate_owner) {
  // Used when there is neither an alternate owner nor a parent. A 100 by 60 window is then placed
  // at (70, 130), from (240 - 100) / 2 and (320 - 60) / 2.
  RECT area{0, 0, 240, 320};
  HWND owner = alternate_owner != nullptr ? alternate_owner->m_hWnd : ::GetParent(m_hWnd);
  if (owner != nullptr) ::GetWindowRect(owner, &area);
  RECT own;
  ::GetWindowRect(m_hWnd, &own);
  int width = own.right - own.left;
  int height = own.bottom - own.top;
  POINT at{area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2};
  // The position so far is in screen coordinates, but SetWindowPos places a child relative to its
  // parent's client area.
  if ((GetStyle() & WS_CHILD) != 0) ::ScreenToClient(::GetParent(m_hWnd), &at);
  ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::RedrawWindow(LPCRECT rect, void*, UINT flags) {
  return ::RedrawWindow(m_hWnd, rect, nullptr, flags);
}

CDC* CWnd::DcFromHandle(HDC dc) { return dc != nullptr ? CDC::FromHandle(dc) : nullptr; }

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // A null font sends a null handle, with which WM_SETFONT makes a control use the system font.
  HFONT handle = font != nullptr ? static_cast<HFONT>(font->GetSafeHandle()) : nullptr;
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(handle), redraw);
}

CFont* CWnd::GetFont() const {
  auto handle = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
  return handle != nullptr ? CFont::FromHandle(handle) : nullptr;
}

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu != nullptr ? menu->m_hMenu : nullptr); }

// Default handlers: the window's default processing of the current message.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These handlers can ignore their arguments because Default replays the message stored in
// t_current. They do the default processing only while their own window's message is being
// handled.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnSettingChange(UINT, LPCWSTR) { Default(); }
// Unlike its neighbours, this one updates the item states and does not call Default.
void CWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL) { UpdateMenuItems(this, popup); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

LPCWSTR AfxRegisterWndClass(UINT class_style, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex mutex;
  static auto* names = new std::map<std::u16string, std::u16string>;  // lives for the process
  // Equal arguments give equal text, which serves both as lookup key and as class name: style 8
  // with null handles gives "Afx:8:0:0:0". At most 63 characters are written, even with 64-bit
  // longs, so the buffer has room to spare.
  char key[96];
  std::snprintf(key, sizeof(key), "Afx:%x:%lx:%lx:%lx", class_style, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cursor)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(background)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(icon)));
  std::u16string name(key, key + std::strlen(key));
  // Held through lookup, registration and insertion, so two threads asking for the same class do
  // not both register it.
  std::lock_guard<std::mutex> lock(mutex);
  auto found = names->find(name);
  if (found != names->end()) return found->second.c_str();
  WNDCLASSW window_class{};
  window_class.style = class_style;
  // The class starts with the plain default procedure; AttachWindow puts AfxWndProc on the
  // individual window and keeps this one as m_pfnSuper.
  window_class.lpfnWndProc = ::DefWindowProcW;
  window_class.hCursor = cursor;
  window_class.hbrBackground = background;
  window_class.hIcon = icon;
  window_class.lpszClassName = name.c_str();
  ::RegisterClassW(&window_class);
  // Returns the map's copy, because the local name ends with the call. Map nodes do not move and
  // no entry is erased, so the pointer stays valid.
  return names->emplace(name, name).first->second.c_str();
}
