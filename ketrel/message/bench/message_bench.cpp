// Parsing and encoding speed of typical messages: an INVITE with SDP, a 200 OK
// and a REGISTER with credentials; and of the SDP body alone.
#include <benchmark/benchmark.h>

#include "ketrel/message/sdp_body.h"
#include "ketrel/message/sip_message.h"

namespace {

constexpr const char16_t* kInvite =
    u"INVITE sip:bob@biloxi.com SIP/2.0\r\n"
    u"Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8;rport\r\n"
    u"Max-Forwards: 70\r\n"
    u"To: Bob <sip:bob@biloxi.com>\r\n"
    u"From: Alice <sip:alice@atlanta.com>;tag=1928301774\r\n"
    u"Call-ID: a84b4c76e66710@pc33.atlanta.com\r\n"
    u"CSeq: 314159 INVITE\r\n"
    u"Contact: <sip:alice@pc33.atlanta.com>\r\n"
    u"Allow: INVITE, ACK, BYE, OPTIONS, CANCEL, REGISTER, MESSAGE, SUBSCRIBE, NOTIFY, INFO\r\n"
    u"Supported: timer\r\n"
    u"Content-Type: application/sdp\r\n"
    u"Content-Length: 231\r\n"
    u"\r\n"
    u"v=0\r\n"
    u"o=alice 2890844526 2890844526 IN IP4 pc33.atlanta.com\r\n"
    u"s=-\r\n"
    u"c=IN IP4 192.0.2.101\r\n"
    u"t=0 0\r\n"
    u"m=audio 49172 RTP/AVP 0 8 18 101\r\n"
    u"a=rtpmap:0 PCMU/8000\r\n"
    u"a=rtpmap:18 G729/8000\r\n"
    u"a=fmtp:18 annexb=no\r\n"
    u"a=rtpmap:101 telephone-event/8000\r\n"
    u"a=fmtp:101 0-15\r\n"
    u"a=sendrecv\r\n";

constexpr const char16_t* kOk =
    u"SIP/2.0 200 OK\r\n"
    u"Via: SIP/2.0/UDP server10.biloxi.com;branch=z9hG4bK4b43c2ff8.1;received=192.0.2.3\r\n"
    u"Via: SIP/2.0/UDP bigbox3.site3.atlanta.com;branch=z9hG4bK77ef4c2312983.1\r\n"
    u"Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8;received=192.0.2.1\r\n"
    u"To: Bob <sip:bob@biloxi.com>;tag=a6c85cf\r\n"
    u"From: Alice <sip:alice@atlanta.com>;tag=1928301774\r\n"
    u"Call-ID: a84b4c76e66710\r\n"
    u"CSeq: 314159 INVITE\r\n"
    u"Contact: <sip:bob@192.0.2.4>\r\n"
    u"Content-Length: 0\r\n"
    u"\r\n";

constexpr const char16_t* kRegister =
    u"REGISTER sip:biloxi.com SIP/2.0\r\n"
    u"Via: SIP/2.0/UDP bobspc.biloxi.com:5060;branch=z9hG4bKnashds7\r\n"
    u"Max-Forwards: 70\r\n"
    u"To: Bob <sip:bob@biloxi.com>\r\n"
    u"From: Bob <sip:bob@biloxi.com>;tag=456248\r\n"
    u"Call-ID: 843817637684230@998sdasdh09\r\n"
    u"CSeq: 1827 REGISTER\r\n"
    u"Contact: <sip:bob@192.0.2.4>;expires=7200\r\n"
    u"Authorization: Digest username=\"bob\", realm=\"biloxi.com\", "
    u"nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"sip:biloxi.com\", qop=auth, "
    u"nc=00000001, cnonce=\"0a4f113b\", response=\"6629fae49393a05397450978507c4ef1\", "
    u"opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n"
    u"Content-Length: 0\r\n"
    u"\r\n";

void ParseAndEncode(benchmark::State& state, const char16_t* text) {
  const CString input(text);
  for (auto _ : state) {
    CSipMessage message(input);
    CString encoded = message.Encode();
    benchmark::DoNotOptimize(encoded);
  }
}

void BM_InviteWithSdp(benchmark::State& state) { ParseAndEncode(state, kInvite); }
void BM_Ok200(benchmark::State& state) { ParseAndEncode(state, kOk); }
void BM_RegisterWithCredentials(benchmark::State& state) { ParseAndEncode(state, kRegister); }

void BM_InviteParseOnly(benchmark::State& state) {
  const CString input(kInvite);
  for (auto _ : state) {
    CSipMessage message(input);
    benchmark::DoNotOptimize(message.parsed);
  }
}

void BM_SdpBody(benchmark::State& state) {
  const CString input(CString(kInvite).Mid(CString(kInvite).Find(u"v=0")));
  for (auto _ : state) {
    CSdpBody body(input);
    CString text = body.getSdpBodyRawMessage();
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BM_InviteWithSdp);
BENCHMARK(BM_Ok200);
BENCHMARK(BM_RegisterWithCredentials);
BENCHMARK(BM_InviteParseOnly);
BENCHMARK(BM_SdpBody);

}  // namespace

BENCHMARK_MAIN();
