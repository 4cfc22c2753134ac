// SIP URIs and Via values: parse, write back, parameters known and unknown,
// IPv6 references, escapes and malformed input.
#include <gtest/gtest.h>

#include "ketrel/message/sip_url.h"
#include "ketrel/message/sip_via.h"

namespace {

std::u16string S(const CString& text) { return text.str(); }

TEST(SipUrl, ParsesAndWritesBack) {
  const struct {
    const char16_t* text;
    bool ok;
    const char16_t* scheme;
    const char16_t* user;
    const char16_t* host;
    const char16_t* port;
    const char16_t* encoded;
  } rows[] = {
      // An explicit port is written back, the default one too.
      {u"sip:alice@pbx:5060;transport=tcp", true, u"sip", u"alice", u"pbx", u"5060",
       u"sip:alice@pbx:5060;transport=tcp"},
      {u"sip:bob@[fe80::1]:5070", true, u"sip", u"bob", u"fe80::1", u"5070",
       u"sip:bob@[fe80::1]:5070"},
      {u"sip:[2001:db8::10]", true, u"sip", u"", u"2001:db8::10", u"", u"sip:[2001:db8::10]"},
      // Parameters come back in their order and case.
      {u"sip:pbx;TRANSPORT=udp", true, u"sip", u"", u"pbx", u"", u"sip:pbx;TRANSPORT=udp"},
      {u"tel:+123", true, u"tel", u"", u"+123", u"", u"tel:+123"},
      // A password with an empty user keeps its "@": the host stays the host.
      {u"sip::bob@pbx", true, u"sip", u"", u"pbx", u"", u"sip::bob@pbx"},
      {u"alice@pbx", false, u"sip", u"", u"", u"", nullptr},
      {u"", false, u"sip", u"", u"", u"", nullptr},
      // Flag and unknown parameters stay and come back, flags without "=".
      {u"sip:p1.example.com;lr", true, u"sip", u"", u"p1.example.com", u"",
       u"sip:p1.example.com;lr"},
      {u"sip:pbx;foo=1;rport;ob", true, u"sip", u"", u"pbx", u"", u"sip:pbx;foo=1;rport;ob"},
      {u"sip:a@b ; transport = tcp ; lr", true, u"sip", u"a", u"b", u"",
       u"sip:a@b;transport=tcp;lr"},
      // Escaped user parts are kept as written; ";" in the user part is no parameter.
      {u"sip:%61lice@atlanta.com;method=REGISTER", true, u"sip", u"%61lice", u"atlanta.com", u"",
       u"sip:%61lice@atlanta.com;method=REGISTER"},
      {u"sip:user;par=u%40example.net@example.com", true, u"sip", u"user;par=u%40example.net",
       u"example.com", u"", u"sip:user;par=u%40example.net@example.com"},
      {u"sip:alice:secret@pbx:05060", true, u"sip", u"alice", u"pbx", u"05060",
       u"sip:alice:secret@pbx:05060"},
  };
  for (const auto& row : rows) {
    SipURL url{CString(row.text)};
    ASSERT_EQ(url.isParsed(), row.ok) << S(CString(row.text)).size();
    if (!row.ok) continue;
    EXPECT_EQ(S(url.GetSchema()), row.scheme);
    EXPECT_EQ(S(url.GetUser()), row.user);
    EXPECT_EQ(S(url.GetHost()), row.host);
    EXPECT_EQ(S(url.GetPort()), row.port);
    EXPECT_EQ(S(url.Encode()), row.encoded);
    SipURL again{url.Encode()};
    EXPECT_TRUE(again.isParsed());
    EXPECT_EQ(S(again.Encode()), row.encoded);
  }
}

TEST(SipUrl, PasswordAndHeaders) {
  SipURL url(CString(u"sip:alice:secret@pbx"));
  EXPECT_EQ(S(url.GetPassword()), u"secret");
  EXPECT_EQ(S(url.Encode()), u"sip:alice:secret@pbx");

  SipURL with_headers(CString(u"sip:a@b?subject=hi%20there&x"));
  ASSERT_TRUE(with_headers.isParsed());
  CString value;
  ASSERT_TRUE(with_headers.GetOtherParam(u"subject", value));
  EXPECT_EQ(S(value), u"hi there");
  ASSERT_TRUE(with_headers.GetOtherParam(u"x", value));
  EXPECT_EQ(S(value), u"");
  EXPECT_EQ(with_headers.GetOtherParamCount(), 2);
  // Written back escaped, as they arrived.
  EXPECT_EQ(S(with_headers.Encode()), u"sip:a@b?subject=hi%20there&x");
  EXPECT_FALSE(with_headers.GetOtherParam(u"Subject", value));
}

// A SIP URI whose written port no socket can take is refused, so that nothing
// is sent to the default port in its place; other schemes are not read for a
// port.
TEST(SipUrl, WrittenPortsOutsideTheRangeAreRefused) {
  const struct {
    const char16_t* text;
    bool parsed;
    int port;
  } rows[] = {
      {u"sip:a@b", true, 5060},        {u"sip:a@b:5070", true, 5070},
      {u"sip:a@b:65535", true, 65535}, {u"sips:a@[::1]:5061", true, 5061},
      {u"sip:a@b:0", false, 0},        {u"sip:a@b:65536", false, 0},
      {u"sip:a@b:99999", false, 0},    {u"sip:a@b:99999999999999999999", false, 0},
      {u"sip:a@b:12x", false, 0},      {u"sip:a@b:abc", false, 0},
      {u"sip:a@b:", false, 0},         {u"sip:a@[::1]:99999", false, 0},
      {u"sip:b:abc;lr", false, 0},     {u"urn:service:sos", true, 5060},
  };
  for (const auto& row : rows) {
    SipURL url{CString(row.text)};
    EXPECT_EQ(url.isParsed(), row.parsed) << platform::ToUtf8(CString(row.text));
    if (row.parsed) {
      EXPECT_EQ(url.GetPortNumber(5060), row.port) << platform::ToUtf8(CString(row.text));
    }
  }
}

// Nothing given through the setters can break a line on the wire.
TEST(SipUrl, SettersRefuseLineBreaks) {
  SipURL url{CString(u"sip:alice@example.com:5070")};
  const CString injected(u"x\r\nRoute: <sip:evil@192.0.2.66>");
  url.SetUser(injected);
  url.SetPassword(injected);
  url.SetHost(injected);
  url.SetPort(u"5080\n");
  EXPECT_EQ(S(url.Encode()), u"sip:alice@example.com:5070");
  url.SetUser(u"bob");
  url.SetHost(u"example.org");
  url.SetPort(u"5090");
  EXPECT_EQ(S(url.Encode()), u"sip:bob@example.org:5090");
}

TEST(SipUrl, CopiesAreDeep) {
  SipURL* original = new SipURL(CString(u"sip:a@b;lr?h=1"));
  SipURL copy(original);
  delete original;
  EXPECT_EQ(S(copy.Encode()), u"sip:a@b;lr?h=1");
  EXPECT_TRUE(copy.isParsed());
}

TEST(SipVia, ParsesProtocolSentByAndParameters) {
  const struct {
    const char16_t* text;
    bool ok;
    const char16_t* transport;
    const char16_t* host;
    const char16_t* port;
    const char16_t* encoded;
  } rows[] = {
      {u"SIP/2.0/UDP 192.168.0.5;branch=z9;rport", true, u"UDP", u"192.168.0.5", u"5060",
       u"SIP/2.0/UDP 192.168.0.5:5060;branch=z9;rport"},
      {u"SIP / 2.0 / TCP  host.example.com : 5070 ; branch = z9hG4bK1", true, u"TCP",
       u"host.example.com", u"5070", u"SIP/2.0/TCP host.example.com:5070;branch=z9hG4bK1"},
      {u"SIP/2.0/UDP [2001:db8::9]:5080;received=2001:db8::1", true, u"UDP", u"2001:db8::9",
       u"5080", u"SIP/2.0/UDP [2001:db8::9]:5080;received=2001:db8::1"},
      // A written port no socket can take: no answer goes to 5060 in its place.
      {u"SIP/2.0/UDP host:0", false, nullptr, nullptr, nullptr, nullptr},
      {u"SIP/2.0/UDP host:70000", false, nullptr, nullptr, nullptr, nullptr},
      {u"SIP/2.0/UDP 127.0.0.1:99999;branch=z9hG4bK1", false, nullptr, nullptr, nullptr, nullptr},
      {u"SIP/2.0/UDP 127.0.0.1:abc", false, nullptr, nullptr, nullptr, nullptr},
      {u"SIP/2.0 host", false, nullptr, nullptr, nullptr, nullptr},
      {u"SIP/2.0/UDP", false, nullptr, nullptr, nullptr, nullptr},
      {u"", false, nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SipVia via{CString(row.text)};
    ASSERT_EQ(via.isParsed(), row.ok);
    if (!row.ok) continue;
    EXPECT_EQ(S(via.GetProtocolName()), u"SIP");
    EXPECT_EQ(S(via.GetProtocolVersion()), u"2.0");
    EXPECT_EQ(S(via.GetTransport()), row.transport);
    EXPECT_EQ(S(via.GetHost()), row.host);
    EXPECT_EQ(S(via.GetPort()), row.port);
    EXPECT_EQ(S(via.Encode()), row.encoded);
    SipVia copy(&via);
    EXPECT_EQ(S(copy.Encode()), row.encoded);
  }
  SipVia via(CString(u"SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK776asdhds;received=192.0.2.1"));
  CString value;
  ASSERT_TRUE(via.parameters.GetHeaderParam(u"received", value));
  EXPECT_EQ(S(value), u"192.0.2.1");
  EXPECT_EQ(via.GetHName(), SIP_HDR_VIA);
}

}  // namespace
