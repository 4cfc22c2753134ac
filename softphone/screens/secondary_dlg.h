// CSecondaryDlg: the base of the program's secondary dialogs. While its window
// lives it holds the handset's hardware keys (counted, so the keyset window's own
// hold survives), and the handset's Talk key (F3, on key-up) does the dialog's
// main action while its End key (F4) closes it. A dialog that handles those keys
// itself sees them first in its own PreTranslateMessage. It opens over the whole
// screen above the command bar. Window thread only; run modally as a stack object
// of the opener.
#pragma once

#include "platform/window/framework.h"

class CSecondaryDlg : public CDialog {
 public:
  // The size every secondary dialog opens with, at the screen's top left.
  static constexpr int kDialogWidth = 240;
  static constexpr int kDialogHeight = 320 - CCeCommandBar::kHeight;

  CSecondaryDlg(UINT template_id, CWnd* parent);
  ~CSecondaryDlg() override;

  // Holds the hardware keys; derived dialogs call it first.
  BOOL OnInitDialog() override;
  // Gives the keys back.
  BOOL DestroyWindow() override;
  BOOL PreTranslateMessage(MSG* message) override;

  bool HoldsKeys() const { return holds_keys_; }

 protected:
  // The main action on the Talk key: OK unless the dialog says otherwise.
  virtual void OnTalkKey() { OnOK(); }
  // The End key: the dialog closes as cancelled.
  virtual void OnEndKey() { OnCancel(); }

 private:
  bool holds_keys_ = false;
};
