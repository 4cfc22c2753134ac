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
  // Parses "scheme:user:password@host:port;params?headers" in one pass. The
  // user part ends at the first "@" and may hold "?" and ";"; the password is
  // everything after the user's first ":". Fails (false) when the address has
  // no ":", holds a control character (a CR, LF or NUL among them), the scheme
  // is no scheme, a parameter has "=" without a name, a SIP or SIPS host is no
  // host name, IPv4 or bracketed IPv6 address, or its port is not 1 to 65535.
  // Parameters are kept in the order and case they arrived (blanks around
  // names, values and ";" dropped, empty pieces too); URI headers are kept as
  // they arrived, still escaped. A user, password or port the text leaves out
  // keeps its value.
  bool Decode(const CString& text) override;
  // Decode of a text that need not be a CString of its own.
  bool DecodeText(std::u16string_view text);
  // Scheme, user, password, host (IPv6 in brackets), the port as written, the
  // parameters as kept, then "?" and the headers as they arrived (still
  // escaped): a decoded URI encodes to the text it came from.
  const CString Encode() override;
  void Dump() override {}

  // Takes every member, parameter, header and the parsed flag of `other`.
  void copyFrom(const SipURL* other);

  const CString GetSchema() const { return scheme; }
  const CString GetUser() const { return user; }
  const CString GetPassword() const { return password; }
  const CString GetHost() const { return host; }
  const CString GetPort() const { return port; }
  // The value of the last parameter of the name (any case); "" without one.
  const CString GetTransportParam() const { return ParamValue(u"transport"); }
  const CString GetTtlParam() const { return ParamValue(u"ttl"); }
  const CString GetMaddrParam() const { return ParamValue(u"maddr"); }
  const CString GetUserParam() const { return ParamValue(u"user"); }
  const CString GetMethodParam() const { return ParamValue(u"method"); }
  const CString GetTagParam() const { return ParamValue(u"tag"); }
  // user@host, the user alone, or the host alone.
  const CString GetHostAndAddress() const;
  // The port as a number when it is 1 to 65535, else `default_port`.
  int GetPortNumber(int default_port) const;

  // The number of URI headers (pieces between "&").
  int GetOtherParamCount() const;
  // The URI headers as they arrived, escaped; "" without headers.
  const CString GetOtherParamStr() const { return headers_; }
  // Exact-name lookup of a URI header (the first of the name); writes its
  // value, "%XX" escapes decoded, only when present.
  bool GetOtherParam(const WCHAR* name, CString& value) const;
  // Lookup of a parameter, name compared without regard to case (the last of
  // the name counts); a flag parameter gives "". Writes value only when present.
  bool GetUriParam(const WCHAR* name, CString& value) const;

  // A text holding a control character (CR, LF and NUL among them) is
  // refused: the member keeps its value. A port is "" or a number from 1 to
  // 65535.
  void SetUser(const CString& text) { SetChecked(user, text); }
  void SetPassword(const CString& text) { SetChecked(password, text); }
  void SetHost(const CString& text) { SetChecked(host, text); }
  void SetPort(const CString& text);

 private:
  static void SetChecked(CString& member, const CString& text);
  CString ParamValue(const WCHAR* name) const;
  bool ParseAddress(std::u16string_view text);
  void ParseFrontOf_AtSign(std::u16string_view text);
  bool ParseRearOf_AtSign(std::u16string_view text);
  bool ParseParams(std::u16string_view text);

  CString scheme;
  CString user;
  CString password;
  CString host;
  CString port;
  CString params_;   // "name=value;flag" as kept, without the leading ";"
  CString headers_;  // the text after "?", as it arrived
};
