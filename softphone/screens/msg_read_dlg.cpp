// Showing one stored message.
#include "softphone/screens/msg_read_dlg.h"

#include "softphone/screens/log_screen_services.h"
#include "softphone/screens/msg_send_dlg.h"

namespace {

// Shows one message from the strings SetMessage stored and opens the send dialog for the same
// number. OnInitDialog reads the strings once, so SetMessage must run before DoModal.
constexpr UINT kStrTo = 322;
constexpr UINT kStrResend = 318;
constexpr UINT kStrSentDone = 323;

}  // namespace

BEGIN_MESSAGE_MAP(CMsgReadDlg, CLogScreenDlg)
  ON_BN_CLICKED(kMsgReadReply, &CMsgReadDlg::OnReply)
  ON_BN_CLICKED(kMsgReadClose, &CMsgReadDlg::OnCloseCommand)
END_MESSAGE_MAP()

CMsgReadDlg::CMsgReadDlg(CWnd* parent) : CLogScreenDlg(kMsgReadTemplate, parent) {}

void CMsgReadDlg::SetMessage(const CString& number, const CString& name, const CString& text,
                             const CString& date, int mode) {
  number_ = number;
  name_ = name;
  text_ = text;
  date_ = date;
  mode_ = mode;
}

BOOL CMsgReadDlg::OnInitDialog() {
  CLogScreenDlg::OnInitDialog();
  UseLogWindowTitle();
  // Works on a copy because OnReply needs the bare number. "201" with the name "Desk" shows as
  // "201 (Desk)"; without a name only the number appears.
  CString party = number_;
  if (!name_.IsEmpty()) {
    party += u" (";
    party += name_;
    party += u")";
  }
  SetDlgItemText(kMsgReadNumber, party);
  SetDlgItemText(kMsgReadDate, date_);
  SetDlgItemText(kMsgReadText, text_);
  // Any other mode keeps the labels of the dialog template.
  if (mode_ == 1) {
    SetDlgItemText(kMsgReadPartyLabel, screens::ScreenText(kStrTo));
    SetDlgItemText(kMsgReadReply, screens::ScreenText(kStrResend));
  }
  EndOpenerWaitCursor();
  return TRUE;
}

// Passes on the number and the target but not the text, for a resend too. This dialog stays open
// afterwards, and the notice appears only when the send dialog ended with IDOK.
void CMsgReadDlg::OnReply() {
  CMsgSendDlg send;
  send.SetNumber(number_);
  send.SetTarget(target_);
  if (send.DoModal() != IDOK) return;
  GetLogScreenServices()->ShowNotice(m_hWnd, nullptr, screens::ScreenText(kStrSentDone), 2000, 3, 1);
}

void CMsgReadDlg::OnCloseCommand() { EndDialog(IDOK); }
