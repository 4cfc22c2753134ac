// Digest authentication: the worked examples of RFC 2617 (section 3.5) and
// RFC 7616 (section 3.9.1, MD5), parsing of challenges and credentials, and the
// server-side check that only accepts this side's own realm, nonce and URI.
#include <gtest/gtest.h>

#include <string>

#include "ketrel/message/sip_authentication.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"

namespace {

// Plays both ends of a Digest exchange with one class. As client, a SipAuthentication is parsed
// from a challenge, given a cnonce and nonce count by the caller, and asked for credentials(),
// which returns the Authorization value or an empty string when it cannot answer. As server, a
// second object is parsed from that value and authAccepted() recomputes the response from the
// password and method it is given. Fixed nonces and counts make the digests repeatable, so they
// can be compared with published ones.
std::u16string S(const CString& text) { return text.str(); }

// RFC 2617 section 3.5.
constexpr const char16_t* kRfc2617Challenge =
    u"Digest\r\n        realm=\"testrealm@host.com\",\r\n        qop=\"auth,auth-int\",\r\n"
    u"        nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",\r\n"
    u"        opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";
// Keeps the folded lines and the parameter order of a received header, both of which differ from
// what credentials() writes, so parsing cannot lean on our own layout.
constexpr const char16_t* kRfc2617Authorization =
    u"Digest username=\"Mufasa\",\r\n        realm=\"testrealm@host.com\",\r\n"
    u"        nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",\r\n"
    u"        uri=\"/dir/index.html\",\r\n        qop=auth,\r\n        nc=00000001,\r\n"
    u"        cnonce=\"0a4f113b\",\r\n        response=\"6629fae49393a05397450978507c4ef1\",\r\n"
    u"        opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

TEST(SipAuthentication, Rfc2617WorkedExample) {
  SipAuthentication challenge(kRfc2617Challenge, false);
  ASSERT_TRUE(challenge.isParsed());
  EXPECT_EQ(S(challenge.realm), u"testrealm@host.com");
  EXPECT_EQ(S(challenge.qop), u"auth,auth-int");
  // The client nonce and count are set by the caller before credentials() is called; with the
  // published values the response must equal the published digest.
  challenge.cnonce = u"0a4f113b";
  challenge.nc = u"00000001";
  const CString answer =
      challenge.credentials(u"Mufasa", u"Circle Of Life", u"GET", u"/dir/index.html", u"auth", nullptr);
  // The whole value is compared, so the order of the parameters and which ones are quoted are
  // fixed here too: qop and nc are written without quotes.
  EXPECT_EQ(S(answer),
            u"Digest username=\"Mufasa\",realm=\"testrealm@host.com\",uri=\"/dir/index.html\","
            u"nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",cnonce=\"0a4f113b\","
            u"opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",qop=auth,nc=00000001,"
            u"response=\"6629fae49393a05397450978507c4ef1\"");
  // credentials() records here whether it had to answer without a qop; this challenge offered one.
  EXPECT_FALSE(challenge.noQop);

  SipAuthentication received(kRfc2617Authorization, false);
  ASSERT_TRUE(received.isParsed());
  EXPECT_EQ(S(received.username), u"Mufasa");
  EXPECT_EQ(S(received.uri), u"/dir/index.html");
  // The response is MD5(HA1:nonce:nc:cnonce:qop:HA2). The user name, nc, cnonce and qop come from
  // the received header; the caller supplies the password, the method and the realm, nonce and URI
  // it expects.
  EXPECT_TRUE(received.authAccepted(u"Circle Of Life", u"GET", nullptr, u"testrealm@host.com",
                                    u"dcd98b7102dd2f0e8b11d0f600bfb0c093", u"/dir/index.html"));
}

TEST(SipAuthentication, Rfc7616Md5Example) {
  // RFC 7616 section 3.9.1, the MD5 variant.
  SipAuthentication challenge(
      u"Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=MD5, "
      u"nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
      u"opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"",
      false);
  ASSERT_TRUE(challenge.isParsed());
  challenge.cnonce = u"f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
  challenge.nc = u"00000001";
  // The password has a small "of", unlike the RFC 2617 example. It goes into HA1, so the two
  // spellings give different responses and must not be merged into one constant.
  const CString answer =
      challenge.credentials(u"Mufasa", u"Circle of Life", u"GET", u"/dir/index.html", u"auth", nullptr);
  EXPECT_NE(S(answer).find(u"response=\"8ca523f5e9506fed4657c9700eebdbec\""), std::u16string::npos);
  // The algorithm is repeated in the answer because the challenge named it; the answer to the RFC
  // 2617 challenge, which names none, has no such parameter.
  EXPECT_NE(S(answer).find(u"algorithm=MD5,"), std::u16string::npos);
}

TEST(SipAuthentication, ResponseWithoutQopAndFailures) {
  // The scheme is accepted in lower case, and the second argument marks the header as a proxy one.
  SipAuthentication challenge(u"digest realm=\"biloxi.com\", nonce=\"n1\"", true);
  ASSERT_TRUE(challenge.isParsed());
  EXPECT_TRUE(challenge.proxy);
  // No qop in the challenge: MD5(HA1:nonce:HA2). HA1 = MD5("bob:biloxi.com:zanzibar").
  const CString answer = challenge.credentials(u"bob", u"zanzibar", u"REGISTER",
                                               u"sip:biloxi.com", u"auth", nullptr);
  // The caller asked for "auth", but the challenge has no qop, so the older form is used and
  // neither cnonce nor nc is needed.
  EXPECT_TRUE(challenge.noQop);
  EXPECT_EQ(S(answer).find(u"qop="), std::u16string::npos);
  EXPECT_NE(S(answer).find(u"response=\""), std::u16string::npos);

  SipAuthentication qop_challenge(u"Digest realm=\"r\", nonce=\"n\", qop=\"auth\"", false);
  // qop asked but no cnonce or nc: nothing a server could check.
  EXPECT_EQ(S(qop_challenge.credentials(u"u", u"p", u"INVITE", u"sip:x", u"auth", nullptr)), u"");
  qop_challenge.cnonce = u"c";
  // The cnonce alone is not enough: the count goes into the digest as well, so the answer stays
  // empty until both are set.
  EXPECT_EQ(S(qop_challenge.credentials(u"u", u"p", u"INVITE", u"sip:x", u"auth", nullptr)), u"");
  qop_challenge.nc = u"00000001";
  EXPECT_NE(S(qop_challenge.credentials(u"u", u"p", u"INVITE", u"sip:x", u"auth-int", nullptr)),
            u"");
  // The same object answers for auth-int just above; a qop value it does not know gives an empty
  // string.
  EXPECT_EQ(S(qop_challenge.credentials(u"u", u"p", u"INVITE", u"sip:x", u"auth-conf", nullptr)),
            u"");

  SipAuthentication other_algorithm(u"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", false);
  // An algorithm it cannot compute gives an empty string, so callers have to test the result
  // before sending it.
  EXPECT_EQ(S(other_algorithm.credentials(u"u", u"p", u"INVITE", u"sip:x", nullptr, nullptr)), u"");
}

// Realm and nonce are both required, and the scheme must be Digest, in any case, followed by white
// space. In the row with the unclosed realm, the quote opened before "a" closes at the one before
// "b", so "nonce=" becomes part of the realm and no nonce is found.
TEST(SipAuthentication, DecodeEdges) {
  const struct {
    const char16_t* text;
    bool ok;
  } rows[] = {
      {u"Digest realm=\"a\", nonce=\"b\"", true},
      {u"DIGEST realm = \"a\" , nonce = b", true},
      {u"Digest realm=\"a\"", false},
      {u"Basic realm=\"a\", nonce=\"b\"", false},
      {u"Digestrealm=\"a\", nonce=\"b\"", false},
      {u"Digest realm=\"a, nonce=\"b\"", false},
      {u"", false},
      {u"Digest", false},
  };
  for (const auto& row : rows) {
    SipAuthentication header{CString(row.text), false};
    EXPECT_EQ(header.isParsed(), row.ok) << S(CString(row.text)).size();
  }
  // White space around "=" and "," must not end up in unquoted values, or "MD5 " would not compare
  // equal to "MD5".
  SipAuthentication lws(u"Digest realm = \"a\" , nonce = b , algorithm = MD5 , stale = false", false);
  EXPECT_EQ(S(lws.nonce), u"b");
  EXPECT_EQ(S(lws.algorithm), u"MD5");
  EXPECT_FALSE(lws.stale);
  // The stale flag is read without regard to case and can stand among other parameters without
  // disturbing them.
  SipAuthentication stale(u"Digest realm=\"a\", nonce=\"b\", stale=TRUE, domain=\"d\", uri=\"u\"", false);
  EXPECT_TRUE(stale.stale);
  EXPECT_EQ(S(stale.uri), u"u");
  SipAuthentication escaped(u"Digest realm=\"a \\\"b\\\"\", nonce=\"n\"", false);
  // Values are stored without their escapes, so realm comparisons and digests work on the plain
  // text.
  EXPECT_EQ(S(escaped.realm), u"a \"b\"");
}

TEST(SipAuthentication, EncodeLeavesOutEmptyOptionalParameters) {
  SipAuthentication challenge(u"Digest realm=\"biloxi.com\", nonce=\"abc\"", false);
  // Stale and algorithm are written even when the challenge had neither, as FALSE and MD5; domain,
  // qop and opaque appear only when they hold something.
  EXPECT_EQ(S(challenge.Encode()),
            u"Digest realm=\"biloxi.com\", nonce=\"abc\", stale=FALSE, algorithm=MD5");
  SipAuthentication full(u"Digest realm=\"r\", domain=\"sip:r\", qop=\"auth\", nonce=\"n\", "
                         u"opaque=\"o\", stale=true, algorithm=MD5-sess",
                         false);
  EXPECT_EQ(S(full.Encode()), u"Digest realm=\"r\", domain=\"sip:r\", qop=\"auth\", nonce=\"n\", "
                              u"opaque=\"o\", stale=TRUE, algorithm=MD5-sess");
  SipAuthentication again(full.Encode(), false);
  // The first encoding may normalise, here stale=true to TRUE; encoding what was read back must
  // then change nothing.
  EXPECT_EQ(S(again.Encode()), S(full.Encode()));
}

// A challenger's quoted values come back in our Authorization as the same
// values, escaped: each parameter appears once and reads back unchanged.
TEST(SipAuthentication, QuotedValuesAreWrittenEscaped) {
  // In the first row the backslashes keep the inner quotes from closing the nonce, so its value is
  // n", response="0. Written back without escapes, it would end at n and leave a second response
  // parameter in our credentials.
  const struct {
    const char* name;
    std::string challenge;   // the WWW-Authenticate value as received
    std::u16string nonce;    // the nonce it carries
    std::u16string opaque;   // the opaque it carries
  } rows[] = {
      {"nonce closing its quote", R"(Digest realm="r", nonce="n\", response=\"0", opaque="o")",
       u"n\", response=\"0", u"o"},
      {"opaque with a backslash", R"(Digest realm="r", nonce="n", opaque="a\\\", uri=\"x")",
       u"n", u"a\\\", uri=\"x"},
      {"realm with quotes", R"(Digest realm="\"r\"", nonce="n", opaque="o")", u"n", u"o"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The value travels inside a complete 401, so the byte parser and the header set are covered
    // as well as the Digest decoder.
    const std::string bytes = "SIP/2.0 401 Unauthorized\r\n"
                              "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK1\r\n"
                              "From: <sip:a@192.0.2.1>;tag=1\r\nTo: <sip:b@192.0.2.2>;tag=2\r\n"
                              "Call-ID: c1\r\nCSeq: 1 REGISTER\r\nWWW-Authenticate: " +
                              row.challenge + "\r\nContent-Length: 0\r\n\r\n";
    CSipMessage message;
    ASSERT_TRUE(message.ParseBytes(bytes.data(), bytes.size()));
    SipAuthentication* challenge = message.headers->authentication;
    ASSERT_NE(challenge, nullptr);
    EXPECT_EQ(S(challenge->nonce), row.nonce);
    EXPECT_EQ(S(challenge->opaque), row.opaque);
    // The user name has a quote of its own: values from the caller need the same escaping as those
    // from the challenge.
    const CString answer =
        challenge->credentials(u"al\"ice", u"pw", u"REGISTER", u"sip:b@192.0.2.2", nullptr, nullptr);
    ASSERT_FALSE(answer.IsEmpty());
    SipAuthentication read(answer, false);
    ASSERT_TRUE(read.isParsed());
    EXPECT_EQ(S(read.nonce), row.nonce);
    EXPECT_EQ(S(read.opaque), row.opaque);
    EXPECT_EQ(S(read.realm), S(challenge->realm));
    EXPECT_EQ(S(read.username), u"al\"ice");
    EXPECT_EQ(S(read.uri), u"sip:b@192.0.2.2");
    // An MD5 digest is 32 hexadecimal characters, so this is the computed response and not the "0"
    // carried inside a nonce.
    EXPECT_EQ(read.response.GetLength(), 32);
    SipAuthentication again(challenge->Encode(), false);
    EXPECT_EQ(S(again.nonce), row.nonce);
    EXPECT_EQ(S(again.opaque), row.opaque);
  }
  // A nonce count is a hexadecimal number: anything else is not written.
  SipAuthentication challenge(u"Digest realm=\"r\", nonce=\"n\", qop=\"auth\"", false);
  challenge.cnonce = u"c";
  // The count is written without quotes, so a comma in it would begin a new parameter; escaping
  // cannot help there, and the whole answer is withheld.
  challenge.nc = u"1,response=\"0\"";
  EXPECT_TRUE(challenge.credentials(u"u", u"p", u"INVITE", u"sip:b@h", u"auth", nullptr).IsEmpty());
}

TEST(SipAuthentication, ServerAcceptsOnlyItsOwnChallenge) {
  // Credentials made by a client for realm "pbx", nonce "n1", INVITE sip:bob@pbx.
  SipAuthentication client(u"Digest realm=\"pbx\", nonce=\"n1\", qop=\"auth\"", false);
  client.cnonce = u"c0";
  client.nc = u"00000001";
  const CString credentials =
      client.credentials(u"alice", u"secret", u"INVITE", u"sip:bob@pbx", u"auth", nullptr);
  SipAuthentication received(credentials, false);
  ASSERT_TRUE(received.isParsed());

  // The accepted case comes first; each of the next five calls changes exactly one argument, so a
  // refusal can be traced to the password, method, realm, nonce or URI.
  EXPECT_TRUE(received.authAccepted(u"secret", u"INVITE", nullptr, u"pbx", u"n1", u"sip:bob@pbx"));
  EXPECT_FALSE(received.authAccepted(u"wrong", u"INVITE", nullptr, u"pbx", u"n1", u"sip:bob@pbx"));
  EXPECT_FALSE(received.authAccepted(u"secret", u"BYE", nullptr, u"pbx", u"n1", u"sip:bob@pbx"));
  EXPECT_FALSE(received.authAccepted(u"secret", u"INVITE", nullptr, u"other", u"n1", u"sip:bob@pbx"));
  EXPECT_FALSE(received.authAccepted(u"secret", u"INVITE", nullptr, u"pbx", u"n2", u"sip:bob@pbx"));
  EXPECT_FALSE(received.authAccepted(u"secret", u"INVITE", nullptr, u"pbx", u"n1", u"sip:eve@pbx"));
  // Without the expected realm, nonce and URI the check refuses, even with the right password and
  // method.
  EXPECT_FALSE(received.authAccepted(u"secret", u"INVITE", nullptr));

  // A copy keeps the challenge side, such as the realm, but not the user name or response, so one
  // request's credentials do not pass to another object.
  SipAuthentication copy(received);
  EXPECT_EQ(S(copy.username), u"");
  EXPECT_EQ(S(copy.response), u"");
  EXPECT_EQ(S(copy.realm), u"pbx");
}

}  // namespace
