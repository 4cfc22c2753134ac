// The contact frame: title band, container, command bar and the keys.
#include "softphone/screens/contact_add_dlg.h"

#include "platform/base/codepage.h"
#include "platform/gdi/afx_gdi.h"
#include "platform/gdi/afx_window_dc.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/popup_message.h"
#include "softphone/screens/contact_add_page.h"
#include "softphone/screens/screen_text.h"

using namespace havrin;

namespace {
constexpr int kTitleLeft = 8;
constexpr int kNoticeMs = 2000;
}  // namespace

BEGIN_MESSAGE_MAP(CContactAddDlg, CSecondaryDlg)
  ON_WM_PAINT()
  ON_WM_SIZE()
  ON_COMMAND(ID_BAR_OK, &CContactAddDlg::OnBarOk)
  ON_COMMAND(ID_BAR_CANCEL, &CContactAddDlg::OnBarCancel)
END_MESSAGE_MAP()

CContactAddDlg::CContactAddDlg(LPCWSTR title, CWnd* parent)
    : CSecondaryDlg(IDD_CONTACT_ADD, parent), m_strTitle(title != nullptr ? title : u"") {
  m_nTitleHeight = m_strTitle.IsEmpty() ? 0 : kTitleBand;
}

// With a title, the band takes rows 0 to 21 and OnPaint draws its rule on row 22, so the container
// starts at row 23. Without a title, it takes the client area from row 0.
RECT CContactAddDlg::ContainerRect() const {
  RECT client{};
  GetClientRect(&client);
  client.top = m_nTitleHeight == 0 ? 0 : m_nTitleHeight + 1;
  // A frame shorter than the band gives an area of zero height, not a negative one.
  if (client.bottom < client.top) client.bottom = client.top;
  return client;
}

BOOL CContactAddDlg::OnInitDialog() {
  CSecondaryDlg::OnInitDialog();
  if (!m_container.CreateContainer(this, ContainerRect(), kContainerId)) {
    ShowPopupMessage(m_hWnd, this, u"Cannot create container!", kNoticeMs, 3, 1);
  }
  CCeCommandBar* bar = GetCommandBar();
  if (bar != nullptr) {
    bar->LoadToolBar(IDR_OK_CANCEL_BAR);
    bar->SetSizes(SIZE{65, 22}, SIZE{58, 16});
    bar->ShowWindow(SW_SHOW);
  }
  screens::EndWaitCursor();
  return FALSE;  // the form has put the focus on its first field
}

void CContactAddDlg::OnPaint() {
  CPaintDC dc(this);
  RECT client{};
  GetClientRect(&client);
  CFont* old_font = dc.SelectObject(GetFont());
  dc.SetTextColor(screens::kTitleTextColour);
  dc.SetBkMode(TRANSPARENT);
  RECT band{kTitleLeft, 0, client.right, kTitleBand};
  dc.DrawText(m_strTitle, &band, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
  dc.MoveTo(0, kTitleBand);
  dc.LineTo(client.right, kTitleBand);
  if (old_font != nullptr) dc.SelectObject(old_font);
}

void CContactAddDlg::OnSize(UINT type, int cx, int cy) {
  CSecondaryDlg::OnSize(type, cx, cy);
  // WM_SIZE can arrive before OnInitDialog has created the container. Nothing is lost by
  // returning, because the container is created with the area of that moment.
  if (m_container.GetSafeHwnd() == nullptr) return;
  const RECT area = ContainerRect();
  m_container.MoveWindow(&area);
}

void CContactAddDlg::OnOK() {
  // A FALSE from ClosePage keeps the frame open with the form's contents, so that the user can
  // correct the entry and press OK again.
  if (m_container.ClosePage(1)) EndDialog(IDOK);
}

void CContactAddDlg::OnCancel() {
  m_container.ClosePage(2);
  EndDialog(IDCANCEL);
}

void CContactAddDlg::OnBarOk() { OnOK(); }

void CContactAddDlg::OnBarCancel() { OnCancel(); }

BOOL CContactAddDlg::PreTranslateMessage(MSG* message) {
  // These keys get here because the page's own PreTranslateMessage declines them. Returning TRUE
  // ends their handling, so they don't reach the base class as well.
  if (message->message == WM_KEYUP) {
    // The handset's Talk key saves, its End key closes, as in every dialog.
    if (message->wParam == VK_TTALK) {
      OnOK();
      return TRUE;
    }
    if (message->wParam == VK_TEND) {
      OnCancel();
      return TRUE;
    }
  }
  return CSecondaryDlg::PreTranslateMessage(message);
}

// The number must be set and the page handed over before DoModal: the page window is created while
// the frame initialises, and its OnInitDialog copies the number into the office field.
int RunContactAddDialog(const std::u16string& title, const std::string& number, bool* saved) {
  CContactAddDlg frame(title.c_str(), nullptr);
  CPoomContactAddPropertyPage page;
  page.SetNumber(platform::AnsiToWide(number).c_str());
  frame.Container().SetPage(&page);
  const INT_PTR result = frame.DoModal();
  // The page object outlives its window, so the flag can still be read here. IDOK alone does not
  // mean stored: the frame also closes with IDOK when the contacts store refused the contact.
  if (saved != nullptr) *saved = page.IsSaved();
  // Results other than IDOK, such as a dialog that could not be created, count as a cancel.
  return result == IDOK ? IDOK : IDCANCEL;
}
