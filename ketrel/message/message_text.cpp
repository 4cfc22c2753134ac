// Text helpers of the message parsers.
#include "ketrel/message/message_text.h"

#include <algorithm>

#include "ketrel/support/ip_util.h"
#include "ketrel/support/token_list.h"

namespace ketrel_message {

// Cuts, trims, compares and converts the UTF-16 text of message fields. Most scans run over views,
// and a CString is made only for a piece that is handed out. Separators inside double quotes or
// angle brackets need a scan that carries its state from unit to unit, and the splitter repeats
// that scan from each cut on. Host and port reading builds on the same trimming and number check
// as the other fields.
std::vector<CString> Split(const CString& text, const WCHAR* separator) {
  const std::u16string_view all(text.str());
  const std::u16string_view cut(separator == nullptr ? u"" : separator);
  std::vector<CString> pieces;
  size_t start = 0;
  // An empty separator would be found at `start` again and again without moving it, so the text
  // stays one piece.
  if (!cut.empty()) {
    for (size_t found = all.find(cut); found != std::u16string_view::npos;
         found = all.find(cut, start)) {
      pieces.emplace_back(all.substr(start, found - start));
      start = found + cut.size();
    }
  }
  pieces.emplace_back(all.substr(start));
  return pieces;
}

// Quotes are looked at before angles, so a "<" inside a quoted string opens nothing. For `"a,b"
// <x,y>,z` and a comma, only the comma before z is a cut.
size_t FirstCutOutside(std::u16string_view text, WCHAR separator) {
  bool quoted = false;
  int angle = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const WCHAR c = text[i];
    if (quoted) {
      if (c == u'\\') {
        // Steps over the escaped unit, so that \" does not close the string.
        ++i;
      } else if (c == u'"') {
        quoted = false;
      }
      continue;
    }
    if (c == u'"') {
      quoted = true;
    } else if (c == u'<') {
      ++angle;
    } else if (c == u'>' && angle > 0) {
      // A ">" with nothing open must not take the depth below zero, or no later separator would
      // match at depth 0.
      --angle;
    } else if (c == separator && angle == 0) {
      return i;
    }
  }
  return std::u16string_view::npos;
}

std::vector<CString> SplitOutside(const CString& text, WCHAR separator) {
  // A cut leaves no quote or angle open, so each piece is scanned afresh.
  std::vector<CString> pieces;
  const std::u16string_view units(text.str());
  size_t start = 0;
  for (size_t cut = FirstCutOutside(units, separator); cut != std::u16string_view::npos;
       cut = FirstCutOutside(units.substr(start), separator)) {
    // `cut` counts from `start`, because the scan saw only the rest of the text; it is therefore
    // the length of the piece.
    pieces.push_back(text.Mid(static_cast<int>(start), static_cast<int>(cut)));
    start += cut + 1;
  }
  pieces.push_back(text.Mid(static_cast<int>(start)));
  return pieces;
}

CString TokenAt(const CTokenList* list, int index) {
  if (list == nullptr || index < 0 || index >= list->m_nCount) return CString();
  return list->m_pList->GetAt(index);
}

CString TrimLws(const CString& text) {
  const std::u16string_view units(text.str());
  const std::u16string_view trimmed = TrimView(units);
  if (trimmed.size() == units.size()) return text;
  return CString(trimmed);
}

namespace {

WCHAR Lower(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

}  // namespace

bool EqualsNoCase(const CString& a, const WCHAR* b) { return EqualsNoCase(a.str(), b); }

// `b` ends at its zero unit and `units` at its size, and both must end together: "abc" equals
// neither "ab" nor "abcd". A null `b` equals only an empty text.
bool EqualsNoCase(std::u16string_view units, const WCHAR* b) {
  if (b == nullptr) return units.empty();
  const size_t n = units.size();
  size_t i = 0;
  for (; i < n && b[i] != 0; ++i) {
    if (Lower(units[i]) != Lower(b[i])) return false;
  }
  return i == n && b[i] == 0;
}

bool ParseWireNumber(const CString& text, long long min, long long max, long long* value) {
  const std::u16string_view digits = TrimView(text.str());
  // Eighteen digits always fit a long long, so the loop needs no overflow check. Leading zeros
  // count towards the 18.
  if (digits.empty() || digits.size() > 18) return false;
  long long result = 0;
  for (const WCHAR c : digits) {
    if (c < u'0' || c > u'9') return false;
    result = result * 10 + (c - u'0');
  }
  if (result < min || result > max) return false;
  *value = result;
  return true;
}

long long LeadingNumber(const CString& text, long long max) {
  int i = 0;
  const int n = text.GetLength();
  while (i < n && ketrel::IsBlankUnit(text[i])) ++i;
  long long result = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    result = result * 10 + (text[i] - u'0');
    // Stops at the first digit that passes `max`, so a long run of digits cannot keep growing the
    // value: with 65535, "70000" gives 65535.
    if (result > max) return max;
  }
  return result;
}

// A double quote only switches the state and is never compared, so searching for one finds
// nothing.
size_t FindOutsideQuotes(std::u16string_view text, WCHAR unit) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const WCHAR c = text[i];
    if (quoted && c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && c == unit) return i;
  }
  return std::u16string_view::npos;
}

bool EndsInsideQuotes(std::u16string_view text) {
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (quoted && text[i] == u'\\') {
      ++i;
      continue;
    }
    if (text[i] == u'"') quoted = !quoted;
  }
  return quoted;
}

// The scan begins outside quotes at `from`, so a `from` within a quoted string would take its
// closing quote for an opening one. A negative `from` means 0, and one past the end finds nothing.
int FindOutsideQuotes(const CString& text, WCHAR unit, int from) {
  const std::u16string_view units(text.str());
  const size_t start = from < 0 ? 0 : std::min(static_cast<size_t>(from), units.size());
  const size_t found = FindOutsideQuotes(units.substr(start), unit);
  return found == std::u16string_view::npos ? -1 : static_cast<int>(start + found);
}

bool HasLineBreak(const CString& text) {
  for (const char16_t unit : text.str()) {
    if (unit == u'\r' || unit == u'\n') return true;
  }
  return false;
}

}  // namespace ketrel_message

namespace ketrel_message {

std::u16string_view TrimView(std::u16string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && ketrel::IsLwsUnit(text[first])) ++first;
  while (last > first && ketrel::IsLwsUnit(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// `port` is left alone when the text has none, so a caller can put its default there first.
// "[::1]:5060" gives "::1" and "5060". A bare "::1" is cut at its first colon and fails, since
// ":1" is no number; IPv6 needs the brackets.
bool ParseHostPort(std::u16string_view text, CString* host, CString* port) {
  const std::u16string_view part = TrimView(text);
  std::u16string_view after;  // from the ":" before the port on
  const size_t open = part.find(u'[');
  if (open != std::u16string_view::npos) {
    const size_t close = part.find(u']', open);
    *host = close == std::u16string_view::npos ? CString()
                                               : CString(part.substr(open + 1, close - open - 1));
    if (close == std::u16string_view::npos) return true;
    after = TrimView(part.substr(close + 1));
    if (after.empty()) return true;
    if (after[0] != u':') return false;
    after = after.substr(1);
  } else {
    // host[:port]
    const size_t colon = part.find(u':');
    *host = CString(TrimView(part.substr(0, colon)));
    if (colon == std::u16string_view::npos) return true;
    after = part.substr(colon + 1);
  }
  *port = CString(TrimView(after));
  long long number = 0;
  // Both outputs are already written here, so they can hold text even when the result is false.
  return ParseWireNumber(*port, 1, 65535, &number);
}

CString UriHostText(const CString& host) { return CIPv6Util::toSipUriAddr(host); }

}  // namespace ketrel_message

namespace ketrel_message {

// The result refers to `text` or to `storage`, so both must outlive its use.
const CString& TrimmedLws(const CString& text, CString* storage) {
  const std::u16string_view all(text.str());
  if (TrimView(all).size() == all.size()) return text;
  *storage = CString(TrimView(all));
  return *storage;
}

}  // namespace ketrel_message
