// Resource texts, title colour, wait cursor and whole-character copies.
#include "softphone/screens/screen_text.h"

#include <cstring>

#include "platform/gdi/afx_gdi.h"
#include "platform/window/framework.h"

namespace screens {
namespace {

bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace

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
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->WaitCursorCount() > 0) app->EndWaitCursor();
}

size_t WholeCharBytes(const char* text, size_t max_bytes) {
  if (text == nullptr) return 0;
  size_t at = 0;
  while (at < max_bytes && text[at] != '\0') {
    if (!IsLeadByte(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    // A lead byte in the last byte of room is cut without reading past the room.
    if (at + 1 >= max_bytes) break;
    at += text[at + 1] != '\0' ? 2 : 1;
  }
  return at;
}

void CopyAnsiField(const char* text, char* field, size_t field_size) {
  if (field == nullptr || field_size == 0) return;
  std::memset(field, 0, field_size);
  std::memcpy(field, text == nullptr ? "" : text, WholeCharBytes(text, field_size - 1));
}

}  // namespace screens
