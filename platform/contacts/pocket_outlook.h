// The handset's contacts, reached the way programs reach Pocket Outlook: create the
// application object, log on, then read an item by its object id or open the default
// contacts folder (folder 10) to count, read, search and add its items.
//
// The contacts live in one SQLite database in the device root ("contacts.db"),
// shared by every process of the device (WAL journal, busy time-out). Texts reach
// SQLite only as bound parameters; searches by number compare in this layer, so no
// outside text ever becomes part of a query.
//
// Threads: an application object and the folders it gives belong to the thread that
// uses them (one at a time); any number of objects may be open at once, in any
// thread or process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

struct sqlite3;

namespace platform::contacts {

// The handset's number of the default contacts folder.
inline constexpr int olFolderContacts = 10;

// The database file, below the device root.
inline constexpr char kContactsFileName[] = "contacts.db";

// One contact with the properties the system reads and writes.
struct ContactItem {
  LONG oid = 0;  // object id; 0 until the item is saved
  std::u16string first_name;
  std::u16string last_name;
  std::u16string business_telephone;  // office
  std::u16string mobile_telephone;
  std::u16string home_telephone;
  std::u16string home2_telephone;  // shown as the other number
  std::u16string email1_address;
};

// Which number of a contact matched, in the order the system compares them.
enum class NumberKind : int {
  kBusiness = 0,
  kMobile = 1,
  kHome = 2,
  kHome2 = 3,
  kNone = 4,
};

struct NumberMatch {
  ContactItem contact;
  NumberKind kind = NumberKind::kNone;
  std::u16string number;  // the contact's number that matched
};

class ContactsFolder;

// The application object. Creating it never fails; Logon opens the store.
class PocketOutlookApp {
 public:
  PocketOutlookApp();
  ~PocketOutlookApp();
  PocketOutlookApp(const PocketOutlookApp&) = delete;
  PocketOutlookApp& operator=(const PocketOutlookApp&) = delete;

  // Opens the device's contacts, creating an empty store when there is none. false
  // (with a line on the debug output) when the database cannot be opened or is
  // damaged; true when already logged on. `parent` is accepted and ignored.
  bool Logon(HWND parent);
  // Closes the store; folders given out before stop answering. Safe to repeat.
  void Logoff();
  bool LoggedOn() const { return db_ != nullptr; }

  // The default folder of the given number: only olFolderContacts exists. Null when
  // not logged on or for another number. The folder must not outlive this object.
  std::unique_ptr<ContactsFolder> GetDefaultFolder(int folder);

  // The contact with this object id; nullopt when there is none or not logged on.
  std::optional<ContactItem> GetItemFromOid(LONG oid);

 private:
  friend class ContactsFolder;
  sqlite3* db_ = nullptr;
  // Counts log-ons so that folders of an earlier session notice a Logoff.
  int session_ = 0;
};

// The default contacts folder. Items are numbered from 1 in order of object id,
// which is the order they were added.
class ContactsFolder {
 public:
  // The number of contacts; 0 when the store cannot be read.
  int Count();
  // The contact at index 1..Count(); nullopt outside that range.
  std::optional<ContactItem> Item(int index);
  // Every contact, in order.
  std::vector<ContactItem> Items();

  // The first contact (in order) with number as its home, second home, mobile or
  // business number, compared without regard to ASCII letter case; *kind (when
  // given) says which one, compared in the order business, mobile, home, second home.
  // nullopt (kind untouched) when none has it or number is empty.
  std::optional<ContactItem> FindByNumber(std::u16string_view number, NumberKind* kind);

  // Every number whose first prefix.size() characters equal prefix without regard
  // to ASCII letter case: contacts in order, and for each its business, mobile, home
  // and second home number in that order. Empty for an empty prefix.
  std::vector<NumberMatch> SearchByNumberPrefix(std::u16string_view prefix);

  // A new contact of this folder, not yet stored (its oid is 0).
  ContactItem AddItem() const { return ContactItem{}; }
  // Stores a contact: a new one (oid 0) gets its object id, an existing one is
  // replaced. false when the store cannot be written or the oid names no contact.
  bool Save(ContactItem* item);
  // Removes a contact; false when there is none with that id.
  bool Delete(LONG oid);

 private:
  friend class PocketOutlookApp;
  ContactsFolder(PocketOutlookApp* app, int session) : app_(app), session_(session) {}
  sqlite3* Database() const;

  PocketOutlookApp* app_;
  int session_;
};

// Compares two texts without regard to ASCII letter case (the handset's
// case-blind compare of numbers).
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

}  // namespace platform::contacts
