// System parameters over the device's registry.
#include "platform/devices/system_parameters.h"

#include "platform/base/errors.h"
#include "platform/registry/registry.h"

namespace {

constexpr const char16_t* kPowerKey = u"ControlPanel\\Power";
constexpr const char16_t* kBatteryValue = u"BattPowerOff";

}  // namespace

BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, void* pvParam, UINT) {
  if (uiAction == SPI_GETBATTERYIDLETIMEOUT) {
    if (pvParam == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // This default stands when the key or the value is missing, or when the value is not a 4-byte
    // DWORD.
    DWORD value = kDefaultBatteryIdleTimeout;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPowerKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD stored = 0;
      DWORD type = 0;
      // Goes in as the room in stored and comes back as the length of the data, which is why it is
      // checked again after the query.
      DWORD size = sizeof(stored);
      if (RegQueryValueExW(key, kBatteryValue, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) ==
              ERROR_SUCCESS &&
          type == REG_DWORD && size == sizeof(stored)) {
        value = stored;
      }
      RegCloseKey(key);
    }
    *static_cast<DWORD*>(pvParam) = value;
    return TRUE;
  }
  if (uiAction == SPI_SETBATTERYIDLETIMEOUT) {
    HKEY key = nullptr;
    // Opens the key or creates it, so the first write works on a registry that has no power key
    // yet.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPowerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return FALSE;
    }
    // The registry call needs the address of exactly four bytes, so the parameter is copied into a
    // DWORD.
    const DWORD value = uiParam;
    const LONG result =
        RegSetValueExW(key, kBatteryValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    // Closed before the result is looked at, so a failed write does not leak the key.
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : FALSE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
