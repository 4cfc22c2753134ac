// The call-log dialogs: CCallLogDlg, the call history with its filter (all,
// dialled, received, missed), and CCallLogViewDlg, the 30 newest calls. Both list
// the store's records newest first, dial the chosen number or hand it to the dial
// entry, delete one record or all, and save a number to the contacts. Every
// change is written to the file at once. Window thread only; modal.
#pragma once

#include <string>

#include "resources/havrin/resource_ids.h"
#include "softphone/screens/call_log_store.h"
#include "platform/gdi/afx_gdi.h"
#include "softphone/screens/log_screen_dlg.h"

class CSoftphoneDlg;

// What the opener does after the dialog.
inline constexpr int kCallLogNothing = 0;
inline constexpr int kCallLogDialNow = 1;
inline constexpr int kCallLogToDialEntry = 2;

// The dialogs' resources, named after the resource library's ids.
inline constexpr UINT kCallLogTemplate = havrin::IDD_CALLLOG;
inline constexpr UINT kCallLogViewTemplate = havrin::IDD_CALLLOG_VIEW;
inline constexpr int kCallLogListControl = havrin::IDC_CALLLOG_LIST;
inline constexpr int kCallLogFilterControl = havrin::IDC_CALLLOG_FILTER;
inline constexpr UINT kCmdCallLogDial = havrin::ID_CALLLOG_DIAL;
inline constexpr UINT kCmdCallLogClose = havrin::ID_CALLLOG_CLOSE;
inline constexpr UINT kCmdCallLogDelete = havrin::ID_CALLLOG_DELETE;
inline constexpr UINT kCmdCallLogDeleteAll = havrin::ID_CALLLOG_DELETE_ALL;
inline constexpr UINT kCmdCallLogSaveContact = havrin::ID_CALLLOG_SAVE_CONTACT;
inline constexpr UINT kCmdCallLogRefresh = havrin::ID_CALLLOG_REFRESH;

// List columns.
enum CallLogColumn {
  kColPosition = 0,
  kColNumber = 1,
  kColName = 2,
  kColType = 3,
  kColDuration = 4,
  kColDate = 5,
  kColCallType = 6,
};

// The common dialog; `filtered` tells the call history (filter, every record)
// from the recent calls (no filter, the 30 newest).
class CCallLogListDlg : public CLogScreenDlg {
 public:
  CCallLogListDlg(UINT template_id, bool filtered, CWnd* parent);

  // The store shown and edited; set before the dialog runs and kept alive by the
  // opener.
  void SetStore(CCallLogStore* store) { store_ = store; }

  // Results, read after the dialog ended: the action (kCallLog...), the number
  // (ANSI, at most 255 bytes) and the call type of the chosen row.
  int Action() const { return action_; }
  const std::string& Number() const { return number_; }
  int CallType() const { return call_type_; }

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* message) override;

  // Refills the list from the store (the call history by its filter); the
  // selected record stays selected while it is listed. The dialog also refills
  // whenever the store changes while it is open.
  void FillList();

 protected:
  afx_msg void OnDial();
  afx_msg void OnCloseCommand();
  afx_msg void OnDelete();
  afx_msg void OnDeleteAll();
  afx_msg void OnSaveContact();
  afx_msg void OnRefresh();
  afx_msg void OnFilterChange();
  afx_msg void OnListDoubleTap(NMHDR* header, LRESULT* result);
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu);
  afx_msg LRESULT OnStoreChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  // The first selected row, -1 (after the notice "select an item") when none.
  int SelectedRowOrNotice();
  void Dial(int action);
  // The store index of the record a row shows (its identity is the row's data);
  // -1 when the record has gone meanwhile.
  int RecordIndexOfRow(int row) const;

  const bool filtered_;
  const char* const log_name_;
  CCallLogStore* store_ = nullptr;
  CListCtrl list_;
  CImageList images_;  // the kinds' images, by kind
  CComboBox filter_box_;
  int filter_ = 0;
  bool filled_once_ = false;
  int action_ = kCallLogNothing;
  std::string number_;
  int call_type_ = 0;
  bool refill_posted_ = false;
  LogStoreSubscription subscription_;
};

class CCallLogDlg : public CCallLogListDlg {
 public:
  explicit CCallLogDlg(CWnd* parent = nullptr);
};

class CCallLogViewDlg : public CCallLogListDlg {
 public:
  explicit CCallLogViewDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
};

// Serves DialogLauncher::OpenCallLog: runs the call history (recent_only false)
// or the recent calls on store and returns the action; for kCallLogDialNow and
// kCallLogToDialEntry *number and *call_type hold the chosen row's. window is the
// keyset window (may be null in tests).
int RunCallLogDialog(CSoftphoneDlg* window, CCallLogStore* store, bool recent_only,
                     std::string* number, int* call_type);
