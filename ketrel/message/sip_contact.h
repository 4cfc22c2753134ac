// Contact (and Referred-By) values: one or more entries, each with an address,
// a display name, q, expires and the other parameters. Lists run in step; "~"
// marks an absent value and is never written. One thread at a time.
#pragma once

#include <string_view>

#include "ketrel/message/sip_header.h"

class CTokenList;

class SipContact : public CSipHeader {
 public:
  SipContact();
  explicit SipContact(const CString& text);
  // Deep copy of `other`'s entries; the copy is marked parsed.
  explicit SipContact(SipContact* other);
  SipContact(const SipContact&) = delete;
  SipContact& operator=(const SipContact&) = delete;
  virtual ~SipContact();

  void Initialize() override;
  // Entries split at "," outside quotes and brackets. Fails on an unterminated
  // quoted display name, a malformed address part, or an address other than
  // "*" that is no URI (a SIP URI with a port outside 1 to 65535 included).
  bool Decode(const CString& text) override;
  // Entries joined by ","; "*" stays "*"; display names are quoted when needed.
  const CString Encode() override;
  void Dump() override {}

  int GetTokenCount() const { return count; }
  // Entry i's stored texts; "" for an index outside the entries.
  const CString GetAddress(int i) const;
  const CString GetDisplayName(int i) const;
  const CString GetQParam(int i) const;
  const CString GetExpiresParam(int i) const;
  const CString GetUserAndHost(int i) const;
  const CString GetAddressHost(int i) const;
  // The address's port when it is 1 to 65535, else 5060.
  int GetAddressPort(int i) const;
  // A parameter of entry i other than q and expires, by whole name (case-free):
  // its value ("" for a flag), or "~" when absent.
  const CString GetExtParam(int i, const WCHAR* name) const;

  CTokenList* addresses = nullptr;
  CTokenList* displayNames = nullptr;
  CTokenList* qValues = nullptr;
  CTokenList* expiresValues = nullptr;
  CTokenList* otherParams = nullptr;
  int count = 0;

 private:
  void SetTokenCount(int value) { count = value; }
  bool parseEntry(std::u16string_view entry);
  void fix();
};
