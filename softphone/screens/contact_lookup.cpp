// Contact lookups over the platform's contacts store. Numbers are compared by the
// store, never written into a query.
#include "softphone/screens/contact_lookup.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/errors.h"
#include "platform/contacts/pocket_outlook.h"
#include "platform/shell/process.h"
#include "platform/window/styles.h"
#include "softphone/screens/screen_text.h"

namespace contact_screens {
namespace {

using platform::contacts::ContactItem;
using platform::contacts::ContactsFolder;
using platform::contacts::NumberKind;
using platform::contacts::PocketOutlookApp;

// The separator is added even when a part is empty: a last name "Kim" without a first name gives
// "Kim " with a blank separator.
std::u16string JoinedName(const ContactItem& item, const char16_t* between) {
  return item.last_name + between + item.first_name;
}

// Each label starts with a blank because it is appended directly to the name. Kinds without a case
// of their own share the last label.
const char16_t* KindLabel(NumberKind kind) {
  switch (kind) {
    case NumberKind::kBusiness:
      return u" [Office]";
    case NumberKind::kMobile:
      return u" [MOBILE]";
    case NumberKind::kHome:
      return u" [HOME]";
    default:
      return u" [ETC]";
  }
}

}  // namespace

void ToAnsiField(const std::u16string& text, char* field, int field_size) {
  screens::CopyAnsiField(platform::WideToAnsi(text).c_str(), field, static_cast<size_t>(field_size));
}

// A failed logon or a missing folder leaves folder_ null, which IsOpen and Find take as closed;
// the constructor reports nothing itself.
ContactNumberBook::ContactNumberBook() : app_(std::make_unique<PocketOutlookApp>()) {
  if (app_->Logon(nullptr)) folder_ = app_->GetDefaultFolder(platform::contacts::olFolderContacts);
}

// The folder came from the application object, so it is released before the logoff. Left to the
// member destructors, it would go only afterwards.
ContactNumberBook::~ContactNumberBook() {
  folder_.reset();
  app_->Logoff();
}

// Opens and closes the contacts for this single number. Code that looks up many numbers should
// keep one ContactNumberBook instead.
int FindContactByNumber(const char* number, char* name_out, int name_size, int* kind) {
  ContactNumberBook book;
  return book.Find(number, name_out, name_size, kind);
}

int ContactNumberBook::Find(const char* number, char* name_out, int name_size, int* kind) {
  ContactsFolder* folder = folder_.get();
  // Checked before anything is written, so that a result of 0 leaves the caller's outputs
  // untouched.
  if (folder == nullptr) return 0;
  // Stays in place for a null number and for one that no contact has.
  if (kind != nullptr) *kind = kKindNone;
  if (number == nullptr) return 1;
  NumberKind matched = NumberKind::kNone;
  std::optional<ContactItem> found = folder->FindByNumber(platform::AnsiToWide(number), &matched);
  if (found) {
    // The store's kind is cast without a table, so the NumberKind values must stay equal to the
    // kKind constants of the header.
    if (kind != nullptr) *kind = static_cast<int>(matched);
    if (name_out != nullptr && name_size >= 1) {
      ToAnsiField(JoinedName(*found, u" "), name_out, name_size);
    }
  }
  return 1;
}

bool SearchContactsByPrefix(const char* prefix, std::vector<ContactSearchEntry>* entries) {
  PocketOutlookApp app;
  if (entries == nullptr || !app.Logon(nullptr)) return false;
  std::unique_ptr<ContactsFolder> folder = app.GetDefaultFolder(platform::contacts::olFolderContacts);
  if (folder == nullptr) return false;
  // A null prefix is tested after the folder, so true still tells the caller that the contacts
  // could be opened, with no entries appended.
  if (prefix == nullptr) return true;
  for (const platform::contacts::NumberMatch& match :
       folder->SearchByNumberPrefix(platform::AnsiToWide(prefix))) {
    // The name parts are joined without a blank here: "Kim" and "Min" matched by a mobile number
    // give "KimMin [MOBILE]".
    entries->push_back(
        ContactSearchEntry{JoinedName(match.contact, u"") + KindLabel(match.kind), match.number});
  }
  return true;
}

BOOL StartContactsApplication(const std::u16string& path, const std::u16string& parameters,
                              DWORD* error) {
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof(info);
  // Asks the shell to hand back the process handle, which this function must then close.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"open";
  info.lpFile = path.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  const BOOL started = ShellExecuteEx(&info);
  // Read directly after the call, before another system call can replace the value.
  const DWORD last_error = GetLastError();
  if (started && info.hProcess != nullptr) {
    CloseHandle(info.hProcess);
    return TRUE;
  }
  // The shell can succeed without starting a process of its own, for example when a running
  // program takes the request. That gives FALSE with ERROR_SUCCESS, which callers must tell apart
  // from a real error code.
  if (error != nullptr) *error = started ? ERROR_SUCCESS : last_error;
  return FALSE;
}

// Nothing is written to the record until the item has been found, so each false return leaves it
// as it was.
bool ReadContactRecord(LONG oid, ContactRecord* record) {
  PocketOutlookApp app;
  if (record == nullptr || !app.Logon(nullptr)) return false;
  std::optional<ContactItem> item = app.GetItemFromOid(oid);
  if (!item) return false;
  record->name = JoinedName(*item, u" ");
  record->office = item->business_telephone;
  record->home = item->home_telephone;
  record->mobile = item->mobile_telephone;
  record->other = item->home2_telephone;
  return true;
}

}  // namespace contact_screens
