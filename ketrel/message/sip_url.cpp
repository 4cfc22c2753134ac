// SIP URI parsing and writing.
#include "ketrel/message/sip_url.h"

#include <utility>

#include "ketrel/message/message_text.h"

using ketrel_message::EqualsNoCase;
using ketrel_message::ParseWireNumber;
using ketrel_message::Split;
using ketrel_message::TrimLws;

SipURL::SipURL() { Initialize(); }

SipURL::SipURL(const CString& text) {
  Initialize();
  Decode(std::move(text));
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
  transportParam.Empty();
  ttlParam.Empty();
  maddrParam.Empty();
  userParam.Empty();
  methodParam.Empty();
  tagParam.Empty();
  otherParams_.clear();
  headers_.clear();
}

void SipURL::copyFrom(const SipURL* other) {
  if (other == nullptr || other == this) return;
  scheme = other->scheme;
  user = other->user;
  password = other->password;
  host = other->host;
  port = other->port;
  transportParam = other->transportParam;
  ttlParam = other->ttlParam;
  maddrParam = other->maddrParam;
  userParam = other->userParam;
  methodParam = other->methodParam;
  tagParam = other->tagParam;
  otherParams_ = other->otherParams_;
  parsed = other->parsed;
  for (const auto& header : other->headers_) StoreHeader(header.first, header.second);
}

void SipURL::StoreHeader(const CString& name, const CString& value) {
  for (auto& header : headers_) {
    if (header.first == name) {
      header.second = value;
      return;
    }
  }
  headers_.emplace_back(name, value);
}

namespace {

bool IsAsciiLetter(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool IsScheme(const CString& text) {
  const std::u16string& units = text.str();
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
      if (!IsAsciiDigit(c) && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F') &&
          c != u':' && c != u'.') {
        return false;
      }
    } else if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'-' && c != u'.' && c != u'_') {
      return false;
    }
  }
  return true;
}

int HexValue(WCHAR c) {
  if (IsAsciiDigit(c)) return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// "%XX" escapes decoded; everything else (a "+" included) as it stands.
CString PercentDecoded(const CString& text) {
  std::u16string out;
  const int n = text.GetLength();
  for (int i = 0; i < n; ++i) {
    const WCHAR c = text[i];
    if (c == u'%' && i + 2 < n && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char16_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return CString(std::u16string_view(out));
}

}  // namespace

namespace {

using View = std::u16string_view;
constexpr size_t kNpos = View::npos;

// Calls `take` with every piece of `text` cut at `unit`, empty pieces included.
template <typename Take>
void ForEachPiece(View text, char16_t unit, Take take) {
  size_t start = 0;
  for (;;) {
    const size_t cut = text.find(unit, start);
    take(text.substr(start, cut == kNpos ? kNpos : cut - start));
    if (cut == kNpos) return;
    start = cut + 1;
  }
}

}  // namespace

bool SipURL::Decode(const CString& text) { return DecodeText(text.str()); }

bool SipURL::DecodeText(std::u16string_view all) {
  // scheme ":" [userinfo "@"] hostport *(";" param) ["?" headers]. The user
  // part may hold "?" and ";" (RFC 3261 25.1): it ends at the first "@", which
  // neither parameters nor headers may hold.
  const size_t colon = all.find(u':');
  if (colon == kNpos) {
    parsed = false;
    return false;
  }
  const size_t at = all.find(u'@', colon + 1);
  const size_t rest = at == kNpos ? colon + 1 : at + 1;
  const size_t question = all.find(u'?', rest);
  const View address = all.substr(0, question);
  if (question != kNpos) {
    // URI headers stay as they arrived, escaped; only readers unescape them.
    const View header_text = ketrel_message::TrimView(all.substr(question + 1));
    if (!header_text.empty()) {
      ForEachPiece(header_text, u'&', [this](View item) {
        const size_t equals = item.find(u'=');
        if (equals != kNpos && equals >= 1) {
          StoreHeader(CString(item.substr(0, equals)), CString(item.substr(equals + 1)));
        } else if (!item.empty()) {
          StoreHeader(CString(item), CString());
        }
      });
    }
  }
  // Parameters start after the user part, which may itself hold ";".
  const size_t params_at = address.find(u';', rest);
  bool ok = HeaderParse3(ketrel_message::TrimView(address.substr(0, params_at)));
  if (ok && params_at != kNpos) {
    ForEachPiece(address.substr(params_at + 1), u';', [this, &ok](View piece) {
      if (ok && !HeaderParse4(ketrel_message::TrimView(piece))) ok = false;
    });
  }
  parsed = ok;
  return ok;
}

bool SipURL::HeaderParse3(std::u16string_view text) {
  const size_t colon = text.find(u':');
  if (colon == kNpos) return false;
  scheme = CString(text.substr(0, colon));
  if (!IsScheme(scheme)) return false;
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
  // user[:password[:ignored]]
  const View all = ketrel_message::TrimView(text);
  const size_t colon = all.find(u':');
  user = CString(ketrel_message::TrimView(all.substr(0, colon)));
  if (colon == kNpos) return;
  const size_t second = all.find(u':', colon + 1);
  password = CString(ketrel_message::TrimView(
      all.substr(colon + 1, second == kNpos ? kNpos : second - colon - 1)));
}

bool SipURL::ParseRearOf_AtSign(std::u16string_view text) {
  const bool port_ok = ketrel_message::ParseHostPort(text, &host, &port);
  // SIP and SIPS URIs name a host and a port a socket can take; other schemes
  // carry what they carry.
  if (!EqualsNoCase(scheme, u"sip") && !EqualsNoCase(scheme, u"sips")) return true;
  return port_ok && IsHost(host, !text.empty() && text[0] == u'[');
}

void SipURL::SetChecked(CString& member, const CString& text) {
  if (!ketrel_message::HasLineBreak(text)) member = text;
}

bool SipURL::HeaderParse4(std::u16string_view all) {
  // An empty piece (";;" or a trailing ";") carries nothing.
  if (all.empty()) return true;
  const size_t equals = all.find(u'=');
  if (equals == kNpos) {
    otherParams_.push_back(Param{CString(all), CString(), false});
    return true;
  }
  const CString name(ketrel_message::TrimView(all.substr(0, equals)));
  CString value(ketrel_message::TrimView(all.substr(equals + 1)));
  if (name.IsEmpty()) return false;
  if (ParameterCompare(name, value)) return true;
  for (Param& param : otherParams_) {
    if (EqualsNoCase(param.name, name)) {
      param.value = value;
      param.has_value = true;
      return true;
    }
  }
  otherParams_.push_back(Param{name, value, true});
  return true;
}

bool SipURL::ParameterCompare(const CString& name, CString value) {
  if (EqualsNoCase(name, u"transport")) {
    SetTransportParam(value);
  } else if (EqualsNoCase(name, u"ttl")) {
    SeTtlParam(value);
  } else if (EqualsNoCase(name, u"maddr")) {
    SetMaddrParam(value);
  } else if (EqualsNoCase(name, u"user")) {
    SetUserParam(value);
  } else if (EqualsNoCase(name, u"method")) {
    SetMethodParam(value);
  } else if (EqualsNoCase(name, u"tag")) {
    SetTagParam(value);
  } else {
    return false;
  }
  return true;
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
  const struct {
    const WCHAR* prefix;
    const CString* value;
  } known[] = {{u";transport=", &transportParam}, {u";ttl=", &ttlParam},
               {u";maddr=", &maddrParam},         {u";user=", &userParam},
               {u";method=", &methodParam},       {u";tag=", &tagParam}};
  for (const auto& param : known) {
    if (param.value->IsEmpty()) continue;
    out += param.prefix;
    out += *param.value;
  }
  for (const Param& param : otherParams_) {
    out += u";";
    out += param.name;
    if (param.has_value) {
      out += u"=";
      out += param.value;
    }
  }
  if (!headers_.empty()) {
    out += u"?";
    out += GetOtherParamStr();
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

const CString SipURL::GetOtherParamStr() const {
  CString out;
  for (size_t i = 0; i < headers_.size(); ++i) {
    if (i > 0) out += u"&";
    out += headers_[i].first;
    out += u"=";
    out += headers_[i].second;
  }
  return out;
}

bool SipURL::GetOtherParam(const WCHAR* name, CString& value) const {
  if (name == nullptr) return false;
  for (const auto& header : headers_) {
    if (header.first == name) {
      value = PercentDecoded(header.second);
      return true;
    }
  }
  return false;
}

bool SipURL::GetUriParam(const WCHAR* name, CString& value) const {
  for (const Param& param : otherParams_) {
    if (EqualsNoCase(param.name, name)) {
      value = param.value;
      return true;
    }
  }
  return false;
}
