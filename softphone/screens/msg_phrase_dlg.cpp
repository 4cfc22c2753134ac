// Choosing and editing phrases.
#include "softphone/screens/msg_phrase_dlg.h"

#include "resources/havrin/resource_ids.h"
#include "softphone/screens/msg_send_dlg.h"

namespace {

// Lists the stored phrases for picking one, and edits the text of a single phrase. Both dialogs
// leave their result in a member and end with IDOK, and the opener reads it afterwards; neither
// writes to the message store.
constexpr UINT kStrContent = 148;

}  // namespace

BEGIN_MESSAGE_MAP(CPhraseBoxDlg, CLogScreenDlg)
  ON_BN_CLICKED(kPhraseBoxChoose, &CPhraseBoxDlg::OnChoose)
  ON_NOTIFY(NM_DBLCLK, kPhraseBoxList, &CPhraseBoxDlg::OnListDoubleTap)
END_MESSAGE_MAP()

CPhraseBoxDlg::CPhraseBoxDlg(CWnd* parent)
    : CLogScreenDlg(kPhraseBoxTemplate, parent), store_(std::make_unique<CMsgLogStore>()) {}

CPhraseBoxDlg::~CPhraseBoxDlg() = default;

BOOL CPhraseBoxDlg::OnInitDialog() {
  CLogScreenDlg::OnInitDialog();
  UseLogWindowTitle();
  // list_ has no window until this call, so the list calls below must follow it.
  list_.SubclassDlgItem(kPhraseBoxList, this);
  list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  // 16-pixel images of the kinds, white transparent; a row's image is its kind.
  images_.Create(havrin::IDB_MSG_KINDS, 16, 1, RGB(255, 255, 255));
  list_.SetImageList(&images_, LVSIL_SMALL);
  list_.InsertColumn(0, u"", LVCFMT_LEFT, 17);
  list_.InsertColumn(1, screens::ScreenText(kStrContent), LVCFMT_LEFT, 200);
  MsgLogRecord* phrases = nullptr;
  const int count = store_->GetPhraseList(&phrases);
  // Shows the newest phrase first: with three phrases, row 0 holds phrases[2] and row 2 holds
  // phrases[0]. A row number is therefore not a store index.
  for (int position = 1; position <= count; ++position) {
    const MsgLogRecord& phrase = phrases[count - position];
    CString number;
    number.Format(u"%d", position);
    const int row = list_.InsertItem(position - 1, number, phrase.Kind());
    list_.SetItemText(row, 1, CString(phrase.Text().c_str()));
  }
  EndOpenerWaitCursor();
  return TRUE;
}

void CPhraseBoxDlg::OnChoose() {
  // Emptied first, so with no row selected the dialog still ends with IDOK but gives an empty
  // text.
  chosen_.Empty();
  POSITION position = list_.GetFirstSelectedItemPosition();
  if (position != nullptr) chosen_ = list_.GetItemText(list_.GetNextSelectedItem(position), 1);
  EndDialog(IDOK);
}

// A double tap beside the rows arrives here as well and closes the dialog in the same way.
void CPhraseBoxDlg::OnListDoubleTap(NMHDR*, LRESULT* result) {
  OnChoose();
  if (result != nullptr) *result = 0;
}

BEGIN_MESSAGE_MAP(CPhraseEditDlg, CLogScreenDlg)
  ON_BN_CLICKED(kPhraseEditSave, &CPhraseEditDlg::OnSave)
END_MESSAGE_MAP()

CPhraseEditDlg::CPhraseEditDlg(CWnd* parent) : CLogScreenDlg(kPhraseEditTemplate, parent) {}

BOOL CPhraseEditDlg::OnInitDialog() {
  CLogScreenDlg::OnInitDialog();
  screens::LimitEditToField(this, kPhraseEditText, kMsgTextBytes);
  SetDlgItemText(kPhraseEditText, text_);
  EndOpenerWaitCursor();
  return TRUE;
}

void CPhraseEditDlg::OnSave() {
  // text_ changes only here, so leaving without saving keeps the text given to SetText.
  GetDlgItemText(kPhraseEditText, text_);
  EndDialog(IDOK);
}
