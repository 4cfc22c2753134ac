// CDialog: a dialog from a template of the resource module, run modally (DoModal, a
// nested message loop that ends with EndDialog or a quit and works inside another
// modal loop) or modeless (Create).
#pragma once

#include <memory>

#include "platform/resource/resource_table.h"
#include "platform/window/command_bar.h"
#include "platform/window/cwnd.h"
#include "platform/window/data_exchange.h"

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog();
  explicit CDialog(UINT template_id, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally and returns the EndDialog result; -1 when the template
  // is missing or the loop ended with a quit message (which is posted again). The
  // owner (the parent, else the main window's last active pop-up: the uppermost
  // shown, enabled dialog that the main window owns, or the main window) is
  // disabled meanwhile.
  // The window is destroyed (DestroyWindow) before DoModal returns.
  virtual INT_PTR DoModal();
  using CWnd::Create;
  // Modeless: creates the dialog window from the template; FALSE on failure.
  virtual BOOL Create(UINT template_id, CWnd* parent = nullptr);
  BOOL CreateIndirect(const platform::DialogTemplate* source, CWnd* parent = nullptr);
  // Uses an in-memory template for DoModal instead of the resource module's.
  BOOL InitModalIndirect(const platform::DialogTemplate* source, CWnd* parent = nullptr);
  // Ends a modal dialog with `result` (the loop returns after the current message).
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  BOOL PreTranslateMessage(MSG* message) override;
  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id);
  DWORD GetDefID() const;
  BOOL MapDialogRect(LPRECT rect) const { return ::MapDialogRect(m_hWnd, rect); }

  // The dialog's command bar (menu bar and toolbar at the bottom of the screen),
  // created hidden when the dialog opens, before OnInitDialog.
  class CCeCommandBar* m_pWndEmptyCB = nullptr;
  CCeCommandBar* GetCommandBar() const { return m_pWndEmptyCB; }

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;
  const platform::DialogTemplate* m_lpDialogTemplate = nullptr;

 protected:
  afx_msg LRESULT HandleInitDialog(WPARAM wparam, LPARAM lparam);
  afx_msg LRESULT HandleGetDefId(WPARAM wparam, LPARAM lparam);
  afx_msg void OnClose();
  // The command bar is enabled and disabled with its dialog (a modal box over the
  // dialog leaves no live bar beneath it).
  afx_msg void OnEnable(BOOL enable);

  INT_PTR m_nModalResult = -1;
  bool m_bModal = false;
  std::unique_ptr<CCeCommandBar> command_bar_;
  UINT m_nDefId = 0;

  DECLARE_MESSAGE_MAP()

 private:
  const platform::DialogTemplate* ResolveTemplate(UINT template_id) const;
  HWND OwnerWindow(CWnd* parent) const;
};

namespace platform::window {
// The owner of a dialog or box opened without one (CDialog without a parent,
// AfxMessageBox): the main window's last active pop-up, the uppermost shown,
// enabled dialog that the main window owns, else the main window itself; null when
// there is no main window on the calling thread. Window thread.
HWND DefaultBoxOwner();
}  // namespace platform::window
