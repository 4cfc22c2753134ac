// CUtil: the SIP library's static helpers: trimming and field scanning, number
// and boolean texts, the time in seconds since 1970, the library's own UTF-8
// coder, file queries, URL unescaping and the password scrambler.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CStrAnsi;

// No state: every operation may run on any thread at once.
class CUtil {
 public:
  CUtil() = default;
  CUtil(const CUtil&) = default;
  CUtil& operator=(const CUtil&) = default;
  virtual ~CUtil();

  // Text and fields.
  static void TrimAll(CString& text);  // white space at both ends, in place
  // Up to `count` characters from index `start`, stopping at the terminator.
  // A null text, a start outside the text or a negative count give "".
  static CString substring(const WCHAR* text, int start, int count);
  // Leading blanks and a sign, then digits up to the first other character; 0
  // when there are none. Values beyond the int range saturate.
  static int toInteger(const CString& text);
  static CString toString(int value);               // "%d"
  static CString UIntToString(unsigned int value);  // "%u"
  // Base-10 parse (leading blanks and a sign allowed; saturating). The value is
  // always written; true only when the whole text was consumed, so the empty
  // (or null) text gives true and 0.
  static bool StringToInt(const WCHAR* text, int& value);
  // Base-10 parse (leading blanks and '+' allowed; saturating); 0 when anything
  // else is in the text.
  static unsigned int StringToUInt(const WCHAR* text);
  static const WCHAR* BoolToStr(int value);   // "TRUE" / "FALSE"
  static const WCHAR* BoolToStrS(int value);  // "T" / "F"
  // The text up to the first "\r\n", or the whole text.
  static CString getFirstLine(const CString& text);
  // The field from `position` up to `separator`; position moves past the
  // separator, or becomes -1 when the last field was taken (no separator
  // follows). A negative position gives "" and stays; a position past the end
  // gives "" and becomes -1. A null or empty separator takes the rest.
  static CString getSubField(const WCHAR* text, const WCHAR* separator, int& position);
  // The same over a text whose length is known: a walk over all fields reads
  // the text once.
  static CString getSubField(const CString& text, const WCHAR* separator, int& position);
  // True when the field from `position` up to `separator` equals `value`
  // exactly (case counts); false when no separator follows or position is out
  // of range.
  static bool equalSubField(const WCHAR* text, const WCHAR* separator, const WCHAR* value,
                            int position);

  // Seconds since 1970-01-01 00:00:00 UTC, cut to 32 bits.
  static unsigned long getSysTime();
  // printf-style formatting with the Windows rules (%s wide, %S narrow).
  static CString FormatStr(const WCHAR* format, ...);

  // UTF-8. The coder works on single UTF-16 units: a surrogate is encoded by
  // itself (a character outside the basic plane becomes six bytes). The decoder
  // turns a 4-byte form into a surrogate pair, a stray byte into the unit of the
  // same value, an overlong form into U+FFFD, and stops at a sequence cut off
  // by the end of the text.
  //
  // The text's UTF-8 bytes replace `out`'s text; a null or empty text leaves it
  // unchanged. Always true.
  static bool EncodeToUTF8(const WCHAR* text, CStrAnsi& out);
  // False for a null or empty input (out untouched); else the decoded text
  // replaces `out`.
  static bool DecodeFromUTF8(const char* bytes, CString& out);
  // The UTF-8 bytes of the text, each byte as the unit of its value.
  static CString EncodeToUTF8(const WCHAR* text);
  // The units of the text taken as bytes (up to a unit above 0xFF), decoded as
  // UTF-8: the inverse of the form above.
  static CString DecodeFromUTF8(const WCHAR* text);
  // UTF-8 length of an ANSI text; the bytes and a terminator are written only
  // when both fit in `size` and `buffer` is not null. 0 when the text cannot be
  // widened.
  static int UTF8_Encode(const char* ansi, char* buffer, int size);
  // Size of the UTF-8 text in the ANSI code page, terminator included; written
  // only when it fits in `size` and `buffer` is not null. 0 for an empty text.
  static int UTF8_Decode(const char* utf8, char* buffer, int size);

  // The one-way password transform that login requests carry (see
  // passwd_scrambler.h): at most 16 ASCII letters and digits; "" when the
  // password cannot be narrowed.
  static CString EncryptPasswd(const WCHAR* password);

  // Files. Paths are the system's (backslashes allowed).
  static bool FileExists(const WCHAR* path);       // exists, not a directory
  static bool ExistsDirectory(const WCHAR* path);  // exists, a directory
  static long FileSize(const WCHAR* path);         // low 32 bits; -1 when not found
  static FILETIME FileMTime(const WCHAR* path);    // zeros when not found
  // The part after the last backslash or slash, or the whole path.
  static CString ExtractFileName(const WCHAR* path);
  // The part up to and including the last backslash or slash; ".\" when none.
  static void ExtractDirName(const WCHAR* path, CString& out);
  // Bytes of the text in the ANSI code page, terminator not counted; 0 for null.
  static int StrLenB(const WCHAR* text);
  // "%d.%d.%d(%s)": major, minor, build and the system's name; "Unknown" when
  // the version cannot be read.
  static CString getOsVersionStr();
  // URL unescaping in place: '+' is a blank, "%XY" the byte XY (bad digits give
  // '?'), a '%' with fewer than two characters after it ends the text.
  static void Unescape(CString& text);
};
