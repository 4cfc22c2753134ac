// Writing and handing over a text message.
#include "softphone/screens/msg_send_dlg.h"

#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/log_screen_services.h"
#include "softphone/screens/msg_phrase_dlg.h"

namespace {

// Lets the user write one message and passes it on; the receiving window does the rest.
// OnInitDialog copies the presets into the edits, so they must be set before DoModal. From then on
// the edits hold the current number and text, and OnSend reads them back from there. IDOK means
// that the message was handed over, since the receiver's answer is not looked at.
constexpr UINT kMsgSendMenu = 161;
constexpr UINT kMsgToolbar = 137;

}  // namespace

BEGIN_MESSAGE_MAP(CMsgSendDlg, CLogScreenDlg)
  ON_COMMAND(kCmdMsgSend, &CMsgSendDlg::OnSend)
  ON_COMMAND(kCmdMsgSendCancel, &CMsgSendDlg::OnCancelCommand)
  ON_COMMAND(kCmdMsgLoadPhrase, &CMsgSendDlg::OnLoadPhrase)
  ON_EN_SETFOCUS(kMsgSendNumberControl, &CMsgSendDlg::OnEditFocus)
  ON_EN_SETFOCUS(kMsgSendTextControl, &CMsgSendDlg::OnEditFocus)
END_MESSAGE_MAP()

CMsgSendDlg::CMsgSendDlg(CWnd* parent) : CLogScreenDlg(kMsgSendTemplate, parent) {}

BOOL CMsgSendDlg::OnInitDialog() {
  CLogScreenDlg::OnInitDialog();
  UseLogWindowTitle();
  SetUpCommandBar(kMsgSendMenu, kMsgToolbar);
  screens::LimitEditToField(this, kMsgSendTextControl, kMsgTextBytes);
  SetDlgItemText(kMsgSendNumberControl, number_);
  SetDlgItemText(kMsgSendTextControl, text_);
  EndOpenerWaitCursor();
  return TRUE;
}

void CMsgSendDlg::OnSend() {
  // The receiver gets the address of this local array as wParam. That works because SendMessageW
  // returns only after the message has been handled; with a posted message the strings would be
  // gone by then.
  CString strings[2];
  GetDlgItemText(kMsgSendNumberControl, strings[0]);
  GetDlgItemText(kMsgSendTextControl, strings[1]);
  if (strings[0].IsEmpty()) {
    GetLogScreenServices()->ShowNotice(m_hWnd, nullptr, u"Check SendID!", 2000, 3, 1);
    return;
  }
  HWND target = target_;
  if (target == nullptr && AfxGetMainWnd() != nullptr) target = AfxGetMainWnd()->GetSafeHwnd();
  if (target == nullptr) {
    // Nobody to send it: the message is not reported as sent.
    EndDialog(IDCANCEL);
    return;
  }
  ::SendMessageW(target, WM_SMS_SEND, reinterpret_cast<WPARAM>(strings), 0);
  EndDialog(IDOK);
}

void CMsgSendDlg::OnCancelCommand() { EndDialog(IDCANCEL); }

void CMsgSendDlg::OnLoadPhrase() {
  CPhraseBoxDlg box;
  if (box.DoModal() != IDOK) return;
  SetDlgItemText(kMsgSendTextControl, box.Chosen());
}

void CMsgSendDlg::OnEditFocus() { GetLogScreenServices()->RaiseInputPanel(m_hWnd); }
