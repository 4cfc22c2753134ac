// SQLite storage of the registry. Names are stored as UTF-16LE blobs exactly as
// given, beside their folded form that the unique indexes compare.
#include "platform/registry/registry_store.h"

#include <sys/time.h>

#include <cstring>
#include <utility>

#include "platform/base/errors.h"
#include "platform/base/sqlite_db.h"

namespace platform {
namespace {

using sqlite::Statement;

// FILETIME ticks (100 ns since 1601) of the current time.
int64_t NowFileTime() {
  // Unix seconds are shifted to the 1601 epoch and scaled to ticks, so Unix second 0 gives
  // 116444736000000000. A microsecond is ten ticks. The arithmetic is done in int64_t because the
  // results are far beyond 32 bits.
  timeval now{};
  gettimeofday(&now, nullptr);
  constexpr int64_t kEpochDifference = 11644473600LL;
  return (static_cast<int64_t>(now.tv_sec) + kEpochDifference) * 10000000LL +
         static_cast<int64_t>(now.tv_usec) * 10;
}

// The fallback tells what the caller was doing (opening, reading, writing) and is used when the
// SQLite code has no closer Windows error.
LONG ErrorFromSqlite(int code, LONG fallback) {
  // Extended SQLite codes keep the primary code in their low byte. SQLITE_BUSY_SNAPSHOT is 517
  // (0x205), and masking leaves 5, SQLITE_BUSY, so it is answered as ERROR_BUSY too.
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_BUSY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return ERROR_BADDB;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    default:
      return fallback;
  }
}

LONG Exec(sqlite3* db, const char* sql) {
  int result = sqlite::Exec(db, sql);
  return result == SQLITE_OK ? ERROR_SUCCESS : ErrorFromSqlite(result, ERROR_BADDB);
}

// This runs at every open, so each statement must leave an existing database as it is. SQLite
// gives a new row an id above the largest in use: with the four roots present other keys start at
// 5, which DeleteKey relies on, and ordering by id gives creation order for the Enum methods.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    "  id INTEGER PRIMARY KEY,"
    "  parent INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  folded BLOB NOT NULL,"
    "  written INTEGER NOT NULL,"
    "  UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    "  id INTEGER PRIMARY KEY,"
    "  key INTEGER NOT NULL,"
    "  name BLOB NOT NULL,"
    "  folded BLOB NOT NULL,"
    "  type INTEGER NOT NULL,"
    "  data BLOB NOT NULL,"
    "  UNIQUE(key, folded));"
    // The roots have no parent; each gets a parent of its own (minus its id) so that
    // the unique index keeps them apart.
    "INSERT OR IGNORE INTO reg_keys(id, parent, name, folded, written) VALUES"
    "  (1, -1, x'', x'', 0), (2, -2, x'', x'', 0), (3, -3, x'', x'', 0), (4, -4, x'', x'', 0);";

}  // namespace

// The result is stored in the folded columns and compared byte for byte, so a change to this
// mapping would no longer find rows written before it. Letters outside A to Z keep their case: É
// and é name two different keys.
std::u16string FoldRegistryName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& unit : folded) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  }
  return folded;
}

std::unique_ptr<RegistryStore> RegistryStore::Open(const std::string& path, LONG* error) {
  int result = SQLITE_OK;
  std::string message;
  sqlite3* db = sqlite::OpenDurable(path, &result, &message);
  if (db == nullptr) {
    *error = ErrorFromSqlite(result, ERROR_CANTOPEN);
    return nullptr;
  }
  // The store owns the connection from here on, so the failure return below closes it through the
  // destructor. The constructor is private, which rules out std::make_unique.
  std::unique_ptr<RegistryStore> store(new RegistryStore(db));
  // The tables and the root rows are made in one transaction. Another process opening the same new
  // file waits for the write lock and then finds either all of them or none.
  LONG status = store->Begin();
  if (status == ERROR_SUCCESS) {
    status = Exec(db, kSchema);
    if (status == ERROR_SUCCESS) {
      // Commit rolls back by itself when it fails, so the explicit Rollback is needed just for a
      // failed schema.
      status = store->Commit();
    } else {
      store->Rollback();
    }
  }
  if (status != ERROR_SUCCESS) {
    *error = status;
    return nullptr;
  }
  return store;
}

RegistryStore::RegistryStore(sqlite3* db) : db_(db) {}

RegistryStore::~RegistryStore() { sqlite3_close(db_); }

LONG RegistryStore::Begin() {
  // IMMEDIATE takes the write lock up front, so two writers never deadlock on an
  // upgrade from a read lock.
  return Exec(db_, "BEGIN IMMEDIATE;");
}

LONG RegistryStore::Commit() {
  LONG status = Exec(db_, "COMMIT;");
  // A COMMIT that fails, for instance as busy, can leave the transaction open, and the next BEGIN
  // on this connection would then be refused. The status returned is still that of the COMMIT.
  if (status != ERROR_SUCCESS) Rollback();
  return status;
}

void RegistryStore::Rollback() {
  // SQLite ends the transaction itself after some errors, such as a full disk. Autocommit is then
  // on again and a ROLLBACK would be an error. The result is ignored so that callers keep the
  // error that brought them here.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

// Callers use this to tell a key that has gone from one that merely lacks the requested child or
// value. It opens no transaction, so it works inside a caller's transaction as well as alone.
LONG RegistryStore::CheckKey(int64_t key) {
  Statement stmt(db_, "SELECT 1 FROM reg_keys WHERE id = ?1;");
  stmt.BindInt(1, key);
  int result = stmt.Step();
  if (result == SQLITE_ROW) return ERROR_SUCCESS;
  if (result == SQLITE_DONE) return ERROR_KEY_DELETED;
  return ErrorFromSqlite(result, ERROR_CANTREAD);
}

LONG RegistryStore::FindChild(int64_t parent, std::u16string_view name, int64_t* child) {
  Statement stmt(db_, "SELECT id FROM reg_keys WHERE parent = ?1 AND folded = ?2;");
  stmt.BindInt(1, parent);
  stmt.BindText(2, FoldRegistryName(name));
  int result = stmt.Step();
  if (result == SQLITE_ROW) {
    *child = stmt.Int(0);
    return ERROR_SUCCESS;
  }
  if (result == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  return ErrorFromSqlite(result, ERROR_CANTREAD);
}

// An UPDATE that matches no row also ends with SQLITE_DONE, so a missing key is not reported here;
// the callers establish that the key exists first. They call this inside their own transaction, so
// the time and the change it records are committed or rolled back together.
LONG RegistryStore::Touch(int64_t key) {
  Statement stmt(db_, "UPDATE reg_keys SET written = ?2 WHERE id = ?1;");
  stmt.BindInt(1, key);
  stmt.BindInt(2, NowFileTime());
  int result = stmt.Step();
  return result == SQLITE_DONE ? ERROR_SUCCESS : ErrorFromSqlite(result, ERROR_CANTWRITE);
}

LONG RegistryStore::FindKey(int64_t parent, const std::vector<std::u16string>& path, int64_t* key) {
  LONG status = CheckKey(parent);
  if (status != ERROR_SUCCESS) return status;
  int64_t current = parent;
  for (const std::u16string& name : path) {
    // current is both input and output. That works because the parent is passed by value and
    // FindChild writes the child after its query has run. An empty path skips the loop and gives
    // the parent itself.
    status = FindChild(current, name, &current);
    if (status != ERROR_SUCCESS) return status;
  }
  *key = current;
  return ERROR_SUCCESS;
}

LONG RegistryStore::CreateKey(int64_t parent, const std::vector<std::u16string>& path, int64_t* key,
                              bool* created) {
  // The write lock is taken before the first lookup. Otherwise two processes could both find a
  // step missing, and the second insert would break the unique index.
  LONG status = Begin();
  if (status != ERROR_SUCCESS) return status;
  status = CheckKey(parent);
  int64_t current = parent;
  bool made = false;
  for (size_t i = 0; status == ERROR_SUCCESS && i < path.size(); ++i) {
    int64_t child = 0;
    status = FindChild(current, path[i], &child);
    // This is reset at each step so that it ends up describing the last one. A key just inserted
    // has no children, so once one step is missing all later ones are too. If the last step was
    // found, no step was inserted, and the rollback below loses nothing.
    made = false;
    if (status == ERROR_FILE_NOT_FOUND) {
      Statement insert(db_,
                       "INSERT INTO reg_keys(parent, name, folded, written) "
                       "VALUES (?1, ?2, ?3, ?4);");
      insert.BindInt(1, current);
      insert.BindText(2, path[i]);
      insert.BindText(3, FoldRegistryName(path[i]));
      insert.BindInt(4, NowFileTime());
      int result = insert.Step();
      if (result == SQLITE_DONE) {
        // The last row id is kept per connection, so inserts by other processes cannot disturb it.
        child = sqlite3_last_insert_rowid(db_);
        made = true;
        // Gaining a subkey counts as a change of the parent. Creating A\B with both missing
        // touches the starting key for A, then A for B.
        status = Touch(current);
      } else {
        status = ErrorFromSqlite(result, ERROR_CANTWRITE);
      }
    }
    // After a failure this may store 0, but the loop condition then ends the walk and the value is
    // not used.
    current = child;
  }
  if (status != ERROR_SUCCESS) {
    Rollback();
    return status;
  }
  if (made) {
    status = Commit();
  } else {
    Rollback();  // nothing was written
  }
  if (status != ERROR_SUCCESS) return status;
  *key = current;
  *created = made;
  return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteKey(int64_t key) {
  // The roots have ids 1 to 4, so one comparison covers them, and it needs no transaction.
  if (key <= kUsersKeyId) return ERROR_ACCESS_DENIED;
  LONG status = Begin();
  if (status != ERROR_SUCCESS) return status;
  int64_t parent = 0;
  {
    // The parent must be read before the row is deleted, because its change time is updated
    // afterwards.
    Statement stmt(db_, "SELECT parent FROM reg_keys WHERE id = ?1;");
    stmt.BindInt(1, key);
    int result = stmt.Step();
    if (result == SQLITE_ROW) {
      parent = stmt.Int(0);
    } else {
      status = result == SQLITE_DONE ? ERROR_KEY_DELETED : ErrorFromSqlite(result, ERROR_CANTREAD);
    }
  }
  if (status == ERROR_SUCCESS) {
    // The key and every key below it, found by a recursive walk over parent links.
    const char* sql[] = {
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "  SELECT k.id FROM reg_keys k JOIN tree t ON k.parent = t.id) "
        "DELETE FROM reg_values WHERE key IN tree;",
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
        "  SELECT k.id FROM reg_keys k JOIN tree t ON k.parent = t.id) "
        "DELETE FROM reg_keys WHERE id IN tree;",
    };
    // The values must go first, because both walks need the key rows. Take key 7 with subkey 9:
    // the walk finds 7 and 9. Were the keys deleted first, the second walk would find just its
    // starting id 7, and the values of 9 would stay behind with no key.
    for (const char* text : sql) {
      Statement stmt(db_, text);
      stmt.BindInt(1, key);
      int result = stmt.Step();
      if (result != SQLITE_DONE) {
        status = ErrorFromSqlite(result, ERROR_CANTWRITE);
        break;
      }
    }
  }
  if (status == ERROR_SUCCESS) status = Touch(parent);
  if (status != ERROR_SUCCESS) {
    Rollback();
    return status;
  }
  return Commit();
}

LONG RegistryStore::GetValue(int64_t key, std::u16string_view name, RegistryValue* value) {
  Statement stmt(db_, "SELECT name, type, data FROM reg_values WHERE key = ?1 AND folded = ?2;");
  stmt.BindInt(1, key);
  stmt.BindText(2, FoldRegistryName(name));
  int result = stmt.Step();
  if (result == SQLITE_ROW) {
    // The caller gets the spelling the value was created with, which may differ in case from the
    // name asked for.
    value->name = stmt.Text(0);
    value->type = static_cast<DWORD>(stmt.Int(1));
    value->data = stmt.Bytes(2);
    return ERROR_SUCCESS;
  }
  if (result != SQLITE_DONE) return ErrorFromSqlite(result, ERROR_CANTREAD);
  // The key is checked after a miss, which spares the usual hit a second query. A hit needs no
  // check, since DeleteKey removes the values together with their keys.
  LONG status = CheckKey(key);
  return status == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : status;
}

LONG RegistryStore::SetValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data,
                             size_t size) {
  // The transaction covers the comparison as well as the write, so no other process can change the
  // value between the two.
  LONG status = Begin();
  if (status != ERROR_SUCCESS) return status;
  status = CheckKey(key);
  RegistryValue stored;
  // The same bytes under another type count as a change. A size of 0 skips memcmp, whose pointers
  // could be null then. If the read fails, the code goes on to the write, which reports its own
  // error.
  if (status == ERROR_SUCCESS && GetValue(key, name, &stored) == ERROR_SUCCESS &&
      stored.type == type && stored.data.size() == size &&
      (size == 0 || std::memcmp(stored.data.data(), data, size) == 0)) {
    // The value stays as it is stored: nothing is written, so no durable commit.
    Rollback();
    return ERROR_SUCCESS;
  }
  if (status == ERROR_SUCCESS) {
    // An existing value is updated in place so that it keeps its row and therefore
    // its place in enumeration; the name keeps the spelling it was created with.
    Statement stmt(db_,
                   "INSERT INTO reg_values(key, name, folded, type, data) "
                   "VALUES (?1, ?2, ?3, ?4, ?5) "
                   "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, "
                   "data = excluded.data;");
    stmt.BindInt(1, key);
    stmt.BindText(2, name);
    stmt.BindText(3, FoldRegistryName(name));
    stmt.BindInt(4, type);
    stmt.BindBytes(5, data, size);
    int result = stmt.Step();
    if (result != SQLITE_DONE) status = ErrorFromSqlite(result, ERROR_CANTWRITE);
  }
  if (status == ERROR_SUCCESS) status = Touch(key);
  if (status != ERROR_SUCCESS) {
    Rollback();
    return status;
  }
  return Commit();
}

LONG RegistryStore::DeleteValue(int64_t key, std::u16string_view name) {
  LONG status = Begin();
  if (status != ERROR_SUCCESS) return status;
  status = CheckKey(key);
  if (status == ERROR_SUCCESS) {
    Statement stmt(db_, "DELETE FROM reg_values WHERE key = ?1 AND folded = ?2;");
    stmt.BindInt(1, key);
    stmt.BindText(2, FoldRegistryName(name));
    int result = stmt.Step();
    if (result != SQLITE_DONE) {
      status = ErrorFromSqlite(result, ERROR_CANTWRITE);
    } else if (sqlite3_changes(db_) == 0) {
      // A DELETE that matches no row also ends with SQLITE_DONE, so the number of changed rows is
      // what shows the value was absent. The rollback then leaves the key's change time alone.
      status = ERROR_FILE_NOT_FOUND;
    }
  }
  if (status == ERROR_SUCCESS) status = Touch(key);
  if (status != ERROR_SUCCESS) {
    Rollback();
    return status;
  }
  return Commit();
}

LONG RegistryStore::EnumValue(int64_t key, DWORD index, RegistryValue* value) {
  // The index is a position, not an id. With values of ids 3, 5 and 8, index 1 gives 5; once 3 is
  // deleted, index 1 gives 8. A caller that deletes while it counts upwards would skip values.
  Statement stmt(db_,
                 "SELECT name, type, data FROM reg_values WHERE key = ?1 "
                 "ORDER BY id LIMIT 1 OFFSET ?2;");
  stmt.BindInt(1, key);
  stmt.BindInt(2, index);
  int result = stmt.Step();
  if (result == SQLITE_ROW) {
    value->name = stmt.Text(0);
    value->type = static_cast<DWORD>(stmt.Int(1));
    value->data = stmt.Bytes(2);
    return ERROR_SUCCESS;
  }
  if (result != SQLITE_DONE) return ErrorFromSqlite(result, ERROR_CANTREAD);
  LONG status = CheckKey(key);
  return status == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : status;
}

LONG RegistryStore::EnumKey(int64_t key, DWORD index, std::u16string* name, int64_t* written) {
  Statement stmt(db_,
                 "SELECT name, written FROM reg_keys WHERE parent = ?1 "
                 "ORDER BY id LIMIT 1 OFFSET ?2;");
  // The roots have negative parents, so they do not turn up as subkeys of any key.
  stmt.BindInt(1, key);
  stmt.BindInt(2, index);
  int result = stmt.Step();
  if (result == SQLITE_ROW) {
    *name = stmt.Text(0);
    *written = stmt.Int(1);
    return ERROR_SUCCESS;
  }
  if (result != SQLITE_DONE) return ErrorFromSqlite(result, ERROR_CANTREAD);
  LONG status = CheckKey(key);
  return status == ERROR_SUCCESS ? ERROR_NO_MORE_ITEMS : status;
}

LONG RegistryStore::QueryInfo(int64_t key, RegistryKeyInfo* info) {
  // The figures are gathered in a local and copied out at the end, so a failure halfway leaves
  // *info untouched.
  RegistryKeyInfo result_info;
  {
    Statement stmt(db_, "SELECT written FROM reg_keys WHERE id = ?1;");
    stmt.BindInt(1, key);
    int result = stmt.Step();
    if (result == SQLITE_DONE) return ERROR_KEY_DELETED;
    if (result != SQLITE_ROW) return ErrorFromSqlite(result, ERROR_CANTREAD);
    result_info.written = stmt.Int(0);
  }
  {
    // length of a blob counts bytes, so it is halved to UTF-16 units: names of 5 and 8 letters
    // take 10 and 16 bytes and give 8. Without subkeys max is NULL, which coalesce turns into 0.
    Statement stmt(db_,
                   "SELECT count(*), coalesce(max(length(name)), 0) / 2 FROM reg_keys "
                   "WHERE parent = ?1;");
    stmt.BindInt(1, key);
    int result = stmt.Step();
    // An aggregate query gives one row even when nothing matches, so here the lack of a row is an
    // error, not an empty key.
    if (result != SQLITE_ROW) return ErrorFromSqlite(result, ERROR_CANTREAD);
    result_info.subkeys = static_cast<DWORD>(stmt.Int(0));
    result_info.max_subkey_length = static_cast<DWORD>(stmt.Int(1));
  }
  {
    Statement stmt(db_,
                   "SELECT count(*), coalesce(max(length(name)), 0) / 2, "
                   "coalesce(max(length(data)), 0) FROM reg_values WHERE key = ?1;");
    stmt.BindInt(1, key);
    int result = stmt.Step();
    if (result != SQLITE_ROW) return ErrorFromSqlite(result, ERROR_CANTREAD);
    result_info.values = static_cast<DWORD>(stmt.Int(0));
    result_info.max_value_name_length = static_cast<DWORD>(stmt.Int(1));
    result_info.max_value_size = static_cast<DWORD>(stmt.Int(2));
  }
  *info = result_info;
  return ERROR_SUCCESS;
}

}  // namespace platform
