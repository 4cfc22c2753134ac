// CSipAuthChallenge: the Digest challenge values to send for one method and the
// challenge text built from them.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/types.h"

// A plain value owned by the settings (one per SIP_METHOD_TYPE). One thread at a
// time: the application sets it, the core reads the text.
class CSipAuthChallenge {
 public:
  CSipAuthChallenge() = default;

  // False (previous values kept) when realm or nonce is null or empty; otherwise
  // stores all six (null reads as empty), sets the record and rebuilds the text.
  bool SetValues(const WCHAR* realm, const WCHAR* nonce, const WCHAR* domain,
                 const WCHAR* opaque, const WCHAR* algorithm, const WCHAR* qop);
  // Stores the nonce and rebuilds the text.
  void UpdateNonce(const WCHAR* nonce);
  // The built text, with ",stale=TRUE" appended when `stale`.
  CString GetText(bool stale) const;
  bool IsSet() const { return set_; }
  // Drops the set flag only; the values stay.
  void Clear() { set_ = false; }

  const CString& GetRealm() const { return realm_; }
  const CString& GetNonce() const { return nonce_; }

 private:
  void Build();

  bool set_ = false;
  CString realm_;
  CString domain_;
  CString nonce_;
  CString opaque_;
  CString algorithm_;
  CString qop_;
  CString text_;
};
