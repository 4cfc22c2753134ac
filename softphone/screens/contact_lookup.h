// The keyset window's lookups in the handset's contacts: the name and kind of a
// number (FindByNum), the numbers that begin with four dialled digits, and the
// contact that the Contacts application handed over. Each call logs on to the
// contacts and off again, so any thread may call; nothing is kept between calls.
// ContactNumberBook keeps them open for the lookups of one list fill.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "softphone/client/dialog_launcher.h"

namespace platform::contacts {
class ContactsFolder;
class PocketOutlookApp;
}  // namespace platform::contacts

namespace contact_screens {

// Kinds of number FindContactByNumber reports.
inline constexpr int kKindOffice = 0;
inline constexpr int kKindMobile = 1;
inline constexpr int kKindHome = 2;
inline constexpr int kKindOther = 3;  // the second home number
inline constexpr int kKindNone = 4;

// FindByNum: looks the ANSI number up among the office, mobile, home and second
// home numbers of every contact. Returns 0 when the contacts cannot be opened
// (*kind and name_out untouched). Otherwise *kind becomes 4, and when a contact has
// the number, *kind tells which of its numbers matched (compared without regard to
// ASCII case, in the order office, mobile, home, second home) and name_out
// (name_size bytes, zero-filled first) gets "<last name> <first name>" in the ANSI
// code page, cut at a whole character and always terminated; returns 1. A null
// number matches nothing; a null name_out or a size below 1 leaves the name
// unwritten; a null kind is not written.
int FindContactByNumber(const char* number, char* name_out, int name_size, int* kind);

// The handset's contacts opened once for many FindByNum lookups (a list fill):
// logs on when made and off when destroyed. The thread that made it uses it.
class ContactNumberBook {
 public:
  ContactNumberBook();
  ~ContactNumberBook();
  ContactNumberBook(const ContactNumberBook&) = delete;
  ContactNumberBook& operator=(const ContactNumberBook&) = delete;

  bool IsOpen() const { return folder_ != nullptr; }
  // FindContactByNumber's answer without opening the contacts again; 0 when they
  // could not be opened.
  int Find(const char* number, char* name_out, int name_size, int* kind);

 private:
  std::unique_ptr<platform::contacts::PocketOutlookApp> app_;
  std::unique_ptr<platform::contacts::ContactsFolder> folder_;
};

// One line of the display's search list.
struct ContactSearchEntry {
  std::u16string text;    // "<last><first> [Office]", "[MOBILE]", "[HOME]" or "[ETC]"
  std::u16string number;  // the number that matched
};

// SearchContactsByPrefix: every contact number whose first characters are the ANSI
// prefix (without regard to ASCII case): contacts in order, and for each its
// office, mobile, home and second home number. false when the contacts cannot be
// opened (*entries untouched); true otherwise, with the entries appended.
bool SearchContactsByPrefix(const char* prefix, std::vector<ContactSearchEntry>* entries);

// The contact the Contacts application handed over (its object id): name
// "<last name> <first name>" and its office, home, mobile and other (second home)
// numbers. false, *record untouched, when the contacts cannot be opened or hold no
// contact of that id.
bool ReadContactRecord(LONG oid, ContactRecord* record);

// Starts the handset's Contacts application (DialogLauncher::StartProgram): the
// shell's execute function with the verb "open", normal show and the process handle
// kept (and closed here at once). TRUE when a process came back; otherwise FALSE
// with the last error in *error (2 no such program, 5 not allowed; any other value
// means it could not be started).
BOOL StartContactsApplication(const std::u16string& path, const std::u16string& parameters,
                              DWORD* error);

// Converts wide text to the ANSI code page into field (field_size bytes,
// zero-filled first), cut at a whole character and always terminated.
// REQUIRES: field != nullptr, field_size >= 1.
void ToAnsiField(const std::u16string& text, char* field, int field_size);

}  // namespace contact_screens
