// Text helpers shared by the message parsers: splitting on a separator (empty
// pieces kept), trimming, case-free comparison and range-checked wire numbers.
// Private to ketrel/message.
#pragma once

#include <string_view>
#include <vector>

#include "ketrel/support/text_chars.h"
#include "platform/base/cstring.h"

class CTokenList;

namespace ketrel_message {

// Linear white space of the parsers (ketrel::IsLwsUnit) as a set for Trim.
inline constexpr const WCHAR* kLws = u" \t\r\n";

// The pieces of `text` cut at every occurrence of `separator` (one character or
// more); empty pieces are kept and a text without the separator is one piece.
std::vector<CString> Split(const CString& text, const WCHAR* separator);

// The pieces of `text` cut at `separator` where it stands outside double quotes
// (backslash escapes inside them) and outside angle brackets; empty pieces kept.
std::vector<CString> SplitOutside(const CString& text, WCHAR separator);
// Index of the first cut SplitOutside makes in `text`, or npos (one piece).
size_t FirstCutOutside(std::u16string_view text, WCHAR separator);

// Entry `index` of a token list, or "" outside its count (never read past it).
CString TokenAt(const CTokenList* list, int index);

// `text` without blanks, tabs, CRs and LFs at both ends.
CString TrimLws(const CString& text);
// `text` itself when it has no LWS at either end, else its trimmed copy held in
// `storage`; spares the copy in the common case.
const CString& TrimmedLws(const CString& text, CString* storage);
// The same as a view into `text`.
std::u16string_view TrimView(std::u16string_view text);

// Case-free comparison of ASCII letters; other units compare exactly.
bool EqualsNoCase(const CString& a, const WCHAR* b);
bool EqualsNoCase(std::u16string_view a, const WCHAR* b);

// A decimal number from the wire: optional LWS around it, digits only, at least
// one digit, value within [min, max]. Writes `value` only on success.
bool ParseWireNumber(const CString& text, long long min, long long max, long long* value);

// The decimal digits at the start of `text` (after leading blanks), saturated at
// `max`; 0 when there are none. Never overflows.
long long LeadingNumber(const CString& text, long long max);

// Index of the first occurrence of `unit` at or after `from` outside double quotes
// (a backslash escapes the next unit inside quotes); -1 when there is none.
int FindOutsideQuotes(const CString& text, WCHAR unit, int from);
// The same over a view, from its start; npos when there is none.
size_t FindOutsideQuotes(std::u16string_view text, WCHAR unit);

// True when a double quote in `text` opens a quoted string that does not close
// (a backslash escapes the next unit inside quotes).
bool EndsInsideQuotes(std::u16string_view text);

// True when `text` holds a CR or an LF anywhere.
bool HasLineBreak(const CString& text);

}  // namespace ketrel_message

namespace ketrel_message {

// Host and port of "host", "host:port", "[v6]" or "[v6]:port" (LWS around ":"
// allowed). The port is written only when the text has one. False when the
// text has a port that is not a number from 1 to 65535, or text after the
// port or after "]" other than ":port".
bool ParseHostPort(std::u16string_view text, CString* host, CString* port);

// The host as written in a SIP URI: an IPv6 address in brackets, others as they are.
CString UriHostText(const CString& host);

}  // namespace ketrel_message
