// The registry's storage: keys and values in one SQLite database file, shared by
// every process of the device (WAL journal, busy time-out, a durable commit per
// change). Names and data only ever reach SQLite as bound parameters.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace platform {

// Row ids of the predefined root keys; every other key has a larger id.
inline constexpr int64_t kClassesRootKeyId = 1;
inline constexpr int64_t kCurrentUserKeyId = 2;
inline constexpr int64_t kLocalMachineKeyId = 3;
inline constexpr int64_t kUsersKeyId = 4;

// Longest key name of one path component, in UTF-16 units, as on the handset.
inline constexpr size_t kMaxKeyNameLength = 255;
// Longest value name, in UTF-16 units.
inline constexpr size_t kMaxValueNameLength = 16383;

struct RegistryValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegistryKeyInfo {
  DWORD subkeys = 0;
  DWORD max_subkey_length = 0;  // UTF-16 units, no terminator
  DWORD values = 0;
  DWORD max_value_name_length = 0;  // UTF-16 units, no terminator
  DWORD max_value_size = 0;         // bytes
  int64_t written = 0;              // FILETIME ticks of the last change
};

// One connection to the database. Not thread-safe: the owner serialises calls.
// Every method answers a Windows error number (ERROR_SUCCESS on success); output
// parameters are written only on success.
class RegistryStore {
 public:
  // Opens the database at `path`, creating the file and its tables when missing.
  // Null with *error set (ERROR_CANTOPEN, ERROR_BADDB) on failure.
  static std::unique_ptr<RegistryStore> Open(const std::string& path, LONG* error);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Walks `path` (key names, each non-empty) down from `parent`. ERROR_FILE_NOT_FOUND
  // when a step is missing, ERROR_KEY_DELETED when `parent` no longer exists.
  LONG FindKey(int64_t parent, const std::vector<std::u16string>& path, int64_t* key);
  // As FindKey, creating the missing steps in one transaction. *created tells
  // whether the last step was made by this call.
  LONG CreateKey(int64_t parent, const std::vector<std::u16string>& path, int64_t* key,
                 bool* created);
  // Deletes a key with all its subkeys and values. The root keys cannot be deleted
  // (ERROR_ACCESS_DENIED).
  LONG DeleteKey(int64_t key);
  // ERROR_SUCCESS when the key exists, else ERROR_KEY_DELETED.
  LONG CheckKey(int64_t key);

  // The value of that name (compared without case), ERROR_FILE_NOT_FOUND if absent.
  LONG GetValue(int64_t key, std::u16string_view name, RegistryValue* value);
  // Creates or replaces a value; a replaced value keeps its place in enumeration.
  // Writing the value a key already holds (same type and bytes) commits nothing:
  // it costs no durable write and leaves the key's last change time.
  LONG SetValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data, size_t size);
  LONG DeleteValue(int64_t key, std::u16string_view name);
  // The index-th value in creation order; ERROR_NO_MORE_ITEMS past the last one.
  LONG EnumValue(int64_t key, DWORD index, RegistryValue* value);
  // The index-th subkey in creation order with its last change time.
  LONG EnumKey(int64_t key, DWORD index, std::u16string* name, int64_t* written);
  LONG QueryInfo(int64_t key, RegistryKeyInfo* info);

 private:
  explicit RegistryStore(sqlite3* db);
  LONG Begin();
  LONG Commit();
  void Rollback();
  LONG FindChild(int64_t parent, std::u16string_view name, int64_t* child);
  LONG Touch(int64_t key);

  sqlite3* db_;
};

// ASCII letters folded to lower case, every other unit kept: the form that names
// are compared in.
std::u16string FoldRegistryName(std::u16string_view name);

}  // namespace platform
