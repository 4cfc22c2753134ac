// The base of the call-log and message dialogs.
#include "softphone/screens/log_screen_dlg.h"

#include "platform/gdi/afx_gdi.h"

// Gives derived dialogs a shared window title, command bar setup and end of the wait cursor, and
// hooks control colouring so that the title line is coloured while the base class still picks the
// brush.
BEGIN_MESSAGE_MAP(CLogScreenDlg, CSecondaryDlg)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CLogScreenDlg::CLogScreenDlg(UINT template_id, CWnd* parent) : CSecondaryDlg(template_id, parent) {}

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
  HBRUSH brush = CSecondaryDlg::OnCtlColor(dc, window, kind);
  // Runs after the base handler, so colours that one sets on dc cannot undo this.
  screens::ColourTitleLine(dc, window);
  return brush;
}
