// The contacts store on SQLite. Texts are kept as UTF-16 little-endian blobs so that
// every code unit comes back as stored; a blob of odd length (a damaged row) loses
// its last byte, never more.
#include "platform/contacts/pocket_outlook.h"

#include <sqlite3.h>

#include <array>

#include "platform/base/device_root.h"
#include "platform/base/sqlite_db.h"
#include "platform/base/system.h"
#include "platform/base/utf.h"

namespace platform::contacts {
namespace {

// Keeps contacts in one SQLite table and answers lookups by object id, by position and by number.
// Logon opens the connection and creates the table; GetDefaultFolder then hands out folders that
// borrow this connection through the application object. Folder operations on the store fetch it
// afresh through Database(), so ending the session cuts them off. Rows become ContactItem values
// in ContactFromRow, and BindFields carries the fields back on Save. The number searches load the
// whole folder through Items() and compare in memory, so their cost grows with the number of
// contacts.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS contacts("
    "  oid INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  folder INTEGER NOT NULL,"
    "  first_name BLOB NOT NULL,"
    "  last_name BLOB NOT NULL,"
    "  business BLOB NOT NULL,"
    "  mobile BLOB NOT NULL,"
    "  home BLOB NOT NULL,"
    "  home2 BLOB NOT NULL,"
    "  email1 BLOB NOT NULL);";

// ContactFromRow reads these columns by position, from 0 for oid to 7 for email1, so the two must
// change together. The trailing space lets callers append their WHERE clause directly.
constexpr const char* kSelectColumns =
    "SELECT oid, first_name, last_name, business, mobile, home, home2, email1 FROM contacts ";

void Log(const std::string& text) {
  OutputDebugStringW(FromUtf8("contacts: " + text + "\n").c_str());
}

using sqlite::Statement;

ContactItem ContactFromRow(Statement& row) {
  ContactItem item;
  const int64_t oid = row.Int(0);
  // SQLite row ids have 64 bits. One outside 1..0x7FFFFFFF is read as 0, the mark of an unsaved
  // item, rather than cut down to what could be another contact's id.
  item.oid = oid > 0 && oid <= 0x7FFFFFFF ? static_cast<LONG>(oid) : 0;
  item.first_name = row.Text(1);
  item.last_name = row.Text(2);
  item.business_telephone = row.Text(3);
  item.mobile_telephone = row.Text(4);
  item.home_telephone = row.Text(5);
  item.home2_telephone = row.Text(6);
  item.email1_address = row.Text(7);
  return item;
}

// A statement whose prepare failure is logged.
class LoggedStatement : public Statement {
 public:
  LoggedStatement(sqlite3* db, const std::string& sql) : Statement(db, sql.c_str()) {
    // A null db is what Database() gives for a folder whose session has ended; that is an expected
    // case and gets no log line.
    if (db != nullptr && !ok()) Log(std::string("cannot prepare: ") + sqlite3_errmsg(db));
  }
};

// Fills ?1 to ?7 for both the INSERT and the UPDATE in Save, so the two statements must number
// these fields alike. Each keeps ?8 for a value of its own: the folder or the oid.
void BindFields(Statement* statement, const ContactItem& item) {
  statement->BindText(1, item.first_name);
  statement->BindText(2, item.last_name);
  statement->BindText(3, item.business_telephone);
  statement->BindText(4, item.mobile_telephone);
  statement->BindText(5, item.home_telephone);
  statement->BindText(6, item.home2_telephone);
  statement->BindText(7, item.email1_address);
}

// The four numbers in the order they are compared, with their kinds.
std::array<std::pair<const std::u16string*, NumberKind>, 4> Numbers(const ContactItem& item) {
  return {{{&item.business_telephone, NumberKind::kBusiness},
           {&item.mobile_telephone, NumberKind::kMobile},
           {&item.home_telephone, NumberKind::kHome},
           {&item.home2_telephone, NumberKind::kHome2}}};
}

// Changes only A to Z, so 'B' (0x42) becomes 'b' (0x62), while digits, Hangul and lone surrogates
// pass through unchanged.
char16_t FoldAscii(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  // The length test also keeps b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

PocketOutlookApp::PocketOutlookApp() = default;

PocketOutlookApp::~PocketOutlookApp() { Logoff(); }

bool PocketOutlookApp::Logon(HWND /*parent*/) {
  // Returning before the counter moves keeps folders of the running session valid.
  if (db_ != nullptr) return true;
  const std::string path = DeviceRoot() + "/" + kContactsFileName;
  int result = SQLITE_OK;
  std::string message;
  // A saved contact is durable before Save returns.
  sqlite3* db = sqlite::OpenDurable(path, &result, &message);
  if (db != nullptr && sqlite::Exec(db, kSchema) != SQLITE_OK) {
    // The message belongs to the connection, so it has to be copied before the close.
    message = sqlite3_errmsg(db);
    sqlite3_close(db);
    db = nullptr;
  }
  if (db == nullptr) {
    Log("cannot open " + path + ": " + message);
    return false;
  }
  db_ = db;
  // Folders remember the value current when they were made. A folder from session 1 still fails
  // after Logoff and a second Logon, because the counter is then 2 although db_ is set again.
  ++session_;
  return true;
}

void PocketOutlookApp::Logoff() {
  if (db_ == nullptr) return;
  // sqlite3_close refuses a connection with unfinalized statements; the statements here are locals
  // of the methods that run them, so none is held between calls.
  sqlite3_close(db_);
  db_ = nullptr;
}

std::unique_ptr<ContactsFolder> PocketOutlookApp::GetDefaultFolder(int folder) {
  if (db_ == nullptr || folder != olFolderContacts) return nullptr;
  return std::unique_ptr<ContactsFolder>(new ContactsFolder(this, session_));
}

std::optional<ContactItem> PocketOutlookApp::GetItemFromOid(LONG oid) {
  if (db_ == nullptr || oid <= 0) return std::nullopt;
  LoggedStatement select(db_, std::string(kSelectColumns) + "WHERE oid = ?1;");
  select.BindInt(1, oid);
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return ContactFromRow(select);
}

sqlite3* ContactsFolder::Database() const {
  return app_->session_ == session_ ? app_->db_ : nullptr;
}

int ContactsFolder::Count() {
  LoggedStatement count(Database(), "SELECT COUNT(*) FROM contacts WHERE folder = ?1;");
  count.BindInt(1, olFolderContacts);
  if (count.Step() != SQLITE_ROW) return 0;
  const int64_t value = count.Int(0);
  return value > 0 && value <= 0x7FFFFFFF ? static_cast<int>(value) : 0;
}

std::optional<ContactItem> ContactsFolder::Item(int index) {
  if (index < 1) return std::nullopt;
  LoggedStatement select(Database(), std::string(kSelectColumns) +
                                         "WHERE folder = ?1 ORDER BY oid LIMIT 1 OFFSET ?2;");
  select.BindInt(1, olFolderContacts);
  // Index 1 becomes OFFSET 0. The position counts existing rows, not ids, so deleting a contact
  // moves the later ones down by one; an offset past the end yields no row and so nullopt.
  select.BindInt(2, index - 1);
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return ContactFromRow(select);
}

std::vector<ContactItem> ContactsFolder::Items() {
  std::vector<ContactItem> items;
  LoggedStatement select(Database(),
                         std::string(kSelectColumns) + "WHERE folder = ?1 ORDER BY oid;");
  select.BindInt(1, olFolderContacts);
  while (select.Step() == SQLITE_ROW) items.push_back(ContactFromRow(select));
  return items;
}

std::optional<ContactItem> ContactsFolder::FindByNumber(std::u16string_view number,
                                                        NumberKind* kind) {
  if (number.empty()) return std::nullopt;
  // The loop owns the temporary vector, which is why a matching item can be moved out instead of
  // copied.
  for (ContactItem& item : Items()) {
    for (const auto& [text, number_kind] : Numbers(item)) {
      // Whole texts are compared, and number is not empty here, so a contact's blank fields cannot
      // match.
      if (EqualsIgnoringAsciiCase(*text, number)) {
        if (kind != nullptr) *kind = number_kind;
        return std::move(item);
      }
    }
  }
  return std::nullopt;
}

std::vector<NumberMatch> ContactsFolder::SearchByNumberPrefix(std::u16string_view prefix) {
  std::vector<NumberMatch> matches;
  if (prefix.empty()) return matches;
  for (const ContactItem& item : Items()) {
    for (const auto& [text, number_kind] : Numbers(item)) {
      if (text->size() >= prefix.size() &&
          EqualsIgnoringAsciiCase(std::u16string_view(*text).substr(0, prefix.size()), prefix)) {
        // Each match carries its own copy of the contact, so a contact with three matching numbers
        // appears three times.
        matches.push_back(NumberMatch{item, number_kind, *text});
      }
    }
  }
  return matches;
}

bool ContactsFolder::Save(ContactItem* item) {
  sqlite3* db = Database();
  if (item == nullptr || db == nullptr) return false;
  if (item->oid == 0) {
    LoggedStatement insert(
        db,
        "INSERT INTO contacts(first_name, last_name, business, mobile, home, home2,"
        " email1, folder) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);");
    BindFields(&insert, *item);
    insert.BindInt(8, olFolderContacts);
    if (insert.Step() != SQLITE_DONE) {
      Log(std::string("cannot add a contact: ") + sqlite3_errmsg(db));
      return false;
    }
    // This value is kept per connection, so an insert by another process cannot replace it between
    // the two calls.
    const int64_t oid = sqlite3_last_insert_rowid(db);
    if (oid <= 0 || oid > 0x7FFFFFFF) return false;
    item->oid = static_cast<LONG>(oid);
    return true;
  }
  LoggedStatement update(db,
                         "UPDATE contacts SET first_name = ?1, last_name = ?2, business = ?3,"
                         " mobile = ?4, home = ?5, home2 = ?6, email1 = ?7 WHERE oid = ?8;");
  BindFields(&update, *item);
  update.BindInt(8, item->oid);
  if (update.Step() != SQLITE_DONE) {
    Log(std::string("cannot save a contact: ") + sqlite3_errmsg(db));
    return false;
  }
  // SQLite counts the rows the WHERE clause matched, even if their values stay the same: saving an
  // unedited contact gives 1 and true, an unknown oid gives 0 and false.
  return sqlite3_changes(db) == 1;
}

bool ContactsFolder::Delete(LONG oid) {
  sqlite3* db = Database();
  if (db == nullptr) return false;
  LoggedStatement remove(db, "DELETE FROM contacts WHERE oid = ?1;");
  remove.BindInt(1, oid);
  // The count is read only after a completed DELETE, since a failed one would leave the figure of
  // an earlier statement.
  return remove.Step() == SQLITE_DONE && sqlite3_changes(db) == 1;
}

}  // namespace platform::contacts
