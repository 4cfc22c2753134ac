// The conference dialog: set-up, the running conference and its keys.
#include "softphone/screens/conference_dlg.h"

#include <cstring>

#include "platform/gdi/afx_gdi.h"
#include "platform/window/cmenu.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/hardware_keys.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/dialogs_common.h"

using namespace havrin;

namespace {

// Runs one dialog with two faces, set-up and running conference, over the same four number fields.
// SetConfState(0) brings up the tick boxes and the call-all button; SetConfStatus hides them and
// gives the master a button for each party. The dialog places no calls itself: it packs numbers as
// BCD and hands them to the main window by WM_CONF_DIAL or WM_CONF_PARTY, or to the hand-over
// callback. ConferenceDialogHost creates the dialog, feeds it group and status data, and keeps the
// object when its window is destroyed.
constexpr int kNumberEdits[CConferenceDlg::kParties] = {IDC_CONF_NUMBER1, IDC_CONF_NUMBER2,
                                                        IDC_CONF_NUMBER3, IDC_CONF_NUMBER4};
// All three tables are indexed by party, 0 to 3. OnSelect and OnParty get that index by
// subtracting the first ID, so the IDs of the tick boxes and of the party buttons must each run
// consecutively.
constexpr int kSelectBoxes[CConferenceDlg::kParties] = {IDC_CONF_SELECT1, IDC_CONF_SELECT2,
                                                        IDC_CONF_SELECT3, IDC_CONF_SELECT4};
constexpr int kPartyButtons[CConferenceDlg::kParties] = {IDC_CONF_PARTY1, IDC_CONF_PARTY2,
                                                         IDC_CONF_PARTY3, IDC_CONF_PARTY4};
// Party states that the party button ends (hang up, remove).
constexpr BYTE kPartyTalking = 1;
constexpr BYTE kPartyHeld = 3;

// The text of packed BCD number bytes (11 bytes give at most 22 digits).
CString NumberText(const BYTE* bcd) {
  char digits[2 * CConferenceDlg::kNumberBytes + 1] = {};
  BcdToString(bcd, CConferenceDlg::kNumberBytes, digits);
  return CString(digits);
}

void Notice(CWnd* dialog, UINT string_id) {
  ShowPopupMessage(dialog != nullptr ? dialog->m_hWnd : nullptr, nullptr,
                   screens::ScreenText(string_id), screens::kNoticeTimeoutMs, 3, 1);
}

}  // namespace

BEGIN_MESSAGE_MAP(CConferenceDlg, CDialog)
ON_WM_CTLCOLOR()
ON_WM_SHOWWINDOW()
ON_CBN_SELCHANGE(IDC_CONF_GROUP, &CConferenceDlg::OnGroupSelChange)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CONF_SELECT1, IDC_CONF_SELECT4, &CConferenceDlg::OnSelect)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CONF_PARTY1, IDC_CONF_PARTY4, &CConferenceDlg::OnParty)
ON_BN_CLICKED(IDC_CONF_CALL_ALL, &CConferenceDlg::OnCallAll)
ON_BN_CLICKED(IDC_CONF_END, &CConferenceDlg::OnEnd)
ON_BN_CLICKED(IDC_CONF_HAND_OVER, &CConferenceDlg::OnHandOver)
ON_BN_CLICKED(IDC_CONF_SAVE, &CConferenceDlg::OnSave)
END_MESSAGE_MAP()

CConferenceDlg::CConferenceDlg(CWnd* parent) : CDialog(IDD_CONFERENCE, parent) {
  std::memset(m_bySet, 0xFF, sizeof(m_bySet));
  // Until a status arrives the view byte is not 0, so the phone does not count as master, and each
  // number starts with 0xFF, which OnHandOver takes as the end of the list.
  std::memset(m_byStatus.bytes, 0xFF, sizeof(m_byStatus.bytes));
}

CConferenceDlg::~CConferenceDlg() {
  if (m_hWnd != nullptr) DestroyWindow();
  // Covers an object without a window; after DestroyWindow the keys are already back and this does
  // nothing.
  TakeKeys(false);
}

BOOL CConferenceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_ctrlGroup.SubclassDlgItem(IDC_CONF_GROUP, this);
  // 22 characters and a terminator fill a kNumberSize buffer exactly and pack into 11 BCD bytes.
  for (int id : kNumberEdits) SendDlgItemMessage(id, EM_LIMITTEXT, kNumberChars);
  FillGroupList();
  return TRUE;
}

BOOL CConferenceDlg::DestroyWindow() {
  // EndConference destroys the window without calling Hide, so the keys are given back here too.
  TakeKeys(false);
  return CDialog::DestroyWindow();
}

HWND CConferenceDlg::MainWindow() const {
  // A window set by SetMainWindow wins over the keyset window. The result can be null, so callers
  // test it before sending.
  if (m_hMainWnd != nullptr) return m_hMainWnd;
  CSoftphoneDlg* window = GetMainDlg();
  return window != nullptr ? window->m_hWnd : nullptr;
}

HBRUSH CConferenceDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CDialog::OnCtlColor(dc, window, kind);
  screens::ColourTitleLine(dc, window);
  return brush;
}

void CConferenceDlg::TakeKeys(bool take) {
  // The flag keeps acquire and release paired however often this is called. ShowInFront can get
  // here twice, through OnShowWindow and by its own call, yet the keys are acquired once.
  if (take && !m_bHoldsKeys) {
    AcquireHardwareKeys();
    m_bHoldsKeys = true;
  } else if (!take && m_bHoldsKeys) {
    ReleaseHardwareKeys();
    m_bHoldsKeys = false;
  }
}

void CConferenceDlg::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  TakeKeys(show != FALSE);
}

void CConferenceDlg::ShowInFront() {
  if (m_hWnd == nullptr) return;
  ShowWindow(SW_SHOW);
  BringWindowToTop();
  SetForegroundWindow();
  // Showing a window that is already visible sends no WM_SHOWWINDOW, so the keys are asked for
  // here as well.
  TakeKeys(true);
}

void CConferenceDlg::Hide() {
  if (m_hWnd == nullptr) return;
  ShowWindow(SW_HIDE);
  TakeKeys(false);
}

void CConferenceDlg::ShowControl(int id, bool show) {
  CWnd* control = GetDlgItem(id);
  if (control != nullptr) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CConferenceDlg::ShowGroupNumbers(int group) {
  if (m_pGroupData == nullptr || group < 0 || group >= kGroupCount || m_hWnd == nullptr) return;
  // For group 2 the entry starts at byte 120, and the number of party 1 at 120 + 11 = 131. The
  // four numbers take 44 bytes, and the name follows at kGroupNameOffset.
  const BYTE* entry = m_pGroupData + group * kGroupSize;
  for (int i = 0; i < kParties; ++i)
    SetDlgItemText(kNumberEdits[i], NumberText(entry + i * kNumberBytes));
}

void CConferenceDlg::FillGroupList() {
  if (m_hWnd == nullptr) return;
  m_ctrlGroup.ResetContent();
  for (int group = 0; group < kGroupCount; ++group) {
    // The extra zero byte ends a name that fills all 16 bytes. Without a group table the name
    // stays empty.
    char name[kGroupNameSize + 1] = {};
    if (m_pGroupData != nullptr)
      std::memcpy(name, m_pGroupData + group * kGroupSize + kGroupNameOffset, kGroupNameSize);
    WCHAR wide[kGroupNameSize + 1] = {};
    AnsiToWide(name, wide, kGroupNameSize + 1);
    m_ctrlGroup.AddString(wide);
  }
  ShowGroupNumbers(m_nGroup);
  // ResetContent dropped the selection, so it is set again; -1 leaves nothing selected.
  m_ctrlGroup.SetCurSel(m_nGroup);
}

void CConferenceDlg::SetConfState(int state) {
  m_nConfState = state;
  // Other states are only recorded; the controls are reset for state 0 alone, and only when there
  // is a window.
  if (state != 0 || m_hWnd == nullptr) return;
  GetDlgItem(IDC_CONF_GROUP)->EnableWindow(TRUE);
  GetDlgItem(IDC_CONF_SAVE)->EnableWindow(TRUE);
  for (int i = 0; i < kParties; ++i) {
    ShowControl(kSelectBoxes[i], true);
    CheckDlgButton(kSelectBoxes[i], BST_UNCHECKED);
    // CheckDlgButton sends no click notification, so OnSelect does not run and m_nCheck has to be
    // cleared by hand.
    m_nCheck[i] = 0;
    ShowControl(kPartyButtons[i], false);
  }
  ShowControl(IDC_CONF_HAND_OVER, false);
  ShowControl(IDC_CONF_CALL_ALL, true);
  ShowControl(IDC_CONF_SAVE, true);
}

void CConferenceDlg::SetConfStatus(ConfStatusRecord status) {
  // The record is stored even without a window, because OnParty and OnHandOver later work from it.
  m_byStatus = status;
  if (m_hWnd == nullptr) return;
  for (int id : kSelectBoxes) ShowControl(id, false);
  ShowControl(IDC_CONF_CALL_ALL, false);
  const bool master = m_byStatus.bytes[ConfStatusRecord::kView] == 0;
  for (int i = 0; i < kParties; ++i) {
    // Party 3's number starts at 2 + 3 * 11 = 35 and ends at byte 45, just before the states; its
    // state is byte 49.
    const BYTE* number = m_byStatus.bytes + ConfStatusRecord::kNumbers + i * kNumberBytes;
    const CString text = NumberText(number);
    SetDlgItemText(kNumberEdits[i], text);
    ShowControl(kPartyButtons[i], master);
    // A party that is not the master sees the numbers but gets no buttons, and its ticks stay as
    // they were.
    if (!master) continue;
    const BYTE state = m_byStatus.bytes[ConfStatusRecord::kStates + i];
    // State 1 offers hang up and state 3 remove; any other value, the 0xFF fill included, offers
    // dial.
    const UINT label = state == kPartyTalking ? IDS_PARTY_HANG_UP
                       : state == kPartyHeld  ? IDS_PARTY_REMOVE
                                              : IDS_PARTY_DIAL;
    SetDlgItemText(kPartyButtons[i], screens::ScreenText(label));
    m_nCheck[i] = text.IsEmpty() ? 0 : 1;
    // The boxes are hidden now but keep their ticks, and CallAll reads those ticks, not m_nCheck.
    CheckDlgButton(kSelectBoxes[i], m_nCheck[i] != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
}

void CConferenceDlg::OnGroupSelChange() {
  m_nGroup = m_ctrlGroup.GetCurSel();
  // GetCurSel gives -1 when nothing is selected; the number fields then keep their text.
  if (m_nGroup != -1) ShowGroupNumbers(m_nGroup);
}

void CConferenceDlg::OnSelect(UINT id) {
  const int index = static_cast<int>(id) - IDC_CONF_SELECT1;
  if (index < 0 || index >= kParties) return;
  m_nCheck[index] = IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED ? 1 : 0;
  if (m_nCheck[index] == 0) return;
  // The number is read now only to refuse a tick beside an empty field. CallAll reads the fields
  // again, so digits edited after ticking still count.
  screens::ReadEditAnsi(this, kNumberEdits[index], kNumberSize, m_szNumber[index], kNumberSize);
  if (m_szNumber[index][0] == '\0') {
    Notice(this, IDS_ENTER_NUMBER);
    m_nCheck[index] = 0;
    CheckDlgButton(static_cast<int>(id), BST_UNCHECKED);
  }
}

void CConferenceDlg::OnCallAll() { CallAll(); }

void CConferenceDlg::CallAll() {
  // Rows without a tick must end up empty, because the packing loop below goes by the text alone.
  std::memset(m_szNumber, 0, sizeof(m_szNumber));
  bool any_ticked = false;
  for (int i = 0; i < kParties; ++i) {
    if (IsDlgButtonChecked(kSelectBoxes[i]) != BST_CHECKED) continue;
    any_ticked = true;
    screens::ReadEditAnsi(this, kNumberEdits[i], kNumberSize, m_szNumber[i], kNumberSize);
  }
  std::memset(m_bySet, 0xFF, sizeof(m_bySet));
  // Numbers are packed without gaps: with rows 0 and 2 filled, they go to bytes 0 to 10 and 11 to
  // 21, and the rest stays 0xFF. Four numbers use 44 of the 48 bytes.
  int packed = 0;
  for (int i = 0; i < kParties; ++i) {
    if (m_szNumber[i][0] == '\0') continue;
    StringToBcd(m_szNumber[i], m_bySet + packed * kNumberBytes, kNumberBytes);
    ++packed;
  }
  DebugLog("Conference Set : [%s], [%s], [%s], [%s]", m_szNumber[0], m_szNumber[1], m_szNumber[2],
           m_szNumber[3]);
  // Nothing ticked and ticked rows without a number get different notices. Both return before
  // anything is sent, and the dialog stays open for correction.
  if (!any_ticked) {
    Notice(this, IDS_SELECT_ITEM);
    return;
  }
  if (packed == 0) {
    Notice(this, IDS_PRESS_NUMBER);
    return;
  }
  // SendMessage returns only after the main window has handled the message, so m_bySet is not
  // changed by this method while it is being read.
  HWND main_window = MainWindow();
  if (main_window != nullptr) {
    ::SendMessageW(main_window, WM_CONF_DIAL, 0, reinterpret_cast<LPARAM>(m_bySet));
  }
  Hide();
}

void CConferenceDlg::OnEnd() { EndConference(); }

void CConferenceDlg::EndConference() {
  std::memset(m_szNumber, 0xFF, sizeof(m_szNumber));
  HWND main_window = MainWindow();
  // The same message as in CallAll, but with a zero lParam instead of a set of numbers. It goes
  // out before the window is destroyed.
  if (main_window != nullptr) ::SendMessageW(main_window, WM_CONF_DIAL, 0, 0);
  if (m_hWnd != nullptr) DestroyWindow();
}

void CConferenceDlg::OnOK() {
  // Only this way of ending asks first; the end button and F4 go straight to EndConference. Return
  // does not lead here, as PreTranslateMessage turns it into CallAll.
  const int answer =
      MessageBox(screens::ScreenText(IDS_CONFIRM_END_CONF),
                 screens::ScreenText(IDS_NOTICE_WINDOW), MB_OKCANCEL | MB_ICONQUESTION);
  if (answer == IDOK) EndConference();
}

void CConferenceDlg::OnCancel() { Hide(); }

void CConferenceDlg::OnParty(UINT id) {
  const int party = static_cast<int>(id) - IDC_CONF_PARTY1;
  if (party < 0 || party >= kParties) return;
  const BYTE state = m_byStatus.bytes[ConfStatusRecord::kStates + party];
  // Only a party that would be dialled takes its number from the edit field. For a talking or held
  // party the number from the status record stays, whatever the field now shows.
  if (state != kPartyTalking && state != kPartyHeld) {
    char typed[kNumberSize] = {};
    screens::ReadEditAnsi(this, kNumberEdits[party], kNumberSize, typed, kNumberSize);
    StringToBcd(typed, m_byStatus.bytes + ConfStatusRecord::kNumbers + party * kNumberBytes,
                kNumberBytes);
  }
  // PostMessage returns before the message is handled, so the pointer must refer to the member
  // record; a local copy would be gone by then.
  HWND main_window = MainWindow();
  if (main_window != nullptr) {
    ::PostMessageW(main_window, WM_CONF_PARTY, static_cast<WPARAM>(party),
                   reinterpret_cast<LPARAM>(m_byStatus.bytes));
  }
}

void CConferenceDlg::OnHandOver() {
  CMenu menu;
  if (!menu.CreatePopupMenu()) return;
  int listed = 0;
  for (int i = 0; i < kParties; ++i) {
    const BYTE* number = m_byStatus.bytes + ConfStatusRecord::kNumbers + i * kNumberBytes;
    // The list ends at the first number starting with 0xFF, so menu position and party index
    // agree. Two parties give the IDs 28000 and 28001 and listed = 2.
    if (number[0] == 0xFF) break;
    menu.AppendMenu(MF_STRING, kHandOverFirst + static_cast<UINT>(i), NumberText(number));
    ++listed;
  }
  // The position comes as two packed 16-bit screen coordinates. The casts to short keep their
  // sign, which matters on a monitor left of or above the primary one.
  const DWORD at = ::GetMessagePos();
  const UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(
      TPM_RETURNCMD, static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at)), this));
  // With TPM_RETURNCMD the menu returns the chosen ID, or 0 when it is dismissed, which this range
  // test turns away.
  if (chosen < kHandOverFirst || chosen >= kHandOverFirst + static_cast<UINT>(listed)) return;
  const BYTE* number =
      m_byStatus.bytes + ConfStatusRecord::kNumbers + (chosen - kHandOverFirst) * kNumberBytes;
  if (m_handOver) {
    m_handOver(number);
  } else {
    DebugLog("[CConferenceDlg]HandOver: no sender for party %d",
             static_cast<int>(chosen - kHandOverFirst));
  }
}

// The save button has no action.
void CConferenceDlg::OnSave() {}

BOOL CConferenceDlg::PreTranslateMessage(MSG* message) {
  if (message->message == WM_KEYDOWN) {
    screens::KeyClick();
    DebugLog("[CConferenceDlg]PreTranslateMessage_Down: wParam : 0x%02x,  lParam : 0x%02x ",
             static_cast<unsigned>(message->wParam), static_cast<unsigned>(message->lParam));
    // Return acts on key down, F3 and F4 on key up. Returning TRUE stops further handling, so
    // Return does not also press the dialog's default button.
    if (message->wParam == VK_RETURN) {
      CallAll();
      return TRUE;
    }
  } else if (message->message == WM_KEYUP) {
    DebugLog("[CConferenceDlg]PreTranslateMessage_Up: wParam : 0x%02x,  lParam : 0x%02x ",
             static_cast<unsigned>(message->wParam), static_cast<unsigned>(message->lParam));
    if (message->wParam == VK_F3) {
      screens::KeyClick();
      CallAll();
      return TRUE;
    }
    if (message->wParam == VK_F4) {
      screens::KeyClick();
      EndConference();
      return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(message);
}

ConferenceDialogHost::ConferenceDialogHost() = default;

ConferenceDialogHost::~ConferenceDialogHost() = default;

void ConferenceDialogHost::SetMainWindow(HWND window) {
  // Kept in the host as well, so that Create can pass it to a dialog made later; SetHandOver does
  // the same.
  main_window_ = window;
  if (dialog_) dialog_->SetMainWindow(window);
}

void ConferenceDialogHost::SetHandOver(std::function<void(const BYTE*)> hand_over) {
  hand_over_ = std::move(hand_over);
  if (dialog_) dialog_->SetHandOver(hand_over_);
}

bool ConferenceDialogHost::Create(CSoftphoneDlg* window) {
  // The object is made once, but its window can be gone after EndConference. In that case only the
  // window is created anew below.
  if (!dialog_) {
    dialog_ = std::make_unique<CConferenceDlg>();
    dialog_->SetMainWindow(main_window_);
    dialog_->SetHandOver(hand_over_);
  }
  // The group table must be set before the window is created, because OnInitDialog fills the group
  // list from it.
  if (window != nullptr) dialog_->SetGroupData(window->m_tagConfGroup);
  if (dialog_->m_hWnd != nullptr) return true;
  return dialog_->Create(IDD_CONFERENCE, nullptr) != FALSE;
}

BOOL ConferenceDialogHost::Show(CSoftphoneDlg* window, bool during_call) {
  if (during_call) {
    // During a call a missing window is not created; FALSE tells the caller that nothing was
    // shown.
    if (!IsOpen()) return FALSE;
    dialog_->ShowInFront();
    return TRUE;
  }
  // Noted before Create, after which a window exists either way. A new window has filled its list
  // in OnInitDialog, so only an older one needs the refill.
  const bool existed = IsOpen();
  if (!Create(window)) return FALSE;
  if (existed) dialog_->FillGroupList();
  dialog_->SetConfState(0);
  dialog_->ShowInFront();
  return TRUE;
}

void ConferenceDialogHost::Close() {
  if (!IsOpen()) return;
  // State 4 is only stored; the controls keep their look until the next SetConfState(0) or status.
  dialog_->SetConfState(4);
  dialog_->Hide();
}

bool ConferenceDialogHost::IsOpen() const { return dialog_ && dialog_->m_hWnd != nullptr; }

void ConferenceDialogHost::OnConferenceStart(CSoftphoneDlg* window) {
  if (!IsOpen()) return;
  if (window != nullptr) dialog_->SetGroupData(window->m_tagConfGroup);
  dialog_->SetConfState(1);
  dialog_->ShowInFront();
}

void ConferenceDialogHost::OnConferenceStatus(CSoftphoneDlg* window) {
  if (!Create(window)) return;
  ConfStatusRecord status;
  // Without a window to copy from, the record stays at 0xFF and the dialog shows the view of a
  // party that is not the master.
  std::memset(status.bytes, 0xFF, sizeof(status.bytes));
  if (window != nullptr) std::memcpy(status.bytes, window->m_byConfStatus, sizeof(status.bytes));
  dialog_->SetConfStatus(status);
  dialog_->ShowInFront();
}

void ConferenceDialogHost::OnGroupsChanged(CSoftphoneDlg* window) {
  if (!IsOpen()) return;
  if (window != nullptr) dialog_->SetGroupData(window->m_tagConfGroup);
  dialog_->FillGroupList();
}
