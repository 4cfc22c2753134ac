// Shell registry helpers over the registry functions.
#include "platform/registry/shell_registry.h"

#include <vector>

#include "platform/registry/registry.h"

namespace {

// Opens hKey\pszSubKey (a null or empty subkey gives hKey itself); the caller
// closes the result.
LONG OpenForRead(HKEY hKey, LPCWSTR pszSubKey, HKEY* key) {
  return RegOpenKeyExW(hKey, pszSubKey, 0, KEY_READ, key);
}

// Reads a whole value, whatever its size.
LONG ReadValue(HKEY key, LPCWSTR name, DWORD* type, std::vector<BYTE>* data) {
  // The size and the data are read in two calls, and another process may write a longer value in
  // between. The number of attempts is limited so that a value that keeps growing cannot hold the
  // caller here forever.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    // An empty value still gets a one-byte buffer, because a null data pointer would make the
    // second call another size query. size itself stays 0, so that spare byte is not offered as
    // capacity.
    data->assign(size == 0 ? 1 : size, 0);
    status = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
    if (status == ERROR_SUCCESS) {
      // The value may have become shorter since the size query, and an empty one still has its
      // spare byte. After this the vector holds exactly the value's bytes.
      data->resize(size);
      return status;
    }
    if (status != ERROR_MORE_DATA) return status;  // else it grew meanwhile: again
  }
  return ERROR_MORE_DATA;
}

HRESULT WriteValue(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD type, const BYTE* data,
                   DWORD size) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(hKey, pszSubKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  status = RegSetValueExW(key, pszValueName, 0, type, data, size);
  // The key is closed whether or not the write succeeded, and the status returned is that of the
  // write.
  RegCloseKey(key);
  return HRESULT_FROM_WIN32(status);
}

}  // namespace

HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData) {
  if (pdwData == nullptr) return E_INVALIDARG;
  HKEY key = nullptr;
  LONG status = OpenForRead(hKey, pszSubKey, &key);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  DWORD type = 0;
  std::vector<BYTE> data;
  status = ReadValue(key, pszValueName, &type, &data);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  // The size is checked along with the type because the four index expressions below need exactly
  // four bytes.
  if (type != REG_DWORD || data.size() != 4) return E_DATATYPE_MISMATCH;
  *pdwData = static_cast<DWORD>(data[0]) | (static_cast<DWORD>(data[1]) << 8) |
             (static_cast<DWORD>(data[2]) << 16) | (static_cast<DWORD>(data[3]) << 24);
  return S_OK;
}

HRESULT RegistrySetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD dwData) {
  // The bytes are laid out low byte first whatever the processor's order, matching
  // RegistryGetDWORD: 0x105 is stored as 05 01 00 00.
  const BYTE bytes[4] = {static_cast<BYTE>(dwData), static_cast<BYTE>(dwData >> 8),
                         static_cast<BYTE>(dwData >> 16), static_cast<BYTE>(dwData >> 24)};
  return WriteValue(hKey, pszSubKey, pszValueName, REG_DWORD, bytes, sizeof(bytes));
}

HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData,
                          UINT cchData) {
  if (pszData == nullptr || cchData == 0) return E_INVALIDARG;
  // Every failure after this point leaves the caller an empty, terminated text.
  pszData[0] = 0;
  HKEY key = nullptr;
  LONG status = OpenForRead(hKey, pszSubKey, &key);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  DWORD type = 0;
  std::vector<BYTE> data;
  status = ReadValue(key, pszValueName, &type, &data);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  // A REG_EXPAND_SZ text is returned as stored, with its variable references not expanded.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return E_DATATYPE_MISMATCH;
  // The stored text up to its first terminator (or its end when it has none).
  size_t units = data.size() / 2;
  // units was rounded down, so an odd last byte is ignored.
  size_t length = 0;
  while (length < units && (data[2 * length] | data[2 * length + 1]) != 0) ++length;
  // The terminator needs a place too: a text of 5 units requires cchData of at least 6.
  if (length + 1 > cchData) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  for (size_t i = 0; i < length; ++i) {
    pszData[i] = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  pszData[length] = 0;
  return S_OK;
}

HRESULT RegistrySetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPCWSTR pszData) {
  if (pszData == nullptr) return E_INVALIDARG;
  size_t length = 0;
  while (pszData[length] != 0) ++length;
  std::vector<BYTE> bytes;
  bytes.reserve((length + 1) * 2);
  // The loop includes index length, which stores the terminator: "ab" becomes the six bytes 61 00
  // 62 00 00 00.
  for (size_t i = 0; i <= length; ++i) {
    bytes.push_back(static_cast<BYTE>(pszData[i] & 0xFF));
    bytes.push_back(static_cast<BYTE>(pszData[i] >> 8));
  }
  return WriteValue(hKey, pszSubKey, pszValueName, REG_SZ, bytes.data(),
                    static_cast<DWORD>(bytes.size()));
}
