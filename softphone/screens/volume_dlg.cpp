// The volume dialog: trackbars, the microphone step and the keys that close it.
#include "softphone/screens/volume_dlg.h"

#include "platform/gdi/afx_gdi.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/wave_player.h"
#include "softphone/screens/dialogs_common.h"

using namespace havrin;

namespace {
// RunVolumeDialog copies the caller's values into a CVolumeDlg on the stack, runs it modally and
// copies them back only after IDOK. OnInitDialog moves the members into the controls. From then on
// the microphone step follows each selection, while the three volumes are read from the trackbars
// only in OnOK. The default button also writes its step straight into the option record, so
// cancelling does not undo it.
constexpr int kMicItems = 10;  // "9" down to "0"
constexpr int kDefaultMicStep = 6;
}  // namespace

BEGIN_MESSAGE_MAP(CVolumeDlg, CSecondaryDlg)
ON_WM_CTLCOLOR()
ON_CBN_SELCHANGE(IDC_VOLUME_MIC, &CVolumeDlg::OnMicSelChange)
ON_BN_CLICKED(IDC_VOLUME_DEFAULT, &CVolumeDlg::OnDefault)
ON_COMMAND(ID_BAR_OK, &CVolumeDlg::OnBarOk)
ON_COMMAND(ID_BAR_CANCEL, &CVolumeDlg::OnBarCancel)
END_MESSAGE_MAP()

CVolumeDlg::CVolumeDlg(CWnd* parent) : CSecondaryDlg(IDD_VOLUME, parent) {}

BOOL CVolumeDlg::OnInitDialog() {
  CSecondaryDlg::OnInitDialog();
  SetWindowText(screens::ScreenText(IDS_SETTINGS_WINDOW));
  // The members have no window until they are attached here, so this comes before any call on them
  // and after the base has set up the dialog.
  m_ctrlCall.SubclassDlgItem(IDC_VOLUME_CALL, this);
  m_ctrlTone.SubclassDlgItem(IDC_VOLUME_TONE, this);
  m_ctrlRing.SubclassDlgItem(IDC_VOLUME_RING, this);
  m_ctrlMic.SubclassDlgItem(IDC_VOLUME_MIC, this);
  CSliderCtrl* sliders[] = {&m_ctrlCall, &m_ctrlTone, &m_ctrlRing};
  const int values[] = {m_nCallVolume, m_nToneVolume, m_nRingVolume};
  for (int i = 0; i < 3; ++i) {
    // The range is set before the position: a trackbar limits its position to its current range,
    // by default 0 to 100, and would cut a volume of 200.
    sliders[i]->SetRange(0, 255, TRUE);
    sliders[i]->SetPos(values[i]);
  }
  if (m_nHandsetModel == kHandsetModelP2080) {
    // A step outside 0-9 (none reported) selects no item.
    m_ctrlMic.SetCurSel(m_nMicStep >= 0 && m_nMicStep < kMicItems ? kMicItems - 1 - m_nMicStep
                                                                  : -1);
  } else {
    const int hidden[] = {IDC_VOLUME_MIC_LABEL, IDC_VOLUME_MIC, IDC_VOLUME_DEFAULT,
                          IDC_VOLUME_MIC_GROUP};
    for (int id : hidden) {
      CWnd* control = GetDlgItem(id);
      if (control != nullptr) control->ShowWindow(SW_HIDE);
    }
  }
  CCeCommandBar* bar = GetCommandBar();
  if (bar != nullptr) {
    bar->LoadToolBar(IDR_OK_CANCEL_BAR);
    bar->SetSizes(SIZE{65, 22}, SIZE{58, 16});
    bar->ShowWindow(SW_SHOW);
  }
  screens::EndWaitCursor();
  return TRUE;
}

HBRUSH CVolumeDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CSecondaryDlg::OnCtlColor(dc, window, kind);
  screens::ColourTitleLine(dc, window);
  return brush;
}

// Item 0 gives step 9 and item 9 gives step 0. With nothing selected (-1) the step stays as it
// was.
void CVolumeDlg::OnMicSelChange() {
  const int item = m_ctrlMic.GetCurSel();
  if (item >= 0 && item < kMicItems) m_nMicStep = kMicItems - 1 - item;
}

void CVolumeDlg::OnDefault() {
  m_nMicStep = kDefaultMicStep;
  // SetCurSel sends no selection message, so OnMicSelChange does not run and the member had to be
  // set above. Step 6 is item 3.
  m_ctrlMic.SetCurSel(kMicItems - 1 - kDefaultMicStep);
  // Stored at once: the step stays even when the dialog is then cancelled.
  if (m_pOptions != nullptr) {
    SetRecordDword(m_pOptions->bytes, local_option::kMicrophoneStep,
                   static_cast<DWORD>(kDefaultMicStep));
  }
}

// Reads the trackbars while they still exist. The microphone step is already up to date in its
// member.
void CVolumeDlg::OnOK() {
  m_nCallVolume = m_ctrlCall.GetPos();
  m_nToneVolume = m_ctrlTone.GetPos();
  m_nRingVolume = m_ctrlRing.GetPos();
  EndDialog(IDOK);
}

void CVolumeDlg::OnBarOk() { OnOK(); }

void CVolumeDlg::OnBarCancel() { EndDialog(IDCANCEL); }

// The closing keys are caught before the focused control sees them, so the left key cannot move a
// slider. Other keys go on to the base.
BOOL CVolumeDlg::PreTranslateMessage(MSG* message) {
  if (message->message == WM_KEYDOWN) {
    screens::KeyClick();
    const WPARAM key = message->wParam;
    if (key == VK_DELETE || key == VK_BACK || key == VK_LEFT) {
      EndDialog(IDCANCEL);
      return TRUE;
    }
  } else if (message->message == WM_KEYUP && message->wParam == VK_F4) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  return CSecondaryDlg::PreTranslateMessage(message);
}

int RunVolumeDialog(CSoftphoneDlg* window, VolumeDialogValues* values) {
  if (values == nullptr) return IDCANCEL;
  CVolumeDlg dialog;
  dialog.m_dwPassA = values->value_a;
  dialog.m_dwPassB = values->value_b;
  dialog.m_nCallVolume = values->speaker;
  dialog.m_nToneVolume = values->handset;
  dialog.m_nRingVolume = values->ring;
  dialog.m_nHandsetModel = screens::CurrentDialogHandset().Model();
  // The caller's mic_step is ignored on the way in; the handset supplies the step shown.
  dialog.m_nMicStep = screens::CurrentDialogHandset().MicrophoneStep(window);
  // Without a window the default button changes only the dialog's own step.
  dialog.m_pOptions = window != nullptr ? &window->m_tagLocalOption : nullptr;
  // Any other result, a failed DoModal included, is reported as cancel and leaves the caller's
  // values alone.
  if (dialog.DoModal() != IDOK) return IDCANCEL;
  values->value_a = dialog.m_dwPassA;
  values->value_b = dialog.m_dwPassB;
  values->speaker = dialog.m_nCallVolume;
  values->handset = dialog.m_nToneVolume;
  values->ring = dialog.m_nRingVolume;
  values->mic_step = dialog.m_nMicStep;
  return IDOK;
}
