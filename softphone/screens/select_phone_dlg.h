// CSelectPhoneDlg: the number choice (template 1160). The keyset window gives it a
// contact's name and four numbers (office, mobile, home, other); the person picks
// one with its radio button, may edit it in the dial line, and dials it.
#pragma once

#include <string>

#include "platform/gdi/afx_gdi.h"
#include "platform/window/afx_controls.h"
#include "platform/window/framework.h"
#include "softphone/screens/secondary_dlg.h"
#include "softphone/client/dialog_launcher.h"

class CSoftphoneDlg;

// Window thread only; a stack object of its opener, run modally.
class CSelectPhoneDlg : public CSecondaryDlg {
 public:
  // Radio indexes, in the order of the dialog's rows.
  static constexpr int kOffice = 0;
  static constexpr int kMobile = 1;
  static constexpr int kHome = 2;
  static constexpr int kOther = 3;
  // Characters of the dial line that Dial reads (ANSI bytes).
  static constexpr int kDialLineBytes = 42;

  explicit CSelectPhoneDlg(CWnd* parent = nullptr);

  // The texts the opener sets before running the dialog.
  void SetContactName(LPCWSTR text) { m_strName = text; }
  void SetOfficeNumber(LPCWSTR text) { m_strOffice = text; }
  void SetMobileNumber(LPCWSTR text) { m_strMobile = text; }
  void SetHomeNumber(LPCWSTR text) { m_strHome = text; }
  void SetOtherNumber(LPCWSTR text) { m_strOther = text; }
  // Whether the outside-line prefix option is on (LocalOption byte 912 is 1); only
  // shown in check box 1180.
  void SetOutsideLinePrefix(bool on) { m_bOutsideLinePrefix = on; }

  // After the dialog: the number to dial (after OK) and the chosen row (-1 none).
  const CString& GetChosenNumber() const { return m_strChosen; }
  int GetChosenIndex() const { return m_nChosen; }

  BOOL OnInitDialog() override;
  // Enter, Right and the dialog's own OK end with OK and the number of the row
  // chosen last (empty when none was chosen).
  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* message) override;

 protected:
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnOffice();
  afx_msg void OnMobile();
  afx_msg void OnHome();
  afx_msg void OnOther();
  afx_msg void OnDial();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()

 private:
  void Choose(int index);
  const CString& NumberOf(int index) const;

  CBrush m_brushWhite;
  CString m_strName;
  CString m_strHome;
  CString m_strOther;
  CString m_strOffice;
  CString m_strMobile;
  CString m_strChosen;
  CButton m_btnDial;
  CButton m_btnCancel;
  int m_nChosen = -1;
  bool m_bOutsideLinePrefix = false;
  bool m_bShownOnce = false;
};

// The keyset window's number choice (DialogLauncher::SelectPhone): runs
// CSelectPhoneDlg on the contact, with the prefix box from the window's options
// (none without a window). IDOK with *chosen set to the number to dial (digits,
// "#" and "*" only, never empty); IDCANCEL otherwise, *chosen untouched. Dial
// before any row was chosen dials the row set at opening.
// Window thread.
int RunSelectPhoneDialog(CSoftphoneDlg* window, const ContactRecord& contact,
                         std::u16string* chosen);
