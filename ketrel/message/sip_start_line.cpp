// Request and status lines.
#include "ketrel/message/sip_start_line.h"

#include <string_view>
#include <utility>

#include "ketrel/message/message_text.h"
#include "ketrel/message/sip_url.h"

using ketrel_message::ParseWireNumber;
using ketrel_message::Split;

// Parses and writes the first line of a SIP message. A request line is cut at its two blanks and
// the middle part goes to an owned SipURL; a status line is split at blanks and what follows the
// code is joined again as the reason. Both constructors run Initialize and then Decode, so callers
// read the outcome from parsed or IsValid. A failed decode can leave some members changed, so that
// flag comes before any use of them.
SipRequestLine::SipRequestLine(const CString& line) : uri(nullptr), parsed(false) {
  Initialize();
  Decode(std::move(line));
}

// The class cannot be copied, so this object is the single owner of uri; deleting a null pointer
// does nothing.
SipRequestLine::~SipRequestLine() { delete uri; }

void SipRequestLine::Initialize() {
  // Resets the URI object but keeps it allocated for the next Decode.
  if (uri != nullptr) uri->Initialize();
  method.Empty();
  version = u"SIP/2.0";
  parsed = false;
}

bool SipRequestLine::Decode(const CString& line) {
  // Method SP Request-URI SP SIP-Version (RFC 3261 7.1): a URI holds no blank.
  const std::u16string_view all(line.str());
  const size_t first = all.find(u' ');
  const size_t second = first == std::u16string_view::npos ? first : all.find(u' ', first + 1);
  if (second == std::u16string_view::npos || all.find(u' ', second + 1) != std::u16string_view::npos ||
      first == 0 || second + 1 == all.size()) {
    parsed = false;
    return false;
  }
  method = CString(all.substr(0, first));
  const std::u16string_view uri_text = all.substr(first + 1, second - first - 1);
  if (uri == nullptr) {
    uri = new SipURL();
  } else {
    // DecodeText keeps the old user, password or port when the new text has none, so a reused
    // object must be emptied first.
    uri->Initialize();
  }
  uri->DecodeText(uri_text);
  // The only version this library speaks; another is refused, not carried on.
  const std::u16string_view version_text = all.substr(second + 1);
  parsed = uri->isParsed() && ketrel_message::EqualsNoCase(version_text, u"SIP/2.0");
  if (parsed) version = CString(version_text);
  return parsed;
}

// The line ending is added here, but Decode expects a line without it: a trailing CR LF would
// become part of the version and fail the comparison.
const CString SipRequestLine::Encode() {
  CString out = method;
  out += u" ";
  out += GetRequestURI();
  out += u" ";
  out += version;
  out += u"\r\n";
  return out;
}

const CString SipRequestLine::GetRequestURI() { return uri == nullptr ? CString() : uri->Encode(); }

const CString SipRequestLine::GetHost() { return uri == nullptr ? CString() : uri->GetHost(); }

const CString SipRequestLine::GetPort() { return uri == nullptr ? CString() : uri->GetPort(); }

bool SipRequestLine::GetOtherParam(const WCHAR* name, CString& value) {
  return uri != nullptr && uri->GetOtherParam(name, value);
}

SipStatusLine::SipStatusLine(const CString& line) : statusCode(0) {
  Initialize();
  Decode(std::move(line));
}

SipStatusLine::~SipStatusLine() = default;

void SipStatusLine::Initialize() {
  // Only an empty version gets the default; one set earlier survives.
  if (version.IsEmpty()) version = u"SIP/2.0";
  statusCode = 0;
  reasonPhrase.Empty();
  valid_ = false;
}

void SipStatusLine::SetStatusCode(const CString& text) {
  long long code = 0;
  // The length test refuses padded forms such as "0200", which the range alone would not rule out.
  // valid_ and statusCode change together, so a refused code reads as 0.
  valid_ = text.GetLength() == 3 && ParseWireNumber(text, 100, 699, &code);
  statusCode = valid_ ? static_cast<int>(code) : 0;
}

bool SipStatusLine::Decode(const CString& line) {
  const std::vector<CString> pieces = Split(line, u" ");
  SetVersion(pieces[0]);
  SetStatusCode(pieces.size() >= 2 ? pieces[1] : CString());
  CString reason;
  for (size_t i = 2; i < pieces.size(); ++i) {
    if (i > 2) reason += u" ";
    reason += pieces[i];
  }
  SetReasonPhrase(reason);
  // This check must follow SetStatusCode, which sets valid_ from the code alone and would
  // otherwise overwrite the refusal.
  if (!ketrel_message::EqualsNoCase(pieces[0], u"SIP/2.0")) {
    valid_ = false;
    statusCode = 0;
  }
  return valid_;
}

const CString SipStatusLine::Encode() {
  CString out;
  out.Format(u"%s %d %s\r\n", version.GetString(), statusCode, reasonPhrase.GetString());
  return out;
}
