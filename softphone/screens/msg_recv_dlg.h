// CRecvMsgDlg: announces a text message that has just arrived (sender's number,
// time, text) and offers a reply, which opens the message dialog for the sender
// after this one has closed. Window thread only; modal.
#pragma once

#include <string>

#include "softphone/screens/log_screen_dlg.h"

class CSoftphoneDlg;

inline constexpr UINT kRecvMsgTemplate = 153;
inline constexpr int kRecvMsgText = 1066;
inline constexpr int kRecvMsgOk = 1004;
inline constexpr int kRecvMsgSender = 1005;
inline constexpr int kRecvMsgTime = 1006;
inline constexpr int kRecvMsgReply = 1008;

class CRecvMsgDlg : public CLogScreenDlg {
 public:
  explicit CRecvMsgDlg(CWnd* parent = nullptr);

  // The message; the name is kept but not shown. time is "%04d-%02d-%02d %02d:%02d".
  void SetMessage(const WCHAR* text, const WCHAR* number, const WCHAR* name, const WCHAR* time);
  // After the dialog: the user asked to reply.
  bool ReplyChosen() const { return reply_; }
  const CString& Number() const { return number_; }

  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnOk();
  // The Talk key replies.
  void OnTalkKey() override { OnReply(); }
  afx_msg void OnReply();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  DECLARE_MESSAGE_MAP()

 private:
  CString text_;
  CString number_;
  CString name_;
  CString time_;
  bool reply_ = false;
};

// Serves DialogLauncher::ShowReceivedMessage: shows the message (ANSI texts as
// the window has them) and, when the user replies, the message dialog for the
// sender with WM_SMS_SEND going to window (the application's main window when
// null). IDOK, or IDCANCEL when the dialog could not be shown.
int RunReceivedMessageDialog(CSoftphoneDlg* window, const std::string& text,
                             const std::string& station, const std::string& sender,
                             const std::string& time);
