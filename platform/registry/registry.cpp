// Registry functions: argument and size rules, key handles, and the process's one
// connection to the registry database.
#include "platform/registry/registry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/handles.h"
#include "platform/registry/registry_change_signal.h"
#include "platform/registry/registry_store.h"

namespace platform {
namespace {

// An open key in the process's handle table. Key handles share the id space of
// the kernel objects, so no two live handles of any kind carry the same id.
class OpenKey : public KernelObject {
 public:
  OpenKey(uint64_t generation, int64_t key) : generation(generation), key(key) {}
  const uint64_t generation;  // which opening of the database the key belongs to
  const int64_t key;
};

// Runs a handle-table call without changing the thread's last error (the
// registry functions report through their result only).
class KeepLastError {
 public:
  KeepLastError() : saved_(GetLastError()) {}
  ~KeepLastError() { SetLastError(saved_); }
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

 private:
  DWORD saved_;
};

std::shared_ptr<OpenKey> LookupKey(HKEY handle) {
  KeepLastError keep;
  return std::dynamic_pointer_cast<OpenKey>(LookupHandle(handle));
}

// The process's registry state. Lock order: no other lock is held when this
// mutex is taken; under it only the handle table's lock is taken. It is never held
// across a callback.
class Registry {
 public:
  static Registry& Instance() {
    static Registry* registry = new Registry();  // lives until the process ends
    return *registry;
  }

  std::mutex& mutex() { return mutex_; }

  // The store for the current device root, opened on demand. Null with *error set
  // when the database cannot be opened. REQUIRES: mutex held.
  RegistryStore* Store(LONG* error) {
    std::string path = DeviceRoot() + "/registry.db";
    if (store_ != nullptr && path == path_) return store_.get();
    Close();
    store_ = RegistryStore::Open(path, error);
    if (store_ != nullptr) path_ = path;
    return store_.get();
  }

  // Handles of the closed store stay in the table (answering
  // ERROR_INVALID_HANDLE) until RegCloseKey. REQUIRES: mutex held.
  void Close() {
    store_.reset();
    path_.clear();
    ++generation_;
  }

  // Resolves a handle to a key id. REQUIRES: mutex held and Store() called.
  LONG Resolve(HKEY handle, int64_t* key) {
    uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    switch (id) {
      case 0x80000000u:
        *key = kClassesRootKeyId;
        return ERROR_SUCCESS;
      case 0x80000001u:
        *key = kCurrentUserKeyId;
        return ERROR_SUCCESS;
      case 0x80000002u:
        *key = kLocalMachineKeyId;
        return ERROR_SUCCESS;
      case 0x80000003u:
        *key = kUsersKeyId;
        return ERROR_SUCCESS;
      default:
        break;
    }
    std::shared_ptr<OpenKey> open = LookupKey(handle);
    if (open == nullptr || open->generation != generation_) return ERROR_INVALID_HANDLE;
    *key = open->key;
    return ERROR_SUCCESS;
  }

  // A new handle for a key; null when the handle table is full.
  HKEY AddKey(int64_t key) {
    KeepLastError keep;
    return static_cast<HKEY>(AddHandle(std::make_shared<OpenKey>(generation_, key)));
  }

 private:
  Registry() = default;

  std::mutex mutex_;
  std::unique_ptr<RegistryStore> store_;
  std::string path_;
  uint64_t generation_ = 0;
};

size_t WideLength(LPCWSTR text) {
  size_t length = 0;
  if (text != nullptr) {
    while (text[length] != 0) ++length;
  }
  return length;
}

std::u16string_view Name(LPCWSTR text) { return std::u16string_view(text, WideLength(text)); }

// Splits a subkey path at backslashes, skipping empty steps.
LONG SplitPath(LPCWSTR path, std::vector<std::u16string>* steps) {
  std::u16string_view rest = Name(path);
  while (!rest.empty()) {
    size_t slash = rest.find(u'\\');
    std::u16string_view step = rest.substr(0, slash);
    if (step.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    if (!step.empty()) steps->emplace_back(step);
    if (slash == std::u16string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return ERROR_SUCCESS;
}

// Runs `body` with the lock held, the store open and hKey resolved.
template <typename Body>
LONG WithKey(HKEY hKey, Body body) {
  Registry& registry = Registry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex());
  LONG status = ERROR_SUCCESS;
  RegistryStore* store = registry.Store(&status);
  if (store == nullptr) return status;
  int64_t key = 0;
  status = registry.Resolve(hKey, &key);
  if (status != ERROR_SUCCESS) return status;
  return body(registry, *store, key);
}

void ToFileTime(int64_t ticks, FILETIME* time) {
  time->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  time->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
}

// Copies a name into a caller's buffer of *capacity characters (terminator
// included); on success *capacity becomes the length without the terminator.
LONG CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD capacity) {
  if (buffer == nullptr || capacity == nullptr) return ERROR_INVALID_PARAMETER;
  if (*capacity < name.size() + 1) {
    *capacity = static_cast<DWORD>(name.size());
    return ERROR_MORE_DATA;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  *capacity = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The data rules shared by the query and the enumeration of values.
LONG CopyData(const RegistryValue& value, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD size = static_cast<DWORD>(value.data.size());
  if (lpData != nullptr && *lpcbData < size) {
    *lpcbData = size;
    if (lpType != nullptr) *lpType = value.type;
    return ERROR_MORE_DATA;
  }
  if (lpData != nullptr && size > 0) std::memcpy(lpData, value.data.data(), size);
  if (lpcbData != nullptr) *lpcbData = size;
  if (lpType != nullptr) *lpType = value.type;
  return ERROR_SUCCESS;
}

LONG OpenOrCreate(HKEY hKey, LPCWSTR lpSubKey, bool create, PHKEY phkResult,
                  LPDWORD lpdwDisposition) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> steps;
  LONG status = SplitPath(lpSubKey, &steps);
  if (status != ERROR_SUCCESS) return status;
  bool created = false;
  status = WithKey(hKey, [&](Registry& registry, RegistryStore& store, int64_t parent) {
    int64_t key = 0;
    LONG result = create ? store.CreateKey(parent, steps, &key, &created)
                         : store.FindKey(parent, steps, &key);
    if (result != ERROR_SUCCESS) return result;
    HKEY handle = registry.AddKey(key);
    if (handle == nullptr) return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
    *phkResult = handle;
    if (lpdwDisposition != nullptr) {
      *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  if (status == ERROR_SUCCESS && created) PublishRegistryChange();
  return status;
}

}  // namespace

void CloseRegistry() {
  Registry& registry = Registry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex());
  registry.Close();
}

}  // namespace platform

using platform::Registry;
using platform::RegistryStore;
using platform::RegistryValue;

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/,
                     DWORD /*dwOptions*/, REGSAM /*samDesired*/, LPVOID /*lpSecurityAttributes*/,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
  return platform::OpenOrCreate(hKey, lpSubKey, true, phkResult, lpdwDisposition);
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM /*samDesired*/,
                   PHKEY phkResult) {
  return platform::OpenOrCreate(hKey, lpSubKey, false, phkResult, nullptr);
}

LONG RegCloseKey(HKEY hKey) {
  uintptr_t value = reinterpret_cast<uintptr_t>(hKey);
  if (value >= 0x80000000u && value <= 0x80000003u) return ERROR_SUCCESS;
  // Only a key handle is removed; any other handle is left alone.
  if (platform::LookupKey(hKey) == nullptr) return ERROR_INVALID_HANDLE;
  platform::KeepLastError keep;
  return platform::RemoveHandle(hKey) != nullptr ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  std::vector<std::u16string> steps;
  LONG status = platform::SplitPath(lpSubKey, &steps);
  if (status != ERROR_SUCCESS) return status;
  status = platform::WithKey(hKey, [&](Registry&, RegistryStore& store, int64_t parent) {
    int64_t key = 0;
    LONG result = store.FindKey(parent, steps, &key);
    if (result != ERROR_SUCCESS) return result;
    return store.DeleteKey(key);
  });
  if (status == ERROR_SUCCESS) platform::PublishRegistryChange();
  return status;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  RegistryValue value;
  LONG status = platform::WithKey(hKey, [&](Registry&, RegistryStore& store, int64_t key) {
    return store.GetValue(key, platform::Name(lpValueName), &value);
  });
  if (status != ERROR_SUCCESS) return status;
  return platform::CopyData(value, lpType, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType,
                    const BYTE* lpData, DWORD cbData) {
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  std::u16string_view name = platform::Name(lpValueName);
  if (name.size() > platform::kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  LONG status = platform::WithKey(hKey, [&](Registry&, RegistryStore& store, int64_t key) {
    return store.SetValue(key, name, dwType, lpData, cbData);
  });
  if (status == ERROR_SUCCESS) platform::PublishRegistryChange();
  return status;
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  LONG status = platform::WithKey(hKey, [&](Registry&, RegistryStore& store, int64_t key) {
    return store.DeleteValue(key, platform::Name(lpValueName));
  });
  if (status == ERROR_SUCCESS) platform::PublishRegistryChange();
  return status;
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD /*lpReserved*/, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpValueName == nullptr || lpcchValueName == nullptr) return ERROR_INVALID_PARAMETER;
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  RegistryValue value;
  LONG status = platform::WithKey(hKey, [&](Registry&, RegistryStore& store, int64_t key) {
    return store.EnumValue(key, dwIndex, &value);
  });
  if (status != ERROR_SUCCESS) return status;
  if (*lpcchValueName < value.name.size() + 1) {
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    return ERROR_MORE_DATA;
  }
  status = platform::CopyData(value, lpType, lpData, lpcbData);
  if (status != ERROR_SUCCESS) return status;
  return platform::CopyName(value.name, lpValueName, lpcchValueName);
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                   LPDWORD /*lpReserved*/, LPWSTR lpClass, LPDWORD lpcchClass,
                   FILETIME* lpftLastWriteTime) {
  if (lpName == nullptr || lpcchName == nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string name;
  int64_t written = 0;
  LONG status = platform::WithKey(hKey, [&](Registry&, RegistryStore& store, int64_t key) {
    return store.EnumKey(key, dwIndex, &name, &written);
  });
  if (status != ERROR_SUCCESS) return status;
  if (lpClass != nullptr) {
    if (lpcchClass == nullptr) return ERROR_INVALID_PARAMETER;
    status = platform::CopyName(std::u16string(), lpClass, lpcchClass);
    if (status != ERROR_SUCCESS) return status;
  }
  status = platform::CopyName(name, lpName, lpcchName);
  if (status != ERROR_SUCCESS) return status;
  if (lpftLastWriteTime != nullptr) platform::ToFileTime(written, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD /*lpReserved*/,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
  platform::RegistryKeyInfo info;
  LONG status = platform::WithKey(hKey, [&](Registry&, RegistryStore& store, int64_t key) {
    return store.QueryInfo(key, &info);
  });
  if (status != ERROR_SUCCESS) return status;
  if (lpClass != nullptr) {
    if (lpcchClass == nullptr) return ERROR_INVALID_PARAMETER;
    status = platform::CopyName(std::u16string(), lpClass, lpcchClass);
    if (status != ERROR_SUCCESS) return status;
  } else if (lpcchClass != nullptr) {
    *lpcchClass = 0;
  }
  if (lpcSubKeys != nullptr) *lpcSubKeys = info.subkeys;
  if (lpcbMaxSubKeyLen != nullptr) *lpcbMaxSubKeyLen = info.max_subkey_length;
  if (lpcbMaxClassLen != nullptr) *lpcbMaxClassLen = 0;
  if (lpcValues != nullptr) *lpcValues = info.values;
  if (lpcbMaxValueNameLen != nullptr) *lpcbMaxValueNameLen = info.max_value_name_length;
  if (lpcbMaxValueLen != nullptr) *lpcbMaxValueLen = info.max_value_size;
  if (lpcbSecurityDescriptor != nullptr) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime != nullptr) platform::ToFileTime(info.written, lpftLastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
  return platform::WithKey(
      hKey, [](Registry&, RegistryStore& store, int64_t key) { return store.CheckKey(key); });
}
