// The settings sheet: loading the working copies, the tabs and their pages, OK
// and cancel, the keys, and the services the pages reach through it.
#include "settings_dlg.h"

#include <algorithm>
#include <cwchar>

#include "platform/window/file_dialog.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/dialogs_common.h"
#include "softphone/screens/log_screen_services.h"
#include "softphone/screens/screen_text.h"
#include "softphone/screens/settings_pages.h"

namespace {

constexpr UINT kOkCancelBar = 136;
constexpr UINT kTabTitles[kSettingsPageCount] = {104, 105, 106, 288, 108};
// Long enough to be read as a call begins; a tap puts it away sooner.
constexpr int kUnsavedNoticeMs = 4000;

SettingsServices default_services;
SettingsServices* installed_services = nullptr;

// Whether the focus is in an edit, where Delete, Backspace and Left edit the text.
bool FocusInEdit() {
  HWND focus = ::GetFocus();
  if (focus == nullptr) return false;
  WCHAR name[32] = {};
  ::GetClassNameW(focus, name, 32);
  std::u16string upper(name);
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return upper == u"EDIT";
}

}  // namespace

bool SettingsServices::ChooseFile(HWND owner, const std::u16string& filter, const std::u16string& folder,
                                  std::u16string* path) {
  // "description|pattern|...|" as the file dialog takes it: each text ended by a 0.
  std::u16string pairs = filter;
  std::replace(pairs.begin(), pairs.end(), u'|', u'\0');
  pairs.push_back(u'\0');
  WCHAR chosen[MAX_PATH] = {};
  OPENFILENAMEW open{};
  open.lStructSize = sizeof(open);
  open.hwndOwner = owner;
  open.lpstrFilter = pairs.c_str();
  open.nFilterIndex = 1;
  open.lpstrFile = chosen;
  open.nMaxFile = MAX_PATH;
  open.lpstrInitialDir = folder.c_str();
  open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!::GetOpenFileNameW(&open)) return false;
  *path = chosen;
  return true;
}

std::u16string SettingsServices::WlanSsid(CSoftphoneDlg* window) {
  return window != nullptr ? std::u16string(window->GetWlanSsid().GetString()) : std::u16string();
}

std::string SettingsServices::DeviceVersion() { return std::string(); }

void SettingsServices::EndProgram(int exit_code) { ::PostQuitMessage(exit_code); }

SettingsServices* GetSettingsServices() {
  return installed_services != nullptr ? installed_services : &default_services;
}

void SetSettingsServices(SettingsServices* services) { installed_services = services; }

BEGIN_MESSAGE_MAP(CSettingsDlg, CLogScreenDlg)
  ON_COMMAND(kCmdSettingsOk, &CSettingsDlg::OnOkCommand)
  ON_COMMAND(kCmdSettingsCancel, &CSettingsDlg::OnCancelCommand)
  ON_NOTIFY(TCN_SELCHANGE, kSettingsTabControl, &CSettingsDlg::OnTabChange)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CSettingsDlg::CSettingsDlg(CWnd* parent) : CLogScreenDlg(kSettingsTemplate, parent) {
  pages_[kSettingsGeneralPage] = std::make_unique<CGeneralPage>(this);
  pages_[kSettingsPhonePage] = std::make_unique<CPhonePage>(this);
  pages_[kSettingsSystemPage] = std::make_unique<CSystemPage>(this);
  pages_[kSettingsForwardPage] = std::make_unique<CForwardPage>(this);
  pages_[kSettingsVoicePage] = std::make_unique<CVoicePage>(this);
}

CSettingsDlg::~CSettingsDlg() = default;

void CSettingsDlg::SetActivePage(int index) {
  active_page_ = index >= 0 && index < kSettingsPageCount ? index : kSettingsGeneralPage;
}

BOOL CSettingsDlg::OnInitDialog() {
  CLogScreenDlg::OnInitDialog();
  UseLogWindowTitle();
  if (records_.phone_db != nullptr && records_.local_option != nullptr && records_.register_option != nullptr &&
      records_.program_msg != nullptr) {
    LoadSettingsCopies(records_, &copies_);
    loaded_ = true;
  }
  tab_.SubclassDlgItem(kSettingsTabControl, this);
  for (int i = 0; i < kSettingsPageCount; ++i) tab_.InsertItem(i, screens::ScreenText(kTabTitles[i]));
  tab_.SetCurSel(active_page_);
  tab_.MoveWindow(0, 2, 240, 280);
  for (auto& page : pages_) {
    page->Create(page->TemplateId(), this);
    page->SetWindowPos(&CWnd::wndTop, 2, 26, 236, 235, SWP_HIDEWINDOW);
  }
  ShowPage(active_page_);
  CCeCommandBar* bar = GetCommandBar();
  if (bar != nullptr) {
    bar->ResetCommandBar();
    bar->LoadToolBar(kOkCancelBar);
    bar->SetSizes(SIZE{65, 22}, SIZE{58, 16});
    bar->ShowWindow(SW_SHOW);
  }
  EndOpenerWaitCursor();
  return TRUE;
}

void CSettingsDlg::ShowPage(int index) {
  for (auto& page : pages_) {
    if (page->GetSafeHwnd() != nullptr) page->ShowWindow(SW_HIDE);
  }
  if (index < 0 || index >= kSettingsPageCount) index = kSettingsGeneralPage;
  active_page_ = index;
  CSettingsPage* page = pages_[index].get();
  if (page->GetSafeHwnd() == nullptr) return;
  page->ShowWindow(SW_SHOW);
  page->Invalidate();
  page->UpdateWindow();
}

void CSettingsDlg::OnTabChange(NMHDR*, LRESULT* result) {
  ShowPage(tab_.GetCurSel());
  if (result != nullptr) *result = 0;
}

void CSettingsDlg::SheetOk() {
  const bool texts_changed = loaded_ && AbsenceTextsChanged(copies_, records_);
  if (loaded_) WriteSettingsCopies(copies_, records_);
  if (window_ != nullptr && window_->GetSafeHwnd() != nullptr) {
    ::PostMessageW(window_->GetSafeHwnd(), WM_OPTIONS_CHANGED, 0, 0);
    // The telephone system downloads the absence texts at every login: edited ones
    // go back to it, as the second half of the table (entries 11 to 20) that it
    // downloads in one piece, or the next login would replace them.
    if (texts_changed && window_->m_nLinkState != LINK_OUT_OF_SERVICE) {
      ::PostMessageW(window_->GetSafeHwnd(), WM_TEXT_SAVE, 0,
                     reinterpret_cast<LPARAM>(records_.program_msg[kSettingsAbsenceFirst - 5]));
    }
  }
  EndDialog(IDOK);
}

void CSettingsDlg::SheetCancel() { EndDialog(IDCANCEL); }

void CSettingsDlg::OnClose() {
  closed_from_outside_ = true;
  SheetCancel();
}

void CSettingsDlg::OnOkCommand() { SheetOk(); }

void CSettingsDlg::OnCancelCommand() { SheetCancel(); }

BOOL CSettingsDlg::HandleSheetKey(const MSG* message) {
  if (message->message == WM_KEYDOWN) {
    screens::KeyClick();
    switch (message->wParam) {
      case VK_DELETE:
      case VK_BACK:
      case VK_LEFT:
        // In an edit these keys edit the text; closing there would drop the edits.
        if (FocusInEdit()) return FALSE;
        SheetCancel();
        return TRUE;
      default:
        return FALSE;
    }
  }
  if (message->message == WM_KEYUP && message->wParam == VK_F4) {
    SheetCancel();
    return TRUE;
  }
  return FALSE;
}

bool CSettingsDlg::InPage(HWND window) const {
  for (const auto& page : pages_) {
    HWND page_window = page->GetSafeHwnd();
    if (page_window != nullptr && (window == page_window || ::IsChild(page_window, window))) return true;
  }
  return false;
}

BOOL CSettingsDlg::PreTranslateMessage(MSG* message) {
  // A page passes its keys here itself before its own dialog keys take them.
  if (!InPage(message->hwnd) && HandleSheetKey(message)) return TRUE;
  return CLogScreenDlg::PreTranslateMessage(message);
}

BOOL CSettingsDlg::DestroyWindow() {
  if (tab_.GetSafeHwnd() != nullptr) tab_.DestroyWindow();
  for (int i = kSettingsPageCount - 1; i >= 0; --i) {
    if (pages_[i]->GetSafeHwnd() != nullptr) pages_[i]->DestroyWindow();
  }
  return CLogScreenDlg::DestroyWindow();
}

int RunSettingsDialog(CSoftphoneDlg* window, int page) {
  if (AfxGetApp() != nullptr) AfxGetApp()->BeginWaitCursor();
  CSettingsDlg sheet(window);
  sheet.SetWindow(window);
  sheet.SetActivePage(page);
  if (window != nullptr) {
    sheet.SetPhoneDB(window->m_tagPhoneDB);
    sheet.SetOptions(window->m_tagLocalOption.bytes, window->m_tagRegisterOption.bytes);
    sheet.SetProgramMsgs(window->m_tagProgramMsg);
  }
  const INT_PTR result = sheet.DoModal();
  // Read after the sheet's loop: a question a page still asked when the close came
  // has been answered by now.
  const unsigned unsaved =
      result != IDOK && sheet.ClosedFromOutside() ? PagesWithUnsavedEdits(sheet.Copies(), sheet.Records()) : 0;
  if (unsaved != 0) {
    CString pages;
    for (int i = 0; i < kSettingsPageCount; ++i) {
      if ((unsaved & (1u << i)) == 0) continue;
      if (pages.GetLength() > 0) pages += u", ";
      pages += screens::ScreenText(kTabTitles[i]);
    }
    CString text;
    text.Format(u"설정 창이 닫혀\n저장되지 않은 설정:\n%s", pages.GetString());
    GetLogScreenServices()->ShowNotice(window != nullptr ? window->GetSafeHwnd() : nullptr, nullptr, text.GetString(),
                                       kUnsavedNoticeMs, 3, 1);
  }
  return result == IDOK ? IDOK : IDCANCEL;
}
