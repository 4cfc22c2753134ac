// SIP URI parsing and writing.
#include "ketrel/message/sip_url.h"

#include "ketrel/message/message_text.h"
#include "ketrel/support/util.h"

using ketrel_message::EqualsNoCase;
using ketrel_message::ParseWireNumber;
using ketrel_message::Split;
using ketrel_message::TrimLws;

SipURL::SipURL() { Initialize(); }

SipURL::SipURL(CString text) {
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

bool SipURL::Decode(CString text) {
  const int question = text.Find(u'?');
  CString address = question < 0 ? text : text.Left(question);
  if (question >= 0) {
    CString header_text = text.Mid(question + 1);
    const int second = header_text.Find(u'?');
    if (second >= 0) header_text = header_text.Left(second);
    header_text = TrimLws(header_text);
    if (!header_text.IsEmpty()) {
      for (const CString& item_text : Split(header_text, u"&")) {
        CString item = item_text;
        CUtil::Unescape(item);
        const int equals = item.Find(u'=');
        if (equals >= 1) {
          StoreHeader(item.Left(equals), item.Mid(equals + 1));
        } else if (!item.IsEmpty()) {
          StoreHeader(item, CString());
        }
      }
    }
  }
  // Parameters start after the user part, which may itself hold ";".
  const int at = address.Find(u'@');
  const int params_at = address.Find(u';', at < 0 ? 0 : at);
  CString proper = params_at < 0 ? address : address.Left(params_at);
  bool ok = HeaderParse3(TrimLws(proper));
  if (ok && params_at >= 0) {
    for (const CString& piece : Split(address.Mid(params_at + 1), u";")) {
      if (!HeaderParse4(TrimLws(piece))) {
        ok = false;
        break;
      }
    }
  }
  parsed = ok;
  return ok;
}

bool SipURL::HeaderParse3(CString text) {
  const int colon = text.Find(u':');
  if (colon < 0) return false;
  scheme = text.Left(colon);
  const int at = text.Find(u'@');
  CString host_part;
  if (at >= 0) {
    ParseFrontOf_AtSign(at > colon ? text.Mid(colon + 1, at - colon - 1) : CString());
    host_part = text.Mid(at + 1);
  } else {
    host_part = text.Mid(colon + 1);
  }
  return ParseRearOf_AtSign(TrimLws(host_part));
}

void SipURL::ParseFrontOf_AtSign(CString text) {
  const std::vector<CString> pieces = Split(TrimLws(text), u":");
  user = TrimLws(pieces[0]);
  if (pieces.size() >= 2) password = TrimLws(pieces[1]);
}

bool SipURL::ParseRearOf_AtSign(CString text) {
  ketrel_message::ParseHostPort(text, &host, &port);
  return true;
}

bool SipURL::HeaderParse4(CString text) {
  // An empty piece (";;" or a trailing ";") carries nothing.
  if (text.IsEmpty()) return true;
  const int equals = text.Find(u'=');
  if (equals < 0) {
    otherParams_.push_back(Param{text, CString(), false});
    return true;
  }
  const CString name = TrimLws(text.Left(equals));
  CString value = TrimLws(text.Mid(equals + 1));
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

bool SipURL::ParameterCompare(CString name, CString value) {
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
  if (!user.IsEmpty()) out += u"@";
  if (!host.IsEmpty()) out += ketrel_message::UriHostText(host);
  if (!port.IsEmpty() && port != u"5060") {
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
      value = header.second;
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
