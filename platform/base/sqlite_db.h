// The SQLite plumbing the layer's stores share (the registry, the contacts): a
// durable database opened for one connection's use, prepared statements finalised
// on scope exit, and UTF-16 texts kept as little-endian blobs so that every code
// unit comes back as stored.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace platform::sqlite {

// Opens (creating) the database at `path` for a connection used by one thread at a
// time: writers of other processes are waited for up to 10 s, readers go on while
// one writes (WAL), and each commit is durable before the call that made it
// returns. nullptr on failure, with SQLite's result (and its message, when there
// is one) in the out parameters.
sqlite3* OpenDurable(const std::string& path, int* result, std::string* message);

// Runs statements that return no rows; SQLite's result.
int Exec(sqlite3* db, const char* sql);

// A text as a blob of UTF-16 code units, low byte first.
std::string Utf16Blob(std::u16string_view text);
// The inverse; a blob of odd length (a damaged row) loses its last byte, never more.
std::u16string FromUtf16Blob(const void* data, int size);

// One prepared statement, finalised on scope exit. A statement that failed to
// prepare, or a bind that failed, makes Step return the failure.
class Statement {
 public:
  // A null db prepares nothing (SQLITE_MISUSE).
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return result_ == SQLITE_OK && stmt_ != nullptr; }
  // SQLite's result of the prepare.
  int result() const { return result_; }

  void BindInt(int index, int64_t value);
  void BindText(int index, std::u16string_view text);
  void BindBytes(int index, const BYTE* data, size_t size);

  // SQLITE_ROW, SQLITE_DONE or an error code (also a failed prepare or bind).
  int Step();

  int64_t Int(int column);
  std::u16string Text(int column);
  std::vector<BYTE> Bytes(int column);

 private:
  void Check(int result);

  sqlite3_stmt* stmt_ = nullptr;
  int result_ = SQLITE_OK;
  int bind_error_ = SQLITE_OK;
};

}  // namespace platform::sqlite
