// The secondary dialogs' hold of the hardware keys and their Talk and End keys.
#include "softphone/screens/secondary_dlg.h"

#include "softphone/client/hardware_keys.h"

CSecondaryDlg::CSecondaryDlg(UINT template_id, CWnd* parent) : CDialog(template_id, parent) {}

CSecondaryDlg::~CSecondaryDlg() {
  if (holds_keys_) ReleaseHardwareKeys();
}

BOOL CSecondaryDlg::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  // One dialog at a time fills the screen above the command bar, whatever its
  // template's height: a shorter one would leave the dialog under it showing.
  if ((GetStyle() & WS_CHILD) == 0) {
    SetWindowPos(nullptr, 0, 0, kDialogWidth, kDialogHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (!holds_keys_) {
    AcquireHardwareKeys();
    holds_keys_ = true;
  }
  return result;
}

BOOL CSecondaryDlg::DestroyWindow() {
  if (holds_keys_) {
    ReleaseHardwareKeys();
    holds_keys_ = false;
  }
  return CDialog::DestroyWindow();
}

BOOL CSecondaryDlg::PreTranslateMessage(MSG* message) {
  if (message->message == WM_KEYUP) {
    if (message->wParam == VK_TTALK) {
      OnTalkKey();
      return TRUE;
    }
    if (message->wParam == VK_TEND) {
      OnEndKey();
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(message);
}
