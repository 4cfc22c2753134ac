// The password change and password input dialogs.
#include "softphone/screens/password_dlg.h"

#include <cstring>

#include "platform/gdi/afx_gdi.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/softphone_app.h"
#include "softphone/screens/dialogs_common.h"

using namespace havrin;

namespace {

// Runs two modal dialogs around a four-character password: one changes it, the other only asks for
// it. The Run functions are the way in; each creates its dialog on the stack, copies the result
// out after IDOK and lets the destructor clear the typed characters. The change dialog compares
// against a copy of the stored password that must be set before DoModal. The input dialog compares
// nothing, and its caller can use IsStoredPassword for that.
constexpr int kTypedReadChars = 10;

void Wipe(char* field, size_t size) {
  // Writing through a volatile pointer keeps the compiler from dropping the loop as useless when
  // the buffer is not read again.
  volatile char* bytes = field;
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

// Compares the first four characters of both, looking at every one (the time
// does not tell where they differ).
bool SameFour(const char* a, const char* b) {
  unsigned char difference = 0;
  for (int i = 0; i < 4; ++i) {
    // XOR gives 0 only for equal bytes, and OR keeps every bit that ever differed. "1234" against
    // "1235" leaves 1 in difference, so the result is false.
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace

bool IsStoredPassword(const std::string& entered, const char* stored) {
  // The length is checked first, so that four bytes can be read from entered and a longer entry
  // with the right beginning fails. SameFour does not stop at a terminator, so stored must have
  // four readable bytes.
  return entered.size() == 4 && SameFour(entered.data(), stored);
}

BEGIN_MESSAGE_MAP(CPasswordChangeDlg, CSecondaryDlg)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_PWCHANGE_SAVE, &CPasswordChangeDlg::OnSave)
END_MESSAGE_MAP()

CPasswordChangeDlg::CPasswordChangeDlg(CWnd* parent) : CSecondaryDlg(IDD_PASSWORD_CHANGE, parent) {}

CPasswordChangeDlg::~CPasswordChangeDlg() {
  Wipe(m_szCurrent, sizeof(m_szCurrent));
  Wipe(m_szTypedCurrent, sizeof(m_szTypedCurrent));
  Wipe(m_szNew, sizeof(m_szNew));
  Wipe(m_szConfirm, sizeof(m_szConfirm));
}

BOOL CPasswordChangeDlg::OnInitDialog() {
  CSecondaryDlg::OnInitDialog();
  SetWindowText(screens::ScreenText(IDS_SETTINGS_WINDOW));
  SetDefID(IDC_PWCHANGE_SAVE);
  return TRUE;
}

HBRUSH CPasswordChangeDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CSecondaryDlg::OnCtlColor(dc, window, kind);
  screens::ColourTitleLine(dc, window);
  return brush;
}

void CPasswordChangeDlg::Refuse(UINT string_id, int focus_id) {
  screens::ShowDialogNotice(m_hWnd, nullptr, string_id);
  // With 0 the focus is left alone, as OnOK does when the current password does not match.
  if (focus_id != 0) {
    CWnd* control = GetDlgItem(focus_id);
    if (control != nullptr) control->SetFocus();
  }
}

void CPasswordChangeDlg::OnSave() { OnOK(); }

void CPasswordChangeDlg::OnOK() {
  screens::ReadEditAnsi(this, IDC_PWCHANGE_CURRENT, kTypedReadChars, m_szTypedCurrent, kFieldSize);
  screens::ReadEditAnsi(this, IDC_PWCHANGE_NEW, kTypedReadChars, m_szNew, kFieldSize);
  screens::ReadEditAnsi(this, IDC_PWCHANGE_CONFIRM, kTypedReadChars, m_szConfirm, kFieldSize);
  // Lengths count characters of the ANSI text: four letters pass as four digits do.
  const struct {
    const char* text;
    int id;
  } typed[] = {{m_szTypedCurrent, IDC_PWCHANGE_CURRENT},
               {m_szNew, IDC_PWCHANGE_NEW},
               {m_szConfirm, IDC_PWCHANGE_CONFIRM}};
  // The lengths must be checked before the comparisons, because SameFour looks at four characters
  // only: without this, "12345" and "12349" would count as the same new password.
  for (const auto& field : typed) {
    if (std::strlen(field.text) != kPasswordChars) {
      Refuse(IDS_PASSWORD_LENGTH, field.id);
      return;
    }
  }
  if (!SameFour(m_szNew, m_szConfirm)) {
    Refuse(IDS_NEW_PASSWORD_MISMATCH, IDC_PWCHANGE_NEW);
    return;
  }
  char stored[kPasswordChars + 1] = {};
  // A stored password shorter than four characters leaves zero bytes here. The typed one has four
  // characters before its terminator, so the two cannot match.
  std::memcpy(stored, m_szCurrent, kPasswordChars);
  const bool matches = SameFour(m_szTypedCurrent, stored);
  Wipe(stored, sizeof(stored));
  if (!matches) {
    Refuse(IDS_OLD_PASSWORD_MISMATCH, 0);
    return;
  }
  screens::ShowDialogNotice(m_hWnd, nullptr, IDS_PASSWORD_APPLY_ON_OK);
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CPasswordInputDlg, CSecondaryDlg)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CPasswordInputDlg::CPasswordInputDlg(CWnd* parent) : CSecondaryDlg(IDD_PASSWORD_INPUT, parent) {}

CPasswordInputDlg::~CPasswordInputDlg() {
  for (int i = 0; i < m_strPassword.GetLength(); ++i) m_strPassword.SetAt(i, 0);
}

BOOL CPasswordInputDlg::OnInitDialog() {
  CSecondaryDlg::OnInitDialog();
  SetWindowText(screens::ScreenText(IDS_CONFIRM_WINDOW));
  // The limit matches the buffer in OnOK, which has room for four characters and a terminator.
  SendDlgItemMessage(IDC_PWINPUT_PASSWORD, EM_LIMITTEXT, kPasswordChars);
  // The prompt over the edit over the two buttons, in the screen's width whatever
  // the template's units come to.
  const struct {
    int id;
    RECT where;
  } layout[] = {{IDC_PWINPUT_PROMPT, {8, 30, 232, 66}},
                {IDC_PWINPUT_PASSWORD, {8, 72, 232, 94}},
                {IDOK, {30, 106, 114, 132}},
                {IDCANCEL, {126, 106, 210, 132}}};
  for (const auto& item : layout) {
    CWnd* control = GetDlgItem(item.id);
    if (control == nullptr) continue;
    // The table holds edges while SetWindowPos takes a size: the OK button from 30 to 114 and 106
    // to 132 becomes 84 wide and 26 high.
    control->SetWindowPos(nullptr, item.where.left, item.where.top, item.where.right - item.where.left,
                          item.where.bottom - item.where.top, SWP_NOZORDER);
  }
  CWnd* edit = GetDlgItem(IDC_PWINPUT_PASSWORD);
  if (edit != nullptr) edit->SetFocus();
  // The focus is set here.
  return FALSE;
}

HBRUSH CPasswordInputDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CSecondaryDlg::OnCtlColor(dc, window, kind);
  screens::ColourTitleLine(dc, window);
  return brush;
}

void CPasswordInputDlg::OnOK() {
  WCHAR typed[kPasswordChars + 1] = {};
  GetDlgItemText(IDC_PWINPUT_PASSWORD, typed, kPasswordChars + 1);
  m_strPassword = typed;
  // The local copy is cleared at once; the member keeps the password until the destructor
  // overwrites it.
  for (WCHAR& c : typed) c = 0;
  EndDialog(IDOK);
}

int RunPasswordChangeDialog(const char* current, char* new_password) {
  CPasswordChangeDlg dialog;
  if (current != nullptr) {
    // At most four characters are copied into a zeroed field of five, so the terminator is always
    // there. With a null current the field stays empty, and no typed password matches.
    std::strncpy(dialog.m_szCurrent, current, CPasswordChangeDlg::kPasswordChars);
  }
  if (dialog.DoModal() != IDOK) return IDCANCEL;
  if (new_password != nullptr) {
    std::memcpy(new_password, dialog.m_szNew, CPasswordChangeDlg::kPasswordChars);
    new_password[CPasswordChangeDlg::kPasswordChars] = '\0';
  }
  return IDOK;
}

int RunPasswordInputDialog(CSoftphoneDlg*, std::string* entered) {
  CPasswordInputDlg dialog;
  if (dialog.DoModal() != IDOK) return IDCANCEL;
  // Room for four characters of up to two bytes each in a double-byte code page, plus the
  // terminator: 4 * 2 + 1 = 9 bytes.
  char ansi[CPasswordInputDlg::kPasswordChars * 2 + 1] = {};
  WideToAnsi(dialog.m_strPassword, ansi, sizeof(ansi));
  if (entered != nullptr) entered->assign(ansi, strnlen(ansi, sizeof(ansi)));
  Wipe(ansi, sizeof(ansi));
  return IDOK;
}
