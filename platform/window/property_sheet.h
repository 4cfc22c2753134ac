// Property sheets with pages: a modal or modeless window with a tab control, one
// child dialog per page from its template, and OK/Cancel that ask every created page.
#pragma once

#include <vector>

#include "platform/window/afx_controls.h"
#include "platform/window/cdialog.h"

class CPropertySheet;

// A page: a child dialog of its sheet (or of any parent through Create).
class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)

 public:
  CPropertyPage();
  explicit CPropertyPage(UINT template_id, UINT caption_id = 0);

  // Called when the page is shown (TRUE keeps it) and before it is left or the
  // sheet's OK (FALSE refuses; the default exchanges data into members).
  virtual BOOL OnSetActive();
  virtual BOOL OnKillActive();
  // The sheet's OK (after every created page's OnKillActive) and Cancel.
  void OnOK() override;
  void OnCancel() override;
  virtual BOOL OnApply();
  void SetModified(BOOL changed = TRUE) { m_bModified = changed; }
  BOOL IsModified() const { return m_bModified; }
  CPropertySheet* m_pSheet = nullptr;
  CString m_strCaption;

 protected:
  BOOL m_bModified = FALSE;
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)

 public:
  CPropertySheet();
  explicit CPropertySheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
  explicit CPropertySheet(LPCWSTR caption, CWnd* parent = nullptr, UINT select_page = 0);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const { return active_; }
  int GetPageIndex(CPropertyPage* page) const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
  CTabCtrl* GetTabControl() { return &tab_; }
  void SetTitle(LPCWSTR title);

  // IDOK or IDCANCEL; -1 when a page template is missing.
  virtual INT_PTR DoModal();
  using CWnd::Create;
  // Modeless.
  virtual BOOL Create(CWnd* parent = nullptr, DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE, DWORD ex_style = 0);
  // Ends as the OK or Cancel button does (IDOK / IDCANCEL).
  void EndDialog(int result);
  BOOL PressButton(int button);

  // Tab control id and button ids of the sheet window.
  static constexpr int kTabId = 0x3020;

 protected:
  BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  BOOL PreTranslateMessage(MSG* message) override;

 private:
  BOOL BuildWindow(HWND owner, DWORD style, DWORD ex_style);
  BOOL ShowPage(int index);
  bool FinishOk();

  std::vector<CPropertyPage*> pages_;
  CTabCtrl tab_;
  CString caption_;
  CWnd* parent_ = nullptr;
  int active_ = 0;
  bool modal_ = false;
};

constexpr int PSBTN_OK = 1;
constexpr int PSBTN_CANCEL = 2;
