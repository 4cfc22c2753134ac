// CMsgReadDlg: shows one stored message (number and name, date, text) with a
// reply, or for a sent message a resend, through the message dialog. Window
// thread only; modal.
#pragma once

#include "softphone/screens/log_screen_dlg.h"

inline constexpr UINT kMsgReadTemplate = 1236;
inline constexpr int kMsgReadClose = 1003;
inline constexpr int kMsgReadReply = 1007;
inline constexpr int kMsgReadText = 1000;
inline constexpr int kMsgReadPartyLabel = 1004;
inline constexpr int kMsgReadNumber = 1180;
inline constexpr int kMsgReadDate = 1005;

class CMsgReadDlg : public CLogScreenDlg {
 public:
  explicit CMsgReadDlg(CWnd* parent = nullptr);

  // The message shown; mode 1 for a sent message, 0 for a received one. Set
  // before the dialog runs.
  void SetMessage(const CString& number, const CString& name, const CString& text,
                  const CString& date, int mode);
  // Where a reply or resend goes (see CMsgSendDlg::SetTarget).
  void SetTarget(HWND target) { target_ = target; }

  BOOL OnInitDialog() override;

 protected:
  // The Talk key replies.
  void OnTalkKey() override { OnReply(); }
  afx_msg void OnReply();
  afx_msg void OnCloseCommand();
  DECLARE_MESSAGE_MAP()

 private:
  CString number_;
  CString name_;
  CString text_;
  CString date_;
  int mode_ = 0;
  HWND target_ = nullptr;
};
