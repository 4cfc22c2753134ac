// The privacy-password dialogs: CPasswordChangeDlg (template 145) checks the
// current password and takes a new one twice; CPasswordInputDlg (template 158) asks
// for one password, which its caller compares itself. Neither logs nor keeps a
// typed password beyond its life.
#pragma once

#include <string>

#include "platform/window/afx_controls.h"
#include "platform/window/framework.h"
#include "softphone/screens/secondary_dlg.h"

class CSoftphoneDlg;

// Window thread only; a stack object of its opener, run modally.
class CPasswordChangeDlg : public CSecondaryDlg {
 public:
  static constexpr int kPasswordChars = 4;
  static constexpr int kFieldSize = 10;  // typed fields, ANSI with terminator

  explicit CPasswordChangeDlg(CWnd* parent = nullptr);
  ~CPasswordChangeDlg() override;

  BOOL OnInitDialog() override;
  // Save (1039) or Enter: checks the three edits; ends with IDOK only when the
  // current password matches and the new one is confirmed, else shows the notice
  // and stays open.
  void OnOK() override;

  // The stored password (four characters and a terminator), set by the opener.
  char m_szCurrent[kPasswordChars + 1] = {};
  // What was typed; after IDOK m_szNew holds the new password's four characters.
  char m_szTypedCurrent[kFieldSize] = {};
  char m_szNew[kFieldSize] = {};
  char m_szConfirm[kFieldSize] = {};

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnSave();
  DECLARE_MESSAGE_MAP()

 private:
  // Notice of string_id and the focus to control focus_id (0: it stays).
  void Refuse(UINT string_id, int focus_id);
};

// Window thread only; a stack object of its opener, run modally.
class CPasswordInputDlg : public CSecondaryDlg {
 public:
  static constexpr int kPasswordChars = 4;

  explicit CPasswordInputDlg(CWnd* parent = nullptr);
  ~CPasswordInputDlg() override;

  BOOL OnInitDialog() override;
  // OK takes the edit's text (at most 4 characters) and ends with IDOK.
  void OnOK() override;

  // The typed password after IDOK.
  CString m_strPassword;
  // A prompt the caller passes; kept, not shown (the title is always string 193).
  CString m_strPrompt;

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  DECLARE_MESSAGE_MAP()
};

// The phone page's password change: current is the stored password (at least four
// characters are read; fewer are compared as typed). After IDOK new_password
// (five bytes) holds the new four characters and a terminator. Window thread.
int RunPasswordChangeDialog(const char* current, char* new_password);

// The keyset window's privacy check (DialogLauncher::AskPassword), the privacy
// switch and the phone reset: IDOK with the typed characters (ANSI, at most four)
// in *entered, IDCANCEL when cancelled (*entered untouched). Window thread.
int RunPasswordInputDialog(CSoftphoneDlg* window, std::string* entered);

// Whether entered is exactly the stored privacy password: four characters, each
// equal to the first four bytes of stored (a shorter stored text is compared with
// its terminator, so no prefix passes). The privacy switch and the phone reset.
bool IsStoredPassword(const std::string& entered, const char* stored);
