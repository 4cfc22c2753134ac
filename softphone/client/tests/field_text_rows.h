// The texts every writer of a fixed ANSI text field is tested with, and a strict
// reading of what a field holds. ASCII that fills an 80-byte field; "A" and 45
// Korean syllables (91 bytes in CP949: a cut by bytes at 80 splits a syllable);
// 41 syllables (82 bytes).
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/types.h"

namespace field_text_test {

inline std::vector<std::u16string> FieldTexts() {
  const std::u16string syllable = u"\uAC00";  // "가"
  std::u16string a_and_45 = u"A";
  for (int i = 0; i < 45; ++i) a_and_45 += syllable;
  std::u16string syllables_41;
  for (int i = 0; i < 41; ++i) syllables_41 += syllable;
  return {std::u16string(80, u'x'), a_and_45, syllables_41};
}

// What a field of `bytes` holds of text: its longest prefix of whole characters
// whose ANSI text fits.
inline std::u16string HeldOf(const std::u16string& text, size_t bytes) {
  size_t used = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t size = platform::AnsiByteCount(std::u16string_view(text).substr(at, 1));
    if (used + size > bytes) break;
    used += size;
    ++at;
  }
  return text.substr(0, at);
}

// The field's bytes up to its first zero, decoded strictly in CP949; nothing when
// they are not whole characters of the code page.
inline std::optional<std::u16string> DecodeField(const BYTE* field, size_t size) {
  const int length = static_cast<int>(strnlen(reinterpret_cast<const char*>(field), size));
  if (length == 0) return std::u16string();
  const auto* text = reinterpret_cast<const char*>(field);
  const int units = MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(949, MB_ERR_INVALID_CHARS, text, length, wide.data(), units);
  return wide;
}

}  // namespace field_text_test
