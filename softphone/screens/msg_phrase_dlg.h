// The phrase dialogs: CPhraseBoxDlg lets the user pick one of the stored phrases
// (read from the message file by a store of its own, never saved), CPhraseEditDlg
// edits the text of one phrase. Window thread only; modal.
#pragma once

#include <memory>

#include "platform/gdi/afx_gdi.h"
#include "softphone/screens/log_screen_dlg.h"
#include "softphone/screens/msg_log_store.h"

inline constexpr UINT kPhraseBoxTemplate = 105;
inline constexpr UINT kPhraseEditTemplate = 106;
inline constexpr int kPhraseBoxList = 1000;
inline constexpr int kPhraseBoxChoose = 1008;
inline constexpr int kPhraseEditText = 1000;
inline constexpr int kPhraseEditSave = 1009;

class CPhraseBoxDlg : public CLogScreenDlg {
 public:
  // Loads "<g_szInstallDir>\MsgLog.txt" into the dialog's own store.
  explicit CPhraseBoxDlg(CWnd* parent = nullptr);
  ~CPhraseBoxDlg() override;

  // The phrase chosen (empty when the user chose with no row selected); valid
  // after the dialog ended with IDOK.
  const CString& Chosen() const { return chosen_; }

  BOOL OnInitDialog() override;

 protected:
  // The Talk key takes the chosen phrase.
  void OnTalkKey() override { OnChoose(); }
  afx_msg void OnChoose();
  afx_msg void OnListDoubleTap(NMHDR* header, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  std::unique_ptr<CMsgLogStore> store_;
  CListCtrl list_;
  CImageList images_;  // the kinds' images, by kind
  CString chosen_;
};

class CPhraseEditDlg : public CLogScreenDlg {
 public:
  explicit CPhraseEditDlg(CWnd* parent = nullptr);

  // The text shown when the dialog opens, and after IDOK the text edited (at
  // most 80 characters).
  void SetText(const CString& text) { text_ = text; }
  const CString& Text() const { return text_; }

  BOOL OnInitDialog() override;

 protected:
  // The Talk key keeps the text.
  void OnTalkKey() override { OnSave(); }
  afx_msg void OnSave();
  DECLARE_MESSAGE_MAP()

 private:
  CString text_;
};
