// C wide-string functions for WCHAR (char16_t).
#include "platform/base/wide_string.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/format.h"

// Works on zero-terminated text of 16-bit units, from plain copying and searching up to number
// conversion, case mapping and formatting. Small helpers carry the families: both integer parsers
// share ParseNumber, the integer writers end in WriteNumber, and the counted formatters end in
// FormatBounded. Case-blind comparison and the upper and lower tests rest on towupper and
// towlower, so a change to those mappings shows up in all of them. No function keeps state between
// calls.
size_t wcslen(const WCHAR* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Reads at most max_count units, so text need not be terminated; a result equal to max_count means
// no terminator was found. The bounded copies below rely on this.
size_t wcsnlen(const WCHAR* text, size_t max_count) {
  size_t n = 0;
  while (n < max_count && text[n] != 0) ++n;
  return n;
}

WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
  WCHAR* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t count) {
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) dst[i] = src[i];
  for (; i < count; ++i) dst[i] = 0;
  return dst;
}

WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

// count limits the units taken from src, not the size of dst: up to count + 1 units are written
// after the old text, as the terminator comes on top.
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t count) {
  WCHAR* d = dst + wcslen(dst);
  size_t i = 0;
  for (; i < count && src[i] != 0; ++i) d[i] = src[i];
  d[i] = 0;
  return dst;
}

int wcscmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

int wcsncmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

// Orders by the lower-case values, so '_' (0x5F) sorts before 'Z', which is compared as 'z'
// (0x7A).
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const WCHAR ca = towlower(a[i]);
    const WCHAR cb = towlower(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

// With SIZE_MAX as the count, only a difference or the terminator ends the comparison.
int _wcsicmp(const WCHAR* a, const WCHAR* b) { return _wcsnicmp(a, b, SIZE_MAX); }

const WCHAR* wcschr(const WCHAR* text, WCHAR ch) {
  for (;; ++text) {
    // The match is tested before the end, so searching for 0 returns the terminator's address, not
    // null. wcsspn and wcscspn therefore check for the end of text before they call this.
    if (*text == ch) return text;
    if (*text == 0) return nullptr;
  }
}
WCHAR* wcschr(WCHAR* text, WCHAR ch) {
  // The cast to const selects the overload above; without it this function would call itself for
  // ever. The other non-const overloads do the same.
  return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(text), ch));
}

const WCHAR* wcsrchr(const WCHAR* text, WCHAR ch) {
  const WCHAR* found = nullptr;
  for (;; ++text) {
    if (*text == ch) found = text;
    if (*text == 0) return found;
  }
}
WCHAR* wcsrchr(WCHAR* text, WCHAR ch) {
  return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(text), ch));
}

const WCHAR* wcsstr(const WCHAR* text, const WCHAR* sub) {
  if (*sub == 0) return text;
  const size_t sub_len = wcslen(sub);
  for (; *text != 0; ++text) {
    // Comparing the first unit avoids most calls. Near the end of text wcsncmp stops at the
    // terminator, which differs from the unit of sub there, so nothing past it is read.
    if (*text == *sub && wcsncmp(text, sub, sub_len) == 0) return text;
  }
  return nullptr;
}
WCHAR* wcsstr(WCHAR* text, const WCHAR* sub) {
  return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(text), sub));
}

const WCHAR* wcspbrk(const WCHAR* text, const WCHAR* set) {
  for (; *text != 0; ++text) {
    if (wcschr(set, *text) != nullptr) return text;
  }
  return nullptr;
}
WCHAR* wcspbrk(WCHAR* text, const WCHAR* set) {
  return const_cast<WCHAR*>(wcspbrk(static_cast<const WCHAR*>(text), set));
}

size_t wcsspn(const WCHAR* text, const WCHAR* set) {
  size_t n = 0;
  while (text[n] != 0 && wcschr(set, text[n]) != nullptr) ++n;
  return n;
}

size_t wcscspn(const WCHAR* text, const WCHAR* set) {
  size_t n = 0;
  while (text[n] != 0 && wcschr(set, text[n]) == nullptr) ++n;
  return n;
}

WCHAR* _wcsupr(WCHAR* text) {
  for (WCHAR* p = text; *p != 0; ++p) *p = towupper(*p);
  return text;
}

WCHAR* _wcslwr(WCHAR* text) {
  for (WCHAR* p = text; *p != 0; ++p) *p = towlower(*p);
  return text;
}

WCHAR* _wcsdup(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  const size_t n = wcslen(text) + 1;
  auto* copy = static_cast<WCHAR*>(std::malloc(n * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text, n * sizeof(WCHAR));
  return copy;
}

namespace {

int DigitValue(WCHAR ch) {
  if (ch >= u'0' && ch <= u'9') return ch - u'0';
  if (ch >= u'a' && ch <= u'z') return ch - u'a' + 10;
  if (ch >= u'A' && ch <= u'Z') return ch - u'A' + 10;
  // Larger than any accepted base (36 at most), so the test against the base also ends the digit
  // loop at the terminator.
  return 99;
}

// Reads an optionally signed number; magnitude saturates at `limit`.
// Returns the magnitude and sets negative/end/overflow.
uint64_t ParseNumber(const WCHAR* text, WCHAR** end, int base, uint64_t limit, bool* negative,
                     bool* overflow) {
  const WCHAR* p = text;
  *negative = false;
  *overflow = false;
  if (base < 0 || base == 1 || base > 36) {
    if (end != nullptr) *end = const_cast<WCHAR*>(text);
    return 0;
  }
  while (iswspace(*p)) ++p;
  if (*p == u'+' || *p == u'-') {
    *negative = *p == u'-';
    ++p;
  }
  // The prefix counts only when a hex digit follows. "0xg" is thus read as the number 0 with end
  // at the 'x'. The tests run left to right, so a short text is not read past its terminator.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') &&
      DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // The leading 0 is not skipped, so "0" alone still has a digit. In base 0, "08" gives 0 with
    // end at the '8'.
    base = p[0] == u'0' ? 8 : 10;
  }
  const WCHAR* digits_start = p;
  uint64_t value = 0;
  for (; DigitValue(*p) < base; ++p) {
    // After saturation the remaining digits are still consumed, so end lands behind the whole
    // number.
    if (*overflow) continue;
    // Cannot wrap: value is at most limit here, and the callers' limits fit in 32 bits, so even
    // times 36 plus 35 stays well inside 64 bits.
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(*p));
    if (value > limit) {
      *overflow = true;
      value = limit;
    }
  }
  // Without digits, end goes back to the very start, before any white space or sign: for "  -x" it
  // is text itself.
  if (end != nullptr) *end = const_cast<WCHAR*>(p == digits_start ? text : p);
  return value;
}

WCHAR* WriteNumber(uint64_t magnitude, bool negative, WCHAR* buf, int radix) {
  if (radix < 2 || radix > 36) {
    buf[0] = 0;
    return buf;
  }
  // Room for 64 binary digits, the longest case. Digits are produced lowest first and copied out
  // in reverse.
  WCHAR digits[65];
  int n = 0;
  // The body runs once even for zero, which gives "0" and not an empty string.
  do {
    const int d = static_cast<int>(magnitude % static_cast<uint64_t>(radix));
    digits[n++] = static_cast<WCHAR>(d < 10 ? u'0' + d : u'a' + d - 10);
    magnitude /= static_cast<uint64_t>(radix);
  } while (magnitude != 0);
  WCHAR* p = buf;
  if (negative) *p++ = u'-';
  while (n > 0) *p++ = digits[--n];
  *p = 0;
  return buf;
}

WCHAR* WriteSigned(int64_t value, uint64_t unsigned_bits, WCHAR* buf, int radix) {
  if (radix == 10 && value < 0) {
    // Negating in the unsigned type also works for the lowest value, whose magnitude (2 to the
    // power 63) does not fit in int64_t.
    return WriteNumber(static_cast<uint64_t>(0) - static_cast<uint64_t>(value), true, buf, radix);
  }
  return WriteNumber(unsigned_bits, false, buf, radix);
}

}  // namespace

long wcstol(const WCHAR* text, WCHAR** end, int base) {
  bool negative = false;
  bool overflow = false;
  // One more than INT32_MAX, so that "-2147483648" keeps its full magnitude. A positive 2147483648
  // is cut to INT32_MAX below, and larger magnitudes saturate here, so overflow needs no test of
  // its own.
  const uint64_t limit = static_cast<uint64_t>(INT32_MAX) + 1;
  uint64_t value = ParseNumber(text, end, base, limit, &negative, &overflow);
  if (negative) return static_cast<long>(-static_cast<int64_t>(value));
  return static_cast<long>(value > INT32_MAX ? INT32_MAX : value);
}

unsigned long wcstoul(const WCHAR* text, WCHAR** end, int base) {
  bool negative = false;
  bool overflow = false;
  const uint64_t value = ParseNumber(text, end, base, UINT32_MAX, &negative, &overflow);
  // Must come before the negation: "-4294967296" saturates at 4294967295, which negated would give
  // 1.
  if (overflow) return UINT32_MAX;
  // As in C, a minus sign negates in the unsigned type.
  return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value))
                  : static_cast<uint32_t>(value);
}

double wcstod(const WCHAR* text, WCHAR** end) {
  // Numbers are ASCII: narrow the leading run of characters a number can hold.
  const WCHAR* p = text;
  while (iswspace(*p)) ++p;
  std::string narrow;
  const WCHAR* q = p;
  // Both tests are needed: strchr also finds the terminator of its set when given 0, and narrowing
  // a unit such as 0x131 would turn it into '1' (0x31).
  for (; *q != 0 && *q < 0x80; ++q) {
    const char c = static_cast<char>(*q);
    if (std::strchr("0123456789+-.eExXabcdefABCDEFinftyINFTYnN()", c) == nullptr) break;
    narrow.push_back(c);
  }
  char* narrow_end = nullptr;
  const double value = std::strtod(narrow.c_str(), &narrow_end);
  if (end != nullptr) {
    // Each unit became one char, so the count strtod used is also the distance from p. Characters
    // collected but not used by strtod stay outside the number.
    const size_t used = static_cast<size_t>(narrow_end - narrow.c_str());
    *end = const_cast<WCHAR*>(used == 0 ? text : p + used);
  }
  return value;
}

int _wtoi(const WCHAR* text) { return static_cast<int>(wcstol(text, nullptr, 10)); }
long _wtol(const WCHAR* text) { return wcstol(text, nullptr, 10); }
double _wtof(const WCHAR* text) { return wcstod(text, nullptr); }

WCHAR* _itow(int value, WCHAR* buf, int radix) {
  // Going through uint32_t keeps the bits at 32: -1 in radix 16 gives "ffffffff", where direct
  // widening to 64 bits would give sixteen digits.
  return WriteSigned(value, static_cast<uint32_t>(value), buf, radix);
}
WCHAR* _ltow(long value, WCHAR* buf, int radix) {
  return _itow(static_cast<int>(value), buf, radix);
}
WCHAR* _ultow(unsigned long value, WCHAR* buf, int radix) {
  return WriteNumber(static_cast<uint32_t>(value), false, buf, radix);
}
WCHAR* _i64tow(LONGLONG value, WCHAR* buf, int radix) {
  return WriteSigned(value, static_cast<uint64_t>(value), buf, radix);
}
WCHAR* _ui64tow(ULONGLONG value, WCHAR* buf, int radix) {
  return WriteNumber(value, false, buf, radix);
}

WCHAR towupper(WCHAR ch) {
  if (ch < 0x80) return (ch >= u'a' && ch <= u'z') ? static_cast<WCHAR>(ch - 32) : ch;
  // The excluded values lie inside the ranges but have no partner 32 below: 0xF7 is the division
  // sign, and 0x3C2, the final sigma, would land on an unassigned code.
  if ((ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) || (ch >= 0x3B1 && ch <= 0x3C9 && ch != 0x3C2) ||
      (ch >= 0x430 && ch <= 0x44F)) {
    return static_cast<WCHAR>(ch - 32);
  }
  // The upper case of 0xFF lies outside Latin-1; subtracting 32 would give 0xDF, a different
  // letter.
  if (ch == 0xFF) return 0x178;
  if (ch >= 0x450 && ch <= 0x45F) return static_cast<WCHAR>(ch - 80);
  // The excluded letters have no partner beside them and come back unchanged; 0x131, for example,
  // would otherwise become 0x130.
  if (ch >= 0x100 && ch <= 0x17F && ch != 0x131 && ch != 0x138 && ch != 0x149 && ch != 0x17F) {
    // Latin Extended-A pairs: even upper, odd lower, except the runs that shift.
    const bool shifted = (ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E);
    // For example 0x101 is odd and becomes 0x100, while in a shifted run 0x13A is even and becomes
    // 0x139.
    if (shifted ? (ch % 2 == 0) : (ch % 2 == 1)) return static_cast<WCHAR>(ch - 1);
    return ch;
  }
  if (ch >= 0xFF41 && ch <= 0xFF5A) return static_cast<WCHAR>(ch - 32);
  return ch;
}

WCHAR towlower(WCHAR ch) {
  if (ch < 0x80) return (ch >= u'A' && ch <= u'Z') ? static_cast<WCHAR>(ch + 32) : ch;
  if ((ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) || (ch >= 0x391 && ch <= 0x3A9 && ch != 0x3A2) ||
      (ch >= 0x410 && ch <= 0x42F)) {
    return static_cast<WCHAR>(ch + 32);
  }
  if (ch == 0x178) return 0xFF;
  if (ch >= 0x400 && ch <= 0x40F) return static_cast<WCHAR>(ch + 80);
  // Excludes 0x130 where towupper excludes 0x131: each would otherwise map to the other, though
  // they are not a pair.
  if (ch >= 0x100 && ch <= 0x17F && ch != 0x130 && ch != 0x138 && ch != 0x149 && ch != 0x17F &&
      ch != 0x178) {
    const bool shifted = (ch >= 0x139 && ch <= 0x148) || (ch >= 0x179 && ch <= 0x17E);
    if (shifted ? (ch % 2 == 1) : (ch % 2 == 0)) return static_cast<WCHAR>(ch + 1);
    return ch;
  }
  if (ch >= 0xFF21 && ch <= 0xFF3A) return static_cast<WCHAR>(ch + 32);
  return ch;
}

int iswspace(WCHAR ch) {
  return ch == u' ' || (ch >= 0x09 && ch <= 0x0D) || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
         (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F ||
         ch == 0x205F || ch == 0x3000;
}
int iswdigit(WCHAR ch) { return ch >= u'0' && ch <= u'9'; }
int iswxdigit(WCHAR ch) { return DigitValue(ch) < 16; }
// A letter counts as upper case exactly when towlower changes it, so letters outside the mapped
// ranges give 0.
int iswupper(WCHAR ch) { return towlower(ch) != ch; }
// 0xDF is a lower-case letter that towupper leaves alone, so it is named here.
int iswlower(WCHAR ch) { return towupper(ch) != ch || ch == 0xDF; }
int iswalpha(WCHAR ch) {
  if (ch < 0x80) return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
  // Letters with case, and the Korean syllables and letters.
  return iswupper(ch) || iswlower(ch) || (ch >= 0xAC00 && ch <= 0xD7A3) ||
         (ch >= 0x3131 && ch <= 0x318E) || (ch >= 0x1100 && ch <= 0x11FF);
}
int iswalnum(WCHAR ch) { return iswalpha(ch) || iswdigit(ch); }

namespace {

// Bounded formatting with an always-written terminator; -1 when truncated.
int FormatBounded(WCHAR* buf, size_t count, const WCHAR* format, va_list args) {
  if (buf == nullptr || count == 0) return -1;
  const size_t needed = platform::FormatWideV(buf, count, format, args);
  // needed leaves out the terminator, so needed equal to count is already too long: with count 4,
  // "abc" returns 3 and "abcd" returns -1.
  if (needed >= count || needed > INT_MAX) return -1;
  return static_cast<int>(needed);
}

}  // namespace

namespace platform::internal {

int SwprintfRaw(WCHAR* buf, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  // The largest count whose size in bytes still fits size_t, so in effect there is no bound.
  const size_t needed = platform::FormatWideV(buf, SIZE_MAX / sizeof(WCHAR), format, args);
  va_end(args);
  return needed > INT_MAX ? -1 : static_cast<int>(needed);
}

int SnwprintfRaw(WCHAR* buf, size_t count, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatBounded(buf, count, format, args);
  va_end(args);
  return result;
}

}  // namespace platform::internal

int _vsnwprintf(WCHAR* buf, size_t count, const WCHAR* format, va_list args) {
  return FormatBounded(buf, count, format, args);
}

int vswprintf(WCHAR* buf, size_t count, const WCHAR* format, va_list args) {
  return FormatBounded(buf, count, format, args);
}

namespace {
constexpr size_t kWsprintfLimit = 1024;
}

int wvsprintf(LPWSTR buf, LPCWSTR format, va_list args) {
  const size_t needed = platform::FormatWideV(buf, kWsprintfLimit, format, args);
  // A cut text reports what was stored, not what was needed: 2000 units of output return 1023.
  return static_cast<int>(needed >= kWsprintfLimit ? kWsprintfLimit - 1 : needed);
}

int platform::internal::WsprintfRaw(LPWSTR buf, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  const int result = wvsprintf(buf, format, args);
  va_end(args);
  return result;
}

int wcscpy_s(WCHAR* dst, size_t size, const WCHAR* src) {
  if (dst == nullptr || size == 0) return EINVAL;
  if (src == nullptr) {
    dst[0] = 0;
    return EINVAL;
  }
  // Looks no further than size units into src. With size 4, "abc" gives 3 and fits with its
  // terminator; "abcd" gives 4 and is refused.
  const size_t n = wcsnlen(src, size);
  if (n >= size) {
    dst[0] = 0;
    return ERANGE;
  }
  std::memmove(dst, src, (n + 1) * sizeof(WCHAR));
  return 0;
}

int wcsncpy_s(WCHAR* dst, size_t size, const WCHAR* src, size_t count) {
  if (dst == nullptr || size == 0) return EINVAL;
  if (src == nullptr) {
    dst[0] = 0;
    return count == 0 ? 0 : EINVAL;
  }
  // With size 4 and "abcdef", _TRUNCATE stores "abc" and returns STRUNCATE, count 3 stores "abc"
  // and returns 0, and count 5 leaves "" and returns ERANGE.
  const size_t n = wcsnlen(src, count == _TRUNCATE ? size : count);
  if (n >= size) {
    if (count == _TRUNCATE) {
      std::memmove(dst, src, (size - 1) * sizeof(WCHAR));
      dst[size - 1] = 0;
      return STRUNCATE;
    }
    dst[0] = 0;
    return ERANGE;
  }
  std::memmove(dst, src, n * sizeof(WCHAR));
  // Written separately, because src may have no terminator within its first count units.
  dst[n] = 0;
  return 0;
}

int wcscat_s(WCHAR* dst, size_t size, const WCHAR* src) {
  if (dst == nullptr || size == 0) return EINVAL;
  const size_t used = wcsnlen(dst, size);
  // used equal to size means dst holds no terminator, so there is no end to append to.
  if (used == size || src == nullptr) {
    dst[0] = 0;
    return EINVAL;
  }
  const int result = wcscpy_s(dst + used, size - used, src);
  // wcscpy_s clears only from the join onward; this drops the earlier text too. With size 6, "abc"
  // plus "def" has 3 units left, needs 4, and leaves "".
  if (result != 0) dst[0] = 0;
  return result;
}

// The INT_MAX cap keeps the cast from wrapping.
int lstrlen(LPCWSTR text) { return text == nullptr ? 0 : static_cast<int>(wcsnlen(text, INT_MAX)); }

LPWSTR lstrcpy(LPWSTR dst, LPCWSTR src) {
  if (dst == nullptr) return nullptr;
  return wcscpy(dst, src == nullptr ? u"" : src);
}

LPWSTR lstrcpyn(LPWSTR dst, LPCWSTR src, int max_count) {
  // With no room even for a terminator, dst is returned untouched. Otherwise a null src stores "",
  // and "hello" with max_count 4 stores "hel".
  if (dst == nullptr || max_count <= 0) return dst;
  int i = 0;
  if (src != nullptr) {
    for (; i < max_count - 1 && src[i] != 0; ++i) dst[i] = src[i];
  }
  dst[i] = 0;
  return dst;
}

LPWSTR lstrcat(LPWSTR dst, LPCWSTR src) {
  if (dst == nullptr) return nullptr;
  return wcscat(dst, src == nullptr ? u"" : src);
}

// Null equals both null and "", and sorts before any other text.
int lstrcmp(LPCWSTR a, LPCWSTR b) { return wcscmp(a == nullptr ? u"" : a, b == nullptr ? u"" : b); }

int lstrcmpi(LPCWSTR a, LPCWSTR b) {
  return _wcsicmp(a == nullptr ? u"" : a, b == nullptr ? u"" : b);
}
