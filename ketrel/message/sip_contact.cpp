// Contact values.
#include "ketrel/message/sip_contact.h"

#include <utility>

#include "ketrel/message/message_text.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/support/token_list.h"

using ketrel_message::EqualsNoCase;
using ketrel_message::SplitOutside;
using ketrel_message::TokenAt;
using ketrel_message::TrimLws;

namespace {

constexpr const WCHAR* kAbsent = u"~";

void Reset(CTokenList*& list) {
  if (list == nullptr) {
    list = new CTokenList(10);
  } else {
    list->RemoveAll();
  }
}

bool HasSchemeColon(const CString& address) { return address.Find(u':') > 0; }

}  // namespace

SipContact::SipContact() { Initialize(); }

SipContact::SipContact(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipContact::SipContact(SipContact* other) {
  Initialize();
  if (other == nullptr) return;
  for (int i = 0; i < other->count; ++i) {
    displayNames->Add(other->GetDisplayName(i));
    addresses->Add(other->GetAddress(i));
    qValues->Add(other->GetQParam(i));
    expiresValues->Add(other->GetExpiresParam(i));
    otherParams->Add(TokenAt(other->otherParams, i));
  }
  count = other->count;
  parsed = true;
}

SipContact::~SipContact() {
  delete addresses;
  delete displayNames;
  delete qValues;
  delete expiresValues;
  delete otherParams;
}

void SipContact::Initialize() {
  parsed = false;
  id = SIP_HDR_CONTACT;
  Reset(addresses);
  Reset(displayNames);
  Reset(qValues);
  Reset(expiresValues);
  Reset(otherParams);
  count = 0;
}

void SipContact::fix() {
  CTokenList* lists[] = {displayNames, qValues, expiresValues, otherParams};
  for (CTokenList* list : lists) {
    while (list->m_nCount < addresses->m_nCount) list->Add(kAbsent);
  }
}

bool SipContact::parseEntry(const CString& entry_text) {
  CString entry_storage;
  const CString& entry = ketrel_message::TrimmedLws(entry_text, &entry_storage);
  CString display = kAbsent;
  CString address;
  CString params;
  int position = 0;
  bool quoted = false;
  if (!entry.IsEmpty() && entry[0] == u'"') {
    CString name;
    if (!ketrel_message::ReadQuoted(entry, position, &name)) return false;
    display = TrimLws(name);
    quoted = true;
  }
  CString rest_storage;
  if (position > 0) rest_storage = TrimLws(entry.Mid(position));
  const CString& rest = position > 0 ? rest_storage : entry;  // `entry` is trimmed already
  const int open = ketrel_message::FindOutsideQuotes(rest, u'<', 0);
  if (quoted && open != 0) return false;
  if (open >= 0) {
    if (!quoted) {
      display = TrimLws(rest.Left(open));
      if (display.Find(u'"') >= 0) return false;
      // "<uri>" alone has no display name.
      if (display.IsEmpty()) display = kAbsent;
    }
    const int close = rest.Find(u'>', open);
    const int semicolon = rest.Find(u';', close < 0 ? open : close);
    if (close < 0) {
      address = semicolon < 0 ? rest.Mid(open + 1) : rest.Mid(open + 1, semicolon - open - 1);
    } else {
      address = rest.Mid(open + 1, close - open - 1);
    }
    if (semicolon >= 0) params = rest.Mid(semicolon + 1);
    if (address.Find(u'<') >= 0) return false;
  } else {
    const int semicolon = rest.Find(u';');
    address = semicolon < 0 ? rest : rest.Left(semicolon);
    if (semicolon >= 0) params = rest.Mid(semicolon + 1);
  }
  // An address other than "*" is a URI that decodes: a SIP URI names a host
  // and a port a socket can take.
  const CString trimmed_address = TrimLws(address);
  if (trimmed_address != u"*" && !SipURL(trimmed_address).isParsed()) return false;
  CString q = kAbsent;
  CString expires = kAbsent;
  CString others;
  if (!params.IsEmpty()) {
    for (const CString& piece : SplitOutside(params, u';')) {
      const int equals = piece.Find(u'=');
      const CString name = TrimLws(equals < 0 ? piece : piece.Left(equals));
      const CString value = equals < 0 ? CString() : TrimLws(piece.Mid(equals + 1));
      if (name.IsEmpty()) continue;
      // The first q and expires count; lists stay in step.
      if (EqualsNoCase(name, u"q")) {
        if (q == kAbsent) q = value;
      } else if (EqualsNoCase(name, u"expires")) {
        if (expires == kAbsent) expires = value;
      } else {
        if (!others.IsEmpty()) others += u";";
        others += name;
        if (equals >= 0) others += u"=" + value;
      }
    }
  }
  addresses->Add(trimmed_address);
  displayNames->Add(display);
  qValues->Add(q);
  expiresValues->Add(expires);
  otherParams->Add(others.IsEmpty() ? CString(kAbsent) : others);
  return true;
}

bool SipContact::Decode(const CString& text) {
  count = 0;
  for (const CString& entry : SplitOutside(text, u',')) {
    if (!parseEntry(entry)) {
      fix();
      count = addresses->m_nCount;
      parsed = false;
      return false;
    }
    ++count;
  }
  parsed = true;
  return true;
}

const CString SipContact::Encode() {
  CString out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += u",";
    const CString address = GetAddress(i);
    const CString display = GetDisplayName(i);
    if (address == u"*") {
      out += u"*";
    } else if (display == kAbsent) {
      out += u"<" + address + u">";
    } else {
      // A display name that is present but empty is written as "".
      out += ketrel_message::DisplayNameText(display, display.IsEmpty()) + u" <" + address + u">";
    }
    if (GetQParam(i) != kAbsent) out += u";q=" + GetQParam(i);
    if (GetExpiresParam(i) != kAbsent) out += u";expires=" + GetExpiresParam(i);
    const CString others = TokenAt(otherParams, i);
    if (!others.IsEmpty() && others != kAbsent) out += u";" + others;
  }
  return out;
}

const CString SipContact::GetAddress(int i) const { return TokenAt(addresses, i); }
const CString SipContact::GetDisplayName(int i) const { return TokenAt(displayNames, i); }
const CString SipContact::GetQParam(int i) const { return TokenAt(qValues, i); }
const CString SipContact::GetExpiresParam(int i) const { return TokenAt(expiresValues, i); }

const CString SipContact::GetUserAndHost(int i) const {
  const CString address = GetAddress(i);
  if (!HasSchemeColon(address)) return address;
  SipURL url(address);
  return url.GetHostAndAddress();
}

const CString SipContact::GetAddressHost(int i) const {
  const CString address = GetAddress(i);
  if (!HasSchemeColon(address)) return address;
  SipURL url(address);
  return url.GetHost();
}

int SipContact::GetAddressPort(int i) const {
  const CString address = GetAddress(i);
  if (!HasSchemeColon(address)) return 5060;
  SipURL url(address);
  return url.GetPortNumber(5060);
}

const CString SipContact::GetExtParam(int i, const WCHAR* name) const {
  const CString others = TokenAt(otherParams, i);
  if (name == nullptr || others.IsEmpty() || others == kAbsent) return kAbsent;
  for (const CString& piece : SplitOutside(others, u';')) {
    const int equals = piece.Find(u'=');
    const CString piece_name = TrimLws(equals < 0 ? piece : piece.Left(equals));
    if (!EqualsNoCase(piece_name, name)) continue;
    if (equals < 0) return CString();
    CString value = TrimLws(piece.Mid(equals + 1));
    if (!value.IsEmpty() && value[0] == u'"') {
      int position = 0;
      CString content;
      if (ketrel_message::ReadQuoted(value, position, &content)) return content;
      return value.Mid(1);
    }
    return value;
  }
  return kAbsent;
}
