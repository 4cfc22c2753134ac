// Shared services of the contact screens.
#include "softphone/screens/contact_common.h"

#include "platform/gdi/afx_gdi.h"
#include "platform/window/framework.h"
#include "resources/havrin/resource_ids.h"

namespace contact_screens {

void ColourTitleLine(CDC* dc, const CWnd* control) {
  if (dc == nullptr || control == nullptr || control->m_hWnd == nullptr) return;
  // Other controls keep the colour the DC already has, so a handler may call this for every
  // control it is asked about.
  if (control->GetDlgCtrlID() == havrin::IDC_TITLE) dc->SetTextColor(kBlueText);
}

CString ResourceText(UINT id) {
  CString text;
  if (!text.LoadString(id)) text.Empty();
  return text;
}

void EndWaitCursor() {
  CWinApp* app = AfxGetApp();
  // The count is checked first, so a call without a wait cursor does not unbalance it.
  if (app != nullptr && app->WaitCursorCount() > 0) app->EndWaitCursor();
}

}  // namespace contact_screens
