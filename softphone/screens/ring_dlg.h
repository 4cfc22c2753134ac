// CRingDlg: the ring-tone dialog (template 1145): lists the wave files of the
// program's ring folder, previews one in a loop with its own wave player and hands
// the chosen file's path to its opener.
#pragma once

#include "platform/window/afx_controls.h"
#include "platform/window/framework.h"
#include "softphone/client/wave_player.h"
#include "softphone/screens/secondary_dlg.h"

class CSoftphoneDlg;

// Window thread only; a stack object of its opener, run modally. The preview
// never outlives the dialog's window.
class CRingDlg : public CSecondaryDlg {
 public:
  static constexpr int kPathSize = 200;  // bytes of the ANSI path, with terminator
  static constexpr int kMaxNames = 10;

  explicit CRingDlg(CWnd* parent = nullptr);
  ~CRingDlg() override;

  BOOL OnInitDialog() override;

  // The full ANSI path of the chosen ring file: preset by the opener (empty: none)
  // and read back after IDOK. Always terminated.
  char m_szRingPath[kPathSize] = {};
  // The file name of m_szRingPath (the part after the last backslash).
  CString m_strFileName;
  // Volume of the preview, 0-255 (the ring volume of the options).
  int m_nRingVolume = 0;
  bool IsPlaying() const { return m_bPlaying; }
  const CWavePlayer& Player() const { return m_player; }

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnSelChange();
  afx_msg void OnPlay();
  afx_msg void OnStop();
  afx_msg void OnReset();
  afx_msg void OnBarOk();
  afx_msg void OnBarCancel();
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  // Fills the list from "<program folder>\ring\*.wav".
  void FillList();
  // The path of the selected name into path (kPathSize bytes), logged; false with
  // no selection.
  bool SelectedPath(char* path, CString* name) const;
  // Shows the file name part of m_szRingPath in edit 1183.
  void ShowFileName();

  CWavePlayer m_player;
  bool m_bPlaying = false;
  CListBox m_ctrlList;
};

// The phone page's ring-tone dialog: ring_path (ring_path_size bytes, ANSI) is
// shown and, after IDOK, replaced by the chosen path (cut to fit, terminated). The
// preview plays at the window's ring volume. Returns IDOK or IDCANCEL. Window
// thread.
int RunRingDialog(CSoftphoneDlg* window, char* ring_path, int ring_path_size);
