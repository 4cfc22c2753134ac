// CSipAuthChallenge: Digest challenge values and their text.
#include "ketrel/agent/sip_auth_challenge.h"

#include "ketrel/message/sip_name_addr.h"

namespace {

// Stores the values of a Digest challenge and keeps the finished text beside them. SetValues and
// UpdateNonce both end in Build, so the text follows the stored values, and GetText only hands it
// out. GetText does not look at the set flag; a caller that cares asks IsSet first.
bool IsEmptyText(const WCHAR* text) { return text == nullptr || text[0] == 0; }

// ",name=" and the value as an escaped quoted string; nothing for an empty value.
void AppendQuoted(CString& text, const WCHAR* name, const CString& value) {
  if (value.IsEmpty()) return;
  text += u",";
  text += name;
  text += u"=";
  text += ketrel_message::QuotedString(value.str());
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
  // The set flag is not touched, so a nonce alone does not make the record set.
  nonce_ = nonce;
  Build();
}

CString CSipAuthChallenge::GetText(bool stale) const {
  if (!stale) return text_;
  // The suffix goes on a copy; the stored text stays without it for the next call.
  return text_ + u",stale=TRUE";
}

void CSipAuthChallenge::Build() {
  // The realm opens the list without a comma, so each later field can bring its own and vanish
  // when empty: realm "r" and nonce "n" alone give Digest realm="r",nonce="n".
  text_ = u"Digest realm=" + ketrel_message::QuotedString(realm_.str());
  AppendQuoted(text_, u"nonce", nonce_);
  AppendQuoted(text_, u"domain", domain_);
  AppendQuoted(text_, u"opaque", opaque_);
  AppendQuoted(text_, u"algorithm", algorithm_);
  AppendQuoted(text_, u"qop", qop_);
}
