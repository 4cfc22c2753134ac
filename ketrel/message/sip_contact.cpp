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
using ketrel_message::TrimView;

namespace {

// Splits a contact value into entries and keeps each entry's parts at the same index of five
// parallel lists, from which the text can be written back. Decode cuts the text at commas and
// hands each piece to parseEntry, which appends to the lists only once the whole entry has passed;
// the getters and Encode then read by index, bounded by count. The host, port and user getters
// parse the stored address again on each call. Decode appends without emptying the lists, so
// Initialize has to run before an object is decoded a second time.
constexpr const WCHAR* kAbsent = u"~";

// Creates the list the first time and empties it afterwards, so Initialize can serve both the
// constructors and later reuse. This relies on the list members starting as null in the class
// definition.
void Reset(CTokenList*& list) {
  if (list == nullptr) {
    list = new CTokenList(10);
  } else {
    list->RemoveAll();
  }
}

// The colon must have something before it: "sip:a@b" passes, while "*" and ":x" do not.
bool HasSchemeColon(const CString& address) { return address.Find(u':') > 0; }

}  // namespace

SipContact::SipContact() { Initialize(); }

SipContact::SipContact(const CString& text) {
  Initialize();
  Decode(std::move(text));
}

SipContact::SipContact(SipContact* other) {
  // The lists must exist before the Add calls below; a null source then leaves a valid empty
  // header with parsed still false.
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

// Brings the four other lists up to the length of addresses with the absent mark. It never
// shortens a list, and finds nothing to add when parseEntry refused an entry before its first Add.
void SipContact::fix() {
  CTokenList* lists[] = {displayNames, qValues, expiresValues, otherParams};
  for (CTokenList* list : lists) {
    while (list->m_nCount < addresses->m_nCount) list->Add(kAbsent);
  }
}

bool SipContact::parseEntry(std::u16string_view entry_text) {
  using View = std::u16string_view;
  constexpr size_t kNone = View::npos;
  const View entry = TrimView(entry_text);
  CString display = kAbsent;
  View rest = entry;
  bool quoted = false;
  // Declared at function scope because rest, address and params become views into this string, so
  // it must outlive all of them.
  CString quoted_storage;  // the entry, when its display name is quoted
  if (!entry.empty() && entry[0] == u'"') {
    quoted_storage = CString(entry);
    int position = 0;
    CString name;
    if (!ketrel_message::ReadQuoted(quoted_storage, position, &name)) return false;
    display = TrimLws(name);
    quoted = true;
    rest = TrimView(View(quoted_storage.str()).substr(static_cast<size_t>(position)));
  }
  const size_t open = ketrel_message::FindOutsideQuotes(rest, u'<');
  // After a quoted name the bracket must come next. Both "Bob" x <sip:a@b> and "Bob" sip:a@b are
  // refused, the second because "not found" also differs from 0.
  if (quoted && open != 0) return false;
  View address;
  View params;
  if (open != kNone) {
    if (!quoted) {
      const View name = TrimView(rest.substr(0, open));
      if (name.find(u'"') != kNone) return false;
      // "<uri>" alone has no display name.
      display = name.empty() ? CString(kAbsent) : CString(name);
    }
    const size_t close = rest.find(u'>', open);
    // The search starts after ">", so semicolons inside the brackets stay with the address:
    // <sip:a@b;transport=udp>;q=0.5 gives the address sip:a@b;transport=udp and the parameters
    // q=0.5. Without a ">", the first ";" after "<" ends the address instead.
    const size_t semicolon = rest.find(u';', close == kNone ? open : close);
    if (close == kNone) {
      address = semicolon == kNone ? rest.substr(open + 1) : rest.substr(open + 1, semicolon - open - 1);
    } else {
      address = rest.substr(open + 1, close - open - 1);
    }
    if (semicolon != kNone) params = rest.substr(semicolon + 1);
    if (address.find(u'<') != kNone) return false;
  } else {
    // Without brackets the first ";" ends the address, so in sip:a@b;transport=udp the transport
    // belongs to the contact entry and not to the URI.
    const size_t semicolon = rest.find(u';');
    address = semicolon == kNone ? rest : rest.substr(0, semicolon);
    if (semicolon != kNone) params = rest.substr(semicolon + 1);
  }
  // An address other than "*" is a URI that decodes: a SIP URI names a host
  // and a port a socket can take.
  CString trimmed_address(TrimView(address));
  if (trimmed_address != u"*") {
    SipURL url;
    if (!url.DecodeText(trimmed_address.str())) return false;
  }
  CString q = kAbsent;
  CString expires = kAbsent;
  CString others;
  // Parameters cut at ";" outside quotes, each piece scanned afresh.
  for (View remaining = params; !remaining.empty();) {
    const size_t cut = ketrel_message::FirstCutOutside(remaining, u';');
    const View piece = cut == kNone ? remaining : remaining.substr(0, cut);
    remaining = cut == kNone ? View() : remaining.substr(cut + 1);
    const size_t equals = piece.find(u'=');
    const View name = TrimView(equals == kNone ? piece : piece.substr(0, equals));
    const View value = equals == kNone ? View() : TrimView(piece.substr(equals + 1));
    // Skips empty pieces, as in ";;", and pieces with no name, such as "=5".
    if (name.empty()) continue;
    // The first q and expires count; lists stay in step.
    if (EqualsNoCase(name, u"q")) {
      // A bare "q" stores "", which differs from the absent mark: it counts as the first q, and
      // Encode writes it as ";q=".
      if (q == kAbsent) q = CString(value);
    } else if (EqualsNoCase(name, u"expires")) {
      if (expires == kAbsent) expires = CString(value);
    } else {
      // The remaining parameters are rebuilt without the blanks around names and values, in their
      // original order: " a = 1 ; b" becomes "a=1;b". A flag keeps no "=".
      if (!others.IsEmpty()) others += u";";
      others += CString(name);
      if (equals != kNone) {
        others += u"=";
        others += CString(value);
      }
    }
  }
  // Every failing return lies above this point, so a refused entry adds to none of the lists and
  // the indexes stay aligned.
  addresses->Add(std::move(trimmed_address));
  displayNames->Add(std::move(display));
  qValues->Add(std::move(q));
  expiresValues->Add(std::move(expires));
  otherParams->Add(others.IsEmpty() ? CString(kAbsent) : std::move(others));
  return true;
}

bool SipContact::Decode(const CString& text) {
  count = 0;
  // Entries cut at "," outside quotes and brackets, each scanned afresh.
  std::u16string_view remaining(text.str());
  for (;;) {
    const size_t cut = ketrel_message::FirstCutOutside(remaining, u',');
    if (!parseEntry(cut == std::u16string_view::npos ? remaining : remaining.substr(0, cut))) {
      // Entries accepted before the bad one stay readable through count, although parsed is false
      // and the call fails.
      fix();
      count = addresses->m_nCount;
      parsed = false;
      return false;
    }
    ++count;
    if (cut == std::u16string_view::npos) break;
    remaining = remaining.substr(cut + 1);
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
  // With no scheme there is nothing to parse, so "*" comes back as it is stored.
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

// Searches only the text that parseEntry put in otherParams, so q and expires are never found
// here. With methods="INVITE,BYE";isfocus stored, "methods" gives INVITE,BYE, "isfocus" gives ""
// and "audio" gives "~".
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
      // When the quoted text cannot be read, the rest of the value is returned without its opening
      // quote.
      return value.Mid(1);
    }
    return value;
  }
  return kAbsent;
}
