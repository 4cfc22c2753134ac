// One SIP URI: scheme, user, password, host, port, URI parameters and the URI
// headers after "?". A value object used by one thread at a time.
#pragma once

#include <string_view>
#include <vector>

#include "ketrel/message/sip_header.h"

class SipURL : public CSipHeader {
 public:
  SipURL();
  explicit SipURL(const CString& text);
  explicit SipURL(const SipURL* other);
  SipURL(const SipURL& other);
  SipURL& operator=(const SipURL& other);
  virtual ~SipURL();

  // Scheme "sip", every other member empty, no parameters or headers.
  void Initialize() override;
  // Parses "scheme:user:password@host:port;params?headers". The user part ends
  // at the first "@" and may hold "?" and ";". Fails (false) when the address
  // has no ":", the scheme is no scheme, a SIP or SIPS host is no host name,
  // IPv4 or bracketed IPv6 address, or its port is not 1 to 65535. Unknown and flag parameters are kept and
  // written back; URI headers are kept escaped as they arrived. Members the
  // text leaves out keep their values.
  bool Decode(const CString& text) override;
  // Decode of a text that need not be a CString of its own.
  bool DecodeText(std::u16string_view text);
  // Scheme, user, password, host (IPv6 in brackets), the port as written, the
  // six known parameters in fixed order, other parameters as received, then
  // "?" and the headers as they arrived (still escaped).
  const CString Encode() override;
  void Dump() override {}

  // Takes every member and the parsed flag of `other`; its headers are stored
  // into this URI's table (existing names are replaced, others stay).
  void copyFrom(const SipURL* other);

  const CString GetSchema() const { return scheme; }
  const CString GetUser() const { return user; }
  const CString GetPassword() const { return password; }
  const CString GetHost() const { return host; }
  const CString GetPort() const { return port; }
  const CString GetTransportParam() const { return transportParam; }
  const CString GetTtlParam() const { return ttlParam; }
  const CString GetMaddrParam() const { return maddrParam; }
  const CString GetUserParam() const { return userParam; }
  const CString GetMethodParam() const { return methodParam; }
  const CString GetTagParam() const { return tagParam; }
  // user@host, the user alone, or the host alone.
  const CString GetHostAndAddress() const;
  // The port as a number when it is 1 to 65535, else `default_port`.
  int GetPortNumber(int default_port) const;

  int GetOtherParamCount() const { return static_cast<int>(headers_.size()); }
  // The URI headers as name=value joined by "&", escaped; "" without headers.
  const CString GetOtherParamStr() const;
  // Exact-name lookup of a URI header; writes its value, "%XX" escapes
  // decoded, only when present.
  bool GetOtherParam(const WCHAR* name, CString& value) const;
  // Lookup of a parameter outside the six known ones, name compared without
  // regard to case; a flag parameter gives "". Writes value only when present.
  bool GetUriParam(const WCHAR* name, CString& value) const;

  // A text holding a CR or LF is refused: the member keeps its value.
  void SetUser(const CString& text) { SetChecked(user, text); }
  void SetPassword(const CString& text) { SetChecked(password, text); }
  void SetHost(const CString& text) { SetChecked(host, text); }
  void SetPort(const CString& text) { SetChecked(port, text); }

 private:
  struct Param {
    CString name;
    CString value;
    bool has_value;
  };

  static void SetChecked(CString& member, const CString& text);
  bool HeaderParse3(std::u16string_view text);
  bool HeaderParse4(std::u16string_view text);
  bool ParameterCompare(const CString& name, CString value);
  void ParseFrontOf_AtSign(std::u16string_view text);
  bool ParseRearOf_AtSign(std::u16string_view text);
  void SetTransportParam(const CString& text) { transportParam = text; }
  void SeTtlParam(const CString& text) { ttlParam = text; }
  void SetMaddrParam(const CString& text) { maddrParam = text; }
  void SetUserParam(const CString& text) { userParam = text; }
  void SetMethodParam(const CString& text) { methodParam = text; }
  void SetTagParam(const CString& text) { tagParam = text; }
  void StoreHeader(const CString& name, const CString& value);

  CString scheme;
  CString user;
  CString password;
  CString host;
  CString port;
  CString transportParam;
  CString ttlParam;
  CString maddrParam;
  CString userParam;
  CString methodParam;
  CString tagParam;
  std::vector<Param> otherParams_;
  std::vector<std::pair<CString, CString>> headers_;
};
