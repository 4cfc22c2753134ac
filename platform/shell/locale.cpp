// The device's language from the registry.
#include "platform/shell/locale.h"

#include "platform/registry/registry.h"
#include "platform/registry/shell_registry.h"

namespace platform {

// Storing 0 can succeed, yet it reads back as Korean, because GetSystemDefaultLangID takes zero
// for unset.
bool SetDeviceLanguage(LANGID language) {
  return SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kLanguageKey, kLanguageValue, language));
}

}  // namespace platform

LANGID GetSystemDefaultLangID() {
  DWORD value = 0;
  // Only the low half is tested, so 0x00010000 falls back to Korean like a failed read, while
  // 0x00010409 yields 0x0409.
  if (FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, platform::kLanguageKey,
                              platform::kLanguageValue, &value)) ||
      (value & 0xFFFF) == 0) {
    return kLangKorean;
  }
  return static_cast<LANGID>(value & 0xFFFF);
}

LANGID GetUserDefaultLangID() { return GetSystemDefaultLangID(); }
