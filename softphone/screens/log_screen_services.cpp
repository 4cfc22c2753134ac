// The default services of the call-log and message screens.
#include "softphone/screens/log_screen_services.h"

#include "platform/base/codepage.h"
#include "platform/window/styles.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"

namespace {

LogScreenServices g_default_services;
LogScreenServices* g_services = nullptr;

}  // namespace

bool LogScreenServices::FindByNum(const char* number, std::string* name, int* kind) {
  CSoftphoneDlg* window = GetMainDlg();
  if (window == nullptr || number == nullptr) return false;
  const CString found = window->FindByNum(number);
  *name = platform::WideToAnsi(found.GetString());
  *kind = 4;
  return true;
}

int LogScreenServices::AddContact(const std::u16string&, const std::string&, bool* saved) {
  *saved = false;
  return IDCANCEL;
}

int LogScreenServices::ShowNotice(HWND owner, CWnd* parent, const WCHAR* text, int timeoutMs,
                                  int size, BYTE style) {
  return ShowPopupMessage(owner, parent, text, timeoutMs, size, style);
}

void LogScreenServices::RaiseInputPanel(HWND) {}

void LogScreenServices::KeyBeep() {
  if (CSoftphoneDlg* window = GetMainDlg()) window->KeyBeep();
}

LogScreenServices* GetLogScreenServices() {
  return g_services != nullptr ? g_services : &g_default_services;
}

void SetLogScreenServices(LogScreenServices* services) { g_services = services; }
