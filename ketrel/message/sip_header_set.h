// All headers of one message: every raw value in a map under the header's
// canonical lower-case name (compact forms fold into their full names), and
// typed objects for the headers the library reads. One thread at a time.
#pragma once

#include <map>

#include "ketrel/message/sip_header_name.h"
#include "platform/base/cstring.h"

class CTokenList;
class CSipBasicHeader;
class CSipParamHeader;
class SipAccept;
class SipAcceptEncoding;
class SipAcceptLanguage;
class SipAuthentication;
class SipContact;
class SipContentEncoding;
class SipContentType;
class SipCSeq;
class SipExpires;
class SipNameAddr;
class SipRetryAfter;
class SipRoute;
class SipTimestamp;
class SipVia;
class SipWarning;

// Raw header values by lower-case name, each name holding its values in order.
class CSipHeaderMap {
 public:
  CSipHeaderMap();
  virtual ~CSipHeaderMap();
  CSipHeaderMap(const CSipHeaderMap&) = delete;
  CSipHeaderMap& operator=(const CSipHeaderMap&) = delete;

  bool Has(const WCHAR* name) const;
  // The list stored under the name (owned by the map), or null.
  CTokenList* Get(const WCHAR* name) const;
  // Stores `list` (taking ownership); a different list stored before is deleted.
  void Set(const WCHAR* name, CTokenList* list);
  bool Remove(const WCHAR* name);
  void RemoveAll();

 private:
  std::map<CString, CTokenList*> map_;
};

class CSipHeaderSet {
 public:
  explicit CSipHeaderSet(CString text);
  virtual ~CSipHeaderSet();
  CSipHeaderSet(const CSipHeaderSet&) = delete;
  CSipHeaderSet& operator=(const CSipHeaderSet&) = delete;

  void Initialize();
  // Decodes a header block: lines end at LF (a CR before it is dropped), lines
  // starting with a blank or tab continue the line before. Stops at the first
  // line that fails, keeping it in errorLine.
  bool Decode(CString text);
  // One "name: value" line; a line without ":" is skipped (true). A value
  // holding a CR or LF fails.
  bool DecodeLine(CString line);
  // Files the value under its canonical name and builds the typed object.
  // False when a checked typed object does not parse.
  bool CreateHeader(CString name, CString value);
  // Every stored value as "Name: value\r\n" in the fixed order of names.
  CString Encode();
  void EncodeHeader(const WCHAR* key, const WCHAR* writtenName, CString& out);

  void SetAllow(CString text);
  void SetContact(CString text);
  void SetContentType(CString text);
  void SetCSeq(CString text);
  void SetMaxForwards(CString text);
  void SetRetryAfter(CString text);
  void SetTo(CString text);
  // Empty text: -1; else the leading decimal number (0 without digits).
  void SetContentLength(CString text);

  // Map operations by header name in any case and form ("l" is Content-Length).
  // Values holding a CR or LF are refused (nothing is stored).
  void AddHeaderValue(const WCHAR* name, CString value);
  void SetHeaderValue(const WCHAR* name, CString value);
  void RemoveHeader(const WCHAR* name);
  bool HasHeader(const WCHAR* name);

  // The first Via value, and its host and port; "" without Via.
  CString GetViaText();
  CString GetViaHost();
  CString GetViaPort();

  // The 16-bit hash of a header name (see HashSipHeaderName).
  static unsigned int HashName(const WCHAR* text, int length);
  // The map key of a header name: the lower-case full name of a known header
  // (compact forms folded), else the lower-cased name.
  static CString KeyOf(const WCHAR* name);

  SipAccept* accept = nullptr;
  SipAcceptEncoding* acceptEncoding = nullptr;
  SipAcceptLanguage* acceptLanguage = nullptr;
  CSipBasicHeader* allow = nullptr;
  SipContact* contact = nullptr;
  SipContentEncoding* contentEncoding = nullptr;
  SipContentType* contentType = nullptr;
  SipCSeq* cseq = nullptr;
  SipExpires* expires = nullptr;
  SipNameAddr* from = nullptr;
  SipNameAddr* to = nullptr;
  SipVia* via = nullptr;
  CSipBasicHeader* maxForwards = nullptr;
  CSipBasicHeader* proxyRequire = nullptr;
  CSipBasicHeader* require = nullptr;
  CSipBasicHeader* supported = nullptr;
  CSipBasicHeader* unsupported = nullptr;
  SipRoute* recordRoute = nullptr;
  SipRetryAfter* retryAfter = nullptr;
  SipRoute* route = nullptr;
  SipTimestamp* timestamp = nullptr;
  SipWarning* warning = nullptr;
  SipContact* referredBy = nullptr;
  SipAuthentication* proxyAuthentication = nullptr;
  SipAuthentication* authentication = nullptr;
  CSipParamHeader* event = nullptr;
  CSipParamHeader* subscriptionState = nullptr;
  CSipBasicHeader* allowEvents = nullptr;
  SipNameAddr* referTo = nullptr;
  CSipBasicHeader* sipETag = nullptr;
  CSipParamHeader* sessionExpires = nullptr;
  CSipParamHeader* minSE = nullptr;

  CString callId;
  CString subject;
  int contentLength = 0;
  CSipHeaderMap* map = nullptr;
  bool parsed = false;
  CString errorLine;

 private:
  void DeleteTyped();
};
