// CContactAddDlg: the frame that stores a number as a new contact (template 1243):
// a blue title band over the scrolling container that hosts the contact form, and
// OK and cancel on the command bar.
#pragma once

#include <string>

#include "platform/window/framework.h"
#include "softphone/screens/contact_add_container.h"
#include "softphone/screens/secondary_dlg.h"

// Window thread only; a stack object of its opener, run modally.
class CContactAddDlg : public CSecondaryDlg {
 public:
  static constexpr int kTitleBand = 22;
  static constexpr UINT kContainerId = 1001;

  CContactAddDlg(LPCWSTR title, CWnd* parent);

  // The container; the opener gives it the page before running the frame.
  CContactAddContainer& Container() { return m_container; }
  int TitleBandHeight() const { return m_nTitleHeight; }

  BOOL OnInitDialog() override;
  // OK saves the page and ends with IDOK when the page allows it.
  void OnOK() override;
  // Cancel discards the page and ends with IDCANCEL.
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* message) override;

 protected:
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnBarOk();
  afx_msg void OnBarCancel();
  DECLARE_MESSAGE_MAP()

 private:
  RECT ContainerRect() const;

  CString m_strTitle;
  int m_nTitleHeight = 0;
  CContactAddContainer m_container;
};

// Stores a number as a new contact (LogScreenServices::AddContact): runs the frame
// titled title with a form whose office field shows the ANSI number. IDOK or
// IDCANCEL; *saved (when given) tells whether the contact was stored. The caller
// shows "Save Success" or "Save Failed". Window thread.
int RunContactAddDialog(const std::u16string& title, const std::string& number, bool* saved);
