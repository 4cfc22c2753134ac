// The default services of the call-log and message screens.
#include "softphone/screens/log_screen_services.h"

#include "platform/shell/shell.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/contact_add_dlg.h"
#include "softphone/screens/contact_lookup.h"

namespace {

// Names are read into a buffer of the size the keyset window uses for them.
constexpr int kContactNameBytes = 256;

// Answers while g_services is null, so a screen needs no installation first.
LogScreenServices g_default_services;
LogScreenServices* g_services = nullptr;

}  // namespace

LogScreenServices::LogScreenServices() = default;
LogScreenServices::~LogScreenServices() = default;

void LogScreenServices::BeginLookups() {
  // Only the outermost call opens the book: two nested batches take the depth 0, 1, 2, then 1, 0,
  // and the last step closes it.
  if (lookup_depth_++ == 0) book_ = std::make_unique<contact_screens::ContactNumberBook>();
}

void LogScreenServices::EndLookups() {
  // An unmatched End is ignored; a depth of -1 would make the next Begin skip opening the book.
  if (lookup_depth_ == 0) return;
  if (--lookup_depth_ == 0) book_.reset();
}

bool LogScreenServices::FindByNum(const char* number, std::string* name, int* kind) {
  char found[kContactNameBytes] = {};
  int found_kind = contact_screens::kKindNone;
  // Inside a batch the open book answers; outside one each call uses the free function. Locals
  // take the result, so *name and *kind change only on success.
  const int answered = book_ != nullptr
                           ? book_->Find(number, found, sizeof(found), &found_kind)
                           : contact_screens::FindContactByNumber(number, found, sizeof(found), &found_kind);
  if (answered == 0) return false;
  *name = found;
  *kind = found_kind;
  return true;
}

int LogScreenServices::AddContact(const std::u16string& title, const std::string& number,
                                  bool* saved) {
  return RunContactAddDialog(title, number, saved);
}

int LogScreenServices::ShowNotice(HWND owner, CWnd* parent, const WCHAR* text, int timeoutMs,
                                  int size, BYTE style) {
  return ShowPopupMessage(owner, parent, text, timeoutMs, size, style);
}

void LogScreenServices::RaiseInputPanel(HWND window) { SHSipPreference(window, SIP_UP); }

void LogScreenServices::KeyBeep() {
  if (CSoftphoneDlg* window = GetMainDlg()) window->KeyBeep();
}

// Keeps the pointer, so the destructor ends the lookups on the object that began them even if
// SetLogScreenServices installs another meanwhile.
LookupBatch::LookupBatch() : services_(GetLogScreenServices()) { services_->BeginLookups(); }

LookupBatch::~LookupBatch() { services_->EndLookups(); }

LogScreenServices* GetLogScreenServices() {
  return g_services != nullptr ? g_services : &g_default_services;
}

// Stores the pointer only: the previous object is neither deleted nor told to end its lookups.
void SetLogScreenServices(LogScreenServices* services) { g_services = services; }
