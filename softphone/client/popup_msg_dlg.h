// CPopupMsgDlg: the timed notice box, a small topmost dialog with a coloured title
// band and centred text that closes after its time-out or on a tap.
#pragma once

#include "platform/gdi/afx_gdi.h"
#include "platform/window/framework.h"

inline constexpr UINT kPopupTemplateId = 154;
inline constexpr int kPopupTextChars = 128;
inline constexpr int kPopupMaxTextChars = 64;

// Window thread only; run modally through ShowPopupMessage.
class CPopupMsgDlg : public CDialog {
 public:
  explicit CPopupMsgDlg(CWnd* parent = nullptr);
  ~CPopupMsgDlg() override;

  void SetStyle(int style) { style_ = style; }
  void SetSize(int size) { size_ = size; }
  // Keeps text when it has fewer than 64 characters, else an empty text.
  void SetText(const WCHAR* text, int timeoutMs);
  const WCHAR* Text() const { return text_; }
  int Timeout() const { return timeout_; }
  // The notice font's height and width for a size.
  static SIZE FontSize(int size);

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;
  BOOL PreTranslateMessage(MSG* message) override;

 protected:
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  WCHAR text_[kPopupTextChars] = {};
  int timeout_ = 2000;
  int size_ = 3;
  int style_ = 1;
  bool holds_keys_ = false;
  CFont font_;
  RECT client_{};
  RECT title_{};
  RECT text_rect_{};
};
