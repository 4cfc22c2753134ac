// Property sheets and pages.
#include "platform/window/property_sheet.h"

#include "platform/base/utf.h"
#include "platform/window/dialog_engine.h"
#include "platform/window/win_app.h"
#include "platform/window/window_internal.h"

namespace {

// CreateDialogFromTemplate gets this with the sheet as context, which ties the new window to the
// CPropertySheet object so that its commands and notifications reach the overrides below.
void AttachSheet(HWND hwnd, void* context) { static_cast<CPropertySheet*>(context)->SubclassWindow(hwnd); }

bool PreTranslateSheet(MSG* message, void* context) {
  auto* sheet = static_cast<CPropertySheet*>(context);
  return CWnd::WalkPreTranslateTree(sheet->m_hWnd, message) != FALSE;
}

}  // namespace

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertyPage::CPropertyPage() = default;
CPropertyPage::CPropertyPage(UINT template_id, UINT caption_id) : CDialog(template_id) {
  // With a caption id of 0 the caption stays empty, and so does the page's tab.
  if (caption_id != 0) LoadStringInto(m_strCaption, caption_id);
}

BOOL CPropertyPage::OnSetActive() {
  if (m_hWnd != nullptr) UpdateData(FALSE);
  return TRUE;
}
// UpdateData(TRUE) moves the controls' contents into the members and yields FALSE when validation
// fails, which is what holds the user on the page. A page without a window has nothing to refuse.
BOOL CPropertyPage::OnKillActive() { return m_hWnd != nullptr ? UpdateData(TRUE) : TRUE; }
void CPropertyPage::OnOK() { m_bModified = FALSE; }
void CPropertyPage::OnCancel() {}
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

CPropertySheet::CPropertySheet() = default;
CPropertySheet::CPropertySheet(UINT caption_id, CWnd* parent, UINT select_page)
    : parent_(parent), active_(static_cast<int>(select_page)) {
  LoadStringInto(caption_, caption_id);
}
CPropertySheet::CPropertySheet(LPCWSTR caption, CWnd* parent, UINT select_page)
    : caption_(caption), parent_(parent), active_(static_cast<int>(select_page)) {}
CPropertySheet::~CPropertySheet() {
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

// The sheet keeps the bare pointer and never deletes a page, so the page object must outlive its
// use here. On an open sheet the tab is added too, but the page's window waits for ShowPage.
void CPropertySheet::AddPage(CPropertyPage* page) {
  page->m_pSheet = this;
  pages_.push_back(page);
  if (m_hWnd != nullptr) {
    tab_.InsertItem(static_cast<int>(pages_.size()) - 1, page->m_strCaption.GetString());
  }
}

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CPropertyPage* page = pages_[static_cast<size_t>(index)];
  if (page->m_hWnd != nullptr) page->DestroyWindow();
  pages_.erase(pages_.begin() + index);
  if (tab_.m_hWnd != nullptr) tab_.DeleteItem(index);
  // Keeps the index in range: with three pages and the last active, removing it changes active_
  // from 2 to 1. Removing the sole page leaves -1, for which GetActivePage gives null.
  if (active_ >= GetPageCount()) active_ = GetPageCount() - 1;
}

// Out-of-range indexes give null, so callers may pass the -1 that GetPageIndex returns for an
// unknown page.
CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(active_); }

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (pages_[static_cast<size_t>(i)] == page) return i;
  }
  return -1;
}

void CPropertySheet::SetTitle(LPCWSTR title) {
  caption_ = title;
  if (m_hWnd != nullptr) SetWindowText(title);
}

BOOL CPropertySheet::BuildWindow(HWND owner, DWORD style, DWORD ex_style) {
  // The template below points into this string, so it has to live until the window has been
  // created.
  std::string caption = platform::ToUtf8(caption_);
  static const platform::DialogItemTemplate kItems[] = {
      {.id = static_cast<WORD>(kTabId), .class_name = platform::kTabControlClass, .x = 0, .y = 0, .cx = 120,
       .cy = 12, .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP},
      {.id = IDOK, .class_name = platform::kButtonClass, .text = "OK", .x = 30, .y = 170, .cx = 40, .cy = 12,
       .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
      {.id = IDCANCEL, .class_name = platform::kButtonClass, .text = "Cancel", .x = 76, .y = 170, .cx = 40,
       .cy = 12, .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP},
  };
  // WS_VISIBLE is held back so that the sheet does not appear before its tabs and first page are
  // in place; it is shown at the end if the caller's style asked for it.
  platform::DialogTemplate frame{.caption = caption.c_str(), .cx = 120, .cy = 186, .style = style & ~WS_VISIBLE,
                                 .ex_style = ex_style, .items = kItems};
  HWND hwnd = platform::window::CreateDialogFromTemplate(AfxGetResourceHandle(), &frame, owner, nullptr, 0,
                                                          AttachSheet, this);
  if (hwnd == nullptr) return FALSE;
  // Must precede the tab insertions and ShowPage, which measures the tab control to place the
  // page.
  tab_.SubclassDlgItem(kTabId, this);
  for (int i = 0; i < GetPageCount(); ++i) {
    tab_.InsertItem(i, pages_[static_cast<size_t>(i)]->m_strCaption.GetString());
  }
  // A starting index that matches no page falls back to 0. A sheet without pages also gets 0, and
  // ShowPage accepts that case.
  if (active_ < 0 || active_ >= GetPageCount()) active_ = 0;
  if (!ShowPage(active_)) return FALSE;
  if ((style & WS_VISIBLE) != 0) ShowWindow(SW_SHOW);
  return TRUE;
}

// Creates the page's window on first showing and hides the others. It does not ask the page being
// left; callers run OnKillActive beforehand.
BOOL CPropertySheet::ShowPage(int index) {
  CPropertyPage* page = GetPage(index);
  if (page == nullptr) return GetPageCount() == 0;
  if (page->m_hWnd == nullptr) {
    // Failing here leaves active_ and the visible page as they were. After creation, the popup and
    // caption bits are exchanged for WS_CHILD so the page sits inside the sheet.
    if (!page->Create(page->m_nIDTemplate, this)) return FALSE;
    ::SetWindowLongW(page->m_hWnd, GWL_STYLE,
                     static_cast<LONG>((page->GetStyle() & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD));
    RECT tab_rect;
    // The rectangle arrives in screen coordinates, while a child is positioned in its parent's
    // client area, hence the conversion. The page goes directly under the tabs and keeps its
    // template size.
    tab_.GetWindowRect(&tab_rect);
    ScreenToClient(&tab_rect);
    page->SetWindowPos(nullptr, 0, tab_rect.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* other = pages_[static_cast<size_t>(i)];
    if (i != index && other->m_hWnd != nullptr) other->ShowWindow(SW_HIDE);
  }
  active_ = index;
  // Brings the tab into step when the switch came from SetActivePage and not from a tap on the
  // tab.
  if (tab_.m_hWnd != nullptr) tab_.SetCurSel(index);
  // Runs before the page is shown, so its controls are already filled when it appears.
  page->OnSetActive();
  page->ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (GetPage(index) == nullptr) return FALSE;
  // Before the window exists the choice is only recorded; BuildWindow opens that page later.
  if (m_hWnd == nullptr) {
    active_ = index;
    return TRUE;
  }
  CPropertyPage* current = GetActivePage();
  // Reselecting the active page skips the question. A refusal returns before ShowPage, so nothing
  // changes.
  if (current != nullptr && current->m_hWnd != nullptr && index != active_ && !current->OnKillActive()) return FALSE;
  return ShowPage(index);
}

INT_PTR CPropertySheet::DoModal() {
  CWnd* main = AfxGetMainWnd();
  // An explicit parent wins; otherwise the application's main window owns the sheet, provided it
  // still exists.
  HWND owner = parent_ != nullptr ? parent_->m_hWnd
               : main != nullptr && main->m_hWnd != nullptr && ::IsWindow(main->m_hWnd) ? main->m_hWnd
                                                                                      : nullptr;
  // Set before building, so an EndDialog called from a page's OnSetActive already takes the modal
  // path.
  modal_ = true;
  if (!BuildWindow(owner, WS_POPUP | WS_CAPTION, 0)) {
    modal_ = false;
    // BuildWindow can fail after the sheet window exists, when its first page cannot be created.
    if (m_hWnd != nullptr) DestroyWindow();
    return -1;
  }
  INT_PTR result = platform::window::RunModalLoop(m_hWnd, PreTranslateSheet, this);
  // Only the windows go; the page objects and their members remain for the caller to read after
  // DoModal returns.
  for (CPropertyPage* page : pages_) {
    if (page->m_hWnd != nullptr) page->DestroyWindow();
  }
  if (m_hWnd != nullptr) DestroyWindow();
  modal_ = false;
  return result;
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style, DWORD ex_style) {
  if (parent != nullptr) parent_ = parent;
  return BuildWindow(parent_ != nullptr ? parent_->m_hWnd : nullptr, style, ex_style);
}

bool CPropertySheet::FinishOk() {
  CPropertyPage* current = GetActivePage();
  // Only the active page is asked, because the others answered when they were left. OnOK runs on
  // no page until it accepts, and pages never shown get no OnOK.
  if (current != nullptr && current->m_hWnd != nullptr && !current->OnKillActive()) return false;
  for (CPropertyPage* page : pages_) {
    if (page->m_hWnd != nullptr) page->OnOK();
  }
  return true;
}

void CPropertySheet::EndDialog(int result) {
  if (m_hWnd == nullptr) return;
  if (result == IDCANCEL) {
    for (CPropertyPage* page : pages_) {
      if (page->m_hWnd != nullptr) page->OnCancel();
    }
  }
  // A modal sheet only ends its loop here, and DoModal then destroys the windows. A modeless sheet
  // has no loop to end, so its window is destroyed at once.
  if (modal_) {
    ::EndDialog(m_hWnd, result);
  } else {
    DestroyWindow();
  }
}

BOOL CPropertySheet::PressButton(int button) {
  if (button == PSBTN_OK) {
    if (!FinishOk()) return FALSE;
    EndDialog(IDOK);
    return TRUE;
  }
  if (button == PSBTN_CANCEL) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

BOOL CPropertySheet::OnCommand(WPARAM wparam, LPARAM lparam) {
  UINT id = LOWORD(wparam);
  // BN_CLICKED is 0, so a WM_COMMAND carrying only the id, such as the IDCANCEL that Escape
  // produces in a dialog, is handled too. The click counts as handled even when a page refuses OK.
  if (HIWORD(wparam) == BN_CLICKED && (id == IDOK || id == IDCANCEL)) {
    PressButton(id == IDOK ? PSBTN_OK : PSBTN_CANCEL);
    return TRUE;
  }
  return CWnd::OnCommand(wparam, lparam);
}

BOOL CPropertySheet::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lparam);
  if (header != nullptr && header->idFrom == static_cast<UINT_PTR>(kTabId)) {
    // Arrives while the old tab is still selected, so the active page can refuse; TRUE in *result
    // stops the change.
    if (header->code == TCN_SELCHANGING) {
      CPropertyPage* current = GetActivePage();
      bool refuse = current != nullptr && current->m_hWnd != nullptr && !current->OnKillActive();
      *result = refuse ? TRUE : FALSE;
      return TRUE;
    }
    if (header->code == TCN_SELCHANGE) {
      // Goes straight to ShowPage, since SetActivePage would ask the old page a second time after
      // TCN_SELCHANGING already did.
      ShowPage(tab_.GetCurSel());
      *result = 0;
      return TRUE;
    }
  }
  return CWnd::OnNotify(wparam, lparam, result);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* message) {
  // Only keyboard messages in this range go to dialog navigation, and only when meant for the
  // sheet or a window inside it.
  if (message->message < WM_KEYDOWN || message->message > WM_SYSCHAR) return FALSE;
  if (message->hwnd != m_hWnd && !::IsChild(m_hWnd, message->hwnd)) return FALSE;
  return ::IsDialogMessageW(m_hWnd, message);
}
