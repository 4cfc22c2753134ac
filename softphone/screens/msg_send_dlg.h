// CMsgSendDlg: writes a text message (the addressee's number and a text of at most
// 80 bytes in the ANSI code page, 40 Korean characters) and hands it to the keyset window, which sends and stores it; a
// phrase from the phrase box can replace the text. Window thread only; modal.
#pragma once

#include <cstddef>

#include "softphone/client/call_records.h"
#include "softphone/screens/log_screen_dlg.h"

inline constexpr UINT kMsgSendTemplate = 104;
inline constexpr int kMsgSendNumberControl = 1180;
inline constexpr int kMsgSendTextControl = 1000;
inline constexpr UINT kCmdMsgSend = 32782;
inline constexpr UINT kCmdMsgSendCancel = 32783;
inline constexpr UINT kCmdMsgLoadPhrase = 32823;
// The bytes of a message text: the field of the message record and of the frame.
inline constexpr size_t kMsgTextBytes = msg_log_record::kTextSize;

class CMsgSendDlg : public CLogScreenDlg {
 public:
  explicit CMsgSendDlg(CWnd* parent = nullptr);

  // Presets, set before the dialog runs.
  void SetNumber(const CString& number) { number_ = number; }
  void SetText(const CString& text) { text_ = text; }
  // The window that gets WM_SMS_SEND (wParam: two CStrings, number then text;
  // lParam 0), sent synchronously. The application's main window when not set.
  void SetTarget(HWND target) { target_ = target; }

  BOOL OnInitDialog() override;

 protected:
  // The Talk key sends.
  void OnTalkKey() override { OnSend(); }
  afx_msg void OnSend();
  afx_msg void OnCancelCommand();
  afx_msg void OnLoadPhrase();
  afx_msg void OnEditFocus();
  DECLARE_MESSAGE_MAP()

 private:
  CString number_;
  CString text_;
  HWND target_ = nullptr;
};
