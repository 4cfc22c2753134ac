// Values a peer sends come back from re-encoding byte for byte, or the message
// is refused: nothing grows, moves or changes on its way through the model.
// Rows go through the byte entry points (ParseBytes, SipURL's text decode, the
// URI setters).
#include <gtest/gtest.h>

#include <string>

#include "ketrel/message/header_block.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/message/sip_via.h"
#include "platform/testing/printable.h"

namespace {

using platform::testing::Printable;

// A request whose headers stand in the order the model writes them (the known
// ones in their fixed order, `after_cseq` among them, then `unlisted` ones),
// so that a kept message encodes to its own bytes.
std::string Request(const std::string& start, const std::string& unlisted,
                    const std::string& after_cseq, const std::string& body = "") {
  return start + "\r\n" + "Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK776\r\n" +
         "Max-Forwards: 70\r\n" + "From: <sip:alice@atlanta.com>;tag=1928\r\n" +
         "To: <sip:bob@biloxi.com>\r\n" + "Call-ID: a84b@pc33\r\n" + "CSeq: 314159 INVITE\r\n" +
         after_cseq + "Content-Length: " + std::to_string(body.size()) + "\r\n" + unlisted +
         "\r\n" + body;
}

std::string Invite(const std::string& request_uri) {
  return Request("INVITE " + request_uri + " SIP/2.0", "", "");
}

// The usual INVITE with its line starting `line_start` replaced by `line`.
std::string WithLine(const std::string& line_start, const std::string& line) {
  std::string text = Invite("sip:bob@biloxi.com");
  const size_t at = text.find(line_start);
  return text.replace(at, text.find("\r\n", at) - at, line);
}

enum class Expect { kSameBytes, kRefused };

struct Row {
  const char* name;
  std::string bytes;
  Expect expect;
  std::string encoded = "";  // what kSameBytes writes when not `bytes` itself
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class ReencodeTest : public ::testing::TestWithParam<Row> {};

TEST_P(ReencodeTest, KeepsEveryByteOrRefuses) {
  const Row& row = GetParam();
  CSipMessage message;
  const bool parsed = message.ParseBytes(row.bytes.data(), row.bytes.size());
  if (row.expect == Expect::kRefused) {
    EXPECT_FALSE(parsed) << Printable(message.EncodeBytes());
    return;
  }
  ASSERT_TRUE(parsed) << platform::ToUtf8(message.errorText);
  const std::string& expected = row.encoded.empty() ? row.bytes : row.encoded;
  const std::string encoded = message.EncodeBytes();
  EXPECT_EQ(Printable(encoded), Printable(expected));
  // Again: what the model writes, it reads back to the same bytes.
  CSipMessage again;
  ASSERT_TRUE(again.ParseBytes(encoded.data(), encoded.size()));
  EXPECT_EQ(Printable(again.EncodeBytes()), Printable(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ReencodeTest,
    ::testing::Values(
        // The input the message fuzz target stopped on: its URI header grew
        // one "=" at every re-encoding. The encoding only adds the
        // Content-Length it always writes.
        Row{"the 44 bytes of the fuzz finding",
            "OPTIONS sip:b@h?=a SIP/2.0\r\nCall-ID: abc\r\n\r\n", Expect::kSameBytes,
            "OPTIONS sip:b@h?=a SIP/2.0\r\nCall-ID: abc\r\nContent-Length: 0\r\n\r\n"},
        Row{"URI header without a name", Invite("sip:b@h?=a"), Expect::kSameBytes},
        Row{"URI header without a value", Invite("sip:bob@biloxi.com?subject&x=1"),
            Expect::kSameBytes},
        Row{"Request-URI parameters in their order and case",
            Invite("sip:bob@biloxi.com;x=1;Transport=TCP;lr;maddr=192.0.2.1;ttl=5;user=phone"),
            Expect::kSameBytes},
        Row{"Request-URI parameter twice", Invite("sip:bob@biloxi.com;x=1;x=2;transport=udp"),
            Expect::kSameBytes},
        Row{"URI password holding a colon", Invite("sip:a:b:c@biloxi.com"), Expect::kSameBytes},
        Row{"Via parameter twice",
            WithLine("Via:", "Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK776;x=1;x=2;rport"),
            Expect::kSameBytes},
        Row{"Call-ID with two values", WithLine("Call-ID:", "Call-ID: a, b"), Expect::kRefused},
        Row{"Call-ID with a blank inside", WithLine("Call-ID:", "Call-ID: a84b @pc33"),
            Expect::kRefused},
        Row{"Max-Forwards not a number", WithLine("Max-Forwards:", "Max-Forwards: abc"),
            Expect::kRefused},
        Row{"Max-Forwards past 255", WithLine("Max-Forwards:", "Max-Forwards: 256"),
            Expect::kRefused},
        Row{"Content-Type twice",
            Request("MESSAGE sip:bob@biloxi.com SIP/2.0", "",
                    "Content-Type: text/plain\r\nContent-Type: application/sdp\r\n", "v=0"),
            Expect::kRefused},
        Row{"request of version SIP/7.0", Request("INVITE sip:bob@biloxi.com SIP/7.0", "", ""),
            Expect::kRefused},
        Row{"response of version SIP/7.0", Request("SIP/7.0 200 OK", "", ""), Expect::kRefused},
        Row{"response of version SIP/2.01", Request("SIP/2.01 200 OK", "", ""), Expect::kRefused},
        Row{"Request-URI port followed by a second colon", Invite("sip:bob@biloxi.com:5060:77"),
            Expect::kRefused},
        Row{"IPv6 reference followed by text", Invite("sip:bob@[2001:db8::1]x"), Expect::kRefused},
        Row{"control byte in a To URI", WithLine("To:", "To: <sip:bob@biloxi.com;x=\x01>"),
            Expect::kRefused}));

// A URI read from text holds no control character: a CR or LF would break
// the line it is written into, a NUL would cut it.
TEST(SipUrlText, ControlCharactersAreRefused) {
  const std::u16string rows[] = {
      u"sip:a@h;x=\r\nRoute: <sip:evil@192.0.2.66>",
      u"sip:a@h?subject=\nx",
      std::u16string(u"sip:a\0b@h", 9),
      u"sip:a@h\x7f",
      u"sip:a@h;lr\r",
  };
  for (const std::u16string& text : rows) {
    SipURL url;
    EXPECT_FALSE(url.Decode(CString(std::u16string_view(text)))) << text.size();
    EXPECT_FALSE(url.isParsed());
  }
}

// The setters take what a URI can hold and nothing else: the member keeps its
// value otherwise.
TEST(SipUrlText, SettersRefuseWhatNoUriHolds) {
  SipURL url{CString(u"sip:alice@example.com:5070")};
  for (const char16_t* port : {u"abc", u"0", u"65536", u"50 60", u"+5060", u" 5060"}) {
    url.SetPort(CString(port));
    EXPECT_EQ(url.GetPort().str(), u"5070") << platform::ToUtf8(CString(port));
  }
  url.SetUser(CString(std::u16string_view(u"bo\0b", 4)));
  url.SetPassword(CString(u"x\x01"));
  url.SetHost(CString(u"example.org\x7f"));
  EXPECT_EQ(url.Encode().str(), u"sip:alice@example.com:5070");
  url.SetPort(CString(u"5080"));
  url.SetUser(CString(u"bob"));
  EXPECT_EQ(url.Encode().str(), u"sip:bob@example.com:5080");
  url.SetPort(CString());
  EXPECT_EQ(url.Encode().str(), u"sip:bob@example.com");
}

// Parameters are looked up by name in any case, the last of a name counting;
// URI headers by their exact name, unescaped.
TEST(SipUrlText, KeptParametersAndHeadersAreFoundByName) {
  SipURL url{CString(u"sip:bob@biloxi.com;Transport=TCP;lr;x=1;x=2;MADDR=192.0.2.1?a=%41&=b&c")};
  ASSERT_TRUE(url.isParsed());
  EXPECT_EQ(url.GetTransportParam().str(), u"TCP");
  EXPECT_EQ(url.GetMaddrParam().str(), u"192.0.2.1");
  EXPECT_EQ(url.GetTtlParam().str(), u"");
  CString value;
  ASSERT_TRUE(url.GetUriParam(u"x", value));
  EXPECT_EQ(value.str(), u"2");
  ASSERT_TRUE(url.GetUriParam(u"LR", value));
  EXPECT_EQ(value.str(), u"");
  EXPECT_FALSE(url.GetUriParam(u"ttl", value));
  ASSERT_TRUE(url.GetOtherParam(u"a", value));
  EXPECT_EQ(value.str(), u"A");
  ASSERT_TRUE(url.GetOtherParam(u"c", value));
  EXPECT_EQ(value.str(), u"");
  EXPECT_FALSE(url.GetOtherParam(u"A", value));
  EXPECT_EQ(url.GetOtherParamCount(), 3);
  SipURL copy(&url);
  EXPECT_EQ(copy.Encode().str(),
            u"sip:bob@biloxi.com;Transport=TCP;lr;x=1;x=2;MADDR=192.0.2.1?a=%41&=b&c");
}

// Header parameters keep every piece as it arrived; a lookup gives the last
// value of a name.
TEST(SipParameters, RepeatedNamesAreKept) {
  SipVia via(CString(u"SIP/2.0/UDP h:5060;branch=z9hG4bK1;x=1;rport;x=2"));
  ASSERT_TRUE(via.isParsed());
  CString value;
  ASSERT_TRUE(via.parameters.GetHeaderParam(u"x", value));
  EXPECT_EQ(value.str(), u"2");
  EXPECT_EQ(via.Encode().str(), u"SIP/2.0/UDP h:5060;branch=z9hG4bK1;x=1;rport;x=2");
}

// Many distinct header names are found through the map's index, also after a
// removal moved the entries, and come back in the order they came.
TEST(SipHeaderMap, ManyDistinctNamesStayFoundAndOrdered) {
  std::string extra;
  for (int i = 0; i < 40; ++i)
    extra += "X-H" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
  const std::string bytes = Request("INVITE sip:bob@biloxi.com SIP/2.0", extra, "");
  CSipMessage message;
  ASSERT_TRUE(message.ParseBytes(bytes.data(), bytes.size()));
  CSipHeaderSet* headers = message.headers;
  headers->RemoveHeader(u"x-h3");
  headers->RemoveHeader(u"Max-Forwards");
  for (int i = 0; i < 40; ++i) {
    const std::string digits = std::to_string(i);
    const CString name(std::u16string(u"X-h") + std::u16string(digits.begin(), digits.end()));
    EXPECT_EQ(headers->HasHeader(name), i != 3) << i;
    if (i != 3) {
      EXPECT_EQ(headers->GetFirstValue(name).str().substr(1), name.str().substr(3));
    }
  }
  EXPECT_FALSE(headers->HasHeader(u"max-forwards"));
  EXPECT_TRUE(headers->HasHeader(u"call-id"));
  headers->AddHeaderValue(u"X-H3", u"again");
  std::string expected = bytes;
  expected.erase(expected.find("Max-Forwards: 70\r\n"), 18);
  expected.erase(expected.find("X-H3: v3\r\n"), 10);
  expected.insert(expected.find("\r\n\r\n") + 2, "X-H3: again\r\n");
  EXPECT_EQ(Printable(message.EncodeBytes()), Printable(expected));
}

// The head's length ends with its empty line in either line-end form; the
// body is never read.
TEST(HeaderBlock, HeadLengthStopsAtTheEmptyLine) {
  const struct {
    std::string bytes;
    size_t length;
  } rows[] = {
      {"A: 1\r\nB: 2\r\n\r\nbody\n\n", 14},
      {"A: 1\nB: 2\n\nbody", 11},
      {"A: 1\r\n\n", 7},
      {"A: 1\r\nB: 2\r\n", 12},
      {"", 0},
      {"\r\n", 2},
      {"A: 1\n\r", 6},
      {"\r\nbody\n\n", 2},
      {"\nbody", 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ketrel_message::HeadLength(row.bytes.data(), row.bytes.data() + row.bytes.size()),
              row.length)
        << Printable(row.bytes);
  }
}

}  // namespace
