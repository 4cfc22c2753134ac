// The contact form: placeholder, preset number, field icons and the save.
#include "softphone/screens/contact_add_page.h"

#include <algorithm>
#include <iterator>

#include "platform/contacts/pocket_outlook.h"
#include "platform/gdi/afx_gdi.h"
#include "platform/gdi/afx_window_dc.h"
#include "resources/havrin/resource_ids.h"

using namespace havrin;

namespace {

// Icon pixels of this colour are left out by TransparentBlt in OnPaint, so the form's background
// shows through.
constexpr COLORREF kIconMask = RGB(255, 0, 255);
constexpr int kIconSize = 16;
constexpr int kIconLeft = 10;

// Each icon and the label of its field.
struct FieldIcon {
  int bitmap;
  int label;
};
// The first name has no icon, so this table has seven entries against the eight of kEdits.
constexpr FieldIcon kIcons[] = {
    {IDB_FIELD_LAST_NAME, IDC_CONTACT_LAST_NAME_LABEL}, {IDB_FIELD_HOME, IDC_CONTACT_HOME_LABEL},
    {IDB_FIELD_HOME2, IDC_CONTACT_HOME2_LABEL},         {IDB_FIELD_MOBILE, IDC_CONTACT_MOBILE_LABEL},
    {IDB_FIELD_OFFICE, IDC_CONTACT_OFFICE_LABEL},       {IDB_FIELD_EMAIL, IDC_CONTACT_EMAIL_LABEL},
    {IDB_FIELD_MEMO, IDC_CONTACT_MEMO_LABEL},
};

// The form's edits, stretched with its width.
constexpr int kEdits[] = {IDC_CONTACT_LAST_NAME, IDC_CONTACT_FIRST_NAME, IDC_CONTACT_HOME,
                          IDC_CONTACT_MOBILE,    IDC_CONTACT_OFFICE,     IDC_CONTACT_HOME2,
                          IDC_CONTACT_EMAIL,     IDC_CONTACT_MEMO};
// The narrowest an edit becomes.
constexpr int kMinEditWidth = 16;

// Builds the string from the stored length, so the text is not searched for a terminator.
std::u16string ToText(const CString& text) {
  return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

}  // namespace

IMPLEMENT_DYNCREATE(CPoomContactAddPropertyPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CPoomContactAddPropertyPage, CPropertyPage)
  ON_WM_PAINT()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CPoomContactAddPropertyPage::CPoomContactAddPropertyPage()
    : CPropertyPage(IDD_CONTACT_ADD_PAGE) {}

// Stores the text without touching the control, so it must be called before the window is created:
// OnInitDialog reads it once. Null counts as an empty number.
void CPoomContactAddPropertyPage::SetNumber(LPCWSTR text) {
  m_strNumber = text != nullptr ? text : u"";
  m_strNumber.TrimRight();
}

// Measures the edits while the form still has its template layout, then fills in the preset texts.
// With a client width of 240, an edit that ends at 230 gets a margin of 10, and OnSize later ends
// it at 290 when the form becomes 300 wide.
BOOL CPoomContactAddPropertyPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // m_editMargins is indexed by the position in kEdits, so both must have the same length, and an
  // edit added to the table needs kEditCount raised too.
  static_assert(std::size(kEdits) == kEditCount);
  RECT client{};
  GetClientRect(&client);
  for (size_t i = 0; i < std::size(kEdits); ++i) {
    RECT edit{};
    // A control missing from the template keeps margin 0, which is never used because OnSize skips
    // it as well.
    if (CWnd* control = GetDlgItem(kEdits[i])) {
      control->GetWindowRect(&edit);
      ScreenToClient(&edit);
      m_editMargins[i] = client.right - edit.right;
    }
  }
  // Until this is set, OnSize leaves the edits alone. With the initial zero margins it would
  // stretch them to the form's right edge, and the template's margins could no longer be measured.
  m_bMarginsKnown = true;
  SetDlgItemText(IDC_CONTACT_LAST_NAME, kUnknownName);
  SetDlgItemText(IDC_CONTACT_OFFICE, m_strNumber);
  CWnd* last_name = GetDlgItem(IDC_CONTACT_LAST_NAME);
  if (last_name != nullptr) last_name->SetFocus();
  return FALSE;  // the focus is set
}

// Runs in both directions, but the length is checked only when controls are read into members, and
// not after an earlier failure, so the user gets one box at a time. A memo of 1023 characters
// passes and one of 1024 fails.
void CPoomContactAddPropertyPage::DoDataExchange(CDataExchange* exchange) {
  CPropertyPage::DoDataExchange(exchange);
  DDX_Text(exchange, IDC_CONTACT_MEMO, m_strMemo);
  if (exchange->m_bSaveAndValidate && !exchange->m_bFail &&
      m_strMemo.GetLength() > kMaxMemoChars) {
    MessageBox(u"Please enter no more than 1023 characters.", nullptr, MB_ICONEXCLAMATION);
    // Names the memo as the control at fault before the exchange is marked as failed.
    exchange->PrepareEditCtrl(IDC_CONTACT_MEMO);
    exchange->Fail();
  }
}

// FALSE leaves the key message unhandled here, so the frame can act on the key's release. The
// press is declined too, so that the form does not react to half of the keystroke.
BOOL CPoomContactAddPropertyPage::PreTranslateMessage(MSG* message) {
  if ((message->message == WM_KEYDOWN || message->message == WM_KEYUP) &&
      (message->wParam == VK_TTALK || message->wParam == VK_TEND)) {
    return FALSE;
  }
  return CPropertyPage::PreTranslateMessage(message);
}

void CPoomContactAddPropertyPage::OnPaint() {
  CPaintDC dc(this);
  CDC memory;
  if (!memory.CreateCompatibleDC(&dc)) return;
  for (const FieldIcon& icon : kIcons) {
    CWnd* label = GetDlgItem(icon.label);
    CBitmap bitmap;
    if (label == nullptr || !bitmap.LoadBitmap(icon.bitmap)) continue;
    RECT where{};
    // The label's place is read on every paint, so the icon follows its label wherever the layout
    // has put it.
    label->GetWindowRect(&where);
    ScreenToClient(&where);
    CBitmap* old = memory.SelectObject(&bitmap);
    dc.TransparentBlt(kIconLeft, where.top, kIconSize, kIconSize, &memory, 0, 0, kIconSize,
                      kIconSize, kIconMask);
    // The bitmap must leave the memory DC before it is destroyed at the end of this pass, because
    // GDI does not delete a bitmap that is still selected.
    memory.SelectObject(old);
  }
}

void CPoomContactAddPropertyPage::OnSize(UINT type, int cx, int cy) {
  CPropertyPage::OnSize(type, cx, cy);
  if (!m_bMarginsKnown) return;
  for (size_t i = 0; i < std::size(kEdits); ++i) {
    CWnd* control = GetDlgItem(kEdits[i]);
    if (control == nullptr) continue;
    RECT edit{};
    control->GetWindowRect(&edit);
    ScreenToClient(&edit);
    // With margin 10 and left edge 60, a width of 240 gives a right edge of 230. A width of 20
    // would give 10, left of the edit itself, so the minimum applies and the edge becomes 76.
    const int right = std::max(cx - m_editMargins[i], static_cast<int>(edit.left) + kMinEditWidth);
    // An edit already at its place is not moved, which spares a needless repaint.
    if (right == edit.right) continue;
    control->MoveWindow(edit.left, edit.top, right - edit.left, edit.bottom - edit.top);
  }
}

// Blanks at the start of a field are kept; only those at the end are dropped.
CString CPoomContactAddPropertyPage::FieldText(int id) const {
  CString text;
  GetDlgItemText(id, text);
  text.TrimRight();
  return text;
}

// The flag starts as true and each failing step clears it, so a later attempt is not held back by
// the result of an earlier one.
void CPoomContactAddPropertyPage::SaveContact() {
  m_bSaved = true;
  platform::contacts::PocketOutlookApp app;
  if (!app.Logon(m_hWnd)) {
    m_bSaved = false;
    return;
  }
  std::unique_ptr<platform::contacts::ContactsFolder> folder =
      app.GetDefaultFolder(platform::contacts::olFolderContacts);
  if (folder == nullptr) {
    m_bSaved = false;
    return;
  }
  // The fields are filled in on this local item, which is handed to the folder by Save below.
  platform::contacts::ContactItem item = folder->AddItem();
  item.last_name = ToText(FieldText(IDC_CONTACT_LAST_NAME));
  item.first_name = ToText(FieldText(IDC_CONTACT_FIRST_NAME));
  item.home_telephone = ToText(FieldText(IDC_CONTACT_HOME));
  item.mobile_telephone = ToText(FieldText(IDC_CONTACT_MOBILE));
  // The office field was preset with the number given to SetNumber, so that number is stored here
  // unless the user changed it.
  item.business_telephone = ToText(FieldText(IDC_CONTACT_OFFICE));
  item.home2_telephone = ToText(FieldText(IDC_CONTACT_HOME2));
  item.email1_address = ToText(FieldText(IDC_CONTACT_EMAIL));
  // A contact the store refused is not reported as saved.
  if (!folder->Save(&item)) m_bSaved = false;
  app.Logoff();
}
