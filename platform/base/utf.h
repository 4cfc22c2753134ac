// UTF-8 <-> UTF-16 coder of the layer: the one place that knows UTF-8, used by the
// code pages (CP_UTF8) and by every folder that needs UTF-8 text (logs, paths, SQLite).
// No state: every function may run on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace platform {

// Decodes `length` bytes of UTF-8 into UTF-16 (non-BMP characters as surrogate
// pairs). Overlong forms, encoded surrogates, values above U+10FFFF, stray
// continuation bytes and sequences cut off (also at the end) are invalid: each
// maximal invalid piece becomes one U+FFFD and `*had_invalid` (if given) is set.
// Writes at most `capacity` units to `out` (which may be null when capacity is 0);
// returns the number of units the whole output needs. Writes no terminator.
size_t DecodeUtf8(const char* src, size_t length, WCHAR* out, size_t capacity, bool* had_invalid);

// Encodes `length` UTF-16 units as UTF-8. A lone surrogate becomes U+FFFD
// (EF BF BD) and sets `*had_invalid` (if given). Writes at most `capacity`
// bytes; returns the number of bytes the whole output needs. No terminator.
size_t EncodeUtf8(const WCHAR* src, size_t length, char* out, size_t capacity, bool* had_invalid);

// Whole-text conversions. A null pointer gives an empty result.
std::string ToUtf8(const WCHAR* text);
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(const char* text);
std::u16string FromUtf8(std::string_view text);

}  // namespace platform
