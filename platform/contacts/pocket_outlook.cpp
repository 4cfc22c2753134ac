// The contacts store on SQLite. Texts are kept as UTF-16 little-endian blobs so that
// every code unit comes back as stored; a blob of odd length (a damaged row) loses
// its last byte, never more.
#include "platform/contacts/pocket_outlook.h"

#include <sqlite3.h>

#include <array>

#include "platform/base/device_root.h"
#include "platform/base/system.h"
#include "platform/base/utf.h"

namespace platform::contacts {
namespace {

constexpr int kBusyTimeoutMs = 10000;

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

constexpr const char* kSelectColumns =
    "SELECT oid, first_name, last_name, business, mobile, home, home2, email1 FROM contacts ";

void Log(const std::string& text) {
  OutputDebugStringW(FromUtf8("contacts: " + text + "\n").c_str());
}

std::string ToBlob(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::u16string FromBlob(const void* data, int size) {
  std::u16string text;
  if (data == nullptr || size <= 0) return text;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (int i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return text;
}

// One prepared statement, finalised on scope exit.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    if (db == nullptr) {
      result_ = SQLITE_MISUSE;
      return;
    }
    result_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr);
    if (result_ != SQLITE_OK) Log(std::string("cannot prepare: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void BindInt(int index, int64_t value) {
    if (stmt_ != nullptr) Check(sqlite3_bind_int64(stmt_, index, value));
  }
  void BindText(int index, std::u16string_view text) {
    if (stmt_ == nullptr) return;
    const std::string bytes = ToBlob(text);
    // A zero-length blob needs a non-null pointer, or SQLite binds NULL.
    Check(sqlite3_bind_blob(stmt_, index, bytes.empty() ? "" : bytes.data(),
                            static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() {
    if (result_ != SQLITE_OK || stmt_ == nullptr) return SQLITE_ERROR;
    return sqlite3_step(stmt_);
  }

  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::u16string Text(int column) {
    const void* data = sqlite3_column_blob(stmt_, column);
    return FromBlob(data, sqlite3_column_bytes(stmt_, column));
  }

  ContactItem Contact() {
    ContactItem item;
    const int64_t oid = Int(0);
    item.oid = oid > 0 && oid <= 0x7FFFFFFF ? static_cast<LONG>(oid) : 0;
    item.first_name = Text(1);
    item.last_name = Text(2);
    item.business_telephone = Text(3);
    item.mobile_telephone = Text(4);
    item.home_telephone = Text(5);
    item.home2_telephone = Text(6);
    item.email1_address = Text(7);
    return item;
  }

 private:
  void Check(int result) {
    if (result != SQLITE_OK && result_ == SQLITE_OK) result_ = result;
  }

  sqlite3_stmt* stmt_ = nullptr;
  int result_ = SQLITE_OK;
};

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

char16_t FoldAscii(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

PocketOutlookApp::PocketOutlookApp() = default;

PocketOutlookApp::~PocketOutlookApp() { Logoff(); }

bool PocketOutlookApp::Logon(HWND /*parent*/) {
  if (db_ != nullptr) return true;
  const std::string path = DeviceRoot() + "/" + kContactsFileName;
  sqlite3* db = nullptr;
  int result = sqlite3_open_v2(path.c_str(), &db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
  if (result == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // WAL lets other processes read while one writes; FULL makes a saved contact
    // durable before Save returns.
    result = sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) {
      result = sqlite3_exec(db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    }
    if (result == SQLITE_OK) result = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  }
  if (result != SQLITE_OK) {
    Log("cannot open " + path + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no memory"));
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  ++session_;
  return true;
}

void PocketOutlookApp::Logoff() {
  if (db_ == nullptr) return;
  sqlite3_close(db_);
  db_ = nullptr;
}

std::unique_ptr<ContactsFolder> PocketOutlookApp::GetDefaultFolder(int folder) {
  if (db_ == nullptr || folder != olFolderContacts) return nullptr;
  return std::unique_ptr<ContactsFolder>(new ContactsFolder(this, session_));
}

std::optional<ContactItem> PocketOutlookApp::GetItemFromOid(LONG oid) {
  if (db_ == nullptr || oid <= 0) return std::nullopt;
  Statement select(db_, std::string(kSelectColumns) + "WHERE oid = ?1;");
  select.BindInt(1, oid);
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return select.Contact();
}

sqlite3* ContactsFolder::Database() const {
  return app_->session_ == session_ ? app_->db_ : nullptr;
}

int ContactsFolder::Count() {
  Statement count(Database(), "SELECT COUNT(*) FROM contacts WHERE folder = ?1;");
  count.BindInt(1, olFolderContacts);
  if (count.Step() != SQLITE_ROW) return 0;
  const int64_t value = count.Int(0);
  return value > 0 && value <= 0x7FFFFFFF ? static_cast<int>(value) : 0;
}

std::optional<ContactItem> ContactsFolder::Item(int index) {
  if (index < 1) return std::nullopt;
  Statement select(Database(),
                   std::string(kSelectColumns) + "WHERE folder = ?1 ORDER BY oid LIMIT 1 OFFSET ?2;");
  select.BindInt(1, olFolderContacts);
  select.BindInt(2, index - 1);
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return select.Contact();
}

std::vector<ContactItem> ContactsFolder::Items() {
  std::vector<ContactItem> items;
  Statement select(Database(), std::string(kSelectColumns) + "WHERE folder = ?1 ORDER BY oid;");
  select.BindInt(1, olFolderContacts);
  while (select.Step() == SQLITE_ROW) items.push_back(select.Contact());
  return items;
}

std::optional<ContactItem> ContactsFolder::FindByNumber(std::u16string_view number,
                                                        NumberKind* kind) {
  if (number.empty()) return std::nullopt;
  for (ContactItem& item : Items()) {
    for (const auto& [text, number_kind] : Numbers(item)) {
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
    Statement insert(db,
                     "INSERT INTO contacts(first_name, last_name, business, mobile, home, home2,"
                     " email1, folder) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);");
    BindFields(&insert, *item);
    insert.BindInt(8, olFolderContacts);
    if (insert.Step() != SQLITE_DONE) {
      Log(std::string("cannot add a contact: ") + sqlite3_errmsg(db));
      return false;
    }
    const int64_t oid = sqlite3_last_insert_rowid(db);
    if (oid <= 0 || oid > 0x7FFFFFFF) return false;
    item->oid = static_cast<LONG>(oid);
    return true;
  }
  Statement update(db,
                   "UPDATE contacts SET first_name = ?1, last_name = ?2, business = ?3,"
                   " mobile = ?4, home = ?5, home2 = ?6, email1 = ?7 WHERE oid = ?8;");
  BindFields(&update, *item);
  update.BindInt(8, item->oid);
  if (update.Step() != SQLITE_DONE) {
    Log(std::string("cannot save a contact: ") + sqlite3_errmsg(db));
    return false;
  }
  return sqlite3_changes(db) == 1;
}

bool ContactsFolder::Delete(LONG oid) {
  sqlite3* db = Database();
  if (db == nullptr) return false;
  Statement remove(db, "DELETE FROM contacts WHERE oid = ?1;");
  remove.BindInt(1, oid);
  return remove.Step() == SQLITE_DONE && sqlite3_changes(db) == 1;
}

}  // namespace platform::contacts
