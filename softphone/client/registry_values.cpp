// Registry values of the keyset client.
#include "softphone/client/registry_values.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/codepage.h"

// Reads or writes one registry value per call, opening the key and closing it again each time, so
// no handle outlives a call. Reading goes through a temporary buffer, which leaves the caller's
// buffer zeroed rather than partly filled when the value does not fit.
BOOL RegReadValue(HKEY root, const char* subkey, DWORD* type, const char* value, void* buffer,
                  DWORD* size) {
  if (buffer == nullptr || size == nullptr) return FALSE;
  // *size must hold the buffer's capacity on entry.
  std::memset(buffer, 0, *size);
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, platform::AnsiToWide(subkey).c_str(), 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS) {
    return FALSE;
  }
  // The extra byte keeps the buffer from being empty when *size is 0.
  std::vector<BYTE> temporary(*size + 1);
  DWORD read = static_cast<DWORD>(temporary.size());
  DWORD read_type = 0;
  const LONG result = RegQueryValueExW(key, platform::AnsiToWide(value).c_str(), nullptr,
                                       &read_type, temporary.data(), &read);
  RegCloseKey(key);
  // A value of size + 1 bytes fits the temporary buffer but not the caller's.
  if (result != ERROR_SUCCESS || read > *size) return FALSE;
  std::memcpy(buffer, temporary.data(), read);
  *size = read;
  // Set only on success; after a failure the caller's type is untouched.
  if (type != nullptr) *type = read_type;
  return TRUE;
}

BOOL RegWriteValue(HKEY root, const char* subkey, const char* value, DWORD type, const void* data,
                   DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, platform::AnsiToWide(subkey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return FALSE;
  }
  const LONG result = RegSetValueExW(key, platform::AnsiToWide(value).c_str(), 0, type,
                                     static_cast<const BYTE*>(data), size);
  // Closed before the result is looked at, so a failed write does not leak the key.
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}
