// Whole messages: the RFC 3261 flows, compact and folded forms, line ends, body
// framing, header-name collisions, injection, round trips and the builders.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ketrel/message/sip_authentication.h"
#include "ketrel/message/sip_contact.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_list_headers.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/message/sip_via.h"
#include "ketrel/support/token_list.h"
#include "platform/testing/data_path.h"

namespace {

std::u16string S(const CString& text) { return text.str(); }

CString ReadData(const std::string& name) {
  std::ifstream in(platform::testing::DataPath(KETREL_MESSAGE_TEST_DATA, name), std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return platform::CStringFromUtf8(buffer.str());
}

// The fields a round trip must keep.
struct Fields {
  bool is_request;
  int method;
  int status;
  std::u16string call_id, cseq, from_tag, to_tag, via_host, via_port, via_branch, contact, body;
  int via_count;
};

Fields Read(CSipMessage& m) {
  Fields f{};
  f.is_request = m.isRequest;
  f.method = m.method;
  f.status = m.statusLine == nullptr ? 0 : m.statusLine->GetStatusCode();
  CSipHeaderSet* h = m.headers;
  f.call_id = S(h->callId);
  f.cseq = h->cseq == nullptr ? u"" : S(h->cseq->Encode());
  f.from_tag = h->from == nullptr ? u"" : S(h->from->tag);
  f.to_tag = h->to == nullptr ? u"" : S(h->to->tag);
  f.via_host = S(h->GetViaHost());
  f.via_port = S(h->GetViaPort());
  CString branch;
  if (h->via != nullptr) h->via->parameters.GetHeaderParam(u"branch", branch);
  f.via_branch = S(branch);
  f.contact = h->contact == nullptr ? u"" : S(h->contact->GetAddress(0));
  f.body = S(m.body);
  const CTokenList* vias = h->map->Get(u"via");
  f.via_count = vias == nullptr ? 0 : vias->m_nCount;
  return f;
}

void ExpectSame(const Fields& a, const Fields& b) {
  EXPECT_EQ(a.is_request, b.is_request);
  EXPECT_EQ(a.method, b.method);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.call_id, b.call_id);
  EXPECT_EQ(a.cseq, b.cseq);
  EXPECT_EQ(a.from_tag, b.from_tag);
  EXPECT_EQ(a.to_tag, b.to_tag);
  EXPECT_EQ(a.via_host, b.via_host);
  EXPECT_EQ(a.via_port, b.via_port);
  EXPECT_EQ(a.via_branch, b.via_branch);
  EXPECT_EQ(a.contact, b.contact);
  EXPECT_EQ(a.body, b.body);
  EXPECT_EQ(a.via_count, b.via_count);
}

TEST(SipMessage, Rfc3261FlowsParseAndRoundTrip) {
  const struct {
    const char* file;
    bool request;
    int method;
    int status;
    int vias;
    const char16_t* call_id;
    const char16_t* via_host;
  } rows[] = {
      {"24.1-F01-REGISTER.txt", true, 6, 0, 1, u"843817637684230@998sdasdh09", u"bobspc.biloxi.com"},
      {"24.1-F02-200-OK.txt", false, 6, 200, 1, u"843817637684230@998sdasdh09", u"bobspc.biloxi.com"},
      {"24.2-F01-INVITE.txt", true, 1, 0, 1, u"a84b4c76e66710", u"pc33.atlanta.com"},
      {"24.2-F02-100-Trying.txt", false, 1, 100, 1, u"a84b4c76e66710", u"pc33.atlanta.com"},
      {"24.2-F03-INVITE.txt", true, 1, 0, 2, u"a84b4c76e66710", u"bigbox3.site3.atlanta.com"},
      {"24.2-F04-100-Trying.txt", false, 1, 100, 2, u"a84b4c76e66710", u"bigbox3.site3.atlanta.com"},
      {"24.2-F05-INVITE.txt", true, 1, 0, 3, u"a84b4c76e66710", u"server10.biloxi.com"},
      {"24.2-F06-180-Ringing.txt", false, 1, 180, 3, u"a84b4c76e66710", u"server10.biloxi.com"},
      {"24.2-F07-180-Ringing.txt", false, 1, 180, 2, u"a84b4c76e66710", u"bigbox3.site3.atlanta.com"},
      {"24.2-F08-180-Ringing.txt", false, 1, 180, 1, u"a84b4c76e66710", u"pc33.atlanta.com"},
      {"24.2-F09-200-OK.txt", false, 1, 200, 3, u"a84b4c76e66710", u"server10.biloxi.com"},
      {"24.2-F10-200-OK.txt", false, 1, 200, 2, u"a84b4c76e66710", u"bigbox3.site3.atlanta.com"},
      {"24.2-F11-200-OK.txt", false, 1, 200, 1, u"a84b4c76e66710", u"pc33.atlanta.com"},
      {"24.2-F12-ACK.txt", true, 2, 0, 1, u"a84b4c76e66710", u"pc33.atlanta.com"},
      {"24.2-F13-BYE.txt", true, 4, 0, 1, u"a84b4c76e66710", u"192.0.2.4"},
      {"24.2-F14-200-OK.txt", false, 4, 200, 1, u"a84b4c76e66710", u"192.0.2.4"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    CString text = ReadData(std::string("rfc3261/") + row.file);
    // The printed flows leave out the SDP bodies their Content-Length counts: such
    // a text is refused as it stands, and parses with a body of that length.
    const std::u16string& raw = text.str();
    const size_t at = raw.find(u"Content-Length: ");
    ASSERT_NE(at, std::u16string::npos);
    const int announced = std::stoi(platform::ToUtf8(CString(raw.substr(at + 16, 3))));
    if (announced > 0) {
      EXPECT_FALSE(CSipMessage(text).parsed);
      text += CString(std::u16string(static_cast<size_t>(announced - 2), u'a') + u"\r\n");
    }
    CSipMessage message(text);
    ASSERT_TRUE(message.parsed) << platform::ToUtf8(message.errorText);
    ASSERT_NE(message.headers, nullptr);
    const Fields first = Read(message);
    EXPECT_EQ(first.is_request, row.request);
    EXPECT_EQ(first.method, row.method);
    EXPECT_EQ(first.status, row.status);
    EXPECT_EQ(first.via_count, row.vias);
    EXPECT_EQ(first.call_id, row.call_id);
    EXPECT_EQ(first.via_host, row.via_host);
    EXPECT_FALSE(first.via_branch.empty());
    const CString encoded = message.Encode();
    CSipMessage again(encoded);
    ASSERT_TRUE(again.parsed) << platform::ToUtf8(again.errorText);
    ExpectSame(first, Read(again));
    EXPECT_EQ(S(again.Encode()), S(encoded));
  }
}

TEST(SipMessage, FoldedViaKeepsItsReceivedParameter) {
  CSipMessage message(ReadData("rfc3261/24.2-F06-180-Ringing.txt"));
  ASSERT_TRUE(message.parsed);
  CString received;
  ASSERT_TRUE(message.headers->via->parameters.GetHeaderParam(u"received", received));
  EXPECT_EQ(S(received), u"192.0.2.3");
  CString host;
  int port = 0;
  message.GetDestination(host, port);
  EXPECT_EQ(S(host), u"192.0.2.3");
  EXPECT_EQ(port, 5060);
}

constexpr const char16_t* kInviteHead =
    u"INVITE sip:bob@pbx SIP/2.0\r\n"
    u"Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK1\r\n"
    u"From: <sip:alice@pbx>;tag=1\r\n"
    u"To: <sip:bob@pbx>\r\n"
    u"Call-ID: abc\r\n"
    u"CSeq: 1 INVITE\r\n";

TEST(SipMessage, MessagesThatMustNotParse) {
  const struct {
    const char16_t* name;
    std::u16string text;
  } rows[] = {
      {u"start line only", u"INVITE sip:bob@pbx SIP/2.0\r\n\r\n"},
      {u"start line without line end", u"INVITE sip:bob@pbx SIP/2.0"},
      {u"response without headers", u"SIP/2.0 200 OK\r\n"},
      {u"bad request line", u"INVITE SIP/2.0\r\nCall-ID: a\r\n\r\n"},
      {u"status code out of range", u"SIP/2.0 999 Odd\r\nCall-ID: a\r\nCSeq: 1 INVITE\r\n\r\n"},
      {u"status code overflow", u"SIP/2.0 4294967496 Odd\r\nCall-ID: a\r\n\r\n"},
      {u"CSeq overflow", std::u16string(kInviteHead) + u"CSeq: 99999999999 INVITE\r\n\r\n"},
      {u"bare CR inside a value", std::u16string(kInviteHead) + u"Subject: hi\rX-Injected: 1\r\n\r\n"},
      {u"Content-Length overflow", std::u16string(kInviteHead) + u"Content-Length: 99999999999\r\n\r\n"},
      {u"unterminated display name", std::u16string(u"INVITE sip:bob@pbx SIP/2.0\r\n"
                                                    u"From: \"Alice <sip:alice@pbx>;tag=1\r\n\r\n")},
      {u"empty text", u""},
  };
  for (const auto& row : rows) {
    CSipMessage message{CString(row.text)};
    EXPECT_FALSE(message.parsed) << platform::ToUtf8(CString(row.name));
  }
}

TEST(SipMessage, CompactFormsAreOneHeaderWithTheirFullNames) {
  const std::u16string text =
      u"INVITE sip:bob@pbx SIP/2.0\r\n"
      u"v: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKc\r\n"
      u"f: Alice <sip:alice@pbx>;tag=9\r\n"
      u"t: <sip:bob@pbx>\r\n"
      u"i: compact-id\r\n"
      u"CSeq: 5 INVITE\r\n"
      u"m: <sip:alice@10.0.0.1>\r\n"
      u"k: timer\r\n"
      u"s: lunch\r\n"
      u"c: application/sdp\r\n"
      u"l: 4\r\n"
      u"\r\n"
      u"v=0\r\n";
  CSipMessage message{CString(text)};
  ASSERT_TRUE(message.parsed) << platform::ToUtf8(message.errorText);
  CSipHeaderSet* h = message.headers;
  EXPECT_EQ(S(h->callId), u"compact-id");
  EXPECT_EQ(S(h->subject), u"lunch");
  EXPECT_EQ(S(h->from->tag), u"9");
  EXPECT_EQ(S(h->contact->GetAddress(0)), u"sip:alice@10.0.0.1");
  EXPECT_EQ(S(h->supported->value), u"timer");
  EXPECT_EQ(h->contentLength, 4);
  EXPECT_EQ(S(message.body), u"v=0\r");
  EXPECT_TRUE(h->HasHeader(u"content-length"));
  EXPECT_TRUE(h->HasHeader(u"l"));
  EXPECT_TRUE(h->HasHeader(u"Call-ID"));
  EXPECT_FALSE(h->HasHeader(u"i") && h->map->Has(u"i"));

  // Replaced under one key: never both "l:" and "Content-Length:".
  h->SetHeaderValue(u"Content-Length", u"7");
  const std::u16string encoded = S(message.Encode());
  EXPECT_EQ(encoded.find(u"\r\nl:"), std::u16string::npos);
  // The received body keeps its bytes: its last line already ends (bare CR).
  EXPECT_EQ(encoded.find(u"Content-Length: 4\r\n") != std::u16string::npos, true) << platform::ToUtf8(CString(encoded));
  size_t count = 0;
  for (size_t at = encoded.find(u"Content-Length:"); at != std::u16string::npos;
       at = encoded.find(u"Content-Length:", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
  EXPECT_NE(encoded.find(u"Via: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bKc\r\n"), std::u16string::npos);
  EXPECT_NE(encoded.find(u"Call-ID: compact-id\r\n"), std::u16string::npos);
  h->RemoveHeader(u"i");
  EXPECT_FALSE(h->HasHeader(u"Call-ID"));
}

TEST(SipMessage, CollidingHeaderNameIsUnknown) {
  // "X-Nnku" hashes to the identifier of Call-ID.
  CSipMessage message{CString(std::u16string(kInviteHead) + u"X-Nnku: evil\r\n\r\n")};
  ASSERT_TRUE(message.parsed);
  EXPECT_EQ(S(message.headers->callId), u"abc");
  EXPECT_TRUE(message.headers->map->Has(u"x-nnku"));
  EXPECT_EQ(message.headers->map->Get(u"call-id")->m_nCount, 1);
}

TEST(SipMessage, LineEndsFoldingAndBodyFraming) {
  // Bare LF line ends, a folded Subject, and a body cut at Content-Length.
  const std::u16string text =
      u"MESSAGE sip:bob@pbx SIP/2.0\n"
      u"Via: SIP/2.0/UDP 10.0.0.1\n"
      u" ;branch=z9hG4bKf\n"
      u"From: <sip:alice@pbx>;tag=1\n"
      u"To: <sip:bob@pbx>\n"
      u"Call-ID: lf\n"
      u"CSeq: 2 MESSAGE\n"
      u"Subject: first\n"
      u"\tsecond\n"
      u"Content-Type: text/plain\n"
      u"Content-Length: 5\n"
      u"\n"
      u"hello, and what follows in the datagram";
  CSipMessage message{CString(text)};
  ASSERT_TRUE(message.parsed) << platform::ToUtf8(message.errorText);
  EXPECT_EQ(S(message.headers->subject), u"first second");
  EXPECT_EQ(S(message.body), u"hello");
  EXPECT_EQ(message.GetBodyKind(), 3);
  CString branch;
  ASSERT_TRUE(message.headers->via->parameters.GetHeaderParam(u"branch", branch));
  EXPECT_EQ(S(branch), u"z9hG4bKf");

  // A body of two Korean syllables counts six bytes.
  CSipMessage korean{CString(std::u16string(kInviteHead) +
                             u"Content-Type: text/plain\r\nContent-Length: 6\r\n\r\n\uD55C\uAE00")};
  ASSERT_TRUE(korean.parsed);
  EXPECT_EQ(S(korean.body), u"\uD55C\uAE00");
  EXPECT_NE(S(korean.Encode()).find(u"Content-Length: 6\r\n"), std::u16string::npos);

  // Blank lines inside the body are kept.
  CSipMessage blank{CString(std::u16string(kInviteHead) +
                            u"Content-Type: text/plain\r\n\r\na\r\n\r\nb")};
  ASSERT_TRUE(blank.parsed);
  EXPECT_EQ(S(blank.body), u"a\r\n\r\nb");
}

TEST(SipMessage, SdpBodyGetsFinalCrlf) {
  CSipMessage message{CString(std::u16string(kInviteHead) +
                              u"Content-Type: application/sdp\r\n\r\nv=0\r\no=- 0 0 IN IP4 1.2.3.4")};
  ASSERT_TRUE(message.parsed);
  EXPECT_EQ(message.GetBodyKind(), 1);
  const std::u16string encoded = S(message.Encode());
  EXPECT_NE(encoded.find(u"Content-Length: 29\r\n"), std::u16string::npos);
  EXPECT_EQ(encoded.substr(encoded.size() - 2), u"\r\n");
}

TEST(SipMessage, MethodsAndReasons) {
  EXPECT_EQ(CSipMessage::GetMethodType(u"register"), SIP_METHOD_REGISTER);
  EXPECT_EQ(CSipMessage::GetMethodType(u"FOO"), SIP_METHOD_UNKNOWN);
  EXPECT_EQ(CSipMessage::GetMethodType(nullptr), SIP_METHOD_UNKNOWN);
  EXPECT_EQ(std::u16string(CSipMessage::GetMethodName(SIP_METHOD_PUBLISH)), u"PUBLISH");
  EXPECT_EQ(std::u16string(CSipMessage::GetMethodName(static_cast<SIP_METHOD_TYPE>(15))), u"");
  EXPECT_EQ(std::u16string(CSipMessage::GetMethodName(static_cast<SIP_METHOD_TYPE>(-3))), u"");
  EXPECT_FALSE(CSipRequestBuilder::IsSupportedMethod(SIP_METHOD_PRACK));
  EXPECT_TRUE(CSipRequestBuilder::IsBodylessMethod(SIP_METHOD_CANCEL));
  EXPECT_FALSE(CSipRequestBuilder::IsSupportedMethod(static_cast<SIP_METHOD_TYPE>(99)));
  EXPECT_EQ(std::u16string(CSipResponseBuilder::GetReasonPhrase(403)), u"Forbidden");
  EXPECT_EQ(std::u16string(CSipResponseBuilder::GetReasonPhrase(499)), u"UNKNOWN");
  EXPECT_EQ(std::u16string(CSipResponseBuilder::GetReasonPhrase(606)), u"Not Acceptable");
  EXPECT_EQ(std::u16string(CSipResponseBuilder::GetReasonPhrase(100)), u"Trying");
  for (int i = 1; i < SIP_STATUS_REASON_TABLE_COUNT; ++i) {
    EXPECT_EQ(std::u16string(CSipResponseBuilder::GetReasonPhrase(SIP_STATUS_REASON_TABLE[i].code)),
              std::u16string(SIP_STATUS_REASON_TABLE[i].reason));
  }
  EXPECT_EQ(std::u16string(SIP_DEFAULT_ALLOW_TEXT),
            u"INVITE, ACK, BYE, OPTIONS, CANCEL, REGISTER, MESSAGE, SUBSCRIBE, NOTIFY, INFO, "
            u"PUBLISH, REFER");
  CSipBasicHeader allow(SIP_HDR_ALLOW, SIP_DEFAULT_ALLOW_TEXT, nullptr);
  EXPECT_EQ(allow.GetTokenCount(), 12);
}

TEST(SipRequestBuilder, CompletesRequests) {
  CSipMessage bye{CString(u"BYE sip:bob@pbx SIP/2.0\r\nCall-ID: b\r\nCSeq: 3 BYE\r\n"
                          u"Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nhi")};
  ASSERT_TRUE(bye.parsed);
  CSipRequestBuilder builder(&bye);
  EXPECT_FALSE(builder.SetMethod(SIP_METHOD_UPDATE));
  ASSERT_TRUE(builder.SetMethod(SIP_METHOD_BYE));
  ASSERT_TRUE(builder.Finalize());
  EXPECT_EQ(S(bye.body), u"");
  const std::u16string encoded = S(bye.Encode());
  EXPECT_EQ(encoded.find(u"Content-Type"), std::u16string::npos);
  EXPECT_NE(encoded.find(u"Max-Forwards: 70\r\n"), std::u16string::npos);
  EXPECT_NE(encoded.find(u"Content-Length: 0\r\n"), std::u16string::npos);

  CSipMessage response{CString(u"SIP/2.0 200 OK\r\nCSeq: 2 REGISTER\r\n\r\n")};
  ASSERT_TRUE(response.parsed);
  EXPECT_EQ(response.method, SIP_METHOD_REGISTER);
  CSipRequestBuilder no_line(&response);
  EXPECT_FALSE(no_line.SetMethod(SIP_METHOD_INVITE));
}

TEST(SipResponseBuilder, PrunesRequestHeadersAndRoutesToTheViaSource) {
  const std::u16string request =
      u"OPTIONS sip:bob@pbx SIP/2.0\r\n"
      u"Via: SIP/2.0/UDP 10.0.0.9:5070;branch=z9hG4bK7;rport=40000;received=203.0.113.5\r\n"
      u"Max-Forwards: 70\r\n"
      u"From: <sip:alice@pbx>;tag=1\r\n"
      u"To: <sip:bob@pbx>\r\n"
      u"Call-ID: opt\r\n"
      u"CSeq: 9 OPTIONS\r\n"
      u"Contact: <sip:alice@10.0.0.9>\r\n"
      u"Allow: INVITE, ACK\r\n"
      u"Expires: 60\r\n"
      u"Authorization: Digest username=\"a\", realm=\"r\", nonce=\"n\", response=\"x\"\r\n"
      u"Proxy-Authorization: Digest username=\"a\", realm=\"r\", nonce=\"n\", response=\"x\"\r\n"
      u"\r\n";
  const struct {
    int code;
    bool allow, expires, contact;
  } rows[] = {{200, true, true, true}, {404, false, false, false}, {405, true, false, false},
              {302, false, false, true}};
  for (const auto& row : rows) {
    CSipMessage message{CString(request)};
    ASSERT_TRUE(message.parsed);
    CSipResponseBuilder builder(&message);
    EXPECT_EQ(builder.Build(row.code, nullptr), row.code);
    const std::u16string text = S(builder.GetText());
    EXPECT_EQ(text.find(u"Authorization"), std::u16string::npos);
    EXPECT_EQ(text.find(u"Max-Forwards"), std::u16string::npos);
    EXPECT_EQ(text.find(u"Allow:") != std::u16string::npos, row.allow) << row.code;
    EXPECT_EQ(text.find(u"Expires:") != std::u16string::npos, row.expires) << row.code;
    EXPECT_EQ(text.find(u"Contact:") != std::u16string::npos, row.contact) << row.code;
    EXPECT_EQ(S(builder.GetHost()), u"203.0.113.5");
    EXPECT_EQ(builder.GetPort(), 40000);
    CSipMessage reparsed(builder.GetText());
    ASSERT_TRUE(reparsed.parsed);
    EXPECT_EQ(reparsed.statusLine->GetStatusCode(), row.code);
  }
  // Without rport and received, the sent-by address; a flag rport keeps the sent-by port.
  CSipMessage plain{CString(u"SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP [2001:db8::1]:5062;rport\r\n"
                            u"CSeq: 1 INVITE\r\n\r\n")};
  CString host;
  int port = 0;
  plain.GetDestination(host, port);
  EXPECT_EQ(S(host), u"2001:db8::1");
  EXPECT_EQ(port, 5062);
  CSipMessage reason{CString(request)};
  CSipResponseBuilder::MakeResponse(486, u"Busy\r\nX-Evil: 1", &reason);
  EXPECT_EQ(S(reason.Encode()).find(u"\r\nX-Evil"), std::u16string::npos);
}

TEST(SipMessage, UnusualButValidForms) {
  // Mixed-case names, tabs and blanks around separators, token characters in
  // tags and Call-ID, an escaped Request-URI, IPv6 references, several Via and
  // Route values in one line and over several lines.
  const std::u16string text =
      u"OPTIONS sip:%61lice@[2001:db8::10]:5070;transport=udp;lr SIP/2.0\r\n"
      u"vIa:\tSIP / 2.0 / UDP [2001:db8::1]:5060 ; branch = z9hG4bK.!%*_+`'~-1 ; rport,"
      u" SIP/2.0/TCP proxy.example.com;branch=z9hG4bK2\r\n"
      u"VIA : SIP/2.0/UDP last.example.com\r\n"
      u"Route: <sip:p1.example.com;lr>, <sip:[2001:db8::5];lr>\r\n"
      u"Route: <sip:p3.example.com;lr>\r\n"
      u"Record-Route: <sip:rr.example.com;lr>\r\n"
      u"from   :  \"J. Rosenberg \\\\\\\"\" <sip:jdrosen@example.com> ; tag = 98asjd8\r\n"
      u"TO: <sip:%61lice@example.com>\r\n"
      u"call-id: 0ha0isndaksdj@10.0.0.1\r\n"
      u"cseq: 8\t\tOPTIONS\r\n"
      u"Max-Forwards: 68\r\n"
      u"\r\n";
  CSipMessage message{CString(text)};
  ASSERT_TRUE(message.parsed) << platform::ToUtf8(message.errorText);
  CSipHeaderSet* h = message.headers;
  EXPECT_EQ(S(message.requestLine->uri->GetHost()), u"2001:db8::10");
  EXPECT_EQ(S(message.requestLine->uri->GetUser()), u"%61lice");
  EXPECT_EQ(S(h->via->GetHost()), u"2001:db8::1");
  CString branch;
  ASSERT_TRUE(h->via->parameters.GetHeaderParam(u"branch", branch));
  EXPECT_EQ(S(branch), u"z9hG4bK.!%*_+`'~-1");
  EXPECT_EQ(h->map->Get(u"via")->m_nCount, 2);
  EXPECT_EQ(h->route->count, 2);
  EXPECT_EQ(h->map->Get(u"route")->m_nCount, 2);
  EXPECT_EQ(S(h->from->displayName), u"J. Rosenberg \\\"");
  EXPECT_EQ(S(h->from->tag), u"98asjd8");
  EXPECT_EQ(h->cseq->GetNumber(), 8);
  EXPECT_EQ(message.method, SIP_METHOD_OPTIONS);
  const CString encoded = message.Encode();
  EXPECT_NE(S(encoded).find(u"OPTIONS sip:%61lice@[2001:db8::10]:5070;transport=udp;lr SIP/2.0\r\n"),
            std::u16string::npos);
  CSipMessage again(encoded);
  ASSERT_TRUE(again.parsed) << platform::ToUtf8(again.errorText);
  ExpectSame(Read(message), Read(again));
  EXPECT_EQ(S(again.headers->from->displayName), u"J. Rosenberg \\\"");
}

TEST(SipHeaderSet, MapOperationsAndTypedSetters) {
  CSipHeaderSet set(CString(u"Via: SIP/2.0/UDP a;branch=1\r\nVia: SIP/2.0/UDP b\r\n"
                            u"v: SIP/2.0/UDP c\r\nContact: <sip:x@a>\r\nm: <sip:y@b>\r\n"
                            u"X-Custom: 1\r\nContent-Length: 12\r\nExpires: soon\r\n"));
  ASSERT_TRUE(set.parsed) << platform::ToUtf8(set.errorLine);
  EXPECT_EQ(S(set.via->GetHost()), u"a");
  EXPECT_EQ(set.map->Get(u"via")->m_nCount, 3);
  EXPECT_EQ(S(set.contact->GetAddress(0)), u"sip:y@b");
  EXPECT_EQ(set.contentLength, 12);
  EXPECT_TRUE(set.map->Has(u"x-custom"));
  const std::u16string encoded = S(set.Encode());
  // An extension header is written back as it was named, after the known ones.
  EXPECT_NE(encoded.find(u"Content-Length: 12\r\nX-Custom: 1\r\n"), std::u16string::npos);
  EXPECT_NE(encoded.find(u"Via: SIP/2.0/UDP a;branch=1\r\nVia: SIP/2.0/UDP b\r\nVia: SIP/2.0/UDP c\r\n"),
            std::u16string::npos);
  set.SetContentLength(u"");
  EXPECT_EQ(set.contentLength, -1);
  set.AddHeaderValue(u"subject", u"a\r\nVia: injected");
  EXPECT_FALSE(set.HasHeader(u"subject"));
  set.SetCSeq(u"4 INFO");
  EXPECT_EQ(set.cseq->GetNumber(), 4);
  set.SetTo(u"<sip:t@x>;tag=5");
  EXPECT_EQ(S(set.to->tag), u"5");

  CSipHeaderSet bad(CString(u"From: a <b <sip:x>\r\nVia: SIP/2.0/UDP a\r\n"));
  EXPECT_FALSE(bad.parsed);
  EXPECT_EQ(S(bad.errorLine), u"From: a <b <sip:x>");
  EXPECT_EQ(bad.via, nullptr);

  // Text is read by the one rule of received heads: a line without a colon
  // is refused, as ParseBytes refuses it.
  CSipHeaderSet without_colon(CString(u"X-Custom: 1\r\nSubject\r\nVia: SIP/2.0/UDP a\r\n"));
  EXPECT_FALSE(without_colon.parsed);
  EXPECT_EQ(S(without_colon.errorLine), u"Subject");
  EXPECT_EQ(without_colon.via, nullptr);

  CSipHeaderSet via_list(CString(u"Via: SIP/2.0/UDP first;branch=1, SIP/2.0/TCP second\r\n"));
  ASSERT_TRUE(via_list.parsed);
  EXPECT_EQ(S(via_list.GetViaHost()), u"first");
  CSipHeaderSet empty(CString(u""));
  EXPECT_EQ(S(empty.GetViaHost()), u"");
  EXPECT_EQ(S(empty.GetViaText()), u"");
}

// Lists given to the map and lists it makes itself are each freed once (the
// sanitizer build reports a leak or a double free), and a list that the
// map made stays readable after its header is removed.
TEST(SipHeaderSet, MapListsOfEitherOwnerAreFreedOnce) {
  CSipHeaderSet set(CString(u"Via: SIP/2.0/UDP a\r\nX-A: 1\r\n"));
  ASSERT_TRUE(set.parsed);
  auto* given = new CTokenList(2);
  given->Add(u"given");
  set.map->Set(u"x-a", given);       // replaces the parsed list
  set.map->Set(u"x-a", new CTokenList(1));  // deletes `given`
  set.map->Set(u"x-b", new CTokenList(1));
  const CTokenList* via = set.map->Get(u"via");
  set.RemoveHeader(u"via");
  EXPECT_EQ(via->m_nCount, 1);
  set.SetHeaderValue(u"via", u"SIP/2.0/UDP b");
  set.AddHeaderValue(u"via", u"SIP/2.0/UDP c");
  EXPECT_EQ(set.map->Get(u"via")->m_nCount, 2);
  set.RemoveHeader(u"x-b");
  set.Initialize();  // empties the map
  EXPECT_FALSE(set.HasHeader(u"x-a"));
  set.AddHeaderValue(u"x-c", u"3");
  EXPECT_NE(set.Encode().str().find(u"x-c: 3\r\n"), std::u16string::npos);
}

}  // namespace
