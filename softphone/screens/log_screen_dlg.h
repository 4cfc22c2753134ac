// CLogScreenDlg: the base of the call-log, message and settings dialogs: a
// secondary dialog (hardware keys, Talk and End keys) that draws its title text
// (control 1019) in blue and ends the opener's wait cursor once it has opened.
// Window thread only; run modally as a stack object of the opener.
#pragma once

#include "platform/window/framework.h"
#include "softphone/screens/screen_text.h"
#include "softphone/screens/secondary_dlg.h"

inline constexpr int kLogTitleControl = screens::kTitleControl;
inline constexpr COLORREF kLogTitleColour = screens::kTitleTextColour;
// The window title of the dialogs.
inline constexpr UINT kLogWindowTitle = 192;

class CLogScreenDlg : public CSecondaryDlg {
 public:
  CLogScreenDlg(UINT template_id, CWnd* parent);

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
};
