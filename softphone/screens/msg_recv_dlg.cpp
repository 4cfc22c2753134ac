// Announcing a received message.
#include "softphone/screens/msg_recv_dlg.h"

#include "platform/gdi/afx_gdi.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/msg_send_dlg.h"

// Announces an arrived message and, if wanted, starts the answer. OK and reply both end the dialog
// with IDOK and differ only in reply_, which RunReceivedMessageDialog checks once the dialog has
// closed before it opens the send dialog.
BEGIN_MESSAGE_MAP(CRecvMsgDlg, CLogScreenDlg)
  ON_BN_CLICKED(kRecvMsgOk, &CRecvMsgDlg::OnOk)
  ON_BN_CLICKED(kRecvMsgReply, &CRecvMsgDlg::OnReply)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CRecvMsgDlg::CRecvMsgDlg(CWnd* parent) : CLogScreenDlg(kRecvMsgTemplate, parent) {}

void CRecvMsgDlg::SetMessage(const WCHAR* text, const WCHAR* number, const WCHAR* name,
                             const WCHAR* time) {
  text_ = text;
  number_ = number;
  name_ = name;
  time_ = time;
}

BOOL CRecvMsgDlg::OnInitDialog() {
  CLogScreenDlg::OnInitDialog();
  SetDlgItemText(kRecvMsgText, text_);
  // The sender's number serves as the window title as well as the sender line.
  SetWindowText(number_);
  SetDlgItemText(kRecvMsgSender, number_);
  SetDlgItemText(kRecvMsgTime, time_);
  EndOpenerWaitCursor();
  return TRUE;
}

void CRecvMsgDlg::OnOk() { EndDialog(IDOK); }

void CRecvMsgDlg::OnReply() {
  reply_ = true;
  EndDialog(IDOK);
}

// The background colour covers the area behind the characters and the brush the rest of the
// control, so both must be white. The brush is a stock object and needs no deleting.
HBRUSH CRecvMsgDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  if (window != nullptr && window->GetDlgCtrlID() == kRecvMsgText) {
    dc->SetBkColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  }
  return CLogScreenDlg::OnCtlColor(dc, window, kind);
}

int RunReceivedMessageDialog(CSoftphoneDlg* window, const std::string& text,
                             const std::string& station, const std::string& sender,
                             const std::string& time) {
  // Converts the ANSI texts to wide strings held in locals, which outlive the SetMessage call that
  // takes their pointers.
  const CString wide_text(text.c_str());
  const CString number(station.c_str());
  const CString name(sender.c_str());
  const CString wide_time(time.c_str());
  CRecvMsgDlg dialog;
  dialog.SetMessage(wide_text, number, name, wide_time);
  if (dialog.DoModal() != IDOK) return IDCANCEL;
  if (dialog.ReplyChosen()) {
    CMsgSendDlg send;
    send.SetNumber(dialog.Number());
    send.SetTarget(window != nullptr ? window->GetSafeHwnd() : nullptr);
    // The result is not used: the function returns IDOK even when the user cancels the reply.
    send.DoModal();
  }
  return IDOK;
}
