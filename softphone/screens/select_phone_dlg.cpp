// The number choice: rows of the contact's numbers, the dial line and its keys.
#include "softphone/screens/select_phone_dlg.h"

#include "platform/base/codepage.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/screen_text.h"

using namespace havrin;

namespace {

// Shows a contact's four numbers as radio rows and returns the one to dial. A click on a row goes
// through Choose, which records the number and writes it to the dial line; the Dial button and the
// Talk key go through OnDial, which reads that line back and keeps only dialable characters. Enter
// and Right skip the line and end with the number recorded last. RunSelectPhoneDialog fills the
// dialog in before it runs and turns an empty result into a cancel.
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kDialLineColour = 0x0000FF;  // red

// Radio button and number static of each row, by index.
constexpr int kRadios[] = {IDC_SELPHONE_OFFICE, IDC_SELPHONE_MOBILE, IDC_SELPHONE_HOME,
                           IDC_SELPHONE_OTHER};
// Both tables are indexed by kOffice to kOther, so their order must match those constants and
// NumberOf.
constexpr int kNumberStatics[] = {IDC_SELPHONE_OFFICE_NUMBER, IDC_SELPHONE_MOBILE_NUMBER,
                                  IDC_SELPHONE_HOME_NUMBER, IDC_SELPHONE_OTHER_NUMBER};
// The radio ids span this range.
constexpr int kFirstRadio = IDC_SELPHONE_MOBILE;  // 1176
constexpr int kLastRadio = IDC_SELPHONE_OTHER;    // 1179

// The row a shown dialog sets first: office, mobile, other, home.
constexpr int kShowOrder[] = {CSelectPhoneDlg::kOffice, CSelectPhoneDlg::kMobile,
                              CSelectPhoneDlg::kOther, CSelectPhoneDlg::kHome};

}  // namespace

BEGIN_MESSAGE_MAP(CSelectPhoneDlg, CSecondaryDlg)
  ON_WM_SHOWWINDOW()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_SELPHONE_OFFICE, &CSelectPhoneDlg::OnOffice)
  ON_BN_CLICKED(IDC_SELPHONE_MOBILE, &CSelectPhoneDlg::OnMobile)
  ON_BN_CLICKED(IDC_SELPHONE_HOME, &CSelectPhoneDlg::OnHome)
  ON_BN_CLICKED(IDC_SELPHONE_OTHER, &CSelectPhoneDlg::OnOther)
  ON_BN_CLICKED(IDC_SELPHONE_DIAL, &CSelectPhoneDlg::OnDial)
  ON_BN_CLICKED(IDC_SELPHONE_CANCEL, &CSelectPhoneDlg::OnCancelButton)
END_MESSAGE_MAP()

CSelectPhoneDlg::CSelectPhoneDlg(CWnd* parent)
    : CSecondaryDlg(IDD_SELECT_PHONE, parent), m_brushWhite(kWhite) {}

const CString& CSelectPhoneDlg::NumberOf(int index) const {
  switch (index) {
    case kOffice:
      return m_strOffice;
    case kMobile:
      return m_strMobile;
    case kHome:
      return m_strHome;
    // Every index other than the first three, -1 included, gives the other number.
    default:
      return m_strOther;
  }
}

BOOL CSelectPhoneDlg::OnInitDialog() {
  CSecondaryDlg::OnInitDialog();
  DumpWindowRects(this, "SelectPhone");
  SetWindowText(screens::ScreenText(IDS_SETTINGS_WINDOW));
  m_btnDial.SubclassDlgItem(IDC_SELPHONE_DIAL, this);
  m_btnCancel.SubclassDlgItem(IDC_SELPHONE_CANCEL, this);
  SetDlgItemText(IDC_SELPHONE_NAME, m_strName);
  for (int index = kOffice; index <= kOther; ++index) {
    SetDlgItemText(kNumberStatics[index], NumberOf(index));
    CWnd* radio = GetDlgItem(kRadios[index]);
    // A row without a number cannot be clicked, so Choose is not reached from it.
    if (radio != nullptr && NumberOf(index).IsEmpty()) radio->EnableWindow(FALSE);
  }
  CWnd* office = GetDlgItem(IDC_SELPHONE_OFFICE);
  if (office != nullptr) office->SetFocus();
  // The box only displays the option; its state is not read back when the dialog ends.
  CheckDlgButton(IDC_SELPHONE_PREFIX, m_bOutsideLinePrefix ? BST_CHECKED : BST_UNCHECKED);
  screens::EndWaitCursor();
  return FALSE;  // the focus is set
}

void CSelectPhoneDlg::OnShowWindow(BOOL show, UINT status) {
  CSecondaryDlg::OnShowWindow(show, status);
  // The first row is set on the first showing only; a later one must not replace the row the user
  // has picked.
  if (!show || m_bShownOnce) return;
  m_bShownOnce = true;
  // The first row with a number is set, but not chosen: the dial line stays as it is.
  for (int index : kShowOrder) {
    // The search follows kShowOrder, not the row order: a contact with only home and other numbers
    // gets the other row set.
    if (!NumberOf(index).IsEmpty()) {
      CheckRadioButton(kFirstRadio, kLastRadio, kRadios[index]);
      break;
    }
  }
}

HBRUSH CSelectPhoneDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CSecondaryDlg::OnCtlColor(dc, window, kind);
  screens::ColourTitleLine(dc, window);
  if (dc == nullptr || window == nullptr || window->m_hWnd == nullptr) return brush;
  const int id = window->GetDlgCtrlID();
  if (id == IDC_SELPHONE_NAME) {
    // The text background and the returned brush are both white, so the control is painted in one
    // colour. The brush is a member because it must still exist when the control uses it after
    // this handler returns.
    dc->SetTextColor(screens::kTitleTextColour);
    dc->SetBkColor(kWhite);
    return m_brushWhite;
  }
  if (id == IDC_SELPHONE_DIAL_NUMBER) {
    dc->SetTextColor(kDialLineColour);
    dc->SetBkColor(kWhite);
    return m_brushWhite;
  }
  return brush;
}

void CSelectPhoneDlg::Choose(int index) {
  // Index and number are recorded here as well as shown, because Enter and Right end the dialog
  // without reading the dial line.
  m_nChosen = index;
  m_strChosen = NumberOf(index);
  CString radio_text;
  GetDlgItemText(kRadios[index], radio_text);
  CString line;
  line.Format(u"%s : %s", static_cast<LPCWSTR>(radio_text), static_cast<LPCWSTR>(m_strChosen));
  SetDlgItemText(IDC_SELPHONE_DIAL_NUMBER, line);
}

void CSelectPhoneDlg::OnOffice() { Choose(kOffice); }
void CSelectPhoneDlg::OnMobile() { Choose(kMobile); }
void CSelectPhoneDlg::OnHome() { Choose(kHome); }
void CSelectPhoneDlg::OnOther() { Choose(kOther); }

void CSelectPhoneDlg::OnDial() {
  // Zero means that no radio is set, as for a contact whose four numbers are all empty.
  const int checked = GetCheckedRadioButton(kFirstRadio, kLastRadio);
  if (checked == 0) {
    m_nChosen = -1;
    EndDialog(IDCANCEL);
    return;
  }
  CString line;
  GetDlgItemText(IDC_SELPHONE_DIAL_NUMBER, line);
  // Dial on the row set at opening, before any row was chosen: that row's number.
  if (line.IsEmpty() && m_nChosen < 0) {
    // Choose fills the dial line for the row whose radio is set, and the line is then read again,
    // so both cases continue with the same text.
    for (int index = kOffice; index <= kOther; ++index) {
      if (kRadios[index] == checked) Choose(index);
    }
    GetDlgItemText(IDC_SELPHONE_DIAL_NUMBER, line);
  }
  std::string ansi = platform::WideToAnsi(std::u16string_view(line.GetString(), line.GetLength()));
  // The cut may fall inside a double-byte character. That does no harm to the result, since the
  // filter below drops both halves: CP949 trail bytes start at 0x41, above the digits, "#" and
  // "*".
  if (ansi.size() > static_cast<size_t>(kDialLineBytes)) ansi.resize(kDialLineBytes);
  CString digits;
  for (char c : ansi) {
    // A line whose number part reads "12-34#" adds "1234#"; the separators, spaces and letters are
    // dropped.
    if ((c >= '0' && c <= '9') || c == '#' || c == '*') digits += static_cast<WCHAR>(c);
  }
  // This replaces the number stored by Choose, so an edit in the dial line takes effect. It can be
  // empty, which RunSelectPhoneDialog treats as a cancel.
  m_strChosen = digits;
  EndDialog(IDOK);
}

void CSelectPhoneDlg::OnCancelButton() { EndDialog(IDCANCEL); }

void CSelectPhoneDlg::OnOK() { EndDialog(IDOK); }

void CSelectPhoneDlg::OnCancel() { EndDialog(IDCANCEL); }

// Keys are taken here before the focused control sees them, so Left and Right end the dialog even
// while the dial line has the focus.
BOOL CSelectPhoneDlg::PreTranslateMessage(MSG* message) {
  if (message->message == WM_KEYDOWN) {
    switch (message->wParam) {
      case VK_LEFT:
        EndDialog(IDCANCEL);
        return TRUE;
      case VK_RETURN:
      case VK_RIGHT:
        EndDialog(IDOK);
        return TRUE;
      default:
        break;
    }
  } else if (message->message == WM_KEYUP) {
    // The handset's Talk key dials, its End key closes, as in every dialog.
    if (message->wParam == VK_TTALK) {
      // Talk is handled before the base class, whose OnTalkKey would call OnOK and end the dialog
      // without reading the dial line.
      OnDial();
      return TRUE;
    }
    if (message->wParam == VK_TEND) {
      EndDialog(IDCANCEL);
      return TRUE;
    }
  }
  return CSecondaryDlg::PreTranslateMessage(message);
}

int RunSelectPhoneDialog(CSoftphoneDlg* window, const ContactRecord& contact,
                         std::u16string* chosen) {
  CSelectPhoneDlg dialog;
  dialog.SetContactName(contact.name.c_str());
  dialog.SetOfficeNumber(contact.office.c_str());
  dialog.SetMobileNumber(contact.mobile.c_str());
  dialog.SetHomeNumber(contact.home.c_str());
  dialog.SetOtherNumber(contact.other.c_str());
  // Without a window there are no options to read, and the box stays unchecked.
  dialog.SetOutsideLinePrefix(window != nullptr &&
                              window->m_tagLocalOption.bytes[local_option::kOutsideLinePrefix] == 1);
  // Nothing to dial (Enter before a row was chosen, a line without digits) is a
  // cancel: the keyset window never dials an empty number.
  if (dialog.DoModal() != IDOK || dialog.GetChosenNumber().IsEmpty()) return IDCANCEL;
  if (chosen != nullptr) {
    const CString& number = dialog.GetChosenNumber();
    // The text is copied out here because the dialog and its string end with this function.
    chosen->assign(number.GetString(), static_cast<size_t>(number.GetLength()));
  }
  return IDOK;
}
