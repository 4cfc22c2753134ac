// CLoginDlg: the login dialog (template 1152): the telephone system's IPv4 address,
// the station id and the login password, edited as texts. The opener fills the
// three fields and reads them back after OK.
#pragma once

#include "platform/window/framework.h"
#include "softphone/client/dialog_launcher.h"
#include "softphone/screens/secondary_dlg.h"

class CSoftphoneDlg;

// Window thread only; a stack object of its opener, run modally.
class CLoginDlg : public CSecondaryDlg {
 public:
  // Field sizes with their terminators. The station field holds at most eight
  // digits, as many as the four BCD bytes of the login record keep.
  static constexpr int kStationSize = 10;
  static constexpr int kAddressSize = 24;
  static constexpr int kPasswordSize = 5;
  static constexpr int kStationChars = 8;
  static constexpr int kAddressChars = kAddressSize - 1;
  static constexpr int kPasswordChars = kPasswordSize - 1;

  explicit CLoginDlg(CWnd* parent = nullptr);
  ~CLoginDlg() override;

  BOOL OnInitDialog() override;

  // ANSI fields, always terminated; edits longer than a field are refused by the
  // edit's limit, so no text is cut silently.
  char m_szStation[kStationSize] = {};
  char m_szAddress[kAddressSize] = {};
  char m_szPassword[kPasswordSize] = {};

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnAddressChange();
  afx_msg void OnStationChange();
  afx_msg void OnPasswordChange();
  DECLARE_MESSAGE_MAP()
};

// The keyset window's login dialog (DialogLauncher::OpenLogin) and the system
// page's: shows the three texts of values; IDOK writes the edited texts back,
// IDCANCEL leaves values as they were. Window thread.
int RunLoginDialog(CSoftphoneDlg* window, LoginDialogValues* values);
