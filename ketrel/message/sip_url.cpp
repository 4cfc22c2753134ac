// SIP URI parsing and writing.
#include "ketrel/message/sip_url.h"

#include <algorithm>

#include "ketrel/message/message_text.h"
#include "ketrel/support/text_chars.h"

using ketrel_message::EqualsNoCase;
using ketrel_message::ParseWireNumber;

SipURL::SipURL() { Initialize(); }

SipURL::SipURL(const CString& text) {
  Initialize();
  Decode(text);
}

SipURL::SipURL(const SipURL* other) {
  Initialize();
  if (other != nullptr) copyFrom(other);
}

SipURL::SipURL(const SipURL& other) : CSipHeader(other) {
  Initialize();
  copyFrom(&other);
}

SipURL& SipURL::operator=(const SipURL& other) {
  if (this != &other) {
    Initialize();
    copyFrom(&other);
  }
  return *this;
}

SipURL::~SipURL() = default;

void SipURL::Initialize() {
  parsed = false;
  scheme = u"sip";
  user.Empty();
  password.Empty();
  host.Empty();
  port.Empty();
  params_.Empty();
  headers_.Empty();
}

void SipURL::copyFrom(const SipURL* other) {
  if (other == nullptr || other == this) return;
  scheme = other->scheme;
  user = other->user;
  password = other->password;
  host = other->host;
  port = other->port;
  params_ = other->params_;
  headers_ = other->headers_;
  parsed = other->parsed;
}

namespace {

using View = std::u16string_view;
constexpr size_t kNpos = View::npos;

bool IsAsciiLetter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
// A unit no URI holds raw (RFC 3986 2): controls, the tab aside (LWS around
// pieces is dropped).
bool IsControl(WCHAR c) { return (c < 0x20 && c != u'\t') || c == 0x7F; }

bool HasControl(View text) {
  for (const WCHAR c : text) {
    if (IsControl(c)) return true;
  }
  return false;
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool IsScheme(View units) {
  if (units.empty() || !IsAsciiLetter(units[0])) return false;
  for (size_t i = 1; i < units.size(); ++i) {
    const WCHAR c = units[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.') return false;
  }
  return true;
}

// A host name or IPv4 address (letters, digits, "-", "." and "_"), or the
// inside of an IPv6 reference (hex digits, ":" and ".").
bool IsHost(const CString& host, bool bracketed) {
  if (host.IsEmpty()) return false;
  for (const WCHAR c : host.str()) {
    if (bracketed) {
      if (ketrel::HexDigitValue(c) < 0 && c != u':' && c != u'.') return false;
    } else if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'-' && c != u'.' && c != u'_') {
      return false;
    }
  }
  return true;
}

// Calls `take` with every piece of `text` cut at `unit`, empty pieces
// included, until it gives false; false then.
template <typename Take>
bool ForEachPiece(View text, char16_t unit, Take take) {
  size_t start = 0;
  for (;;) {
    const size_t cut = text.find(unit, start);
    if (!take(text.substr(start, cut == kNpos ? kNpos : cut - start))) return false;
    if (cut == kNpos) return true;
    start = cut + 1;
  }
}

// Name and value of one kept parameter or URI header ("name", "name=value").
struct Piece {
  View name;
  View value;
  bool has_value;
};

Piece CutPiece(View piece) {
  const size_t equals = piece.find(u'=');
  if (equals == kNpos) return Piece{piece, View(), false};
  return Piece{piece.substr(0, equals), piece.substr(equals + 1), true};
}

}  // namespace

bool SipURL::Decode(const CString& text) { return DecodeText(text.str()); }

bool SipURL::DecodeText(std::u16string_view all) {
  // scheme ":" [userinfo "@"] hostport *(";" param) ["?" headers]. The user
  // part may hold "?" and ";" (RFC 3261 25.1): it ends at the first "@", which
  // neither parameters nor headers may hold. Each part is cut once.
  const size_t colon = all.find(u':');
  if (colon == kNpos || HasControl(all)) {
    parsed = false;
    return false;
  }
  const size_t at = all.find(u'@', colon + 1);
  const size_t rest = at == kNpos ? colon + 1 : at + 1;
  const size_t question = all.find(u'?', rest);
  const View address = all.substr(0, question);
  // URI headers stay as they arrived, escaped; only readers unescape them.
  headers_ = question == kNpos ? CString()
                               : CString(ketrel_message::TrimView(all.substr(question + 1)));
  // Parameters start after the user part, which may itself hold ";".
  const size_t params_at = address.find(u';', rest);
  bool ok = ParseAddress(ketrel_message::TrimView(address.substr(0, params_at)));
  params_.Empty();
  if (ok && params_at != kNpos) ok = ParseParams(address.substr(params_at + 1));
  parsed = ok;
  return ok;
}

bool SipURL::ParseAddress(std::u16string_view text) {
  const size_t colon = text.find(u':');
  if (colon == kNpos || !IsScheme(text.substr(0, colon))) return false;
  scheme = CString(text.substr(0, colon));
  const size_t at = text.find(u'@', colon + 1);
  View host_part;
  if (at != kNpos) {
    ParseFrontOf_AtSign(text.substr(colon + 1, at - colon - 1));
    host_part = text.substr(at + 1);
  } else {
    host_part = text.substr(colon + 1);
  }
  return ParseRearOf_AtSign(ketrel_message::TrimView(host_part));
}

void SipURL::ParseFrontOf_AtSign(std::u16string_view text) {
  // user[:password]
  const View all = ketrel_message::TrimView(text);
  const size_t colon = all.find(u':');
  user = CString(ketrel_message::TrimView(all.substr(0, colon)));
  if (colon == kNpos) return;
  password = CString(ketrel_message::TrimView(all.substr(colon + 1)));
}

bool SipURL::ParseRearOf_AtSign(std::u16string_view text) {
  const bool port_ok = ketrel_message::ParseHostPort(text, &host, &port);
  // SIP and SIPS URIs name a host and a port a socket can take; other schemes
  // carry what they carry.
  if (!EqualsNoCase(scheme, u"sip") && !EqualsNoCase(scheme, u"sips")) return true;
  return port_ok && IsHost(host, !text.empty() && text[0] == u'[');
}

bool SipURL::ParseParams(std::u16string_view text) {
  // The pieces are appended as they come: one pass, whatever their number.
  std::u16string kept;
  kept.reserve(text.size());
  const bool ok = ForEachPiece(text, u';', [&kept](View raw) {
    const Piece piece = CutPiece(ketrel_message::TrimView(raw));
    const View name = ketrel_message::TrimView(piece.name);
    // An empty piece (";;" or a trailing ";") carries nothing.
    if (name.empty()) return !piece.has_value;
    if (!kept.empty()) kept += u';';
    kept += name;
    if (piece.has_value) {
      kept += u'=';
      kept += ketrel_message::TrimView(piece.value);
    }
    return true;
  });
  params_ = CString(std::u16string_view(kept));
  return ok;
}

void SipURL::SetChecked(CString& member, const CString& text) {
  if (!HasControl(text.str())) member = text;
}

void SipURL::SetPort(const CString& text) {
  long long number = 0;
  const View units(text.str());
  const bool digits_only = !units.empty() && units.size() <= 5 &&
                           std::all_of(units.begin(), units.end(), IsAsciiDigit);
  if (units.empty() || (digits_only && ParseWireNumber(text, 1, 65535, &number))) port = text;
}

CString SipURL::ParamValue(const WCHAR* name) const {
  CString value;
  GetUriParam(name, value);
  return value;
}

const CString SipURL::Encode() {
  CString out = scheme;
  out += u":";
  out += user;
  if (!password.IsEmpty()) {
    out += u":";
    out += password;
  }
  if (!user.IsEmpty() || !password.IsEmpty()) out += u"@";
  if (!host.IsEmpty()) out += ketrel_message::UriHostText(host);
  if (!port.IsEmpty()) {
    out += u":";
    out += port;
  }
  if (!params_.IsEmpty()) {
    out += u";";
    out += params_;
  }
  if (!headers_.IsEmpty()) {
    out += u"?";
    out += headers_;
  }
  return out;
}

const CString SipURL::GetHostAndAddress() const {
  if (host.IsEmpty()) return user;
  if (user.IsEmpty()) return host;
  return user + u"@" + host;
}

int SipURL::GetPortNumber(int default_port) const {
  long long number = 0;
  if (!ParseWireNumber(port, 1, 65535, &number)) return default_port;
  return static_cast<int>(number);
}

int SipURL::GetOtherParamCount() const {
  int count = 0;
  ForEachPiece(headers_.str(), u'&', [&count](View piece) {
    if (!piece.empty()) ++count;
    return true;
  });
  return count;
}

bool SipURL::GetOtherParam(const WCHAR* name, CString& value) const {
  if (name == nullptr) return false;
  const View wanted(name);
  bool found = false;
  ForEachPiece(headers_.str(), u'&', [&](View raw) {
    const Piece piece = CutPiece(raw);
    if (raw.empty() || piece.name != wanted) return true;
    value = CString(ketrel::PercentDecode(piece.value));
    found = true;
    return false;
  });
  return found;
}

bool SipURL::GetUriParam(const WCHAR* name, CString& value) const {
  if (name == nullptr) return false;
  bool found = false;
  View last;
  ForEachPiece(params_.str(), u';', [&](View raw) {
    const Piece piece = CutPiece(raw);
    if (EqualsNoCase(piece.name, name)) {
      last = piece.value;
      found = true;
    }
    return true;
  });
  if (found) value = CString(last);
  return found;
}
