// The device's language, as the shell's settings keep it: a language id (0x0412
// Korean, 0x0409 English US) in the registry, so every process of the device root
// sees the same one.
#pragma once

#include "platform/base/types.h"

using LANGID = WORD;

constexpr LANGID kLangKorean = 0x0412;
constexpr LANGID kLangEnglishUs = 0x0409;

namespace platform {

// Where the language lives: HKEY_LOCAL_MACHINE "nls", REG_DWORD "DefaultLangID"
// (low 16 bits). Without the value the handset is Korean.
inline constexpr char16_t kLanguageKey[] = u"nls";
inline constexpr char16_t kLanguageValue[] = u"DefaultLangID";

// Stores the device's language (tests and the settings of a person's device).
// false when the registry cannot be written.
bool SetDeviceLanguage(LANGID language);

}  // namespace platform

// The device's language (both are the same on the handset). Any thread.
LANGID GetSystemDefaultLangID();
LANGID GetUserDefaultLangID();
