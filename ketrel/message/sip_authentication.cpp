// Digest authentication: parsing, challenge, credentials and verification.
#include "ketrel/message/sip_authentication.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "ketrel/message/message_text.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/support/md5.h"
#include "platform/base/time.h"

using ketrel_message::EqualsNoCase;
using ketrel_message::IsToken;
using ketrel_message::QuotedString;
using ketrel_message::TrimLws;

namespace {

// Implements MD5 digest authentication for both sides of the exchange. Decode fills the fields
// from header text, Encode writes a challenge, credentials writes an answer, and authAccepted
// computes the digest again and compares it with the received one. Both directions go through
// makeResponse, which reads realm, nonce, cnonce, nc and algorithm from the object and sets noQop,
// so it has to run before noQop is read. One nonce store, guarded by a mutex, is shared by all
// objects; it holds the time of issue and the highest accepted count of each nonce.
bool IsLws(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

CString Md5Hex(const CString& text) {
  CString hex;
  CMd5::encode(text, hex);
  return hex;
}

CString Text(const WCHAR* text) { return CString(text == nullptr ? u"" : text); }

// Hexadecimal digits, at least one (a nonce count).
bool IsHexDigits(std::u16string_view text) {
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
      return false;
    }
  }
  return true;
}

// The empty-body digest stands for a missing entity hash.
constexpr const WCHAR* kEmptyBodyMd5 = u"d41d8cd98f00b204e9800998ecf8427e";

// The nonces this side has issued in challenges, with the tick of issue, and
// the highest nonce count accepted over each nonce. A nonce is good for
// kNonceLifetimeMs; at most kMaxNonces are kept (the oldest goes first).
constexpr uint64_t kNonceLifetimeMs = 300000;
constexpr size_t kMaxNonces = 256;

class IssuedNonces {
 public:
  void Issue(const CString& nonce) {
    const uint64_t now = platform::CurrentClock().TickMilliseconds();
    std::lock_guard<std::mutex> hold(lock_);
    Entry& entry = Place(nonce);
    // TakeCount also creates entries through Place, for nonces that may never have been issued
    // here; this flag keeps IsLive from accepting those.
    entry.issued = true;
    entry.tick = now;
  }
  bool IsLive(const CString& nonce) {
    const uint64_t now = platform::CurrentClock().TickMilliseconds();
    std::lock_guard<std::mutex> hold(lock_);
    for (const Entry& entry : nonces_) {
      if (entry.nonce == nonce) {
        // The tick comparison comes first so that the unsigned subtraction cannot wrap. A nonce
        // issued at tick 1000 is live at 300999 and no longer at 301000.
        return entry.issued && now >= entry.tick && now - entry.tick < kNonceLifetimeMs;
      }
    }
    return false;
  }
  // Takes `count` over `nonce` when it is above every count taken before.
  bool TakeCount(const CString& nonce, uint32_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    Entry& entry = Place(nonce);
    // Counts must rise but may skip: after 2, another 2 or a late 1 is refused, while 3 or 7 is
    // taken. Test and update share one lock, so two threads cannot both take the same count.
    if (count <= entry.last_count) return false;
    entry.last_count = count;
    return true;
  }

 private:
  struct Entry {
    CString nonce;
    bool issued = false;
    uint64_t tick = 0;
    uint32_t last_count = 0;
  };
  // REQUIRES: lock_ held.
  Entry& Place(const CString& nonce) {
    for (Entry& entry : nonces_) {
      if (entry.nonce == nonce) return entry;
    }
    // Dropping the front entry first keeps the size at 256 or less. The returned reference is good
    // only while lock_ is held, since a later call may remove that entry.
    if (nonces_.size() >= kMaxNonces) nonces_.pop_front();
    nonces_.push_back(Entry{nonce});
    return nonces_.back();
  }

  std::mutex lock_;
  std::deque<Entry> nonces_;
};

IssuedNonces& Issued() {
  static IssuedNonces nonces;
  return nonces;
}

// The nc value: one to eight hex digits, above zero.
std::optional<uint32_t> NonceCount(const CString& text) {
  const int n = text.GetLength();
  // Eight hex digits are the most a uint32_t can hold, so the sum below cannot overflow.
  // "0000000a" gives 10.
  if (n < 1 || n > 8) return std::nullopt;
  uint32_t count = 0;
  for (int i = 0; i < n; ++i) {
    const int digit = ketrel::HexDigitValue(text[i]);
    if (digit < 0) return std::nullopt;
    count = count * 16 + static_cast<uint32_t>(digit);
  }
  if (count == 0) return std::nullopt;
  return count;
}

}  // namespace

// Has to be called for each nonce sent in a challenge that the three-argument authAccepted will
// check; that overload refuses a nonce it does not find here.
void SipAuthentication::IssueNonce(const CString& nonce) {
  if (!nonce.IsEmpty()) Issued().Issue(nonce);
}

bool SipAuthentication::ResponseMatches(const WCHAR* password, const WCHAR* method,
                                        const WCHAR* entityHash) {
  CString digest;
  // The object's own qop serves as the chosen one, so it must be a single value: "auth,auth-int"
  // matches neither branch of makeResponse and fails. The digest is checked before the count is
  // taken, so a wrong response does not use up a count.
  if (!makeResponse(username, password, method, uri, qop, entityHash, digest) ||
      digest != response) {
    return false;
  }
  if (noQop) return true;
  const std::optional<uint32_t> count = NonceCount(nc);
  return count.has_value() && Issued().TakeCount(nonce, *count);
}

SipAuthentication::SipAuthentication() : proxy(false), stale(false), noQop(false) {}

SipAuthentication::SipAuthentication(const CString& text, bool proxy_form)
    : proxy(proxy_form), stale(false), noQop(false) {
  Decode(std::move(text));
}

SipAuthentication::SipAuthentication(const SipAuthentication& other)
    : CSipHeader(other), proxy(false), stale(false), noQop(false) {
  CopyChallenge(other);
}

SipAuthentication& SipAuthentication::operator=(const SipAuthentication& other) {
  if (this != &other) {
    CSipHeader::operator=(other);
    CopyChallenge(other);
  }
  return *this;
}

SipAuthentication::~SipAuthentication() = default;

// The username, response, cnonce and nc are not copied. A copy-constructed object therefore has an
// empty response, which authAccepted refuses, and an assigned object keeps its own four values.
void SipAuthentication::CopyChallenge(const SipAuthentication& other) {
  parsed = other.parsed;
  proxy = other.proxy;
  realm = other.realm;
  uri = other.uri;
  nonce = other.nonce;
  opaque = other.opaque;
  stale = other.stale;
  algorithm = other.algorithm;
  qop = other.qop;
}

void SipAuthentication::Initialize() {
  parsed = false;
  proxy = false;
  realm.Empty();
  uri.Empty();
  nonce.Empty();
  opaque.Empty();
  algorithm.Empty();
  qop.Empty();
}

// Reads one value at position and moves past it and the commas and blanks behind it, so Decode
// resumes at the next name. A comma inside quotes belongs to the value: for "a, b", nc=1 the value
// is a, b and position ends on the n.
bool SipAuthentication::getNext(const CString& text, CString& value, int& position) {
  const std::u16string& units = text.str();
  const int n = text.GetLength();
  auto at = [&units](int index) { return units[static_cast<size_t>(index)]; };
  while (position < n && IsLws(at(position))) ++position;
  if (position < n && at(position) == u'"') {
    std::u16string quoted;
    int i = position + 1;
    for (; i < n && at(i) != u'"'; ++i) {
      if (at(i) == u'\\' && i + 1 < n) ++i;
      quoted.push_back(at(i));
    }
    // Without a closing quote, value stays untouched and the whole rest is consumed. Decode then
    // stops, but keeps the fields it has already stored.
    if (i >= n) {
      position = n;
      return false;
    }
    value = CString(std::u16string_view(quoted));
    position = i + 1;
  } else {
    int end = text.Find(u',', position);
    if (end < 0) end = n;
    value = CString(ketrel_message::TrimView(
        std::u16string_view(units).substr(static_cast<size_t>(position),
                                          static_cast<size_t>(end - position))));
    position = end;
  }
  while (position < n && (at(position) == u',' || IsLws(at(position)))) ++position;
  return true;
}

bool SipAuthentication::Decode(const CString& text) {
  parsed = false;
  CString trimmed;
  const CString& all = ketrel_message::TrimmedLws(text, &trimmed);
  if (all.GetLength() < 6 || !EqualsNoCase(all.Left(6), u"Digest")) return false;
  // The scheme must be a whole word, so "Digestx" is refused. Parsing starts at 7, after the six
  // letters and one separator; a bare "Digest" skips the loop.
  if (all.GetLength() > 6 && !IsLws(all[6])) return false;
  int position = 7;
  const int n = all.GetLength();
  while (position < n) {
    const int equals = all.Find(u'=', position);
    if (equals < 0) break;
    const CString name(ketrel_message::TrimView(std::u16string_view(all.str()).substr(
        static_cast<size_t>(position), static_cast<size_t>(equals - position))));
    position = equals + 1;
    CString value;
    if (!getNext(all, value, position)) break;
    if (EqualsNoCase(name, u"realm")) {
      realm = std::move(value);
    } else if (EqualsNoCase(name, u"domain") || EqualsNoCase(name, u"uri")) {
      // A challenge carries "domain" and credentials carry "uri"; both land in this one field,
      // which Encode writes out as "domain".
      uri = std::move(value);
    } else if (EqualsNoCase(name, u"nonce")) {
      nonce = std::move(value);
    } else if (EqualsNoCase(name, u"qop")) {
      qop = std::move(value);
    } else if (EqualsNoCase(name, u"opaque")) {
      opaque = std::move(value);
    } else if (EqualsNoCase(name, u"algorithm")) {
      algorithm = std::move(value);
    } else if (EqualsNoCase(name, u"cnonce")) {
      cnonce = std::move(value);
    } else if (EqualsNoCase(name, u"nc")) {
      nc = std::move(value);
    } else if (EqualsNoCase(name, u"username")) {
      username = std::move(value);
    } else if (EqualsNoCase(name, u"response")) {
      response = std::move(value);
    } else if (EqualsNoCase(name, u"stale")) {
      // Any value that is not empty and does not begin with "f" or "F" counts as true.
      stale = !(value.IsEmpty() || value[0] == u'F' || value[0] == u'f');
    }
  }
  parsed = !realm.IsEmpty() && !nonce.IsEmpty();
  return parsed;
}

const CString SipAuthentication::Encode() {
  CString out(u"Digest realm=");
  out += QuotedString(realm.str());
  if (!uri.IsEmpty()) out += u", domain=" + QuotedString(uri.str());
  if (!qop.IsEmpty()) out += u", qop=" + QuotedString(qop.str());
  out += u", nonce=" + QuotedString(nonce.str());
  if (!opaque.IsEmpty()) out += u", opaque=" + QuotedString(opaque.str());
  out += stale ? u", stale=TRUE, algorithm=" : u", stale=FALSE, algorithm=";
  if (algorithm.IsEmpty()) {
    out += u"MD5";
  } else {
    out += IsToken(algorithm.str()) ? algorithm : QuotedString(algorithm.str());
  }
  return out;
}

// Computes the digest from the arguments and the object's fields. With qop it is
// MD5(HA1:nonce:nc:cnonce:qop:HA2), without it MD5(HA1:nonce:HA2). An unknown algorithm or qop
// returns false and leaves result alone.
bool SipAuthentication::makeResponse(const WCHAR* user, const WCHAR* password, const WCHAR* method,
                                     const WCHAR* digest_uri, const WCHAR* qop_arg,
                                     const WCHAR* entityHash, CString& result) {
  const CString a1 = Text(user) + u":" + realm + u":" + Text(password);
  CString ha1;
  if (algorithm.IsEmpty() || EqualsNoCase(algorithm, u"MD5")) {
    ha1 = Md5Hex(a1);
  } else if (EqualsNoCase(algorithm, u"MD5-sess")) {
    ha1 = Md5Hex(Md5Hex(a1) + u":" + nonce + u":" + cnonce);
  } else {
    return false;
  }
  const CString chosen = Text(qop_arg);
  // The qop form needs both a qop in the object and one chosen by the caller; if either is empty,
  // the shorter form is used.
  noQop = !(!qop.IsEmpty() && !chosen.IsEmpty());
  CString ha2;
  if (noQop || EqualsNoCase(chosen, u"auth")) {
    ha2 = Md5Hex(Text(method) + u":" + Text(digest_uri));
  } else if (EqualsNoCase(chosen, u"auth-int")) {
    // The caller passes the hash of the body, not the body itself.
    ha2 = Md5Hex(Text(method) + u":" + Text(digest_uri) + u":" +
                 CString(entityHash == nullptr ? kEmptyBodyMd5 : entityHash));
  } else {
    return false;
  }
  if (noQop) {
    result = Md5Hex(ha1 + u":" + nonce + u":" + ha2);
  } else {
    // A qop answer without cnonce or nc cannot be checked by the peer.
    if (cnonce.IsEmpty() || nc.IsEmpty()) return false;
    result = Md5Hex(ha1 + u":" + nonce + u":" + nc + u":" + cnonce + u":" + chosen + u":" + ha2);
  }
  return true;
}

const CString SipAuthentication::credentials(const WCHAR* user, const WCHAR* password,
                                             const WCHAR* method, const WCHAR* digest_uri,
                                             const WCHAR* qop_arg, const WCHAR* entityHash) {
  CString digest;
  if (!makeResponse(user, password, method, digest_uri, qop_arg, entityHash, digest)) {
    return CString();
  }
  // Values go out as quoted strings, escaped; the unquoted ones are checked
  // tokens (algorithm and qop by makeResponse, nc here).
  const CString user_text = Text(user);
  // Kept as named locals because the list below holds pointers to them.
  const CString uri_text = Text(digest_uri);
  const std::initializer_list<const CString*> quoted = {&user_text, &realm,  &uri_text,
                                                        &nonce,     &cnonce, &opaque};
  for (const CString* value : quoted) {
    // A line break inside a value could end the header line early, so no credentials are produced
    // at all.
    if (ketrel_message::HasLineBreak(*value)) return CString();
  }
  if (!nc.IsEmpty() && !IsHexDigits(nc.str())) return CString();
  CString out(u"Digest username=");
  out += QuotedString(user_text.str());
  out += u",realm=" + QuotedString(realm.str());
  out += u",uri=" + QuotedString(uri_text.str());
  // Each optional part ends with its own comma, so any of them can be left out; response comes
  // last and has none.
  out += u",nonce=" + QuotedString(nonce.str()) + u",";
  if (!algorithm.IsEmpty()) out += u"algorithm=" + algorithm + u",";
  if (!cnonce.IsEmpty()) out += u"cnonce=" + QuotedString(cnonce.str()) + u",";
  if (!opaque.IsEmpty()) out += u"opaque=" + QuotedString(opaque.str()) + u",";
  if (!noQop) out += u"qop=" + Text(qop_arg) + u",";
  if (!nc.IsEmpty()) out += u"nc=" + nc + u",";
  out += u"response=\"" + digest + u"\"";
  return out;
}

bool SipAuthentication::authAccepted(const WCHAR* password, const WCHAR* method,
                                     const WCHAR* entityHash) {
  if (response.IsEmpty() || method == nullptr || *method == 0 || uri.IsEmpty()) return false;
  // Tested before the digest, so an unknown or expired nonce costs no hashing and leaves the
  // counts unchanged.
  if (!Issued().IsLive(nonce)) return false;
  return ResponseMatches(password, method, entityHash);
}

bool SipAuthentication::authAccepted(const WCHAR* password, const WCHAR* method,
                                     const WCHAR* entityHash, const WCHAR* expectedRealm,
                                     const WCHAR* issuedNonce, const WCHAR* requestUri) {
  if (response.IsEmpty() || expectedRealm == nullptr || issuedNonce == nullptr ||
      requestUri == nullptr || method == nullptr) {
    return false;
  }
  // Here the caller supplies the expected realm, nonce and URI, and the store's lifetime is not
  // consulted: how long issuedNonce stays valid is up to the caller. With qop, the nonce count is
  // still taken from the shared store.
  if (realm != expectedRealm || nonce != issuedNonce || uri != requestUri) return false;
  return ResponseMatches(password, method, entityHash);
}
