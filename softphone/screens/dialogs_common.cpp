// Shared services of the setting dialogs.
#include "softphone/screens/dialogs_common.h"

#include <cstring>
#include <vector>

#include "platform/gdi/afx_gdi.h"
#include "platform/window/framework.h"
#include "softphone/client/option_records.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/wave_player.h"

namespace screens {
namespace {

DialogHandset g_default_handset;
DialogHandset* g_handset = nullptr;

// Lead bytes of the double-byte characters of the ANSI code page (CP949).
bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace

void ColourTitleText(CDC* dc, const CWnd* control, int also) {
  if (dc == nullptr || control == nullptr || control->m_hWnd == nullptr) return;
  const int id = control->GetDlgCtrlID();
  if (id == 1019 || (also >= 0 && id == also)) dc->SetTextColor(kTitleTextColour);
}

CString LoadResourceText(UINT id) {
  CString text;
  if (!text.LoadString(id)) text.Empty();
  return text;
}

void ShowDialogNotice(CWnd* parent, UINT string_id) {
  const CString text = LoadResourceText(string_id);
  ShowPopupMessage(parent != nullptr ? parent->m_hWnd : nullptr, parent, text, kNoticeTimeoutMs, 3,
                   1);
}

void CopyAnsiField(const char* text, char* field, int field_size) {
  if (field == nullptr || field_size < 1) return;
  std::memset(field, 0, static_cast<size_t>(field_size));
  if (text == nullptr) return;
  const int room = field_size - 1;
  int at = 0;
  while (text[at] != '\0') {
    const bool lead = IsLeadByte(static_cast<unsigned char>(text[at]));
    const int length = lead && text[at + 1] != '\0' ? 2 : 1;
    if (at + length > room) break;
    for (int i = 0; i < length; ++i) field[at + i] = text[at + i];
    at += length;
  }
}

void ReadEditAnsi(const CWnd* dialog, int id, int max_chars, char* field, int field_size) {
  if (field == nullptr || field_size < 1) return;
  std::memset(field, 0, static_cast<size_t>(field_size));
  if (dialog == nullptr || dialog->m_hWnd == nullptr || max_chars <= 0) return;
  std::vector<WCHAR> wide(static_cast<size_t>(max_chars) + 1, 0);
  dialog->GetDlgItemText(id, wide.data(), max_chars + 1);
  // Two bytes a character at most in the ANSI code page, plus the terminator.
  std::vector<char> ansi(static_cast<size_t>(max_chars) * 2 + 1, 0);
  if (WideToAnsi(wide.data(), ansi.data(), static_cast<int>(ansi.size())) == 0) return;
  CopyAnsiField(ansi.data(), field, field_size);
}

void KeyClick() {
  CSoftphoneDlg* window = GetMainDlg();
  if (window != nullptr) window->KeyBeep();
}

void EndAppWaitCursor() {
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->WaitCursorCount() > 0) app->EndWaitCursor();
}

int DialogHandset::Model() const { return g_nHandsetModel; }

int DialogHandset::MicrophoneStep(const CSoftphoneDlg* window) const {
  if (Model() != kHandsetModelP2080 || window == nullptr) return -1;
  return static_cast<int>(
      GetRecordDword(window->m_tagLocalOption.bytes, local_option::kMicrophoneStep));
}

DialogHandset& CurrentDialogHandset() {
  return g_handset != nullptr ? *g_handset : g_default_handset;
}

void SetDialogHandset(DialogHandset* handset) { g_handset = handset; }

}  // namespace screens
