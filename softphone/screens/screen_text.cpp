// Resource texts, title colour, wait cursor and whole-character copies.
#include "softphone/screens/screen_text.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "platform/gdi/afx_gdi.h"
#include "platform/window/framework.h"

namespace screens {

// Small helpers shared by the screens, which keep no state of their own; the control helpers do
// nothing when given a null or windowless object.
CString ScreenText(UINT id) {
  CString text;
  if (!LoadStringInto(text, id)) text.Empty();
  return text;
}

void ColourTitleLine(CDC* dc, const CWnd* control, int also) {
  if (dc == nullptr || control == nullptr || control->m_hWnd == nullptr) return;
  const int id = control->GetDlgCtrlID();
  if (id == kTitleControl || (also >= 0 && id == also)) dc->SetTextColor(kTitleTextColour);
}

void EndWaitCursor() {
  // The count is checked first, so a call with no wait cursor on changes nothing.
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->WaitCursorCount() > 0) app->EndWaitCursor();
}

void CopyAnsiField(const char* text, char* field, size_t field_size) {
  if (field == nullptr || field_size == 0) return;
  // The last byte is set here and kept out of the size passed on, so a 200-byte field takes at
  // most 199 bytes of text and stays terminated.
  field[field_size - 1] = 0;
  platform::PutAnsiField(field, field_size - 1, text);
}

void LimitEditToField(const CWnd* dialog, int id, size_t field_bytes) {
  if (dialog == nullptr || dialog->m_hWnd == nullptr) return;
  ::SendDlgItemMessageW(dialog->m_hWnd, id, EM_LIMITTEXT, static_cast<WPARAM>(field_bytes), 0);
  ::SendDlgItemMessageW(dialog->m_hWnd, id, kEditLimitAnsiBytes,
                        static_cast<WPARAM>(field_bytes), 0);
}

}  // namespace screens
