// The registry as the system's code calls it: predefined root keys, key handles,
// binary, 32-bit and text values with the handset's size rules. Backed by one SQLite
// database in the device root ("registry.db"), shared by every process at once.
//
// Rules kept from the handset:
// - Key and value names compare without case (ASCII letters fold; every other
//   character, Korean text included, is kept and compared as given).
// - A subkey path is split at backslashes; empty steps are ignored. A step longer
//   than 255 characters is refused with ERROR_INVALID_PARAMETER.
// - Access masks (samDesired) are accepted and not enforced, as on the handset.
// - Every function answers a Windows error number (ERROR_SUCCESS on success) as a
//   LONG and does not touch the thread's last error. Output parameters are written
//   only where the rules below say so.
// - Every change is committed (durably) before the call returns, so another process
//   reads it at once. All functions are thread-safe.
#pragma once

#include <cstdint>

#include "platform/base/errors.h"
#include "platform/base/types.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_RESERVED = 0;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;

constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens `lpSubKey` below `hKey`, creating every missing step. A null or empty
// subkey gives a new handle to hKey itself. *lpdwDisposition (if given) receives
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. The class, options and security
// attributes are ignored (every key is kept). The caller closes *phkResult with
// RegCloseKey. ERROR_INVALID_HANDLE for an unknown hKey, ERROR_KEY_DELETED when
// hKey was deleted meanwhile.
LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPVOID lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);

// Opens an existing key; ERROR_FILE_NOT_FOUND when a step of the path is missing.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   PHKEY phkResult);

// Closes a key handle. Closing a predefined root is a no-op that succeeds;
// ERROR_INVALID_HANDLE for a handle that is not open.
LONG RegCloseKey(HKEY hKey);

// Deletes the subkey with all its subkeys and values (a null or empty subkey
// deletes hKey itself). Root keys cannot be deleted (ERROR_ACCESS_DENIED).
// Handles still open on a deleted key then answer ERROR_KEY_DELETED.
LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);

// Reads a value (null or empty name: the key's default value).
// - lpData null, lpcbData given: ERROR_SUCCESS with *lpcbData = the value's size.
// - lpData given and *lpcbData smaller than the value: ERROR_MORE_DATA, *lpcbData =
//   the size needed, the buffer untouched.
// - Otherwise the value is copied, *lpcbData = its size, the rest of the buffer is
//   left as it was.
// - lpData given without lpcbData: ERROR_INVALID_PARAMETER.
// *lpType (if given) is written on success and with ERROR_MORE_DATA. Text values
// are returned exactly as stored (UTF-16 with the terminator the writer counted).
// ERROR_FILE_NOT_FOUND for a missing value.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData);

// Creates or replaces a value with cbData bytes of lpData (for REG_SZ the writer
// counts the terminator, as on the handset). lpData may be null only when cbData
// is 0 (ERROR_INVALID_PARAMETER otherwise).
LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);

// Deletes a value; ERROR_FILE_NOT_FOUND when there is none of that name.
LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

// The dwIndex-th value of the key, in creation order. *lpcchValueName holds the
// buffer size in characters with room for the terminator; on success it receives
// the name's length without it. A name or data buffer that is too small gives
// ERROR_MORE_DATA with the size needed in *lpcchValueName (characters, without the
// terminator) or *lpcbData. ERROR_NO_MORE_ITEMS past the last value.
LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                   LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// The dwIndex-th subkey, in creation order; sizes as for RegEnumValueW. The class
// is always empty; *lpftLastWriteTime is the subkey's last change.
LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);

// Counts and longest sizes of the key's subkeys and values (names in characters
// without the terminator, data in bytes). Every output is optional.
LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                      LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                      LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                      LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);

// Every change is already durable; answers ERROR_SUCCESS for a valid handle.
LONG RegFlushKey(HKEY hKey);

// The names the system's code uses (its text type is the wide one).
inline LONG RegCreateKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass,
                           DWORD dwOptions, REGSAM samDesired, LPVOID lpSecurityAttributes,
                           PHKEY phkResult, LPDWORD lpdwDisposition) {
  return RegCreateKeyExW(hKey, lpSubKey, Reserved, lpClass, dwOptions, samDesired,
                         lpSecurityAttributes, phkResult, lpdwDisposition);
}
inline LONG RegOpenKeyEx(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                         PHKEY phkResult) {
  return RegOpenKeyExW(hKey, lpSubKey, ulOptions, samDesired, phkResult);
}
inline LONG RegDeleteKey(HKEY hKey, LPCWSTR lpSubKey) { return RegDeleteKeyW(hKey, lpSubKey); }
inline LONG RegQueryValueEx(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                            LPBYTE lpData, LPDWORD lpcbData) {
  return RegQueryValueExW(hKey, lpValueName, lpReserved, lpType, lpData, lpcbData);
}
inline LONG RegSetValueEx(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType,
                          const BYTE* lpData, DWORD cbData) {
  return RegSetValueExW(hKey, lpValueName, Reserved, dwType, lpData, cbData);
}
inline LONG RegDeleteValue(HKEY hKey, LPCWSTR lpValueName) {
  return RegDeleteValueW(hKey, lpValueName);
}
inline LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                         LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return RegEnumValueW(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData,
                       lpcbData);
}
inline LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName,
                         LPDWORD lpReserved, LPWSTR lpClass, LPDWORD lpcchClass,
                         FILETIME* lpftLastWriteTime) {
  return RegEnumKeyExW(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass,
                       lpftLastWriteTime);
}
inline LONG RegQueryInfoKey(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                            LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                            LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                            LPDWORD lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
  return RegQueryInfoKeyW(hKey, lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen,
                          lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                          lpcbSecurityDescriptor, lpftLastWriteTime);
}

namespace platform {

// Closes this process's connection to the registry database. Open key handles
// become invalid (ERROR_INVALID_HANDLE); the next call opens the database again,
// in the device root current at that time. Also called when the device root
// changes between calls. Thread-safe.
void CloseRegistry();

}  // namespace platform
