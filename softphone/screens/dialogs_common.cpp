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
#include "softphone/screens/log_screen_services.h"

namespace screens {
namespace {

DialogHandset g_default_handset;
// Null stands for the default handset, so the dialogs always have one to ask.
DialogHandset* g_handset = nullptr;

}  // namespace

void ShowDialogNotice(HWND owner, CWnd* parent, UINT string_id) {
  const CString text = ScreenText(string_id);
  ShowPopupMessage(owner, parent, text, kNoticeTimeoutMs, 3, 1);
}

// Reads the control as wide text, converts it into a scratch buffer and lets CopyAnsiField fit the
// result to the field. For max_chars 4 the buffers hold 5 wide characters and 9 bytes.
void ReadEditAnsi(const CWnd* dialog, int id, int max_chars, char* field, int field_size) {
  if (field == nullptr || field_size < 1) return;
  // Cleared before the other checks, so a missing window, a zero limit or a failed conversion
  // leaves an empty, terminated text.
  std::memset(field, 0, static_cast<size_t>(field_size));
  if (dialog == nullptr || dialog->m_hWnd == nullptr || max_chars <= 0) return;
  std::vector<WCHAR> wide(static_cast<size_t>(max_chars) + 1, 0);
  dialog->GetDlgItemText(id, wide.data(), max_chars + 1);
  // Two bytes a character at most in the ANSI code page, plus the terminator.
  std::vector<char> ansi(static_cast<size_t>(max_chars) * 2 + 1, 0);
  if (WideToAnsi(wide.data(), ansi.data(), static_cast<int>(ansi.size())) == 0) return;
  CopyAnsiField(ansi.data(), field, static_cast<size_t>(field_size));
}

void KeyClick() { GetLogScreenServices()->KeyBeep(); }

int DialogHandset::Model() const { return g_nHandsetModel; }

int DialogHandset::MicrophoneStep(const CSoftphoneDlg* window) const {
  // A missing window gives -1 as well, since the stored step is read from the window's option
  // record.
  if (Model() != kHandsetModelP2080 || window == nullptr) return -1;
  return static_cast<int>(
      GetRecordDword(window->m_tagLocalOption.bytes, local_option::kMicrophoneStep));
}

DialogHandset& CurrentDialogHandset() {
  return g_handset != nullptr ? *g_handset : g_default_handset;
}

// Keeps the pointer without taking ownership. The change applies from the next
// CurrentDialogHandset call; references already handed out still point to the earlier handset.
void SetDialogHandset(DialogHandset* handset) { g_handset = handset; }

}  // namespace screens
