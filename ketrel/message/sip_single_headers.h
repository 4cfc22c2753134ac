// Single-valued headers: CSeq, Expires, Retry-After, Timestamp and Warning.
// Numbers from the wire are range-checked; one thread at a time.
#pragma once

#include "ketrel/message/sip_header.h"

class SipCSeq : public CSipHeader {
 public:
  explicit SipCSeq(const CString& text);
  virtual ~SipCSeq();
  void Initialize() override;
  // "number LWS method": the number 0 to 2^31-1 in digits only, a method token.
  bool Decode(const CString& text) override;
  const CString Encode() override;  // number, a blank, method
  void Dump() override {}
  // The number (0 when none was decoded).
  int GetNumber() const;

  CString method;
  CString number;
};

class SipExpires : public CSipHeader {
 public:
  explicit SipExpires(const CString& text);
  virtual ~SipExpires();
  void Initialize() override;
  // One piece: delta seconds; more pieces: a date. Never fails.
  bool Decode(const CString& text) override;
  const CString Encode() override;
  // The delta seconds, 0 for a date or a text without digits.
  unsigned int GetDeltaSeconds() const;
  void SetDate(const CString& text) { date = text; }

  CString deltaSeconds;
  CString date;
  int isDate = 0;

 private:
  bool first_ = true;
};

class SipRetryAfter : public CSipHeader {
 public:
  explicit SipRetryAfter(const CString& text);
  virtual ~SipRetryAfter();
  void Initialize() override;
  // "120 (comment) ;duration=60". Never fails; readers cap the number.
  bool Decode(const CString& text) override;
  const CString Encode() override;

  CString deltaSeconds;
  CString comment;
  CString duration;
};

class SipTimestamp : public CSipHeader {
 public:
  explicit SipTimestamp(const CString& text);
  virtual ~SipTimestamp();
  void Initialize() override;
  // "stamp" or "stamp delay"; more pieces fail.
  bool Decode(const CString& text) override;
  const CString Encode() override;  // "%s %s"
  void Dump() override {}
  void SetTimeStamp(const CString& text) { timeStamp = text; }
  void SetDelay(const CString& text) { delay = text; }

  CString timeStamp;
  CString delay;
};

class SipWarning : public CSipHeader {
 public:
  explicit SipWarning(const CString& text);
  virtual ~SipWarning();
  void Initialize() override;
  // "code agent[:port] text"; an agent with two ":" fails.
  bool Decode(const CString& text) override;
  const CString Encode() override;
  void Dump() override {}
  void SetWarnCode(const CString& text) { warnCode = text; }
  void SetAgentHost(const CString& text) { agentHost = text; }
  void SetAgentPort(const CString& text) { agentPort = text; }
  void SetWarnText(const CString& text) { warnText = text; }

  CString warnCode;
  CString agentHost;
  CString agentPort;
  CString warnText;
};
