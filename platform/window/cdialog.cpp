// CDialog and the data exchange functions.
#include "platform/window/cdialog.h"

#include <cstdio>
#include <cwchar>
#include <string_view>

#include "platform/resource/resource.h"
#include "platform/window/dialog_engine.h"
#include "platform/window/win_app.h"
#include "platform/window/window_internal.h"

namespace {

// Runs template-based dialogs and moves values between their controls and variables. DoModal and
// Create both find a template and build the window with AttachDialog as callback, which ties the
// window to its CDialog object. Opening the dialog makes the command bar and then calls
// OnInitDialog, which loads the controls; OnOK saves them and ends the dialog only when that
// succeeds. The DDX and DDV functions share one CDataExchange, which holds the direction, the last
// control prepared and the failure flag, so a DDV check belongs right after the DDX call for its
// control.
void AttachDialog(HWND hwnd, void* context) { static_cast<CDialog*>(context)->SubclassWindow(hwnd); }

// The modal loop carries the dialog as an untyped context pointer. The window handle is read from
// it again for each message.
bool PreTranslateForLoop(MSG* message, void* context) {
  auto* dialog = static_cast<CDialog*>(context);
  return CWnd::WalkPreTranslateTree(dialog->m_hWnd, message) != FALSE;
}

}  // namespace

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
  ON_MESSAGE(DM_GETDEFID, &CDialog::HandleGetDefId)
  ON_COMMAND(IDOK, &CDialog::OnOK)
  ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
  ON_WM_CLOSE()
  ON_WM_ENABLE()
END_MESSAGE_MAP()

CDialog::CDialog() = default;
// The parent is only stored here and is first used when the dialog opens, so it must still exist
// then.
CDialog::CDialog(UINT template_id, CWnd* parent) : m_nIDTemplate(template_id), m_pParentWnd(parent) {}
// Covers a modeless dialog deleted while still open; DoModal has already destroyed its window by
// the time it returns.
CDialog::~CDialog() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

// An in-memory template wins and the id is then ignored. Otherwise the resource module is searched
// first and the application's own module second; null means neither has the id.
const platform::DialogTemplate* CDialog::ResolveTemplate(UINT template_id) const {
  if (m_lpDialogTemplate != nullptr) return m_lpDialogTemplate;
  const platform::DialogTemplate* found = platform::FindDialogTemplate(AfxGetResourceHandle(), template_id);
  if (found == nullptr) found = platform::FindDialogTemplate(AfxGetInstanceHandle(), template_id);
  return found;
}

namespace {

// Follows the owner chain, so a dialog opened from another dialog still counts as belonging to the
// main window. The limit of 16 steps bounds the walk.
bool OwnedBy(HWND window, HWND owner) {
  for (int depth = 0; depth < 16 && window != nullptr; ++depth) {
    window = ::GetWindow(window, GW_OWNER);
    if (window == owner) return true;
  }
  return false;
}

// The main window's last active pop-up: the uppermost shown, enabled dialog of
// the main window's thread that the main window owns; the main window itself
// when there is none above it.
HWND LastActivePopup(HWND main) {
  // A lambda that captures nothing is needed to serve as the system callback, so its input and
  // result travel through the LPARAM.
  struct Search {
    HWND main;
    HWND found;
  } search{main, nullptr};
  ::EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        // Top-level windows are enumerated from the top down, so reaching the main window means no
        // matching dialog lies above it.
        if (hwnd == s->main) return FALSE;
        // A longer class name is cut to 15 characters, which still cannot equal the six-character
        // dialog class name.
        WCHAR name[16] = {0};
        ::GetClassNameW(hwnd, name, 16);
        if (std::u16string_view(name).compare(u"#32770") != 0 || !::IsWindowVisible(hwnd) || !::IsWindowEnabled(hwnd) ||
            !OwnedBy(hwnd, s->main)) {
          return TRUE;
        }
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found != nullptr ? search.found : main;
}

}  // namespace

HWND platform::window::DefaultBoxOwner() {
  CWnd* main = AfxGetMainWnd();
  if (main != nullptr && main->m_hWnd != nullptr && ::IsWindow(main->m_hWnd) &&
      ::GetWindowThreadProcessId(main->m_hWnd, nullptr) == platform::window::CurrentThreadId()) {
    return LastActivePopup(main->m_hWnd);
  }
  return nullptr;
}

// Without a parent a dialog is owned as the framework owns it: by the main
// window's last active pop-up, so that the dialog it opens over is disabled while
// it runs.
HWND CDialog::OwnerWindow(CWnd* parent) const {
  if (parent != nullptr) return parent->m_hWnd;
  // A dialog that is itself the main window must not look for an owner through the main window.
  if (AfxGetMainWnd() == this) return nullptr;
  return platform::window::DefaultBoxOwner();
}

// Creates the window, runs the loop and tears everything down before returning, so the same object
// can be run again. Values the caller needs afterwards must be in members, because the controls
// are gone.
INT_PTR CDialog::DoModal() {
  const platform::DialogTemplate* source = ResolveTemplate(m_nIDTemplate);
  if (source == nullptr) return -1;
  HWND owner = OwnerWindow(m_pParentWnd);
  // Set before the window is created, because OnInitDialog may call EndDialog, which would merely
  // hide the window if this were still false.
  m_bModal = true;
  m_nModalResult = -1;
  HWND hwnd = platform::window::CreateDialogFromTemplate(AfxGetResourceHandle(), source, owner, nullptr, 0,
                                                          AttachDialog, this);
  if (hwnd == nullptr) {
    m_bModal = false;
    return -1;
  }
  INT_PTR result = -1;
  // EndDialog may already have been called during creation. The loop is then skipped and the
  // stored result is used.
  if (!platform::window::DialogEnded(hwnd, &result)) {
    result = platform::window::RunModalLoop(hwnd, PreTranslateForLoop, this);
  }
  m_nModalResult = result;
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
  // The plain pointer is cleared before the bar it points to is freed, so GetCommandBar never
  // returns a dead object here.
  m_pWndEmptyCB = nullptr;
  command_bar_.reset();
  m_bModal = false;
  return m_nModalResult;
}

// Leaves m_bModal false, so the default OnOK and OnCancel hide the window rather than destroy it.
// It then lasts until DestroyWindow or the destructor.
BOOL CDialog::Create(UINT template_id, CWnd* parent) {
  m_nIDTemplate = template_id;
  const platform::DialogTemplate* source = ResolveTemplate(template_id);
  if (source == nullptr) return FALSE;
  m_pParentWnd = parent;
  HWND hwnd = platform::window::CreateDialogFromTemplate(AfxGetResourceHandle(), source,
                                                          parent != nullptr ? parent->m_hWnd : nullptr, nullptr, 0,
                                                          AttachDialog, this);
  return hwnd != nullptr ? TRUE : FALSE;
}

// The id 0 is not looked up while source is set. The pointer is kept, not the template's contents,
// so the template must outlive its use.
BOOL CDialog::CreateIndirect(const platform::DialogTemplate* source, CWnd* parent) {
  m_lpDialogTemplate = source;
  return Create(0, parent);
}

// Opens no window; it only stores what a later DoModal will use.
BOOL CDialog::InitModalIndirect(const platform::DialogTemplate* source, CWnd* parent) {
  m_lpDialogTemplate = source;
  m_pParentWnd = parent;
  return source != nullptr ? TRUE : FALSE;
}

// Without a window this does nothing. For a modal dialog it only records the end, and DoModal does
// the destroying once its loop has returned.
void CDialog::EndDialog(int result) {
  if (m_hWnd == nullptr) return;
  if (m_bModal) {
    ::EndDialog(m_hWnd, result);
  } else {
    ShowWindow(SW_HIDE);
  }
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
  // A child dialog sits inside another window and gets no bar of its own.
  if ((GetStyle() & WS_CHILD) == 0) {
    command_bar_ = std::make_unique<CCeCommandBar>();
    if (command_bar_->Create(this)) {
      m_pWndEmptyCB = command_bar_.get();
    } else {
      // Failing to make the bar is not fatal: the dialog opens without one and GetCommandBar
      // returns null.
      command_bar_.reset();
    }
  }
  // Runs last so that an override can already use the command bar. Its result goes back to the
  // system, where TRUE asks for the default focus and FALSE keeps a focus the override has set.
  return OnInitDialog();
}

LRESULT CDialog::HandleGetDefId(WPARAM, LPARAM) {
  // The low word holds the id and the high word a fixed marker: id 1 gives 0x534B0001. Zero means
  // that no default has been set.
  return m_nDefId != 0 ? MAKELONG(m_nDefId, 0x534B) : 0;
}

// Copies the variables into the controls, so an override should set its variables before calling
// this, or call UpdateData again afterwards.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A failed exchange keeps the dialog open so that the user can correct the entry.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Closing the window takes the cancel path, so an override of OnCancel covers both.
void CDialog::OnClose() { OnCancel(); }

void CDialog::OnEnable(BOOL enable) {
  if (command_bar_ != nullptr && command_bar_->m_hWnd != nullptr) command_bar_->EnableWindow(enable);
}

// Takes only keyboard messages aimed at this dialog or a window inside it; everything else returns
// FALSE and goes on as usual.
BOOL CDialog::PreTranslateMessage(MSG* message) {
  if (m_hWnd == nullptr || message->message < WM_KEYDOWN || message->message > WM_SYSCHAR) return FALSE;
  if (message->hwnd != m_hWnd && !::IsChild(m_hWnd, message->hwnd)) return FALSE;
  // This call also dispatches the message when it handles it, so after TRUE the message must not
  // be dispatched again.
  return ::IsDialogMessageW(m_hWnd, message);
}

void CDialog::NextDlgCtrl() const {
  HWND next = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE);
  if (next != nullptr) ::SetFocus(next);
}

void CDialog::PrevDlgCtrl() const {
  HWND previous = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), TRUE);
  if (previous != nullptr) ::SetFocus(previous);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (control != nullptr) ::SetFocus(control->m_hWnd);
}

void CDialog::SetDefID(UINT id) { m_nDefId = id; }
DWORD CDialog::GetDefID() const { return m_nDefId != 0 ? static_cast<DWORD>(MAKELONG(m_nDefId, 0x534B)) : 0; }

// ---- Data exchange ---------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (control == nullptr) {
    // A missing control marks the exchange as failed, and the DDX functions return on the null
    // handle without touching their variable.
    m_bFail = TRUE;
    return nullptr;
  }
  // Remembered for Fail, which moves the focus here, and for a DDV check that follows.
  m_hWndLastControl = control;
  m_bEditLastControl = FALSE;
  return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND control = PrepareCtrl(id);
  // Must come after PrepareCtrl, which clears this flag.
  m_bEditLastControl = TRUE;
  return control;
}

// Throws nothing, so the caller must return by itself. The focus goes to the last prepared
// control, and the whole text of an edit control is selected for retyping.
void CDataExchange::Fail() {
  m_bFail = TRUE;
  if (m_hWndLastControl != nullptr && ::IsWindow(m_hWndLastControl)) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessageW(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
}

namespace {

CString TextOf(HWND control) {
  CString text;
  CWnd::FromHandle(control)->GetWindowText(text);
  return text;
}

// Parses a whole decimal number (blanks around allowed); false otherwise.
bool ParseNumber(const CString& text, long long minimum, long long maximum, long long* value) {
  std::string digits = platform::ToUtf8(text);
  long long parsed = 0;
  char rest = 0;
  // Exactly one conversion must succeed: "42 " gives 1 and passes, "42x" also fills rest and gives
  // 2, and an empty text gives no conversion at all.
  if (std::sscanf(digits.c_str(), " %lld %c", &parsed, &rest) != 1) return false;
  if (parsed < minimum || parsed > maximum) return false;
  *value = parsed;
  return true;
}

// Shared by the numeric DDX_Text overloads, which supply the limits of their type. Parsing in long
// long lets a value be compared with those limits before it is narrowed: 300 for a BYTE is refused
// against 255, and the variable keeps its old value.
template <typename T>
void ExchangeNumber(CDataExchange* exchange, int id, T& value, long long minimum, long long maximum) {
  HWND control = exchange->PrepareEditCtrl(id);
  if (control == nullptr) return;
  if (exchange->m_bSaveAndValidate) {
    long long parsed = 0;
    if (!ParseNumber(TextOf(control), minimum, maximum, &parsed)) {
      ::MessageBoxW(exchange->m_pDlgWnd->m_hWnd, u"Please enter a number.", AfxGetAppName(), MB_OK | MB_ICONEXCLAMATION);
      // Called after the message box has closed, so that the focus ends up on the control.
      exchange->Fail();
      return;
    }
    value = static_cast<T>(parsed);
  } else {
    std::string digits = std::to_string(static_cast<long long>(value));
    // The digits and minus sign are plain ASCII, so widening each byte gives valid UTF-16.
    std::u16string text(digits.begin(), digits.end());
    ::SetWindowTextW(control, text.c_str());
  }
}

}  // namespace

void DDX_Text(CDataExchange* exchange, int id, CString& value) {
  HWND control = exchange->PrepareEditCtrl(id);
  if (control == nullptr) return;
  if (exchange->m_bSaveAndValidate) {
    value = TextOf(control);
  } else {
    ::SetWindowTextW(control, value.GetString());
  }
}

void DDX_Text(CDataExchange* exchange, int id, int& value) {
  ExchangeNumber(exchange, id, value, INT32_MIN, INT32_MAX);
}
void DDX_Text(CDataExchange* exchange, int id, UINT& value) { ExchangeNumber(exchange, id, value, 0, UINT32_MAX); }
void DDX_Text(CDataExchange* exchange, int id, long& value) {
  ExchangeNumber(exchange, id, value, INT32_MIN, INT32_MAX);
}
void DDX_Text(CDataExchange* exchange, int id, BYTE& value) { ExchangeNumber(exchange, id, value, 0, 255); }
void DDX_Text(CDataExchange* exchange, int id, short& value) {
  ExchangeNumber(exchange, id, value, INT16_MIN, INT16_MAX);
}

// The raw check state is stored, so a three-state box can also yield 2.
void DDX_Check(CDataExchange* exchange, int id, int& value) {
  HWND control = exchange->PrepareCtrl(id);
  if (control == nullptr) return;
  if (exchange->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

// The id names the first button of a group, and value is a position within it: with three radio
// buttons in a row and the second checked, it is 1. Loading a value of -1 clears them all.
void DDX_Radio(CDataExchange* exchange, int id, int& value) {
  HWND control = exchange->PrepareCtrl(id);
  if (control == nullptr) return;
  // Stays -1 if no button turns out to be checked.
  if (exchange->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND button = control; button != nullptr; button = ::GetWindow(button, GW_HWNDNEXT), ++index) {
    // The next control with WS_GROUP starts another group. The first button is exempt because it
    // normally carries that style itself.
    if (button != control && (::GetWindowLongW(button, GWL_STYLE) & WS_GROUP) != 0) break;
    DWORD type = static_cast<DWORD>(::GetWindowLongW(button, GWL_STYLE)) & BS_TYPEMASK;
    if (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON) continue;
    if (exchange->m_bSaveAndValidate) {
      if (::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageW(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

// With nothing selected the index is -1, and loading -1 clears the selection.
void DDX_CBIndex(CDataExchange* exchange, int id, int& index) {
  HWND control = exchange->PrepareCtrl(id);
  if (control == nullptr) return;
  if (exchange->m_bSaveAndValidate) {
    index = static_cast<int>(::SendMessageW(control, CB_GETCURSEL, 0, 0));
  } else {
    ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

// On loading, the whole list is searched for an item that begins with the text, regardless of
// case. If there is none, the text is put into the control itself.
void DDX_CBString(CDataExchange* exchange, int id, CString& value) {
  HWND control = exchange->PrepareCtrl(id);
  if (control == nullptr) return;
  if (exchange->m_bSaveAndValidate) {
    value = TextOf(control);
  } else if (::SendMessageW(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(value.GetString())) == CB_ERR) {
    ::SetWindowTextW(control, value.GetString());
  }
}

void DDX_LBIndex(CDataExchange* exchange, int id, int& index) {
  HWND control = exchange->PrepareCtrl(id);
  if (control == nullptr) return;
  if (exchange->m_bSaveAndValidate) {
    index = static_cast<int>(::SendMessageW(control, LB_GETCURSEL, 0, 0));
  } else {
    ::SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

void DDX_LBString(CDataExchange* exchange, int id, CString& value) {
  HWND control = exchange->PrepareCtrl(id);
  if (control == nullptr) return;
  if (exchange->m_bSaveAndValidate) {
    auto index = static_cast<int>(::SendMessageW(control, LB_GETCURSEL, 0, 0));
    value.Empty();
    // With no selection the index is negative and value stays empty.
    if (index >= 0) {
      auto length = static_cast<int>(::SendMessageW(control, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
      LPWSTR buffer = value.GetBufferSetLength(length);
      ::SendMessageW(control, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
      // Sets the string's length again from the text that was actually copied.
      value.ReleaseBuffer();
    }
  } else {
    ::SendMessageW(control, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.GetString()));
  }
}

void DDX_Slider(CDataExchange* exchange, int id, int& value) {
  HWND control = exchange->PrepareCtrl(id);
  if (control == nullptr) return;
  if (exchange->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessageW(control, TBM_GETPOS, 0, 0));
  } else {
    ::SendMessageW(control, TBM_SETPOS, TRUE, value);
  }
}

// Acts the same in both directions. The first exchange attaches the object, and the check above
// makes later exchanges skip it, so the control is not subclassed twice.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  if (control.m_hWnd != nullptr) return;
  HWND handle = exchange->PrepareCtrl(id);
  if (handle == nullptr) return;
  control.SubclassWindow(handle);
}

// On saving, a text of exactly max_chars passes. On loading, the limit is set on the edit control
// prepared last, so the matching DDX_Text must come just before.
void DDV_MaxChars(CDataExchange* exchange, const CString& value, int max_chars) {
  if (exchange->m_bSaveAndValidate) {
    if (value.GetLength() > max_chars) {
      ::MessageBoxW(exchange->m_pDlgWnd->m_hWnd, u"The text is too long.", AfxGetAppName(), MB_OK | MB_ICONEXCLAMATION);
      exchange->Fail();
    }
  } else if (exchange->m_hWndLastControl != nullptr && exchange->m_bEditLastControl) {
    ::SendMessageW(exchange->m_hWndLastControl, EM_LIMITTEXT, static_cast<WPARAM>(max_chars), 0);
  }
}

// Both limits are allowed values, and nothing is checked on loading. Fail returns the focus to the
// control of the preceding DDX call.
void DDV_MinMaxInt(CDataExchange* exchange, int value, int minimum, int maximum) {
  if (exchange->m_bSaveAndValidate && (value < minimum || value > maximum)) {
    ::MessageBoxW(exchange->m_pDlgWnd->m_hWnd, u"The number is out of range.", AfxGetAppName(), MB_OK | MB_ICONEXCLAMATION);
    exchange->Fail();
  }
}
