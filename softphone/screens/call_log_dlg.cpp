// The call history and the recent calls: filling the list, dialling, deleting,
// saving to the contacts, the menu state and the keys.
#include "softphone/screens/call_log_dlg.h"

#include <cstdlib>

#include "platform/base/codepage.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/debug_log.h"
#include "softphone/screens/log_screen_services.h"

namespace {

constexpr UINT kCallLogMenu = havrin::IDR_CALLLOG_MENU;
constexpr UINT kCallLogToolbar = havrin::IDR_CALLLOG_BAR;
constexpr UINT kIconSoftphone = 1129;
constexpr UINT kStrNumber = 281;
constexpr UINT kStrName = 280;
constexpr UINT kStrDuration = 305;
constexpr UINT kStrDate = 306;
constexpr UINT kStrSelectItem = 307;
constexpr UINT kStrConfirmDeleteAll = 260;
constexpr UINT kStrNoticeCaption = 194;
// Limits the records walked, counted from the newest; the call history is not limited by it.
constexpr int kRecentRows = 30;
constexpr size_t kNumberBytes = 255;
// Posted to the dialog when the store changed while it is open.
constexpr UINT kMsgStoreChanged = WM_APP + 0x2C1;

// Which contact number matched, as the Type column shows it.
const char16_t* NumberKindText(int kind) {
  // FillList passes 4 for a number found in no contact, which falls to the default and leaves the
  // Type column empty.
  switch (kind) {
    case 0:
      return u"회사";
    case 1:
      return u"휴대폰";
    case 2:
      return u"집전화";
    case 3:
      return u"기타";
    default:
      return u"";
  }
}

// Also writes the call type into its hidden column, from which Dial reads it back as a number.
CString PositionText(int position) {
  CString text;
  text.Format(u"%d", position);
  return text;
}

// "MMSS" as minutes ":" seconds; empty when the field is cut short.
CString DurationText(const std::string& duration) {
  // "0130" gives "01:30"; anything after the fourth character is ignored.
  if (duration.size() < 4) return CString();
  return CString((duration.substr(0, 2) + ":" + duration.substr(2, 2)).c_str());
}

// "YYYYMMDDhhmm" as month "/" day " " hour ":" minute; empty when cut short.
CString DateText(const std::string& date) {
  // The year is left out: "202612170930" gives "12/17 09:30".
  if (date.size() < 12) return CString();
  return CString(
      (date.substr(4, 2) + "/" + date.substr(6, 2) + " " + date.substr(8, 2) + ":" + date.substr(10, 2))
          .c_str());
}

// filter is the index of the chosen entry in the filter box, so these cases have to follow the
// order of its entries. 0, and any value not listed, shows every kind.
bool Shown(int filter, int kind) {
  switch (filter) {
    case 1:
      return kind == kCallKindDialled;
    case 2:
      return kind == kCallKindReceived;
    case 3:
      return kind == kCallKindMissed;
    default:
      return true;
  }
}

}  // namespace

// Both dialogs use this map, as neither derived class adds one. Toolbar and menu commands arrive
// by id, and messages not listed go on to CLogScreenDlg's map.
BEGIN_MESSAGE_MAP(CCallLogListDlg, CLogScreenDlg)
  ON_COMMAND(kCmdCallLogDial, &CCallLogListDlg::OnDial)
  ON_COMMAND(kCmdCallLogClose, &CCallLogListDlg::OnCloseCommand)
  ON_COMMAND(kCmdCallLogDelete, &CCallLogListDlg::OnDelete)
  ON_COMMAND(kCmdCallLogDeleteAll, &CCallLogListDlg::OnDeleteAll)
  ON_COMMAND(kCmdCallLogSaveContact, &CCallLogListDlg::OnSaveContact)
  ON_COMMAND(kCmdCallLogRefresh, &CCallLogListDlg::OnRefresh)
  ON_CBN_SELCHANGE(kCallLogFilterControl, &CCallLogListDlg::OnFilterChange)
  ON_NOTIFY(NM_DBLCLK, kCallLogListControl, &CCallLogListDlg::OnListDoubleTap)
  ON_WM_INITMENUPOPUP()
  ON_MESSAGE(kMsgStoreChanged, &CCallLogListDlg::OnStoreChanged)
END_MESSAGE_MAP()

CCallLogListDlg::CCallLogListDlg(UINT template_id, bool filtered, CWnd* parent)
    : CLogScreenDlg(template_id, parent),
      filtered_(filtered),
      log_name_(filtered ? "[CallLogDlg]" : "[CallLogViewDlg]") {}

// true makes OnInitDialog attach the filter box, so this template must contain that control; the
// recent calls pass false and need none.
CCallLogDlg::CCallLogDlg(CWnd* parent) : CCallLogListDlg(kCallLogTemplate, true, parent) {}

CCallLogViewDlg::CCallLogViewDlg(CWnd* parent) : CCallLogListDlg(kCallLogViewTemplate, false, parent) {}

// The common set-up runs first and its result is handed back unchanged. The same icon is set as
// the large one (TRUE) and the small one (FALSE); when it cannot be loaded, the window keeps what
// it had.
BOOL CCallLogViewDlg::OnInitDialog() {
  const BOOL result = CCallLogListDlg::OnInitDialog();
  HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCE(kIconSoftphone));
  if (icon != nullptr) {
    SetIcon(icon, TRUE);
    SetIcon(icon, FALSE);
  }
  return result;
}

// The order matters: the controls are attached before they are used, the columns exist before
// FillList writes to them, and the filter has its first choice before FillList reads it. The store
// is watched only once the list has been filled.
BOOL CCallLogListDlg::OnInitDialog() {
  CLogScreenDlg::OnInitDialog();
  UseLogWindowTitle();
  SetUpCommandBar(kCallLogMenu, kCallLogToolbar);
  list_.SubclassDlgItem(kCallLogListControl, this);
  list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // 16-pixel images of the kinds, white transparent; a row's image is its kind.
  images_.Create(havrin::IDB_CALL_KINDS, 16, 1, RGB(255, 255, 255));
  list_.SetImageList(&images_, LVSIL_SMALL);
  // 17 wide, just enough for the 16-pixel image of the call's kind.
  list_.InsertColumn(kColPosition, u"", LVCFMT_LEFT, 17);
  list_.InsertColumn(kColNumber, screens::ScreenText(kStrNumber), LVCFMT_LEFT, 70);
  list_.InsertColumn(kColName, screens::ScreenText(kStrName), LVCFMT_LEFT, 70);
  list_.InsertColumn(kColType, u"Type", LVCFMT_LEFT, 60);
  list_.InsertColumn(kColDuration, screens::ScreenText(kStrDuration), LVCFMT_LEFT, 90);
  list_.InsertColumn(kColDate, screens::ScreenText(kStrDate), LVCFMT_LEFT, 100);
  // Zero width keeps the column out of sight; it carries each row's call type for Dial.
  list_.InsertColumn(kColCallType, u"CallType", LVCFMT_LEFT, 0);
  if (filtered_) {
    filter_box_.SubclassDlgItem(kCallLogFilterControl, this);
    // Setting the choice from code sends no CBN_SELCHANGE, so the first fill has to come from the
    // call below.
    filter_box_.SetCurSel(0);
  }
  FillList();
  if (store_ != nullptr) {
    // The callback only posts a message, so the list is not rebuilt in the middle of the store's
    // own change. refill_posted_ folds several changes into one refill, and a failed post leaves
    // it false so that the next change tries again. It captures this; subscription_ is the class's
    // last member and so is destroyed before the members the callback reads.
    subscription_.Reset(store_, [this] {
      if (refill_posted_ || GetSafeHwnd() == nullptr) return;
      refill_posted_ = ::PostMessageW(m_hWnd, kMsgStoreChanged, 0, 0) != FALSE;
    });
  }
  EndOpenerWaitCursor();
  return TRUE;
}

LRESULT CCallLogListDlg::OnStoreChanged(WPARAM, LPARAM) {
  // Cleared before the refill, so a change that arrives during it posts a new message instead of
  // being lost.
  refill_posted_ = false;
  FillList();
  return 0;
}

void CCallLogListDlg::FillList() {
  if (filtered_ && filter_box_.GetSafeHwnd() != nullptr) {
    // GetCurSel gives -1 when nothing is chosen; that, like any index past the known filters, is
    // taken as 0, all calls.
    filter_ = filter_box_.GetCurSel();
    if (filter_ < 0 || filter_ > 3) filter_ = 0;
  }
  // The selected record's id has to be read before DeleteAllItems removes the rows that hold it; 0
  // stands for no selection.
  LogRecordId selected = 0;
  POSITION selection = list_.GetFirstSelectedItemPosition();
  if (selection != nullptr) selected = static_cast<LogRecordId>(list_.GetItemData(list_.GetNextSelectedItem(selection)));
  list_.DeleteAllItems();
  if (store_ == nullptr) return;
  CallLogRecord* records = nullptr;
  const int count = store_->GetRecords(&records);
  // With 45 records the recent calls walk 30 positions, from index 44 down to 15; with 12 they
  // walk all 12.
  const int walked = filtered_ ? count : (count < kRecentRows ? count : kRecentRows);
  LogScreenServices* services = GetLogScreenServices();
  const LookupBatch lookups;  // the contacts open once for every row
  int row = 0;
  for (int position = 1; position <= walked; ++position) {
    // The store keeps the newest record last, so position 1 is index count - 1.
    const int index = count - position;
    const CallLogRecord& record = records[index];
    // A record left out still uses up its position: if the second newest is hidden, the rows read
    // 1, 3, 4. row counts only the rows inserted and so stays without gaps.
    if (filtered_ && !Shown(filter_, record.Kind())) continue;
    const std::string number = record.Number();
    std::string name;
    int kind = 4;
    // kind is set to 4 again on failure, so a value the lookup may have written is not shown as a
    // match.
    if (!services->FindByNum(number.c_str(), &name, &kind)) kind = 4;
    CString shown_name(name.c_str());
    shown_name.Trim();
    list_.InsertItem(row, PositionText(position), record.Kind());
    list_.SetItemText(row, kColNumber, CString(number.c_str()));
    list_.SetItemText(row, kColName, shown_name);
    list_.SetItemText(row, kColType, NumberKindText(kind));
    list_.SetItemText(row, kColDuration, DurationText(record.Duration()));
    list_.SetItemText(row, kColDate, DateText(record.DateTime()));
    list_.SetItemText(row, kColCallType, PositionText(record.CallType()));
    // The row keeps the record's id, not its index, because indices shift when records are
    // deleted. RecordIndexOfRow turns the id back into the current index.
    const LogRecordId id = store_->RecordId(index);
    list_.SetItemData(row, static_cast<DWORD_PTR>(id));
    if (selected != 0 && id == selected) {
      list_.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    ++row;
  }
  // Only the first fill selects the newest call. Later fills leave the list without a selection
  // when the selected record is gone, so a repeated delete does not run on into the next call. A
  // first fill with no rows counts too.
  if (!filled_once_) {
    filled_once_ = true;
    if (row > 0) list_.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
}

// Asks the store each time, so the index is right only until the store next changes and should be
// used at once.
int CCallLogListDlg::RecordIndexOfRow(int row) const {
  if (store_ == nullptr) return -1;
  return store_->IndexOfRecord(static_cast<LogRecordId>(list_.GetItemData(row)));
}

int CCallLogListDlg::SelectedRowOrNotice() {
  POSITION position = list_.GetFirstSelectedItemPosition();
  // GetNextSelectedItem returns the row the position stands for and then moves it on, so this is
  // the first selected row.
  if (position != nullptr) return list_.GetNextSelectedItem(position);
  GetLogScreenServices()->ShowNotice(m_hWnd, this, screens::ScreenText(kStrSelectItem), 2000, 3, 1);
  return -1;
}

// Does not dial itself: it keeps the row's number, call type and action for the opener and closes
// the dialog. With no row selected the notice is shown and the dialog stays open.
void CCallLogListDlg::Dial(int action) {
  const int row = SelectedRowOrNotice();
  if (row < 0) return;
  // Number and call type come from the row's text, not from the store, so the call shown is the
  // one dialled even when its record has just been removed.
  number_ = platform::WideToAnsi(list_.GetItemText(row, kColNumber).GetString());
  if (number_.size() > kNumberBytes) number_.resize(kNumberBytes);
  call_type_ = std::atoi(platform::WideToAnsi(list_.GetItemText(row, kColCallType).GetString()).c_str());
  action_ = action;
  // RunCallLogDialog ignores this value and goes by Action().
  EndDialog(-1);
}

void CCallLogListDlg::OnDial() { Dial(kCallLogDialNow); }

void CCallLogListDlg::OnListDoubleTap(NMHDR*, LRESULT* result) {
  // The tapped position is not looked at; the selected row is dialled, or the notice shown when
  // there is none.
  Dial(kCallLogDialNow);
  if (result != nullptr) *result = 0;
}

// action_ keeps its first value, kCallLogNothing, which tells the opener to do nothing.
void CCallLogListDlg::OnCloseCommand() { EndDialog(IDCANCEL); }

void CCallLogListDlg::OnDelete() {
  const int row = SelectedRowOrNotice();
  if (row < 0 || store_ == nullptr) return;
  // Looked up just before the delete, because the store may have changed since the list was
  // filled.
  const int index = RecordIndexOfRow(row);
  // A record that went meanwhile is not replaced by its neighbour: the list
  // shows the store again.
  if (index < 0 || store_->Delete(index) == 0) {
    FillList();
    return;
  }
  // Saved only after a delete that worked, so the file follows the store at once.
  store_->Save();
  // Every position counts from the newest again.
  FillList();
}

void CCallLogListDlg::OnDeleteAll() {
  const CString text = screens::ScreenText(kStrConfirmDeleteAll);
  const CString caption = screens::ScreenText(kStrNoticeCaption);
  // Any answer but Yes, a closed box included, leaves the log as it is.
  if (::MessageBoxW(m_hWnd, text, caption, MB_YESNO | MB_ICONSTOP) != IDYES) return;
  if (store_ == nullptr) return;
  store_->RemoveAll();
  store_->Save();
  FillList();
}

void CCallLogListDlg::OnSaveContact() {
  const int row = SelectedRowOrNotice();
  if (row < 0) return;
  const std::string number = platform::WideToAnsi(list_.GetItemText(row, kColNumber).GetString());
  LogScreenServices* services = GetLogScreenServices();
  bool saved = false;
  // A cancelled contact dialog ends here without a notice. After IDOK, saved alone decides which
  // notice is shown.
  if (services->AddContact(u"연락처 저장", number, &saved) != IDOK) return;
  services->ShowNotice(m_hWnd, nullptr, saved ? u"Save Success" : u"Save Failed", 1500, 3, 1);
  // The lookup runs again for every row, so a contact just added appears in the Name and Type
  // columns.
  FillList();
}

void CCallLogListDlg::OnRefresh() {
  // Checked here as well as in the menu state, so the command does nothing in the call history
  // however it arrives.
  if (!filtered_) FillList();
}

void CCallLogListDlg::OnFilterChange() { FillList(); }

// Runs each time a menu is about to open, so the items match the selection of that moment. Without
// a selected row both saving and deleting are greyed; with one, deleting is enabled and saving
// depends on the name.
void CCallLogListDlg::OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu) {
  CLogScreenDlg::OnInitMenuPopup(popup, index, system_menu);
  if (popup == nullptr) return;
  UINT save = MF_ENABLED;
  UINT remove = MF_ENABLED;
  POSITION position = list_.GetFirstSelectedItemPosition();
  if (position == nullptr) {
    save = MF_GRAYED;
    remove = MF_GRAYED;
  } else {
    // The Name column stands in for a new lookup: it is empty when no contact matched, and also
    // when the matching contact has a blank name.
    CString name = list_.GetItemText(list_.GetNextSelectedItem(position), kColName);
    name.TrimRight();
    if (!name.IsEmpty()) save = MF_GRAYED;  // already a contact
  }
  popup->EnableMenuItem(kCmdCallLogSaveContact, MF_BYCOMMAND | save);
  popup->EnableMenuItem(kCmdCallLogDelete, MF_BYCOMMAND | remove);
  // The call history does not touch this item, which keeps the state the base class or the menu
  // gave it.
  if (!filtered_) popup->EnableMenuItem(kCmdCallLogDeleteAll, MF_BYCOMMAND | MF_ENABLED);
  // Showing the list again is the recent calls' command: the call history follows
  // its filter.
  popup->EnableMenuItem(kCmdCallLogRefresh, MF_BYCOMMAND | (filtered_ ? MF_GRAYED : MF_ENABLED));
}

// Sees keys before the focused control does. TRUE marks a key as used, so the list never gets it;
// any other message goes on to the base class.
BOOL CCallLogListDlg::PreTranslateMessage(MSG* message) {
  if (message->message == WM_KEYDOWN) {
    // Both formats take the same three arguments, the dialog's log name filling the %s, so a
    // change to one has to be made to the other.
    DebugLog(filtered_ ? "%sPreTranslateMessage_Down : wParam : 0x%02x,  lParam : 0x%02x"
                       : "%sPreTranslateMessage_Down: wParam : 0x%02x,  lParam : 0x%02x ",
             log_name_, static_cast<unsigned>(message->wParam), static_cast<unsigned>(message->lParam));
    switch (message->wParam) {
      case VK_RETURN:
        GetLogScreenServices()->KeyBeep();
        // Enter hands the number to the dial entry instead of calling it. With no row selected
        // only the notice appears, but the key is still used up.
        Dial(kCallLogToDialEntry);
        return TRUE;
      case VK_DELETE:
      case VK_BACK:
      case VK_LEFT:
        GetLogScreenServices()->KeyBeep();
        EndDialog(IDCANCEL);
        return TRUE;
      default:
        break;
    }
  } else if (message->message == WM_KEYUP) {
    DebugLog(filtered_ ? "%sPreTranslateMessage_Up : wParam : 0x%02x,  lParam : 0x%02x"
                       : "%sPreTranslateMessage_Up: wParam : 0x%02x,  lParam : 0x%02x ",
             log_name_, static_cast<unsigned>(message->wParam), static_cast<unsigned>(message->lParam));
    switch (message->wParam) {
      // These two keys act on release, unlike those above: F3 calls the selected number at once,
      // F4 closes without a choice.
      case VK_F3:
        GetLogScreenServices()->KeyBeep();
        Dial(kCallLogDialNow);
        return TRUE;
      case VK_F4:
        GetLogScreenServices()->KeyBeep();
        EndDialog(IDCANCEL);
        return TRUE;
      default:
        break;
    }
  }
  return CLogScreenDlg::PreTranslateMessage(message);
}

int RunCallLogDialog(CSoftphoneDlg*, CCallLogStore* store, bool recent_only, std::string* number,
                     int* call_type) {
  // Starts the wait cursor for the time it takes to build and fill the list; OnInitDialog ends it
  // once the list is ready. There may be no application object, hence the test.
  if (AfxGetApp() != nullptr) AfxGetApp()->BeginWaitCursor();
  // Both objects are built, but only the chosen one gets the store and a window; the other is
  // destroyed unused.
  CCallLogDlg history;
  CCallLogViewDlg recent;
  CCallLogListDlg& dialog = recent_only ? static_cast<CCallLogListDlg&>(recent) : history;
  dialog.SetStore(store);
  dialog.DoModal();
  // Without a choice the outputs are left untouched, so the caller must look at the returned
  // action before using them.
  if (dialog.Action() == kCallLogNothing) return kCallLogNothing;
  if (number != nullptr) *number = dialog.Number();
  if (call_type != nullptr) *call_type = dialog.CallType();
  return dialog.Action();
}
