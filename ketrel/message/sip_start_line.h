// The start line of a message: request line (method, Request-URI, version) or
// status line (version, code, reason). One thread at a time.
#pragma once

#include "platform/base/cstring.h"

class SipURL;

class SipRequestLine {
 public:
  explicit SipRequestLine(const CString& line);
  virtual ~SipRequestLine();
  SipRequestLine(const SipRequestLine&) = delete;
  SipRequestLine& operator=(const SipRequestLine&) = delete;

  void Initialize();
  // "METHOD SP Request-URI SP SIP-Version"; fewer than three pieces, a URI
  // that does not decode or a version other than SIP/2.0 (any case) fail.
  bool Decode(const CString& line);
  // "%s %s %s\r\n".
  const CString Encode();

  // The URI's text, host and port; empty texts when there is no URI.
  const CString GetRequestURI();
  const CString GetHost();
  const CString GetPort();
  // A URI header of the Request-URI; false without a URI or header.
  bool GetOtherParam(const WCHAR* name, CString& value);

  CString method;
  CString version;
  SipURL* uri;  // owned
  bool parsed;
};

class SipStatusLine {
 public:
  explicit SipStatusLine(const CString& line);
  virtual ~SipStatusLine();

  void Initialize();
  // "SIP-Version SP code SP reason". A version other than SIP/2.0 (any case)
  // or a code that is not three digits from 100 to 699 fails (the code stays 0).
  bool Decode(const CString& line);
  // "%s %d %s\r\n".
  const CString Encode();
  int GetStatusCode() const { return statusCode; }
  bool IsValid() const { return valid_; }

  void SetVersion(const CString& text) { version = text; }
  void SetStatusCode(const CString& text);
  void SetReasonPhrase(const CString& text) { reasonPhrase = text; }

  CString version;
  int statusCode;
  CString reasonPhrase;

 private:
  bool valid_ = false;
};
