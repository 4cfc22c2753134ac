// The source of a received request written into its top Via.
#include "ketrel/agent/sip_via_source.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The header line comes in whole, name included, so a row can pass "v:" as well as "Via:". All
// line ends here are CRLF; rows about other line ends or a missing Via spell out their full text
// instead.
std::string Request(const std::string& via) {
  return "OPTIONS sip:b@127.0.0.1 SIP/2.0\r\n" + via + "\r\nCall-ID: v1\r\nCSeq: 1 OPTIONS\r\n\r\n";
}

// The Via the parser reads is the one that gets the source, whatever the line ends.
TEST(ViaSourceTest, ReceivedAndRportFollowTheSource) {
  struct Row {
    const char* name;
    std::string text;
    // An empty string stands for two expectations at once: the call returns false and the text
    // keeps every byte.
    std::string expected;  // "" when unchanged
  };
  const Row rows[] = {
      {"same host, no rport: unchanged", Request("Via: SIP/2.0/UDP 10.0.0.7:5060;branch=z9hG4bK1"),
       ""},
      {"other host gets received", Request("Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK1"),
       Request("Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK1;received=10.0.0.7")},
      {"rport asked: port and received",
       Request("Via: SIP/2.0/UDP 10.0.0.7:5060;rport;branch=z9hG4bK1"),
       Request("Via: SIP/2.0/UDP 10.0.0.7:5060;rport=40123;branch=z9hG4bK1;received=10.0.0.7")},
      {"behind NAT", Request("Via: SIP/2.0/UDP 192.168.1.2:5060;branch=z9hG4bK1;rport"),
       Request("Via: SIP/2.0/UDP 192.168.1.2:5060;branch=z9hG4bK1;rport=40123;received=10.0.0.7")},
      {"only the top value",
       Request("Via: SIP/2.0/UDP a.example;branch=z9hG4bK1, SIP/2.0/UDP b.example"),
       Request("Via: SIP/2.0/UDP a.example;branch=z9hG4bK1;received=10.0.0.7, SIP/2.0/UDP b.example")},
      {"compact name", Request("v: SIP/2.0/UDP a.example;branch=z9hG4bK1"),
       Request("v: SIP/2.0/UDP a.example;branch=z9hG4bK1;received=10.0.0.7")},
      {"received already there", Request("Via: SIP/2.0/UDP a.example;received=10.0.0.9"), ""},
      {"lines ending in LF alone",
       "OPTIONS sip:b SIP/2.0\nVia: SIP/2.0/UDP a.example;branch=z9hG4bK1\nCall-ID: v1\n\n",
       "OPTIONS sip:b SIP/2.0\nVia: SIP/2.0/UDP a.example;branch=z9hG4bK1;received=10.0.0.7\n"
       "Call-ID: v1\n\n"},
      {"blank lines before the start line",
       "\r\n \r\nOPTIONS sip:b SIP/2.0\r\nVia: SIP/2.0/UDP a.example\r\n\r\n",
       "\r\n \r\nOPTIONS sip:b SIP/2.0\r\nVia: SIP/2.0/UDP a.example;received=10.0.0.7\r\n\r\n"},
      {"a Via after the empty line is body",
       "OPTIONS sip:b SIP/2.0\nCall-ID: v1\n\r\nVia: SIP/2.0/UDP a.example\r\n", ""},
      {"a folded top Via", "OPTIONS sip:b SIP/2.0\r\nVia: SIP/2.0/UDP\r\n a.example\r\n\r\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The call edits its argument in place, so each row works on a copy and row.text stays
    // available for the unchanged comparison.
    std::string text = row.text;
    EXPECT_EQ(AddSourceToTopVia(text, "10.0.0.7", 40123), !row.expected.empty());
    EXPECT_EQ(text, row.expected.empty() ? row.text : row.expected);
  }
}

TEST(ViaSourceTest, ResponsesBodiesAndTextsWithoutViaAreLeftAlone) {
  std::string response = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP a.example\r\n\r\n";
  EXPECT_FALSE(AddSourceToTopVia(response, "10.0.0.7", 1));
  // The only Via stands after the empty line that ends the headers, so it belongs to the body and
  // must not be edited.
  std::string no_via = "OPTIONS sip:b SIP/2.0\r\nCall-ID: x\r\n\r\nVia: SIP/2.0/UDP a.example\r\n";
  const std::string before = no_via;
  EXPECT_FALSE(AddSourceToTopVia(no_via, "10.0.0.7", 1));
  EXPECT_EQ(no_via, before);
  std::string cut = "OPTIONS sip:b SIP/2.0\r\nVia:";
  // The text stops right after the colon, with no value and no line end. Either result passes, but
  // a false return must leave the text as it was; the call runs first, so the comparison sees its
  // effect.
  EXPECT_TRUE(AddSourceToTopVia(cut, "10.0.0.7", 1) || cut == "OPTIONS sip:b SIP/2.0\r\nVia:");
}

}  // namespace
