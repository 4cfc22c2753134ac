// The login dialog: three edits mirrored into fixed ANSI fields.
#include "softphone/screens/login_dlg.h"

#include <cstring>

#include "platform/window/afx_controls.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/softphone_app.h"
#include "softphone/screens/dialogs_common.h"

using namespace havrin;

// Edits the three login texts on copies of the caller's values. RunLoginDialog fills the dialog's
// fields, OnInitDialog shows them, and each change notification copies its edit back into its
// field, so the fields are current when OK closes the dialog. The fields must therefore be filled
// before DoModal. The caller's strings are written only after IDOK.
BEGIN_MESSAGE_MAP(CLoginDlg, CSecondaryDlg)
ON_WM_CTLCOLOR()
ON_EN_CHANGE(IDC_LOGIN_ADDRESS, &CLoginDlg::OnAddressChange)
ON_EN_CHANGE(IDC_LOGIN_STATION, &CLoginDlg::OnStationChange)
ON_EN_CHANGE(IDC_LOGIN_PASSWORD, &CLoginDlg::OnPasswordChange)
END_MESSAGE_MAP()

CLoginDlg::CLoginDlg(CWnd* parent) : CSecondaryDlg(IDD_LOGIN, parent) {}

CLoginDlg::~CLoginDlg() {
  // The password does not stay in memory longer than the dialog.
  volatile char* password = m_szPassword;
  // Writing through a volatile pointer keeps the compiler from dropping these stores as dead,
  // since nothing reads the array afterwards.
  for (int i = 0; i < kPasswordSize; ++i) password[i] = 0;
}

BOOL CLoginDlg::OnInitDialog() {
  CSecondaryDlg::OnInitDialog();
  SetWindowText(screens::ScreenText(IDS_SETTINGS_WINDOW));
  struct Field {
    int id;
    const char* text;
    int max_chars;
  };
  const Field fields[] = {{IDC_LOGIN_ADDRESS, m_szAddress, kAddressChars},
                          {IDC_LOGIN_STATION, m_szStation, kStationChars},
                          {IDC_LOGIN_PASSWORD, m_szPassword, kPasswordChars}};
  for (const Field& field : fields) {
    // EM_LIMITTEXT restricts what the user enters, not text set by the program: 23, 8 and 4
    // characters here.
    SendDlgItemMessage(field.id, EM_LIMITTEXT, static_cast<WPARAM>(field.max_chars));
    // Sized for the address, the longest of the three, so the same buffer fits each field.
    WCHAR wide[kAddressSize] = {};
    AnsiToWide(field.text, wide, kAddressSize);
    SetDlgItemText(field.id, wide);
  }
  return TRUE;
}

HBRUSH CLoginDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  // The base runs first, so what ColourTitleLine sets in dc is not overwritten by it.
  HBRUSH brush = CSecondaryDlg::OnCtlColor(dc, window, kind);
  screens::ColourTitleLine(dc, window);
  return brush;
}

void CLoginDlg::OnAddressChange() {
  screens::ReadEditAnsi(this, IDC_LOGIN_ADDRESS, kAddressChars, m_szAddress, kAddressSize);
}

void CLoginDlg::OnStationChange() {
  screens::ReadEditAnsi(this, IDC_LOGIN_STATION, kStationChars, m_szStation, kStationSize);
}

void CLoginDlg::OnPasswordChange() {
  screens::ReadEditAnsi(this, IDC_LOGIN_PASSWORD, kPasswordChars, m_szPassword, kPasswordSize);
}

int RunLoginDialog(CSoftphoneDlg*, LoginDialogValues* values) {
  if (values == nullptr) return IDCANCEL;
  CLoginDlg dialog;
  screens::CopyAnsiField(values->address.c_str(), dialog.m_szAddress, CLoginDlg::kAddressSize);
  // The size passed is 9, not the array's 10: eight digits and the terminator, the same limit as
  // the edit has.
  screens::CopyAnsiField(values->station.c_str(), dialog.m_szStation, CLoginDlg::kStationChars + 1);
  screens::CopyAnsiField(values->password.c_str(), dialog.m_szPassword, CLoginDlg::kPasswordSize);
  // A dialog that could not be created also returns something other than IDOK and counts as
  // cancelled.
  if (dialog.DoModal() != IDOK) return IDCANCEL;
  values->address = dialog.m_szAddress;
  values->station = dialog.m_szStation;
  values->password = dialog.m_szPassword;
  return IDOK;
}
