// The character classes and escapes every parser of the SIP library shares:
// blanks and linear white space, hex digits, "%XX" escapes. One definition of
// each, for bytes and UTF-16 units alike. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace ketrel {

// A blank: space or horizontal tab (RFC 3261 25.1 WSP).
constexpr bool IsBlankUnit(char32_t c) { return c == U' ' || c == U'\t'; }
// Linear white space as the parsers trim it: a blank, CR or LF.
constexpr bool IsLwsUnit(char32_t c) { return IsBlankUnit(c) || c == U'\r' || c == U'\n'; }
constexpr bool IsLwsByte(char c) { return IsLwsUnit(static_cast<unsigned char>(c)); }

// The value of a hex digit (either case), or -1.
constexpr int HexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

// How PercentDecode reads what is not a whole "%XX" escape.
enum class PercentForm {
  // RFC 3986: a "+", a bad escape and a cut one stand as they are.
  kUri,
  // The query form CUtil::Unescape gives: "+" is a blank; a bad escape is "?"
  // (after a bad first digit reading resumes at the second); a "%" with fewer
  // than two units after it ends the text.
  kQuery,
};

// `text` with its "%XX" escapes decoded, each to the unit of its value. One pass.
std::u16string PercentDecode(std::u16string_view text, PercentForm form = PercentForm::kUri);

}  // namespace ketrel
