/*
 * Opens SQLite databases for durable writes and wraps prepared statements so that errors surface
 * when the statement is stepped. A caller opens a connection with OpenDurable, builds a Statement
 * on it, binds values, calls Step and reads the columns of the current row. A failed prepare or
 * bind makes Step return that error without running the statement. Text is stored as blobs of
 * UTF-16 units, low byte first, and decoded by the matching function.
 */
#include "platform/base/sqlite_db.h"

namespace platform::sqlite {
namespace {

constexpr int kBusyTimeoutMs = 10000;

}  // namespace

sqlite3* OpenDurable(const std::string& path, int* result, std::string* message) {
  sqlite3* db = nullptr;
  int status = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (status == SQLITE_OK) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    status = Exec(db, "PRAGMA journal_mode=WAL;");
    if (status == SQLITE_OK) status = Exec(db, "PRAGMA synchronous=FULL;");
  }
  if (status != SQLITE_OK) {
    *result = status;
    *message = db != nullptr ? sqlite3_errmsg(db) : "no memory";
    // A failed open can still leave a connection to close. The message is copied first because it
    // belongs to the connection.
    sqlite3_close(db);
    return nullptr;
  }
  *result = SQLITE_OK;
  return db;
}

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

std::string Utf16Blob(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::u16string FromUtf16Blob(const void* data, int size) {
  std::u16string text;
  if (data == nullptr || size <= 0) return text;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // An odd last byte is dropped: 5 bytes give 2 units.
  const size_t units = static_cast<size_t>(size) / 2;
  text.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    text.push_back(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  }
  return text;
}

Statement::Statement(sqlite3* db, const char* sql) {
  result_ = db == nullptr ? SQLITE_MISUSE : sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::BindInt(int index, int64_t value) {
  if (ok()) Check(sqlite3_bind_int64(stmt_, index, value));
}

void Statement::BindText(int index, std::u16string_view text) {
  if (!ok()) return;
  // These bytes die on return, so SQLITE_TRANSIENT is needed to make SQLite take a copy.
  const std::string bytes = Utf16Blob(text);
  // A zero-length blob needs a non-null pointer, or SQLite binds NULL.
  Check(sqlite3_bind_blob(stmt_, index, bytes.empty() ? "" : bytes.data(),
                          static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
}

void Statement::BindBytes(int index, const BYTE* data, size_t size) {
  if (!ok()) return;
  Check(sqlite3_bind_blob64(stmt_, index, size == 0 ? static_cast<const void*>("") : data, size,
                            SQLITE_TRANSIENT));
}

int Statement::Step() {
  if (!ok()) return result_ == SQLITE_OK ? SQLITE_ERROR : result_;
  if (bind_error_ != SQLITE_OK) return bind_error_;
  return sqlite3_step(stmt_);
}

int64_t Statement::Int(int column) { return sqlite3_column_int64(stmt_, column); }

std::u16string Statement::Text(int column) {
  return FromUtf16Blob(sqlite3_column_blob(stmt_, column), sqlite3_column_bytes(stmt_, column));
}

std::vector<BYTE> Statement::Bytes(int column) {
  const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, column));
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return std::vector<BYTE>(data, data + size);
}

void Statement::Check(int result) {
  // Keeps the first failure; later ones do not overwrite it.
  if (result != SQLITE_OK && bind_error_ == SQLITE_OK) bind_error_ = result;
}

}  // namespace platform::sqlite
