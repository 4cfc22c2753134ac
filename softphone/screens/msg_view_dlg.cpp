// The message history: filling the folders, opening, writing, resending,
// deleting, phrases, contacts, the menu state and the keys.
#include "softphone/screens/msg_view_dlg.h"

#include "platform/base/codepage.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/log_screen_services.h"
#include "softphone/screens/msg_phrase_dlg.h"
#include "softphone/screens/msg_read_dlg.h"
#include "softphone/screens/msg_send_dlg.h"

namespace {

// Shows the message store one folder at a time in a list and carries out the user's commands on
// it. FillList rebuilds the rows from the store and gives each row its record's identity as item
// data. Handlers that edit, open or delete a record turn that identity into an index when they
// need one, because indexes can shift while a modal dialog is open. Changes to messages go to the
// store first, then to Save, then to FillList. A store subscription posts a message to the dialog,
// so changes made elsewhere also end in FillList. The current folder decides which columns and
// commands apply.
constexpr UINT kMsgViewMenu = havrin::IDR_MSG_VIEW_MENU;
constexpr UINT kMsgViewToolbar = havrin::IDR_MSG_BAR;
constexpr UINT kStrNumber = 281;
constexpr UINT kStrName = 280;
constexpr UINT kStrDate = 306;
constexpr UINT kStrText = 148;
constexpr UINT kStrSelectItem = 307;
constexpr UINT kStrNewMessages = 308;
constexpr UINT kStrCountUnit = 309;
constexpr UINT kStrConfirmDelete = 172;
constexpr UINT kStrConfirmDeleteAll = 260;
constexpr UINT kStrCaption = 194;
constexpr UINT kStrEdited = 321;
constexpr UINT kStrSaved = 335;

// Posted to the dialog when the store changed while it is open.
constexpr UINT kMsgStoreChanged = WM_APP + 0x2C2;

enum MessageColumn { kColPosition = 0, kColNumber = 1, kColName = 2, kColDate = 3, kColText = 4 };
// The phrase list has two columns, so its text sits at index 1, where the other folders have the
// number. Code that reads a cell must check the folder first, or it takes a phrase for a phone
// number.
constexpr int kPhraseColText = 1;

CString PositionText(int position) {
  CString text;
  text.Format(u"%d", position);
  return text;
}

CString Wide(const std::string& ansi) { return CString(platform::AnsiToWide(ansi).c_str()); }

std::string Ansi(const CString& text) { return platform::WideToAnsi(text.GetString()); }

// "YYYYMMDDhhmm" as month "/" day " " hour ":" minute (with_year: year "/" first).
CString DateText(const std::string& date, bool with_year) {
  // The check keeps substr inside the string; a shorter date gives an empty cell. For example
  // "202403051430" becomes "03/05 14:30", or "2024/03/05 14:30" with the year; characters after
  // the twelfth are ignored.
  if (date.size() < 12) return CString();
  std::string shown = date.substr(4, 2) + "/" + date.substr(6, 2) + " " + date.substr(8, 2) + ":" + date.substr(10, 2);
  if (with_year) shown = date.substr(0, 4) + "/" + shown;
  return Wide(shown);
}

}  // namespace

BEGIN_MESSAGE_MAP(CMsgViewDlg, CLogScreenDlg)
  ON_COMMAND(kCmdMsgViewWrite, &CMsgViewDlg::OnWrite)
  ON_COMMAND(kCmdMsgViewClose, &CMsgViewDlg::OnClose)
  ON_COMMAND(kCmdMsgViewRefresh, &CMsgViewDlg::OnRefresh)
  ON_COMMAND(kCmdMsgViewOpen, &CMsgViewDlg::OnOpen)
  ON_COMMAND(kCmdMsgViewResend, &CMsgViewDlg::OnResend)
  ON_COMMAND(kCmdMsgViewSaveContact, &CMsgViewDlg::OnSaveContact)
  ON_COMMAND(kCmdMsgViewDelete, &CMsgViewDlg::OnDelete)
  ON_COMMAND(kCmdMsgViewDeleteAll, &CMsgViewDlg::OnDeleteAll)
  ON_COMMAND(kCmdMsgViewPhrase, &CMsgViewDlg::OnPhrase)
  ON_CBN_SELCHANGE(kMsgViewFolder, &CMsgViewDlg::OnFolderChange)
  ON_NOTIFY(NM_DBLCLK, kMsgViewList, &CMsgViewDlg::OnListDoubleTap)
  ON_WM_INITMENUPOPUP()
  ON_MESSAGE(kMsgStoreChanged, &CMsgViewDlg::OnStoreChanged)
END_MESSAGE_MAP()

CMsgViewDlg::CMsgViewDlg(CWnd* parent) : CLogScreenDlg(kMsgViewTemplate, parent) {}

BOOL CMsgViewDlg::OnInitDialog() {
  CLogScreenDlg::OnInitDialog();
  UseLogWindowTitle();
  SetUpCommandBar(kMsgViewMenu, kMsgViewToolbar);
  folder_box_.SubclassDlgItem(kMsgViewFolder, this);
  // Setting the selection from code sends no CBN_SELCHANGE, so OnFolderChange does not run here
  // and the list is filled explicitly below.
  folder_box_.SetCurSel(folder_);
  list_.SubclassDlgItem(kMsgViewList, this);
  list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // 16-pixel images of the kinds, white transparent; a row's image is its kind.
  images_.Create(havrin::IDB_MSG_KINDS, 16, 1, RGB(255, 255, 255));
  list_.SetImageList(&images_, LVSIL_SMALL);
  FillList();
  if (store_ != nullptr) {
    // The callback only posts a message, so the refill runs later from the message loop and not in
    // the middle of the store's change. While one refill is pending, further changes add no second
    // one. If posting fails the flag stays false, and the next change tries again.
    subscription_.Reset(store_, [this] {
      if (refill_posted_ || GetSafeHwnd() == nullptr) return;
      refill_posted_ = ::PostMessageW(m_hWnd, kMsgStoreChanged, 0, 0) != FALSE;
    });
  }
  EndOpenerWaitCursor();
  return TRUE;
}

LRESULT CMsgViewDlg::OnStoreChanged(WPARAM, LPARAM) {
  // Cleared before the refill, so that a change arriving from here on can post a new message.
  refill_posted_ = false;
  FillList();
  return 0;
}

MsgFolder CMsgViewDlg::CurrentFolder() const {
  switch (folder_) {
    case kMsgFolderSent:
      return MsgFolder::kSent;
    case kMsgFolderPhrases:
      return MsgFolder::kPhrases;
    default:
      return MsgFolder::kReceived;
  }
}

int CMsgViewDlg::FolderRecords(MsgLogRecord** records) const {
  *records = nullptr;
  if (store_ == nullptr) return 0;
  switch (folder_) {
    case kMsgFolderSent:
      // The call returns the count and points records at the list; FillList uses that pointer only
      // while it builds the rows.
      return store_->GetSentList(records);
    case kMsgFolderPhrases:
      return store_->GetPhraseList(records);
    default:
      return store_->GetRecvList(records);
  }
}

void CMsgViewDlg::FillList() {
  // The selection is remembered as a record identity before the rows are deleted, because the same
  // record may land on another row afterwards. 0 stands for no selection.
  const int selected_row = SelectedRow();
  const LogRecordId selected = selected_row >= 0 ? static_cast<LogRecordId>(list_.GetItemData(selected_row)) : 0;
  list_.DeleteAllItems();
  // Column 0 is deleted until no column is left, since the phrase folder and the message folders
  // have different sets of columns.
  while (list_.DeleteColumn(0)) {
  }
  if (folder_ == kMsgFolderPhrases) {
    list_.InsertColumn(kColPosition, u"", LVCFMT_LEFT, 20);
    list_.InsertColumn(kPhraseColText, screens::ScreenText(kStrText), LVCFMT_LEFT, 200);
  } else {
    list_.InsertColumn(kColPosition, u"", LVCFMT_LEFT, 17);
    list_.InsertColumn(kColNumber, screens::ScreenText(kStrNumber), LVCFMT_LEFT, 70);
    list_.InsertColumn(kColName, screens::ScreenText(kStrName), LVCFMT_LEFT, 70);
    list_.InsertColumn(kColDate, screens::ScreenText(kStrDate), LVCFMT_LEFT, 80);
    list_.InsertColumn(kColText, screens::ScreenText(kStrText), LVCFMT_LEFT, 60);
  }
  MsgLogRecord* records = nullptr;
  const int count = FolderRecords(&records);
  LogScreenServices* services = GetLogScreenServices();
  const LookupBatch lookups;  // the contacts open once for every row
  for (int position = 1; position <= count; ++position) {
    // The store's list is walked from its end, so the newest record comes first. With three
    // records, position 1 takes index 2 and goes to row 0, and position 3 takes index 0 and goes
    // to row 2.
    const int index = count - position;
    const MsgLogRecord& record = records[index];
    const int row = position - 1;
    list_.InsertItem(row, PositionText(position), record.Kind());
    // The row keeps the identity and not the index, because an index stops matching as soon as a
    // record before it is removed.
    const LogRecordId id = store_->RecordId(CurrentFolder(), index);
    list_.SetItemData(row, static_cast<DWORD_PTR>(id));
    if (selected != 0 && id == selected) {
      list_.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    if (folder_ == kMsgFolderPhrases) {
      list_.SetItemText(row, kPhraseColText, Wide(record.Text()));
      continue;
    }
    const std::string number = record.Number();
    std::string name;
    int kind = 4;
    // The name is looked up on each refill, so a contact saved since the last one shows up.
    // Without a name the cell stays empty, which OnInitMenuPopup takes as the sign that the number
    // can be saved.
    services->FindByNum(number.c_str(), &name, &kind);
    CString shown_name = Wide(name);
    shown_name.Trim();
    list_.SetItemText(row, kColNumber, Wide(number));
    list_.SetItemText(row, kColName, shown_name);
    list_.SetItemText(row, kColDate, DateText(record.DateTime(), false));
    list_.SetItemText(row, kColText, Wide(record.Text()));
  }
  RefreshCount();
}

void CMsgViewDlg::RefreshCount() {
  // The line stays empty outside the received folder or without a store, and writing it then
  // clears a count left from the folder shown before.
  CString line;
  if (folder_ == kMsgFolderReceived && store_ != nullptr) {
    line.Format(u"%s: %d%s", screens::ScreenText(kStrNewMessages).GetString(), store_->GetUnreadCount(),
                screens::ScreenText(kStrCountUnit).GetString());
  }
  SetDlgItemText(kMsgViewCount, line);
}

void CMsgViewDlg::Notice(UINT id, CWnd* parent, int timeout_ms) {
  GetLogScreenServices()->ShowNotice(m_hWnd, parent, screens::ScreenText(id), timeout_ms, 3, 1);
}

int CMsgViewDlg::SelectedRow() const {
  // With several rows selected this is the first of them; -1 means that none is.
  POSITION position = list_.GetFirstSelectedItemPosition();
  return position != nullptr ? list_.GetNextSelectedItem(position) : -1;
}

int CMsgViewDlg::SelectedRowOrNotice() {
  const int row = SelectedRow();
  if (row < 0) Notice(kStrSelectItem, nullptr, 2000);
  return row;
}

int CMsgViewDlg::RecordIndexOfRow(int row) const {
  if (store_ == nullptr || row < 0) return -1;
  return store_->IndexOfRecord(CurrentFolder(), static_cast<LogRecordId>(list_.GetItemData(row)));
}

// A null result is allowed for the write dialog: CMsgSendDlg then falls back to the application's
// main window.
HWND CMsgViewDlg::SendTarget() const { return window_ != nullptr ? window_->GetSafeHwnd() : nullptr; }

bool CMsgViewDlg::EditPhrase(int row) {
  if (store_ == nullptr) return false;
  const LogRecordId id = static_cast<LogRecordId>(list_.GetItemData(row));
  CPhraseEditDlg edit(this);
  edit.SetText(list_.GetItemText(row, kPhraseColText));
  if (edit.DoModal() != IDOK) return false;
  // The store may have changed while the editor was open: the phrase is found
  // again by its identity.
  const int index = store_->IndexOfRecord(MsgFolder::kPhrases, id);
  const std::string text = Ansi(edit.Text());
  // A result of 0 means that nothing was replaced, for instance because the phrase is gone. Then
  // nothing is saved, the list is refilled to show the store as it is, and the caller gives no
  // "edited" notice.
  if (store_->ReplacePhrase(index, MakeMsgLogRecord(kMsgKindPhrase, text)) == 0) {
    FillList();
    return false;
  }
  store_->Save();
  FillList();
  DebugLog("nSaveEditMsgIndex[%d], body[%s]", index, text.c_str());
  return true;
}

// The phrase folder opens the editor instead of the reader. marks_read is true for a double tap
// and false for the open command, which leaves the unread state alone.
void CMsgViewDlg::OpenRow(int row, bool marks_read) {
  if (store_ == nullptr) return;
  if (folder_ == kMsgFolderPhrases) {
    if (EditPhrase(row)) Notice(kStrEdited, this, 2000);
    return;
  }
  const MsgFolder folder = CurrentFolder();
  const LogRecordId id = static_cast<LogRecordId>(list_.GetItemData(row));
  const int index = store_->IndexOfRecord(folder, id);
  MsgLogRecord* record = nullptr;
  const int found = folder == MsgFolder::kSent ? store_->GetSentMsg(index, &record) : store_->GetRecvMsg(index, &record);
  // The row may show a record that the store no longer has; the refill then brings the list up to
  // date instead of opening anything.
  if (index < 0 || found == 0 || record == nullptr) {
    FillList();
    return;
  }
  CMsgReadDlg read(this);
  // The dialog is given newly converted strings, and record is not used again after DoModal, when
  // the store may have moved or removed what it points to.
  read.SetMessage(Wide(record->Number()), Wide(record->Name()), Wide(record->Text()),
                  DateText(record->DateTime(), true), folder == MsgFolder::kSent ? 1 : 0);
  read.SetTarget(SendTarget());
  read.DoModal();
  if (!marks_read || folder != MsgFolder::kReceived || store_->GetUnreadCount() <= 0) return;
  // A reply or a new message may have moved the record while it was shown.
  const int now = store_->IndexOfRecord(folder, id);
  if (now < 0) return;
  store_->SetRecvRead(now, 1);  // the last one read puts the window's indicator out
  store_->Save();
  FillList();
}

void CMsgViewDlg::OnOpen() {
  const int row = SelectedRowOrNotice();
  if (row >= 0) OpenRow(row, false);
}

void CMsgViewDlg::OnListDoubleTap(NMHDR*, LRESULT* result) {
  const int row = SelectedRowOrNotice();
  if (row >= 0) OpenRow(row, true);
  if (result != nullptr) *result = 0;
}

void CMsgViewDlg::OnWrite() {
  CMsgSendDlg send(this);
  const int row = SelectedRow();
  if (row >= 0) {
    // A selected phrase becomes the text of the new message; in the other folders the selected row
    // supplies the addressee's number, which makes it an answer. Without a selection the dialog
    // opens empty.
    if (folder_ == kMsgFolderPhrases) {
      send.SetText(list_.GetItemText(row, kPhraseColText));
    } else {
      send.SetNumber(list_.GetItemText(row, kColNumber));
    }
  }
  send.SetTarget(SendTarget());
  send.DoModal();
  // What was sent is stored by the keyset window: the folder shows it.
  FillList();
}

void CMsgViewDlg::OnResend() {
  CMsgSendDlg send(this);
  const int row = SelectedRow();
  // Number and text are taken from the row's cells and only preset the write dialog, so the user
  // can still change them or cancel. A phrase has no number, so in that folder the dialog opens
  // empty.
  if (row >= 0 && folder_ != kMsgFolderPhrases) {
    send.SetNumber(list_.GetItemText(row, kColNumber));
    send.SetText(list_.GetItemText(row, kColText));
  }
  send.SetTarget(SendTarget());
  send.DoModal();
  // What was sent is stored by the keyset window: the folder shows it.
  FillList();
}

void CMsgViewDlg::OnClose() { EndDialog(IDCANCEL); }

void CMsgViewDlg::OnRefresh() { FillList(); }

void CMsgViewDlg::OnFolderChange() {
  const int folder = folder_box_.GetCurSel();
  // The entries of the box must stand in the order of MsgViewFolder, because the selected position
  // is used directly as the folder. No selection gives -1, which falls back to the received
  // folder.
  folder_ = folder >= kMsgFolderReceived && folder <= kMsgFolderPhrases ? folder : kMsgFolderReceived;
  FillList();
}

void CMsgViewDlg::OnDelete() {
  const int row = SelectedRowOrNotice();
  if (row < 0 || store_ == nullptr) return;
  // Folder and identity are taken before the question, while the row is still the one the user
  // chose; a refill during the question may rebuild the rows.
  const MsgFolder folder = CurrentFolder();
  const LogRecordId id = static_cast<LogRecordId>(list_.GetItemData(row));
  if (::MessageBoxW(m_hWnd, screens::ScreenText(kStrConfirmDelete), screens::ScreenText(kStrCaption), MB_YESNO) != IDYES) {
    return;
  }
  // Found by identity after the question: the store may have changed meanwhile.
  const int index = store_->IndexOfRecord(folder, id);
  int deleted = 0;
  switch (folder) {
    case MsgFolder::kSent:
      deleted = store_->DeleteSentMsg(index);
      break;
    case MsgFolder::kPhrases:
      deleted = store_->DeletePhrase(index);
      break;
    default:
      deleted = store_->DeleteRecvMsg(index);
      break;
  }
  // The file is written only when a record was really removed.
  if (deleted != 0) store_->Save();
  // The positions count 1, 2, 3 ... from the newest again.
  FillList();
}

void CMsgViewDlg::OnDeleteAll() {
  if (::MessageBoxW(m_hWnd, screens::ScreenText(kStrConfirmDeleteAll), screens::ScreenText(kStrCaption),
                    MB_YESNO | MB_ICONSTOP) != IDYES) {
    return;
  }
  if (store_ == nullptr) return;
  // All three folders are emptied, the phrases too, whichever one is shown. One Save after the
  // three calls writes the result.
  store_->RemoveAllRecv();
  store_->RemoveAllSent();
  store_->RemoveAllPhrases();
  store_->Save();
  FillList();
}

void CMsgViewDlg::OnSaveContact() {
  const int row = SelectedRowOrNotice();
  // Column 1 of a phrase row holds its text and not a number, so phrases are turned away here.
  if (row < 0 || folder_ == kMsgFolderPhrases) return;
  const std::string number = Ansi(list_.GetItemText(row, kColNumber));
  LogScreenServices* services = GetLogScreenServices();
  bool saved = false;
  // The return value tells whether the dialog was confirmed, and saved tells whether the contact
  // was stored. Cancelling ends quietly; a confirmed dialog gives a success or failure notice.
  if (services->AddContact(u"연락처 저장", number, &saved) != IDOK) return;
  services->ShowNotice(m_hWnd, nullptr, saved ? u"Save Success" : u"Save Failed", 1500, 3, 1);
  FillList();
}

void CMsgViewDlg::OnPhrase() {
  if (folder_ != kMsgFolderPhrases || store_ == nullptr) return;
  const int row = SelectedRow();
  // The selection decides between the two uses of this command: with a row selected that phrase is
  // edited, without one a new phrase is added.
  if (row >= 0) {
    if (EditPhrase(row)) Notice(kStrEdited, this, 2000);
  } else {
    CPhraseEditDlg edit(this);
    if (edit.DoModal() == IDOK) {
      const std::string text = Ansi(edit.Text());
      store_->AddPhrase(MakeMsgLogRecord(kMsgKindPhrase, text));
      store_->Save();
      DebugLog("nSaveNewMsgCount[%d], body[%s]", store_->GetPhraseCount(), text.c_str());
      Notice(kStrSaved, nullptr, 2000);
    }
  }
  FillList();
}

void CMsgViewDlg::OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu) {
  CLogScreenDlg::OnInitMenuPopup(popup, index, system_menu);
  if (popup == nullptr) return;
  // All four commands start out grayed and are enabled only where they apply. In the phrase folder
  // the phrase command is available, and delete too when a row is selected. In the message folders
  // a selected row enables delete and resend, and saving a contact only if the name cell is blank.
  UINT save = MF_GRAYED;
  UINT remove = MF_GRAYED;
  UINT resend = MF_GRAYED;
  UINT phrase = MF_GRAYED;
  const int row = SelectedRow();
  if (folder_ == kMsgFolderPhrases) {
    if (row >= 0) remove = MF_ENABLED;
    phrase = MF_ENABLED;
  } else if (row >= 0) {
    remove = MF_ENABLED;
    resend = MF_ENABLED;
    CString name = list_.GetItemText(row, kColName);
    name.Trim();
    if (name.IsEmpty()) save = MF_ENABLED;
  }
  popup->EnableMenuItem(kCmdMsgViewSaveContact, MF_BYCOMMAND | save);
  popup->EnableMenuItem(kCmdMsgViewDelete, MF_BYCOMMAND | remove);
  popup->EnableMenuItem(kCmdMsgViewResend, MF_BYCOMMAND | resend);
  popup->EnableMenuItem(kCmdMsgViewPhrase, MF_BYCOMMAND | phrase);
}

BOOL CMsgViewDlg::PreTranslateMessage(MSG* message) {
  // This sees keys before the focused control does, so they work wherever the focus is in the
  // dialog. Returning TRUE consumes the key. Delete and Backspace close the history here; they do
  // not delete a message.
  if (message->message == WM_KEYDOWN) {
    DebugLog("[CMsgViewDlg]PreTranslateMessage_Down : wParam : 0x%02x,  lParam : 0x%02x \n",
             static_cast<unsigned>(message->wParam), static_cast<unsigned>(message->lParam));
    switch (message->wParam) {
      case VK_RETURN:
        GetLogScreenServices()->KeyBeep();
        OnWrite();
        return TRUE;
      case VK_DELETE:
      case VK_BACK:
        EndDialog(IDCANCEL);
        return TRUE;
      default:
        break;
    }
  } else if (message->message == WM_KEYUP) {
    DebugLog("[CMsgViewDlg]PreTranslateMessage_Up : wParam : 0x%02x,  lParam : 0x%02x \n",
             static_cast<unsigned>(message->wParam), static_cast<unsigned>(message->lParam));
    // F3 and F4 act on release, unlike the keys above, which act when pressed.
    switch (message->wParam) {
      case VK_F3:
        GetLogScreenServices()->KeyBeep();
        OnWrite();
        return TRUE;
      case VK_F4:
        EndDialog(IDCANCEL);
        return TRUE;
      default:
        break;
    }
  }
  return CLogScreenDlg::PreTranslateMessage(message);
}

int RunMessageHistoryDialog(CSoftphoneDlg* window, CMsgLogStore* store) {
  if (AfxGetApp() != nullptr) AfxGetApp()->BeginWaitCursor();
  // Store and window are set before DoModal because OnInitDialog already fills the list and
  // subscribes to the store. The wait cursor started above is ended there too.
  CMsgViewDlg dialog(window);
  dialog.SetStore(store);
  dialog.SetWindow(window);
  dialog.DoModal();
  return IDCANCEL;
}
