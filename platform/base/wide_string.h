// The C wide-string functions the system's code calls, for its 16-bit WCHAR
// (char16_t). They are overloads beside the C library's wchar_t functions, with
// the handset's meanings (long is 32 bits; case mapping covers Latin, Greek,
// Cyrillic and full-width Latin letters). Null pointers are not accepted unless
// a function says so, as in the C library. Any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
// The C library's declarations come first, so that the std:: names (which the
// standard library takes the address of) stay the wchar_t functions alone.
#include <cwchar>
#include <cwctype>
#include <string>

#include "platform/base/format.h"
#include "platform/base/types.h"

size_t wcslen(const WCHAR* text);
size_t wcsnlen(const WCHAR* text, size_t max_count);
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src);
// As in C: copies at most count units and pads with zeros; no terminator when
// src is count units or longer.
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t count);
WCHAR* wcscat(WCHAR* dst, const WCHAR* src);
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t count);
int wcscmp(const WCHAR* a, const WCHAR* b);
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count);
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
const WCHAR* wcschr(const WCHAR* text, WCHAR ch);
WCHAR* wcschr(WCHAR* text, WCHAR ch);
const WCHAR* wcsrchr(const WCHAR* text, WCHAR ch);
WCHAR* wcsrchr(WCHAR* text, WCHAR ch);
const WCHAR* wcsstr(const WCHAR* text, const WCHAR* sub);
WCHAR* wcsstr(WCHAR* text, const WCHAR* sub);
const WCHAR* wcspbrk(const WCHAR* text, const WCHAR* set);
WCHAR* wcspbrk(WCHAR* text, const WCHAR* set);
size_t wcsspn(const WCHAR* text, const WCHAR* set);
size_t wcscspn(const WCHAR* text, const WCHAR* set);
// In-place case change; returns text.
WCHAR* _wcsupr(WCHAR* text);
WCHAR* _wcslwr(WCHAR* text);
// A malloc'ed copy (free with free()), or null when text is null or memory is out.
WCHAR* _wcsdup(const WCHAR* text);

// Numbers. Leading white space and a sign are accepted; base 0 reads 0x/0 prefixes.
// Results saturate at the 32-bit limits as on the handset. end may be null.
long wcstol(const WCHAR* text, WCHAR** end, int base);
unsigned long wcstoul(const WCHAR* text, WCHAR** end, int base);
double wcstod(const WCHAR* text, WCHAR** end);
int _wtoi(const WCHAR* text);
long _wtol(const WCHAR* text);
double _wtof(const WCHAR* text);
// Writes value in radix 2..36 into buf (room for 33 units for int, 65 for 64-bit);
// only radix 10 writes a sign, other radixes show the bits unsigned. Returns buf.
WCHAR* _itow(int value, WCHAR* buf, int radix);
WCHAR* _ltow(long value, WCHAR* buf, int radix);
WCHAR* _ultow(unsigned long value, WCHAR* buf, int radix);
WCHAR* _i64tow(LONGLONG value, WCHAR* buf, int radix);
WCHAR* _ui64tow(ULONGLONG value, WCHAR* buf, int radix);

// Character classes and case (BMP letters; Korean has no case).
WCHAR towupper(WCHAR ch);
WCHAR towlower(WCHAR ch);
int iswspace(WCHAR ch);
int iswdigit(WCHAR ch);
int iswxdigit(WCHAR ch);
int iswalpha(WCHAR ch);
int iswalnum(WCHAR ch);
int iswupper(WCHAR ch);
int iswlower(WCHAR ch);

// Formatting through the layer's formatter (format.h); CString arguments may be
// passed as they are.
namespace platform::internal {
int SwprintfRaw(WCHAR* buf, const WCHAR* format, ...);
int SnwprintfRaw(WCHAR* buf, size_t count, const WCHAR* format, ...);
int WsprintfRaw(LPWSTR buf, LPCWSTR format, ...);
}  // namespace platform::internal

// swprintf(buf, fmt, ...): the handset's unbounded form; the caller guarantees room.
template <typename... Args>
int swprintf(WCHAR* buf, const WCHAR* format, const Args&... args) {
  return platform::internal::SwprintfRaw(buf, format, platform::FormatArg(args)...);
}
// swprintf(buf, count, fmt, ...) and _snwprintf: write at most count units
// including a terminator that is always written (count > 0); the result is the
// length, or -1 when the text did not fit.
template <typename... Args>
int swprintf(WCHAR* buf, size_t count, const WCHAR* format, const Args&... args) {
  return platform::internal::SnwprintfRaw(buf, count, format, platform::FormatArg(args)...);
}
template <typename... Args>
int _snwprintf(WCHAR* buf, size_t count, const WCHAR* format, const Args&... args) {
  return platform::internal::SnwprintfRaw(buf, count, format, platform::FormatArg(args)...);
}
int _vsnwprintf(WCHAR* buf, size_t count, const WCHAR* format, va_list args);
int vswprintf(WCHAR* buf, size_t count, const WCHAR* format, va_list args);
// wsprintf writes at most 1024 units including the terminator, as on the
// handset; returns the number of units written without the terminator.
template <typename... Args>
int wsprintf(LPWSTR buf, LPCWSTR format, const Args&... args) {
  return platform::internal::WsprintfRaw(buf, format, platform::FormatArg(args)...);
}
int wvsprintf(LPWSTR buf, LPCWSTR format, va_list args);

// Bounded forms: errno_t results (0, or EINVAL for a null/zero-size buffer,
// ERANGE when the text does not fit: dst then holds ""). wcsncpy_s with count
// _TRUNCATE copies what fits and returns STRUNCATE when it cut the text.
#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<size_t>(-1))
#endif
#ifndef STRUNCATE
#define STRUNCATE 80
#endif
int wcscpy_s(WCHAR* dst, size_t size, const WCHAR* src);
int wcsncpy_s(WCHAR* dst, size_t size, const WCHAR* src, size_t count);
int wcscat_s(WCHAR* dst, size_t size, const WCHAR* src);
template <size_t N>
int wcscpy_s(WCHAR (&dst)[N], const WCHAR* src) {
  return wcscpy_s(dst, N, src);
}
template <size_t N>
int wcscat_s(WCHAR (&dst)[N], const WCHAR* src) {
  return wcscat_s(dst, N, src);
}
// swprintf_s: as swprintf with a count, but -1 results leave dst "".
template <typename... Args>
int swprintf_s(WCHAR* buf, size_t count, const WCHAR* format, const Args&... args) {
  const int n = platform::internal::SnwprintfRaw(buf, count, format, platform::FormatArg(args)...);
  if (n < 0 && buf != nullptr && count > 0) buf[0] = 0;
  return n;
}

// The system's l-string names. Null text counts as empty (lstrlen gives 0).
int lstrlen(LPCWSTR text);
LPWSTR lstrcpy(LPWSTR dst, LPCWSTR src);
// Copies at most max_count - 1 units and always terminates (max_count > 0).
LPWSTR lstrcpyn(LPWSTR dst, LPCWSTR src, int max_count);
LPWSTR lstrcat(LPWSTR dst, LPCWSTR src);
int lstrcmp(LPCWSTR a, LPCWSTR b);
int lstrcmpi(LPCWSTR a, LPCWSTR b);

// The generic-text names, for the handset's UNICODE build (TCHAR is WCHAR).
#define _tcslen wcslen
#define _tcsnlen wcsnlen
#define _tcscpy wcscpy
#define _tcsncpy wcsncpy
#define _tcscat wcscat
#define _tcsncat wcsncat
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcspbrk wcspbrk
#define _tcsspn wcsspn
#define _tcscspn wcscspn
#define _tcsupr _wcsupr
#define _tcslwr _wcslwr
#define _tcsdup _wcsdup
#define _tcstol wcstol
#define _tcstoul wcstoul
#define _tcstod wcstod
#define _ttoi _wtoi
#define _ttol _wtol
#define _tstoi _wtoi
#define _tstof _wtof
#define _itot _itow
#define _ltot _ltow
#define _ultot _ultow
#define _stprintf swprintf
#define _sntprintf _snwprintf
#define _vsntprintf _vsnwprintf
#define _totupper towupper
#define _totlower towlower
#define _istspace iswspace
#define _istdigit iswdigit
#define _istxdigit iswxdigit
#define _istalpha iswalpha
#define _istalnum iswalnum
#define _tcscpy_s wcscpy_s
#define _tcsncpy_s wcsncpy_s
#define _tcscat_s wcscat_s
