// printf-style formatting with the Windows rules, for wide (UTF-16) and narrow
// (ANSI code page) output. The layer's only formatter: formats from the system's
// code never reach the C library's printf family.
//
// Rules: in a wide format %s and %c take wide text, %S and %C narrow text; in a
// narrow format the other way round. %hs/%hc are always narrow, %ls/%lc/%ws/%wc
// always wide. Narrow text in wide output (and the reverse) passes through the
// ANSI code page (CP949). Flags - + space # 0, width and precision (also *),
// conversions d i u x X o c C s S f F e E g G a A p %, sizes hh h l ll L I I32
// I64 z j t. As on the handset, l is 32 bits; I64/ll are 64 bits. A null string
// prints "(null)". %n is refused: its argument is taken and nothing is stored.
// An unknown conversion is copied to the output as written.
//
// The variadic entry points are templates that pass each argument on through
// FormatArg: a text object with GetString() (CString) goes as its pointer, as the
// framework allowed, and any other object that cannot cross "..." is refused at
// compile time. Functions of the caller's own with "..." get no such help.
#pragma once

#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>

#include "platform/base/types.h"

namespace platform {

// Formats into `out`, writing at most `capacity` units including the terminator,
// and always terminating when capacity > 0 (`out` may be null when capacity is 0).
// Returns the length of the whole result without terminator: the output is
// truncated exactly when the result is >= capacity. A null format gives "".
// `args` is consumed (the caller va_ends it). Any thread.
size_t FormatWideV(WCHAR* out, size_t capacity, const WCHAR* format, va_list args);
size_t FormatNarrowV(char* out, size_t capacity, const char* format, va_list args);

// Conveniences returning the whole result.
std::u16string FormatWideStringV(const WCHAR* format, va_list args);
std::string FormatNarrowStringV(const char* format, va_list args);

// One argument as it crosses "...": text objects as their character pointer,
// arrays as pointers, everything else unchanged.
template <typename T>
auto FormatArg(const T& value) {
  if constexpr (requires {
                  { value.GetString() } -> std::convertible_to<const WCHAR*>;
                }) {
    return static_cast<const WCHAR*>(value.GetString());
  } else if constexpr (std::is_array_v<T>) {
    return static_cast<const std::remove_extent_t<T>*>(value);
  } else {
    static_assert(std::is_trivially_copyable_v<T>,
                  "this object cannot be formatted; pass its text pointer (c_str())");
    return value;
  }
}

namespace internal {
std::u16string FormatWideStringRaw(const WCHAR* format, ...);
std::string FormatNarrowStringRaw(const char* format, ...);
}  // namespace internal

template <typename... Args>
std::u16string FormatWideString(const WCHAR* format, const Args&... args) {
  return internal::FormatWideStringRaw(format, FormatArg(args)...);
}

template <typename... Args>
std::string FormatNarrowString(const char* format, const Args&... args) {
  return internal::FormatNarrowStringRaw(format, FormatArg(args)...);
}

}  // namespace platform

// The handset's narrow bounded formatting with the rules above: writes at most
// count bytes including a terminator that is always written (count > 0);
// returns the length, or -1 when the text did not fit.
int _vsnprintf(char* buf, size_t count, const char* format, va_list args);
namespace platform::internal {
int SnprintfRaw(char* buf, size_t count, const char* format, ...);
}  // namespace platform::internal
template <typename... Args>
int _snprintf(char* buf, size_t count, const char* format, const Args&... args) {
  return platform::internal::SnprintfRaw(buf, count, format, platform::FormatArg(args)...);
}
