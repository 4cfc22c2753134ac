// Headers whose value is a comma-separated list or a media type with
// parameters: Accept, Accept-Encoding, Accept-Language, Content-Encoding,
// Content-Type, Route and Record-Route. Lists run in step by index; "~" marks an
// absent q or level value and is never written. One thread at a time.
#pragma once

#include "ketrel/message/sip_header.h"

class CTokenList;

class SipAccept : public CSipHeader {
 public:
  SipAccept();
  explicit SipAccept(const CString& text);
  // Deep copy of `other`'s entries; the copy is marked parsed.
  explicit SipAccept(SipAccept* other);
  SipAccept(const SipAccept&) = delete;
  SipAccept& operator=(const SipAccept&) = delete;
  virtual ~SipAccept();

  void Initialize() override;
  // "type/subtype;q=..;level=..", at most two parameters per range.
  bool Decode(const CString& text) override;
  const CString Encode() override;
  void Dump() override {}

  // Entry i's texts; "" outside the count.
  const CString GetType(int i) const;
  const CString GetSubType(int i) const;
  const CString GetQValue(int i) const;
  const CString GetLevel(int i) const;
  // Append one part of an entry (trimmed).
  void SetType(const CString& text);
  void SetSubType(const CString& text);
  void SetQValue(const CString& text);
  void SetLevel(const CString& text);
  int GetTokenCount() const { return count; }
  void SetTokenCount(int value) { count = value; }
  // Pads the q and level lists with "~" where the last entry had none.
  void fix();

  CTokenList* types = nullptr;
  CTokenList* subTypes = nullptr;
  CTokenList* qValues = nullptr;
  CTokenList* levels = nullptr;
  int count = 0;

 private:
  bool parseParam(const CString& text);
  bool parseTypeSubType(const CString& text);
  bool parseParamType(const CString& text);
};

class SipAcceptEncoding : public CSipHeader {
 public:
  explicit SipAcceptEncoding(const CString& text);
  SipAcceptEncoding(const SipAcceptEncoding&) = delete;
  SipAcceptEncoding& operator=(const SipAcceptEncoding&) = delete;
  virtual ~SipAcceptEncoding();
  void Initialize() override;
  bool Decode(const CString& text) override;  // never fails
  const CString Encode() override;     // codings joined by ","
  void Dump() override {}

  CTokenList* codings = nullptr;
  int count = 0;
};

class SipContentEncoding : public CSipHeader {
 public:
  explicit SipContentEncoding(const CString& text);
  SipContentEncoding(const SipContentEncoding&) = delete;
  SipContentEncoding& operator=(const SipContentEncoding&) = delete;
  virtual ~SipContentEncoding();
  void Initialize() override;
  bool Decode(const CString& text) override;  // never fails
  const CString Encode() override;     // codings joined by ","
  void Dump() override {}

  CTokenList* codings = nullptr;
  int count = 0;
};

class SipAcceptLanguage : public CSipHeader {
 public:
  explicit SipAcceptLanguage(const CString& text);
  SipAcceptLanguage(const SipAcceptLanguage&) = delete;
  SipAcceptLanguage& operator=(const SipAcceptLanguage&) = delete;
  virtual ~SipAcceptLanguage();
  void Initialize() override;
  // "range;q=..": a second parameter piece must be q.
  bool Decode(const CString& text) override;
  const CString Encode() override;
  void Dump() override {}
  const CString GetRange(int i) const;
  const CString GetQValue(int i) const;

  CTokenList* ranges = nullptr;
  CTokenList* qValues = nullptr;
  int count = 0;
};

class SipContentType : public CSipHeader {
 public:
  explicit SipContentType(const CString& text);
  SipContentType(const SipContentType&) = delete;
  SipContentType& operator=(const SipContentType&) = delete;
  virtual ~SipContentType();
  void Initialize() override;
  // "type/subtype;name=value...": the type needs one "/", each parameter a "="
  // (quoted values may hold ";" and "=").
  bool Decode(const CString& text) override;
  const CString Encode() override;
  void Dump() override {}
  void SetType(const CString& text) { type = text; }
  void SetSubType(const CString& text) { subtype = text; }
  void AddParamName(const CString& text);
  void AddParamValue(const CString& text);
  const CString GetParamName(int i) const;
  const CString GetParamValue(int i) const;

  CString type;
  CString subtype;
  CTokenList* paramNames = nullptr;
  CTokenList* paramValues = nullptr;
  int count = 0;
};

class SipRoute : public CSipHeader {
 public:
  explicit SipRoute(const CString& text);
  SipRoute(const SipRoute&) = delete;
  SipRoute& operator=(const SipRoute&) = delete;
  virtual ~SipRoute();
  void Initialize() override;
  // Entries split at "," outside quotes and brackets, each a name-addr: an
  // optional display name (quoted, or tokens), "<uri>", then parameters after
  // ";". A bare URI missing one bracket gets it; any other entry fails.
  bool Decode(const CString& text) override;
  const CString Encode() override;  // entries joined by ","
  void Dump() override {}
  // Entry i as written (trimmed, a missing bracket added), "" outside the count.
  const CString GetEntry(int i) const;

  CTokenList* entries = nullptr;
  int count = 0;
};
