// The framework's object base, run-time class records, command targets and message
// maps: the tables that bind window messages, command ids and control notifications
// to member functions of a window class.
//
//   class CMyDlg : public CDialog { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//     ON_WM_TIMER()
//     ON_COMMAND(32784, &CMyDlg::OnMessages)
//     ON_BN_CLICKED(1008, &CMyDlg::OnReply)
//     ON_MESSAGE(WM_USER + 64, &CMyDlg::OnRecvSms)
//     ON_REGISTERED_MESSAGE(g_nStatusMsg, &CMyDlg::OnStatus)
//     ON_NOTIFY(NM_DBLCLK, 1000, &CMyDlg::OnListDblClk)
//   END_MESSAGE_MAP()
// Handlers named in ON_COMMAND-style entries are written as member pointers; the
// ON_WM_xxx entries call the member of the fixed name (OnTimer, OnPaint, ...).
#pragma once

#include "platform/base/types.h"
#include "platform/window/messages.h"

// Binds messages, commands and notifications to member functions through static tables, and gives
// classes run-time records. BEGIN_MESSAGE_MAP and END_MESSAGE_MAP build one table per class; the
// entry macros between them add rows that pair a key with a small function that unpacks the
// parameters and calls the handler. Each table carries a link to the base class's table, so a
// search can go from the derived class towards the base, much as the class records chain through
// m_pBaseClass. Commands and notifications are routed by OnCmdMsg, other messages by
// DispatchMappedMessage.
class CCmdTarget;
class CObject;

// Run-time class record: name, size, base and a factory for DECLARE_DYNCREATE.
struct CRuntimeClass {
  // Filled from #class_name, so it points to a string literal that lives as long as the program;
  // nobody frees it.
  const char* m_lpszClassName;
  int m_nObjectSize;
  // Following this link from record to record climbs the inheritance chain.
  const CRuntimeClass* m_pBaseClass;
  // Null for a class set up with IMPLEMENT_DYNAMIC; IMPLEMENT_DYNCREATE supplies the class's
  // static CreateObject.
  CObject* (*m_pfnCreateObject)();
  // A class without a factory gives null here, so callers must test the result. An object from an
  // IMPLEMENT_DYNCREATE factory comes from new and belongs to the caller.
  CObject* CreateObject() const { return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

// GetThisClass is an inherited static, so a class without its own DECLARE_DYNAMIC yields the
// record of its nearest base that has one, with that base's name and size.
#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())
// Leaves the access level at public, so members written after it are public until the next access
// label.
#define DECLARE_DYNAMIC(class_name)              \
 public:                                         \
  static const CRuntimeClass* GetThisClass();    \
  const CRuntimeClass* GetRuntimeClass() const override;
// Pair it with IMPLEMENT_DYNCREATE; IMPLEMENT_DYNAMIC would leave CreateObject without a
// definition.
#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();
// The record is a function-local static, built on the first call. Asking the base for its record
// at that point makes the chain independent of the order in which source files are initialized.
// There is one record per class, so its address can serve as the class's identity.
#define IMPLEMENT_RUNTIMECLASS_(class_name, base_name, factory)                                         \
  const CRuntimeClass* class_name::GetThisClass() {                                                     \
    static const CRuntimeClass record{#class_name, static_cast<int>(sizeof(class_name)),                \
                                      base_name::GetThisClass(), factory};                              \
    return &record;                                                                                     \
  }                                                                                                     \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }
#define IMPLEMENT_DYNAMIC(class_name, base_name) IMPLEMENT_RUNTIMECLASS_(class_name, base_name, nullptr)
// Needs a default constructor, because the factory runs a plain new class_name.
#define IMPLEMENT_DYNCREATE(class_name, base_name)                          \
  CObject* class_name::CreateObject() { return new class_name; }            \
  IMPLEMENT_RUNTIMECLASS_(class_name, base_name, class_name::CreateObject)

// Root of the record chain. The virtual destructor lets an object made by a factory be deleted
// through the CObject pointer it is returned as.
class CObject {
 public:
  virtual ~CObject() = default;
  static const CRuntimeClass* GetThisClass();
  virtual const CRuntimeClass* GetRuntimeClass() const;
  // Starts from the virtual GetRuntimeClass, so the test is on the object's real class and not on
  // the type of the pointer it is called through.
  BOOL IsKindOf(const CRuntimeClass* wanted) const { return GetRuntimeClass()->IsDerivedFrom(wanted); }
};

// One message-map entry. `handler` decodes the parameters and calls the member; it
// returns FALSE when the message should go on to the default handling.
using AFX_PMSG_THUNK = BOOL (*)(CCmdTarget* target, WPARAM wparam, LPARAM lparam, LRESULT* result);
// The macros fill this by position, so reordering or inserting a field means changing every entry
// macro and the closing row in END_MESSAGE_MAP.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;        // WM_COMMAND, WM_NOTIFY, another message, or 0xC000 (registered)
  UINT nCode;           // notification code (commands and notifications)
  UINT nID;             // first control or command id
  UINT nLastID;         // last id of a range
  // A pointer and not a value, because the id is known only at run time; null in rows for other
  // messages.
  const UINT* pnRegistered;  // the variable holding a registered message's id
  AFX_PMSG_THUNK pfn;
};
// One class's table together with the way to its base's table.
struct AFX_MSGMAP {
  // A function and not a direct pointer, so the base's table need not exist yet when this one is
  // built.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  // Carries no count; the end is the all-zero row with a null pfn that END_MESSAGE_MAP adds.
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Command codes routed through OnCmdMsg besides control notifications.
constexpr int CN_COMMAND = 0;
// Stored in nCode as 0xFFFFFFFF. A control notification code travels in 16 bits of a WM_COMMAND
// parameter, so it cannot equal this value.
constexpr int CN_UPDATE_COMMAND_UI = -1;

class CCmdUI;

// Base for classes that own a message map. The thunks cast a CCmdTarget pointer down with
// static_cast, which the language forbids through a virtual base, so derived classes must not
// inherit from it virtually.
class CCmdTarget : public CObject {
 public:
  DECLARE_DYNAMIC(CCmdTarget)

  // Routes a command (nCode CN_COMMAND or a control notification, extra unused),
  // a command-UI update (CN_UPDATE_COMMAND_UI, extra a CCmdUI*) or a notification
  // (nCode MAKELONG(code, WM_NOTIFY), extra an AFX_NOTIFY*) through the message maps.
  // TRUE when a handler took it.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

  // Calls the first entry of the maps (this class first) that binds `message`.
  BOOL DispatchMappedMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

 protected:
  // Static, so it names the map of one given class; END_MESSAGE_MAP uses it for the link to the
  // base.
  static const AFX_MSGMAP* GetThisMessageMap();
  // Virtual, so a search begins at the map of the object's real class even when called through a
  // base pointer.
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// OnCmdMsg has a single pExtra pointer, so a notification's header and the place for its result
// travel together in this pair.
struct AFX_NOTIFY {
  LRESULT* pResult;
  NMHDR* pNMHDR;
};

// Command-UI state of one menu item while its pop-up opens.
class CMenu;
// Passed to ON_UPDATE_COMMAND_UI handlers, which change the item through the virtual setters; a
// derived class can apply the same calls to something other than a menu item.
class CCmdUI {
 public:
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  CMenu* m_pMenu = nullptr;
  CMenu* m_pSubMenu = nullptr;
  // The word class in this declaration also introduces CWnd, so no separate forward declaration is
  // needed.
  class CWnd* m_pOther = nullptr;
  BOOL m_bEnableChanged = FALSE;
  UINT m_nIndexMax = 0;

  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  // Falls back on the virtual SetCheck, so SetRadio(FALSE) becomes SetCheck(0) and an override of
  // SetCheck takes effect here too.
  virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(LPCWSTR text);
  // Routes the update to target; when nobody handles it and disable_if_no_handler,
  // the item is disabled.
  BOOL DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler);
};

// ---- Message-map macros ----------------------------------------------------------

#define DECLARE_MESSAGE_MAP()                  \
 protected:                                    \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens a function body and an array that END_MESSAGE_MAP must close. The rows sit inside a member
// function, so they may name protected handlers, and they rely on the ThisClass alias declared
// here, so an entry macro cannot be used elsewhere. A wrong baseClass would link the search to the
// wrong table.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                              \
    using ThisClass [[maybe_unused]] = theClass;                                 \
    using TheBaseClass = baseClass;                                              \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the closing row, then stores the address of the base's GetThisMessageMap without calling
// it.
#define END_MESSAGE_MAP()                                                                \
  {0, 0, 0, 0, nullptr, nullptr}};                                                       \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                    \
  }

// Wraps a call in a lambda without captures, which converts to a plain function pointer. The cast
// to ThisClass is unchecked, so a map may run only on an object of its own class. It reports the
// message as handled whatever the handler did, and *pResult keeps the caller's value unless the
// body assigns it.
#define AFX_THUNK_(body)                                                                         \
  [](CCmdTarget * afx_target, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam,   \
     [[maybe_unused]] LRESULT * pResult) -> BOOL {                                               \
    [[maybe_unused]] ThisClass* afx_this = static_cast<ThisClass*>(afx_target);                  \
    body;                                                                                        \
    return TRUE;                                                                                 \
  }
// Row for a message matched by number alone, which is why the code and id fields stay zero.
#define AFX_MSG_ENTRY_(message, body) {message, 0, 0, 0, nullptr, AFX_THUNK_(body)},

// Commands and control notifications.
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK_((afx_this->*(memberFxn))())},
// Written without AFX_THUNK_ because the handler's own return value decides: FALSE lets the
// command go on, where ON_COMMAND reports it as taken.
#define ON_COMMAND_EX(id, memberFxn)                                                                  \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), nullptr,                     \
   [](CCmdTarget* afx_target, WPARAM wParam, LPARAM, LRESULT*) -> BOOL {                              \
     return (static_cast<ThisClass*>(afx_target)->*(memberFxn))(static_cast<UINT>(LOWORD(wParam))); \
   }},
// One handler serves every id from id to idLast, both included, and gets the actual id from the
// low word of wParam to tell them apart.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                            \
  {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, \
   AFX_THUNK_((afx_this->*(memberFxn))(static_cast<UINT>(LOWORD(wParam))))},
// Here lParam must hold a CCmdUI pointer, not the control handle a real WM_COMMAND carries. The
// row differs from ON_COMMAND for the same id only in its code.
#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                              \
  {WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
   AFX_THUNK_((afx_this->*(memberFxn))(reinterpret_cast<CCmdUI*>(lParam)))},
// The handler takes no arguments. BN_CLICKED is 0 in Win32, the same as CN_COMMAND, so
// ON_BN_CLICKED(1008, f) and ON_COMMAND(1008, f) produce rows with equal keys; bind an id with one
// of them.
#define ON_CONTROL(code, id, memberFxn) \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK_((afx_this->*(memberFxn))())},
// The handler receives the id of the control that sent the code, so a row of similar controls can
// share it.
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn)                                                  \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr,      \
   AFX_THUNK_((afx_this->*(memberFxn))(static_cast<UINT>(LOWORD(wParam))))},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
// STN_CLICKED is 0 in Win32 as well, so this row has the same key as a button click or a command
// with that id.
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_LBN_SETFOCUS(id, memberFxn) ON_CONTROL(LBN_SETFOCUS, id, memberFxn)
#define ON_LBN_KILLFOCUS(id, memberFxn) ON_CONTROL(LBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
// lParam is an AFX_NOTIFY pointer, not the NMHDR of the window message. Codes may be negative:
// NM_DBLCLK, -3 in Win32, is stored as 0xFFFFFFFD, while the MAKELONG form given to OnCmdMsg keeps
// just the low 16 bits, 0xFFFD.
#define ON_NOTIFY(code, id, memberFxn)                                                         \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr,    \
   AFX_THUNK_((afx_this->*(memberFxn))(reinterpret_cast<AFX_NOTIFY*>(lParam)->pNMHDR,           \
                                       reinterpret_cast<AFX_NOTIFY*>(lParam)->pResult))},
// Like ON_NOTIFY, with the control id from wParam as an extra first argument.
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn)                                              \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr,    \
   AFX_THUNK_((afx_this->*(memberFxn))(static_cast<UINT>(wParam), reinterpret_cast<AFX_NOTIFY*>(lParam)->pNMHDR, \
                                       reinterpret_cast<AFX_NOTIFY*>(lParam)->pResult))},

// User and registered messages: LRESULT memberFxn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
  AFX_MSG_ENTRY_(static_cast<UINT>(message), *pResult = (afx_this->*(memberFxn))(wParam, lParam))
// Stores the variable's address, so the variable must outlive the table, and an id assigned after
// the table was built still counts. 0xC000 only marks the row as registered.
#define ON_REGISTERED_MESSAGE(variable, memberFxn) \
  {0xC000, 0, 0, 0, &(variable), AFX_THUNK_(*pResult = (afx_this->*(memberFxn))(wParam, lParam))},

// Window messages bound to the handlers of fixed names.
#define ON_WM_CREATE() \
  AFX_MSG_ENTRY_(WM_CREATE, *pResult = afx_this->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)))
#define ON_WM_DESTROY() AFX_MSG_ENTRY_(WM_DESTROY, afx_this->OnDestroy())
#define ON_WM_NCDESTROY() AFX_MSG_ENTRY_(WM_NCDESTROY, afx_this->OnNcDestroy())
// The thunk reports the message as handled, so the window stays open unless OnClose itself closes
// it or calls the base.
#define ON_WM_CLOSE() AFX_MSG_ENTRY_(WM_CLOSE, afx_this->OnClose())
// No default painting follows, so OnPaint has to validate the window, normally with BeginPaint and
// EndPaint, or WM_PAINT keeps coming.
#define ON_WM_PAINT() AFX_MSG_ENTRY_(WM_PAINT, afx_this->OnPaint())
#define ON_WM_ERASEBKGND() \
  AFX_MSG_ENTRY_(WM_ERASEBKGND, *pResult = afx_this->OnEraseBkgnd(CWnd::DcFromHandle(reinterpret_cast<HDC>(wParam))))
#define ON_WM_TIMER() AFX_MSG_ENTRY_(WM_TIMER, afx_this->OnTimer(static_cast<UINT_PTR>(wParam)))
// The signed macros matter when the mouse is captured and leaves the window: lParam 0x0005FFFE
// gives the point (-2, 5), where LOWORD would give 65534.
#define AFX_MOUSE_ENTRY_(message, fn) \
  AFX_MSG_ENTRY_(message, afx_this->fn(static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))))
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY_(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY_(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY_(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY_(WM_MOUSEMOVE, OnMouseMove)
// Splits lParam into repeat count and flags: 0xC01E0001 arrives as count 1 and flags 0xC01E.
#define AFX_KEY_ENTRY_(message, fn)                                                              \
  AFX_MSG_ENTRY_(message, afx_this->fn(static_cast<UINT>(wParam), static_cast<UINT>(LOWORD(lParam)), \
                                       static_cast<UINT>(HIWORD(lParam))))
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY_(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY_(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY_(WM_CHAR, OnChar)
#define ON_WM_SETFOCUS() \
  AFX_MSG_ENTRY_(WM_SETFOCUS, afx_this->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))
#define ON_WM_KILLFOCUS() \
  AFX_MSG_ENTRY_(WM_KILLFOCUS, afx_this->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))
#define ON_WM_SIZE() \
  AFX_MSG_ENTRY_(WM_SIZE, afx_this->OnSize(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
// Signed as well, since a window can lie left of or above the origin.
#define ON_WM_MOVE() AFX_MSG_ENTRY_(WM_MOVE, afx_this->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
#define ON_WM_SHOWWINDOW() \
  AFX_MSG_ENTRY_(WM_SHOWWINDOW, afx_this->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)))
// wParam holds two values: 0x00010002 gives state 2 and a minimized flag of 1.
#define ON_WM_ACTIVATE()                                                                           \
  AFX_MSG_ENTRY_(WM_ACTIVATE, afx_this->OnActivate(LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), \
                                                   static_cast<BOOL>(HIWORD(wParam))))
#define ON_WM_ENABLE() AFX_MSG_ENTRY_(WM_ENABLE, afx_this->OnEnable(static_cast<BOOL>(wParam)))
#define ON_WM_CANCELMODE() AFX_MSG_ENTRY_(WM_CANCELMODE, afx_this->OnCancelMode())
// wParam is passed on whole. Win32 uses its low four bits internally, so a handler should mask
// with 0xFFF0 before comparing it with an SC_ constant.
#define ON_WM_SYSCOMMAND() AFX_MSG_ENTRY_(WM_SYSCOMMAND, afx_this->OnSysCommand(static_cast<UINT>(wParam), lParam))
#define ON_WM_QUERYDRAGICON() \
  AFX_MSG_ENTRY_(WM_QUERYDRAGICON, *pResult = reinterpret_cast<LRESULT>(afx_this->OnQueryDragIcon()))
#define ON_WM_SETCURSOR()                                                                             \
  AFX_MSG_ENTRY_(WM_SETCURSOR, *pResult = afx_this->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), \
                                                                LOWORD(lParam), HIWORD(lParam)))
#define ON_WM_DRAWITEM() \
  AFX_MSG_ENTRY_(WM_DRAWITEM, afx_this->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)))
#define ON_WM_SETTINGCHANGE() \
  AFX_MSG_ENTRY_(WM_SETTINGCHANGE, afx_this->OnSettingChange(static_cast<UINT>(wParam), reinterpret_cast<LPCWSTR>(lParam)))
// The low word is the pop-up's position in its parent, the high word tells whether it is the
// window menu.
#define ON_WM_INITMENUPOPUP()                                                                        \
  AFX_MSG_ENTRY_(WM_INITMENUPOPUP, afx_this->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), \
                                                             LOWORD(lParam), static_cast<BOOL>(HIWORD(lParam))))
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY_(WM_GETDLGCODE, *pResult = afx_this->OnGetDlgCode())
#define ON_WM_WINDOWPOSCHANGED() \
  AFX_MSG_ENTRY_(WM_WINDOWPOSCHANGED, afx_this->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam)))
#define ON_WM_COPYDATA()                                                                               \
  AFX_MSG_ENTRY_(WM_COPYDATA, *pResult = afx_this->OnCopyData(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), \
                                                              reinterpret_cast<COPYDATASTRUCT*>(lParam)))
#define ON_WM_CAPTURECHANGED() \
  AFX_MSG_ENTRY_(WM_CAPTURECHANGED, afx_this->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))))
// Signed coordinates keep the (-1, -1) that Win32 sends when the menu is asked for from the
// keyboard.
#define ON_WM_CONTEXTMENU()                                                                              \
  AFX_MSG_ENTRY_(WM_CONTEXTMENU, afx_this->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), \
                                                         CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))))
// The position has 16 bits: 70000 would arrive as 4464, so a handler for longer ranges must ask
// the scroll bar itself.
#define AFX_SCROLL_ENTRY_(message, fn)                                                               \
  AFX_MSG_ENTRY_(message, afx_this->fn(LOWORD(wParam), HIWORD(wParam),                               \
                                       reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))))
#define ON_WM_HSCROLL() AFX_SCROLL_ENTRY_(WM_HSCROLL, OnHScroll)
#define ON_WM_VSCROLL() AFX_SCROLL_ENTRY_(WM_VSCROLL, OnVScroll)
// The brush that OnCtlColor returns becomes the message result; kind is fixed per row, since the
// message number alone tells the control type.
#define AFX_CTLCOLOR_ENTRY_(message, kind)                                                         \
  AFX_MSG_ENTRY_(message, *pResult = reinterpret_cast<LRESULT>(afx_this->OnCtlColor(              \
                              CWnd::DcFromHandle(reinterpret_cast<HDC>(wParam)),                   \
                              CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), kind)))
// Expands to seven rows, one per message, that share one OnCtlColor.
#define ON_WM_CTLCOLOR()                                          \
  AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORMSGBOX, CTLCOLOR_MSGBOX)        \
      AFX_CTLCOLOR_ENTRY_(WM_CTLCOLOREDIT, CTLCOLOR_EDIT)        \
      AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORLISTBOX, CTLCOLOR_LISTBOX)  \
      AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORBTN, CTLCOLOR_BTN)          \
      AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORDLG, CTLCOLOR_DLG)          \
      AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORSCROLLBAR, CTLCOLOR_SCROLLBAR) \
      AFX_CTLCOLOR_ENTRY_(WM_CTLCOLORSTATIC, CTLCOLOR_STATIC)

#define afx_msg
