// CSipAuthChallenge: Digest challenge values and their text.
#include "ketrel/agent/sip_auth_challenge.h"

namespace {

bool IsEmptyText(const WCHAR* text) { return text == nullptr || text[0] == 0; }

void AppendQuoted(CString& text, const WCHAR* lead_in, const CString& value) {
  if (value.IsEmpty()) return;
  text += lead_in;
  text += value;
  text += u"\"";
}

}  // namespace

bool CSipAuthChallenge::SetValues(const WCHAR* realm, const WCHAR* nonce, const WCHAR* domain,
                                  const WCHAR* opaque, const WCHAR* algorithm,
                                  const WCHAR* qop) {
  if (IsEmptyText(realm) || IsEmptyText(nonce)) return false;
  realm_ = realm;
  nonce_ = nonce;
  domain_ = domain;
  opaque_ = opaque;
  algorithm_ = algorithm;
  qop_ = qop;
  set_ = true;
  Build();
  return true;
}

void CSipAuthChallenge::UpdateNonce(const WCHAR* nonce) {
  nonce_ = nonce;
  Build();
}

CString CSipAuthChallenge::GetText(bool stale) const {
  if (!stale) return text_;
  return text_ + u",stale=TRUE";
}

void CSipAuthChallenge::Build() {
  text_.Format(u"Digest realm=\"%s\",nonce=\"%s\"", realm_, nonce_);
  AppendQuoted(text_, u",domain=\"", domain_);
  AppendQuoted(text_, u",opaque=\"", opaque_);
  AppendQuoted(text_, u",algorithm=\"", algorithm_);
  AppendQuoted(text_, u",qop=\"", qop_);
}
