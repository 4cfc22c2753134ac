// Digest authentication headers (WWW-Authenticate, Proxy-Authenticate,
// Authorization, Proxy-Authorization): parsing, challenge text, client
// credentials and the server-side check (RFC 2617, MD5 and MD5-sess).
#pragma once

#include "ketrel/message/sip_header.h"

class SipAuthentication : public CSipHeader {
 public:
  SipAuthentication();
  SipAuthentication(const CString& text, bool proxy);
  // Copies the parsed and proxy flags and the challenge fields; username,
  // cnonce, nc and response are not copied.
  SipAuthentication(const SipAuthentication& other);
  SipAuthentication& operator=(const SipAuthentication& other);
  virtual ~SipAuthentication();

  // Clears parsed and proxy and the challenge fields.
  void Initialize() override;
  // Parses "Digest name=value, ..." (scheme in any case, LWS around "=" and ",",
  // quoted values with escapes). True when realm and nonce are present.
  bool Decode(const CString& text) override;
  // The challenge text; domain, qop and opaque are left out when empty.
  // Writing it issues nothing (see IssueNonce).
  const CString Encode() override;
  // Records `nonce` as issued by a challenge this side sends, now: the
  // three-argument authAccepted takes credentials over it for 300 s from the
  // last issue. Any thread. Nothing for an empty nonce.
  static void IssueNonce(const CString& nonce);
  void Dump() override {}

  // The Authorization value answering this challenge; "" when the response
  // cannot be computed (unknown algorithm or qop, or qop asked while cnonce or
  // nc is empty).
  const CString credentials(const WCHAR* username, const WCHAR* password, const WCHAR* method,
                            const WCHAR* uri, const WCHAR* qop, const WCHAR* entityHash);
  // Server-side check of received credentials. The three-argument form accepts
  // only credentials over a nonce that this side issued (IssueNonce) and that
  // has not expired, whose response matches for `method` and the
  // credentials' uri; the full form accepts only credentials for
  // `expectedRealm`, carrying `issuedNonce` and a uri equal to `requestUri`,
  // whose response matches for `method`. With qop, both refuse an nc that is
  // not above every nc accepted before over the same nonce (a replay).
  bool authAccepted(const WCHAR* password, const WCHAR* method, const WCHAR* entityHash);
  bool authAccepted(const WCHAR* password, const WCHAR* method, const WCHAR* entityHash,
                    const WCHAR* expectedRealm, const WCHAR* issuedNonce,
                    const WCHAR* requestUri);

  bool proxy;
  CString realm;
  CString uri;
  CString nonce;
  CString opaque;
  CString algorithm;
  CString qop;
  bool stale;
  CString username;
  CString cnonce;
  CString nc;
  CString response;
  bool noQop;

 private:
  bool makeResponse(const WCHAR* username, const WCHAR* password, const WCHAR* method,
                    const WCHAR* uri, const WCHAR* qop, const WCHAR* entityHash,
                    CString& result);
  // Whether the response matches, and with qop, takes its nonce count.
  bool ResponseMatches(const WCHAR* password, const WCHAR* method, const WCHAR* entityHash);
  // Reads one value at `position` of `text`; false for an unterminated quote.
  bool getNext(const CString& text, CString& value, int& position);
  void CopyChallenge(const SipAuthentication& other);
};
