// The base of the call-log and message dialogs.
#include "softphone/screens/log_screen_dlg.h"

#include "platform/gdi/afx_gdi.h"
#include "softphone/client/hardware_keys.h"

BEGIN_MESSAGE_MAP(CLogScreenDlg, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CLogScreenDlg::CLogScreenDlg(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {}

CLogScreenDlg::~CLogScreenDlg() {
  if (holds_keys_) ReleaseHardwareKeys();
}

BOOL CLogScreenDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  AcquireHardwareKeys();
  holds_keys_ = true;
  return TRUE;
}

BOOL CLogScreenDlg::DestroyWindow() {
  if (holds_keys_) {
    ReleaseHardwareKeys();
    holds_keys_ = false;
  }
  return CDialog::DestroyWindow();
}

void CLogScreenDlg::UseLogWindowTitle() { SetWindowText(screens::ScreenText(kLogWindowTitle)); }

void CLogScreenDlg::SetUpCommandBar(UINT menu_id, UINT toolbar_id) {
  CCeCommandBar* bar = GetCommandBar();
  if (bar == nullptr) return;
  bar->ResetCommandBar();
  bar->InsertMenuBar(menu_id);
  bar->LoadToolBar(toolbar_id);
  bar->SetSizes(SIZE{65, 22}, SIZE{58, 16});
  bar->ShowWindow(SW_SHOW);
}

void CLogScreenDlg::EndOpenerWaitCursor() { screens::EndWaitCursor(); }

HBRUSH CLogScreenDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CDialog::OnCtlColor(dc, window, kind);
  screens::ColourTitleLine(dc, window);
  return brush;
}
