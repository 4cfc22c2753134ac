// CUtil: text, number, time, UTF-8 and scrambler helpers (files in util_files.cpp).
#include "ketrel/support/util.h"

#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ketrel/support/convert.h"
#include "ketrel/support/passwd_scrambler.h"
#include "ketrel/support/str_ansi.h"
#include "ketrel/support/text_chars.h"
#include "ketrel/support/utf8_coder.h"
#include "platform/base/time.h"
#include "platform/base/wide_string.h"

namespace {

// Tests a fixed set of six characters, so the parsers that skip with it behave the same under
// every locale. The terminator is not in the set, which is what stops their skipping loops at the
// end of a text.
bool IsBlank(WCHAR c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C;
}

// Reads decimal digits from `p`, saturating at `limit`; advances p past them.
unsigned long long ReadDigits(const WCHAR*& p, unsigned long long limit, bool& any) {
  // The value is at most `limit` before each step, so with the limits used here, none above
  // UINT_MAX, value * 10 + 9 cannot overflow 64 bits. Digits past the limit are still consumed,
  // which lets a caller tell a long number from a number followed by other text.
  unsigned long long value = 0;
  any = false;
  while (*p >= u'0' && *p <= u'9') {
    any = true;
    value = value * 10 + static_cast<unsigned>(*p - u'0');
    if (value > limit) value = limit;  // saturates; further digits keep it there
    ++p;
  }
  return value;
}

// Parses blanks, a sign and digits as an int, saturating. `end` is where the
// parse stopped (the text itself when no digits were found).
int ParseInt(const WCHAR* text, const WCHAR*& end) {
  const WCHAR* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  // Only one sign is taken: in "+-5" the digit scan meets '-' and the parse finds no number.
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  bool any;
  // The negative range reaches one further than the positive: "-2147483649" saturates at
  // 2147483648 and gives -2147483648, while "2147483648" gives 2147483647.
  unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
  unsigned long long value = ReadDigits(p, limit, any);
  if (!any) {
    // Blanks and a sign without digits are not counted as read, so `end` goes back to the start
    // and StringToInt sees unread text and reports failure for a text such as "  -".
    end = text;
    return 0;
  }
  end = p;
  // The negation runs in long long because 2147483648 has no int form before its sign is applied.
  return negative ? static_cast<int>(-static_cast<long long>(value)) : static_cast<int>(value);
}

// Null counts as empty, so the field, length and UTF-8 helpers that call this need no null test of
// their own for the length.
size_t Length(const WCHAR* text) { return text == nullptr ? 0 : wcslen(text); }

}  // namespace

CUtil::~CUtil() = default;

void CUtil::TrimAll(CString& text) { text.Trim(); }

CString CUtil::substring(const WCHAR* text, int start, int count) {
  if (text == nullptr || start < 0 || count <= 0) return CString();
  size_t length = Length(text);
  // This test must come before the subtraction below, which would wrap for a start past the end.
  // With it, `take` is at least 1: "abcdef" from 4 for 10 characters gives "ef".
  if (static_cast<size_t>(start) >= length) return CString();
  size_t take = length - static_cast<size_t>(start);
  if (take > static_cast<size_t>(count)) take = static_cast<size_t>(count);
  return CString(text + start, static_cast<int>(take));
}

int CUtil::toInteger(const CString& text) {
  const WCHAR* end;
  return ParseInt(text.GetString(), end);
}

CString CUtil::toString(int value) { return FormatStr(u"%d", value); }

CString CUtil::UIntToString(unsigned int value) { return FormatStr(u"%u", value); }

bool CUtil::StringToInt(const WCHAR* text, int& value) {
  if (text == nullptr || *text == 0) {
    value = 0;
    return true;
  }
  const WCHAR* end;
  value = ParseInt(text, end);
  // "12" gives true; "12 " and "12x" store 12 but give false, because trailing blanks are not
  // skipped.
  return *end == 0 && end != text;
}

unsigned int CUtil::StringToUInt(const WCHAR* text) {
  if (text == nullptr) return 0;
  const WCHAR* p = text;
  while (IsBlank(*p)) ++p;
  if (*p == u'+') ++p;
  bool any;
  unsigned long long value = ReadDigits(p, UINT_MAX, any);
  // Unlike StringToInt, a trailing character discards the digits already read: "12x" gives 0, as
  // does "-5", whose sign is not skipped above.
  if (!any || *p != 0) return 0;
  return static_cast<unsigned int>(value);
}

const WCHAR* CUtil::BoolToStr(int value) { return value != 0 ? u"TRUE" : u"FALSE"; }

const WCHAR* CUtil::BoolToStrS(int value) { return value != 0 ? u"T" : u"F"; }

CString CUtil::getFirstLine(const CString& text) {
  int position = 0;
  return getSubField(text, u"\r\n", position);
}

namespace {

// getSubField over `length` units: the search starts at `position` and stops
// at the separator, so a walk over all fields reads the text once.
CString SubField(const WCHAR* text, size_t length, const WCHAR* separator, int& position) {
  if (position < 0 || text == nullptr) return CString();
  // A position equal to the length is still a field, the empty one after a trailing separator. For
  // "a,b," the walk returns "a" with position 2, "b" with 4, then "" with -1, so callers can loop
  // until the position is negative.
  if (static_cast<size_t>(position) > length) {
    position = -1;
    return CString();
  }
  const std::u16string_view rest(text + position, length - static_cast<size_t>(position));
  const std::u16string_view cut(separator == nullptr ? u"" : separator);
  // An empty separator would be found at once at offset 0 and the position would never advance, so
  // it is treated as not found and the rest of the text is taken.
  const size_t found = cut.empty() ? std::u16string_view::npos : rest.find(cut);
  if (found == std::u16string_view::npos) {
    position = -1;
    return CString(rest);
  }
  position += static_cast<int>(found + cut.size());
  return CString(rest.substr(0, found));
}

}  // namespace

CString CUtil::getSubField(const WCHAR* text, const WCHAR* separator, int& position) {
  return SubField(text, Length(text), separator, position);
}

CString CUtil::getSubField(const CString& text, const WCHAR* separator, int& position) {
  return SubField(text.GetString(), static_cast<size_t>(text.GetLength()), separator, position);
}

// Compares in place, without building the field as a CString. The last field of a text has no
// separator after it and so never matches: in "a;b", position 0 can equal "a", but position 2
// cannot equal "b".
bool CUtil::equalSubField(const WCHAR* text, const WCHAR* separator, const WCHAR* value,
                          int position) {
  if (text == nullptr || value == nullptr || position < 0) return false;
  if (static_cast<size_t>(position) > Length(text)) return false;
  size_t separator_length = Length(separator);
  if (separator_length == 0) return false;
  const WCHAR* start = text + position;
  const WCHAR* found = wcsstr(start, separator);
  if (found == nullptr) return false;
  size_t field = static_cast<size_t>(found - start);
  // The lengths are compared first, since wcsncmp over `field` units alone would accept a value
  // that merely begins with the field.
  return field == Length(value) && wcsncmp(start, value, field) == 0;
}

unsigned long CUtil::getSysTime() {
  FILETIME now = platform::FileTimeFromMilliseconds(platform::CurrentClock().UtcMilliseconds());
  unsigned long long count =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr unsigned long long kEpoch1970 = 116444736000000000ULL;  // FILETIME of 1970-01-01
  // FILETIME counts steps of 100 nanoseconds, hence 10000000 to the second. A clock before 1970
  // gives 0 instead of wrapping in the unsigned subtraction.
  unsigned long long seconds = count >= kEpoch1970 ? (count - kEpoch1970) / 10000000ULL : 0;
  return static_cast<unsigned long>(static_cast<DWORD>(seconds));
}

CString CUtil::FormatStr(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  CString text;
  text.FormatV(format, args);
  va_end(args);
  return text;
}

bool CUtil::EncodeToUTF8(const WCHAR* text, CStrAnsi& out) {
  size_t units = Length(text);
  if (units == 0) return true;
  size_t bytes = ketrel::Utf8EncodedLength(text, units);
  if (bytes > static_cast<size_t>(INT_MAX - 1)) return true;
  char* buffer = out.GetBufferSetLength(static_cast<int>(bytes));
  ketrel::Utf8EncodeUnits(text, units, buffer);
  // Utf8EncodeUnits writes no terminator, so it is added here, after the last byte.
  buffer[bytes] = '\0';
  return true;
}

bool CUtil::DecodeFromUTF8(const char* bytes, CString& out) {
  if (bytes == nullptr || *bytes == '\0') return false;
  size_t bound = strlen(bytes);  // never more units than bytes
  if (bound > static_cast<size_t>(INT_MAX - 1)) return false;
  WCHAR* buffer = out.GetBuffer(static_cast<int>(bound));
  size_t units = ketrel::Utf8DecodeBytes(bytes, buffer);
  // The buffer was sized for the worst case of one unit per byte; the text is cut here to what was
  // decoded. The three bytes of U+20AC, for example, leave one unit.
  out.ReleaseBuffer(static_cast<int>(units));
  return true;
}

CString CUtil::EncodeToUTF8(const WCHAR* text) {
  const size_t units = Length(text);
  if (units == 0) return CString();
  // Each UTF-8 byte becomes the unit of its value, so that no code page can
  // change it and DecodeFromUTF8 gets the same bytes back.
  std::string bytes(ketrel::Utf8EncodedLength(text, units), '\0');
  ketrel::Utf8EncodeUnits(text, units, bytes.data());
  // This copy only gives `wide` its length. Where char is signed, it turns byte 0xC3 into 0xFFC3,
  // so the loop below writes each unit again through unsigned char. U+00E9 thus ends as the two
  // units U+00C3 U+00A9.
  std::u16string wide(bytes.begin(), bytes.end());
  for (size_t i = 0; i < bytes.size(); ++i) {
    wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
  }
  return CString(std::u16string_view(wide));
}

CString CUtil::DecodeFromUTF8(const WCHAR* text) {
  // The units of a byte text (each at most 0xFF) are its bytes; a unit above
  // 0xFF was never a byte and ends the text.
  std::string bytes;
  for (const WCHAR* p = text; p != nullptr && *p != 0 && *p <= 0xFF; ++p) {
    bytes.push_back(static_cast<char>(*p));
  }
  CString out;
  // The result is not needed: for a null or empty text the call leaves `out` as the empty string
  // it was created as.
  DecodeFromUTF8(bytes.c_str(), out);
  return out;
}

int CUtil::UTF8_Encode(const char* ansi, char* buffer, int size) {
  CA2W wide(ansi);
  if (static_cast<WCHAR*>(wide) == nullptr) return 0;
  size_t units = Length(wide);
  size_t bytes = ketrel::Utf8EncodedLength(wide, units);
  if (bytes > static_cast<size_t>(INT_MAX - 1)) return 0;
  // The return value does not tell whether anything was written. A caller may ask with a null
  // buffer first, then must supply the returned length plus one, because the count leaves out the
  // terminator. UTF8_Decode differs there: its count includes the terminator.
  if (buffer != nullptr && size > 0 && bytes + 1 <= static_cast<size_t>(size)) {
    ketrel::Utf8EncodeUnits(wide, units, buffer);
    buffer[bytes] = '\0';
  }
  return static_cast<int>(bytes);
}

int CUtil::UTF8_Decode(const char* utf8, char* buffer, int size) {
  CString wide;
  if (!DecodeFromUTF8(utf8, wide)) return 0;
  CW2A narrow(wide.GetString());
  if (static_cast<char*>(narrow) == nullptr) return 0;
  size_t needed = strlen(narrow) + 1;
  if (needed > static_cast<size_t>(INT_MAX)) return 0;
  if (buffer != nullptr && size > 0 && needed <= static_cast<size_t>(size)) {
    memcpy(buffer, narrow, needed);
  }
  return static_cast<int>(needed);
}

CString CUtil::EncryptPasswd(const WCHAR* password) {
  return ketrel::ScramblePassword(password, ketrel::kPasswdScrambler);
}

// Narrows the password, fits it to a 16-byte block, derives four 32-bit words from running
// Adler-32 sums, and maps their bytes to letters and digits. Equal passwords with an equal setting
// give equal results, and changing any step or its order changes the result for existing
// passwords.
CString ketrel::ScramblePassword(const WCHAR* password, const PasswdScramblerSetting& setting) {
  if (password == nullptr) return CString();
  CW2A narrow(password);
  const char* bytes = narrow;
  if (bytes == nullptr) return CString();
  unsigned char block[16];
  // Bytes after the sixteenth have no effect; a shorter password is padded, so "abc" is followed
  // by 13 filler bytes.
  size_t length = strnlen(bytes, sizeof(block));
  memcpy(block, bytes, length);
  memset(block + length, static_cast<unsigned char>(setting.filler), sizeof(block) - length);

  uLong a = adler32(0L, Z_NULL, 0);
  a = adler32(a, setting.mixing, sizeof(setting.mixing));
  a = adler32(a, block, sizeof(block));
  // The second sum continues from the first over the same block; it does not start afresh.
  uLong b = adler32(a, block, sizeof(block));
  // Each word is reduced to 32 bits, because uLong may be 64 bits wide and a + b may then exceed
  // 32.
  DWORD words[4] = {static_cast<DWORD>(a), static_cast<DWORD>(b), static_cast<DWORD>(a + b),
                    static_cast<DWORD>(static_cast<DWORD>(b) * static_cast<DWORD>(a + b))};
  unsigned char digest[16];
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first by shifting, so the digest does not depend on the machine's byte order.
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<unsigned char>(words[i] >> (8 * k));
  }
  // The digest is read as text up to its first zero byte, never past its 16 bytes.
  size_t used = strnlen(reinterpret_cast<const char*>(digest), sizeof(digest));
  char out[sizeof(digest) + 1];
  size_t written = 0;
  // Runs from the last used byte down to the first, so the output is the digest reversed. When the
  // first digest byte is zero, nothing is written and the result is "".
  for (size_t i = used; i-- > 0;) {
    unsigned char v = digest[i];
    bool keep = (v >= '0' && v <= '9') || (v >= 'A' && v <= 'Z') || (v >= 'a' && v <= 'z');
    // Other bytes are folded into A to Z: 0xFF is 255, 255 % 26 is 21, which gives 'V'.
    out[written++] = keep ? static_cast<char>(v) : static_cast<char>('A' + v % 26);
  }
  out[written] = '\0';
  return CString(static_cast<const WCHAR*>(CA2W(out)));
}

int CUtil::StrLenB(const WCHAR* text) {
  if (text == nullptr) return 0;
  CW2A narrow(text);
  if (static_cast<char*>(narrow) == nullptr) return 0;
  return static_cast<int>(strlen(narrow));
}

CString CUtil::ExtractFileName(const WCHAR* path) {
  if (path == nullptr) return CString();
  const WCHAR* last = nullptr;
  for (const WCHAR* p = path; *p != 0; ++p) {
    if (*p == u'\\' || *p == u'/') last = p;
  }
  // A path that ends in a separator, such as "dir/", gives "".
  return CString(last == nullptr ? path : last + 1);
}

void CUtil::ExtractDirName(const WCHAR* path, CString& out) {
  const WCHAR* last = nullptr;
  for (const WCHAR* p = path; p != nullptr && *p != 0; ++p) {
    if (*p == u'\\' || *p == u'/') last = p;
  }
  if (last == nullptr) {
    out = u".\\";
    return;
  }
  // The separator is kept, so a file name can be appended directly: "a\b.txt" gives "a\".
  out = CString(path, static_cast<int>(last - path) + 1);
}

void CUtil::Unescape(CString& text) {
  const std::u16string decoded = ketrel::PercentDecode(text.str(), ketrel::PercentForm::kQuery);
  text = CString(std::u16string_view(decoded));
}
