// CVolumeDlg: the volume dialog (template 1148): in-call, tone and ring volumes on
// three trackbars and, on the P2080 handset, the microphone step. The opener sets
// the values before running it and reads them back after OK.
#pragma once

#include "platform/window/afx_controls.h"
#include "platform/window/framework.h"
#include "softphone/client/dialog_launcher.h"
#include "softphone/screens/secondary_dlg.h"

struct LocalOption;
class CSoftphoneDlg;

// Window thread only; a stack object of its opener, run modally.
class CVolumeDlg : public CSecondaryDlg {
 public:
  explicit CVolumeDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  // OK (the dialog's own or command 32780): the trackbar positions become the
  // three volumes and the dialog ends with IDOK.
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* message) override;

  // Values the opener sets and reads back.
  DWORD m_dwPassA = 0;    // LocalOption bytes 24-27, carried through
  DWORD m_dwPassB = 0;    // LocalOption bytes 20-23, carried through
  int m_nCallVolume = 0;  // in-call volume, 0-255 (LocalOption byte 35)
  int m_nToneVolume = 0;  // tone volume, 0-255 (byte 33)
  int m_nRingVolume = 0;  // ring volume, 0-255 (byte 32)
  int m_nMicStep = -1;    // microphone step 0-9 (offset 28), -1: none reported
  // The handset model (kHandsetModel...); only the P2080 shows the microphone step.
  int m_nHandsetModel = 0;
  // The record whose microphone step the default button writes at once (may be
  // null). Must outlive the dialog.
  LocalOption* m_pOptions = nullptr;

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnMicSelChange();
  afx_msg void OnDefault();
  afx_msg void OnBarOk();
  afx_msg void OnBarCancel();
  DECLARE_MESSAGE_MAP()

 private:
  CSliderCtrl m_ctrlCall;
  CSliderCtrl m_ctrlTone;
  CSliderCtrl m_ctrlRing;
  CComboBox m_ctrlMic;
};

// The keyset window's volume dialog (DialogLauncher::OpenVolume): runs CVolumeDlg
// on values, with the microphone step the handset reports (-1 where it reports
// none, which the window reads as "keep the stored step"). On IDOK the six values
// are written back; on cancel they stay, except that the default button has
// already stored step 6 in the window's options. Window thread.
int RunVolumeDialog(CSoftphoneDlg* window, VolumeDialogValues* values);
