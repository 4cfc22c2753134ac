// CMsgViewDlg: the message history. Shows one folder of the message store at a
// time (received, sent or phrases), newest first, and lets the user read, answer,
// resend, delete one or all, keep and edit phrases and store a sender as a
// contact. Every change is saved to the message file at once. Window thread only;
// modal, a stack object of the opener.
#pragma once

#include "platform/gdi/afx_gdi.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/screens/log_screen_dlg.h"
#include "softphone/screens/msg_log_store.h"

class CSoftphoneDlg;

// The dialog's resources, named after the resource library's ids.
inline constexpr UINT kMsgViewTemplate = havrin::IDD_MSG_VIEW;
inline constexpr int kMsgViewList = havrin::IDC_MSGVIEW_LIST;
inline constexpr int kMsgViewFolder = havrin::IDC_MSGVIEW_FOLDER;
inline constexpr int kMsgViewCount = havrin::IDC_MSGVIEW_COUNT;
inline constexpr UINT kCmdMsgViewWrite = havrin::ID_MSG_WRITE;
inline constexpr UINT kCmdMsgViewClose = havrin::ID_MSG_CLOSE;
inline constexpr UINT kCmdMsgViewRefresh = havrin::ID_MSG_REFRESH;
inline constexpr UINT kCmdMsgViewOpen = havrin::ID_MSG_OPEN;
inline constexpr UINT kCmdMsgViewResend = havrin::ID_MSG_RESEND;
inline constexpr UINT kCmdMsgViewSaveContact = havrin::ID_MSG_SAVE_CONTACT;
inline constexpr UINT kCmdMsgViewDelete = havrin::ID_MSG_DELETE;
inline constexpr UINT kCmdMsgViewDeleteAll = havrin::ID_MSG_DELETE_ALL;
inline constexpr UINT kCmdMsgViewPhrase = havrin::ID_MSG_PHRASE;

enum MsgViewFolder {
  kMsgFolderReceived = 0,
  kMsgFolderSent = 1,
  kMsgFolderPhrases = 2,
};

class CMsgViewDlg : public CLogScreenDlg {
 public:
  explicit CMsgViewDlg(CWnd* parent = nullptr);

  // The store shown and edited, kept alive by the opener; set before the dialog
  // runs. A null store shows empty folders.
  void SetStore(CMsgLogStore* store) { store_ = store; }
  // The keyset window: its message indicator is cleared when the last unread
  // message is read, and written messages go to it. May be null.
  void SetWindow(CSoftphoneDlg* window) { window_ = window; }

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* message) override;

  // Refills the list with the current folder and refreshes the count line; the
  // selected record stays selected while it is listed. The dialog also refills
  // whenever the store changes while it is open.
  void FillList();

 protected:
  afx_msg void OnWrite();
  afx_msg void OnClose();
  afx_msg void OnRefresh();
  afx_msg void OnOpen();
  afx_msg void OnResend();
  afx_msg void OnSaveContact();
  afx_msg void OnDelete();
  afx_msg void OnDeleteAll();
  afx_msg void OnPhrase();
  afx_msg void OnFolderChange();
  afx_msg void OnListDoubleTap(NMHDR* header, LRESULT* result);
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu);
  afx_msg LRESULT OnStoreChanged(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  // The folder's records and count (0 without a store).
  int FolderRecords(MsgLogRecord** records) const;
  int SelectedRow() const;
  // The selected row, or -1 after the notice "select an item".
  int SelectedRowOrNotice();
  MsgFolder CurrentFolder() const;
  // The store index of the record a row shows (its identity is the row's data);
  // -1 when the record has gone meanwhile.
  int RecordIndexOfRow(int row) const;
  void OpenRow(int row, bool marks_read);
  // Replaces the phrase of row with an edited text; false when cancelled.
  bool EditPhrase(int row);
  void RefreshCount();
  void Notice(UINT id, CWnd* parent, int timeout_ms);
  HWND SendTarget() const;

  CMsgLogStore* store_ = nullptr;
  CSoftphoneDlg* window_ = nullptr;
  CListCtrl list_;
  CImageList images_;  // the kinds' images, by kind
  CComboBox folder_box_;
  int folder_ = kMsgFolderReceived;
  bool refill_posted_ = false;
  LogStoreSubscription subscription_;
};

// Serves DialogLauncher::OpenMessageHistory: runs the message history on store
// (the keyset window's message store) and returns IDCANCEL when it closes.
int RunMessageHistoryDialog(CSoftphoneDlg* window, CMsgLogStore* store);
