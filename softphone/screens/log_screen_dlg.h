// CLogScreenDlg: the base of the call-log and message dialogs. It draws the title
// text (control 1019) in blue, holds the hardware keys while its window lives and
// ends the opener's wait cursor once it has opened. Window thread only; run
// modally as a stack object of the opener.
#pragma once

#include "platform/window/framework.h"

inline constexpr int kLogTitleControl = 1019;
// Blue as a Windows colour value (0x00BBGGRR).
inline constexpr COLORREF kLogTitleColour = 0xFF0000;
// The window title of the dialogs.
inline constexpr UINT kLogWindowTitle = 192;

class CLogScreenDlg : public CDialog {
 public:
  CLogScreenDlg(UINT template_id, CWnd* parent);
  ~CLogScreenDlg() override;

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;

 protected:
  // Sets the window title to string 192.
  void UseLogWindowTitle();
  // Fills the command bar with menu `menu_id` and toolbar `toolbar_id` (buttons
  // 65 x 22, images 58 x 16) and shows it.
  void SetUpCommandBar(UINT menu_id, UINT toolbar_id);
  // Ends the opener's wait cursor; derived dialogs call it at the end of their
  // initialisation.
  void EndOpenerWaitCursor();

  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  DECLARE_MESSAGE_MAP()

 private:
  bool holds_keys_ = false;
};

// String `id` of the resource library (empty when it has none).
CString LogScreenText(UINT id);
