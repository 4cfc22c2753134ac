// CConferenceDlg: the conference dialog (template 1157), modeless. In set-up mode
// the person picks a conference group or types up to four numbers and calls them
// all; while the conference runs it shows the four parties with a button each to
// dial, hang up or remove them, and lets the master hand the master role over.
// ConferenceDialogHost keeps the one dialog of the keyset window.
#pragma once

#include <functional>
#include <memory>

#include "platform/window/afx_controls.h"
#include "platform/window/framework.h"

class CSoftphoneDlg;

// The conference status record the telephone system sends: byte 0 the view (0 this
// phone is the master, else a party), byte 1, four party numbers of 11 BCD bytes
// at 2, 13, 24 and 35, four party states at 46 to 49.
struct ConfStatusRecord {
  static constexpr int kSize = 50;
  static constexpr int kView = 0;
  static constexpr int kNumbers = 2;
  static constexpr int kStates = 46;
  BYTE bytes[kSize];
};

// Window thread only. WM_CONF_PARTY carries a pointer into this object, so it
// lives as long as the keyset window (the host owns it); ending the conference
// destroys only its window.
class CConferenceDlg : public CDialog {
 public:
  static constexpr int kParties = 4;
  static constexpr int kNumberBytes = 11;  // packed BCD of one number
  static constexpr int kNumberSize = 23;   // text buffer with terminator
  static constexpr int kNumberChars = 22;  // the digits 11 BCD bytes hold
  static constexpr int kSetSize = 48;      // the keyset window reads 44
  static constexpr int kGroupCount = 5;
  static constexpr int kGroupSize = 60;
  static constexpr int kGroupNameOffset = 44;
  static constexpr int kGroupNameSize = 16;
  static constexpr int kGroupTableSize = kGroupCount * kGroupSize;
  static constexpr UINT kHandOverFirst = 28000;

  explicit CConferenceDlg(CWnd* parent = nullptr);
  ~CConferenceDlg() override;

  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;
  // The dialog's OK: asks (string 304) and ends the conference on OK.
  void OnOK() override;
  // Escape hides the dialog; the conference goes on.
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* message) override;

  // The keyset window's ConfGroupTable (300 bytes); must outlive the dialog. Null
  // shows no groups.
  void SetGroupData(const BYTE* groups) { m_pGroupData = groups; }
  // Refills the group combo box with the five names and shows the selected
  // group's numbers; the group stays selected.
  void FillGroupList();
  // Stores the state; 0 switches to set-up mode.
  void SetConfState(int state);
  int GetConfState() const { return m_nConfState; }
  // Stores the status record and shows it.
  void SetConfStatus(ConfStatusRecord status);

  // Shows the dialog in front, taking the hardware keys; hiding gives them back.
  void ShowInFront();
  void Hide();

  // Where WM_CONF_DIAL and WM_CONF_PARTY go; null: the keyset window (GetMainDlg).
  void SetMainWindow(HWND window) { m_hMainWnd = window; }
  // The master hand-over: called with the chosen party's 11 number bytes (the
  // keyset window's SendConfTrans). Unset: the choice is only logged.
  void SetHandOver(std::function<void(const BYTE* number)> hand_over) {
    m_handOver = std::move(hand_over);
  }

  const BYTE* SetRecord() const { return m_bySet; }
  const BYTE* StatusRecord() const { return m_byStatus.bytes; }
  int GroupIndex() const { return m_nGroup; }

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnGroupSelChange();
  afx_msg void OnSelect(UINT id);
  afx_msg void OnCallAll();
  afx_msg void OnEnd();
  afx_msg void OnParty(UINT id);
  afx_msg void OnHandOver();
  afx_msg void OnSave();
  DECLARE_MESSAGE_MAP()

 private:
  HWND MainWindow() const;
  void ShowGroupNumbers(int group);
  void ShowControl(int id, bool show);
  void CallAll();
  void EndConference();
  void TakeKeys(bool take);

  CComboBox m_ctrlGroup;
  int m_nCheck[kParties] = {};
  char m_szNumber[kParties][kNumberSize] = {};
  BYTE m_bySet[kSetSize];
  int m_nGroup = -1;
  int m_nConfState = 0;
  const BYTE* m_pGroupData = nullptr;
  ConfStatusRecord m_byStatus;
  HWND m_hMainWnd = nullptr;
  std::function<void(const BYTE*)> m_handOver;
  bool m_bHoldsKeys = false;
};

// The keyset window's one conference dialog, created the first time it is needed
// and kept until the host ends. Serves DialogLauncher::ShowConference,
// CloseConference and ConferenceOpen, and the telephone system's conference start,
// status and group messages. Window thread.
class ConferenceDialogHost {
 public:
  ConferenceDialogHost();
  ~ConferenceDialogHost();

  // Without a call: the dialog gets the window's ConfGroupTable, is created when
  // it has no window, refilled, set to set-up mode and shown in front. During a
  // call: shown in front when it has a window. FALSE when nothing was shown.
  BOOL Show(CSoftphoneDlg* window, bool during_call);
  // The call ended: a dialog with a window is hidden and its state becomes 4.
  void Close();
  // TRUE while the dialog has a window.
  bool IsOpen() const;
  // The conference started: when the dialog has a window, it gets the group data,
  // state 1, and is shown in front.
  void OnConferenceStart(CSoftphoneDlg* window);
  // A conference status arrived (the window's m_byConfStatus): the dialog is
  // created when needed, shows the status and comes to the front.
  void OnConferenceStatus(CSoftphoneDlg* window);
  // New conference groups: refills the group list when the dialog has a window.
  void OnGroupsChanged(CSoftphoneDlg* window);

  CConferenceDlg* Dialog() { return dialog_.get(); }
  // Where the dialog's messages go (null: the keyset window) and the hand-over.
  void SetMainWindow(HWND window);
  void SetHandOver(std::function<void(const BYTE* number)> hand_over);

 private:
  bool Create(CSoftphoneDlg* window);

  std::unique_ptr<CConferenceDlg> dialog_;
  HWND main_window_ = nullptr;
  std::function<void(const BYTE*)> hand_over_;
};
