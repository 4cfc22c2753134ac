// Messages as wire bytes: hostile and unusual messages through parse, encode
// and parse again; bytes the model does not own come back unchanged; framing
// errors are refused; digests of MD5-sess and auth-int to the last digit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ketrel/message/header_block.h"
#include "ketrel/message/sip_authentication.h"
#include "ketrel/message/sip_contact.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_list_headers.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"
#include "ketrel/message/sip_single_headers.h"
#include "ketrel/message/sip_start_line.h"
#include "ketrel/message/sip_url.h"
#include "ketrel/support/wire_text.h"
#include "platform/base/time.h"
#include "platform/testing/printable.h"

namespace {

// Each of these header lines ends in CRLF so that Request can join them without separators. kVia
// and kFrom also serve as search text for Replaced, which needs them to match the built message
// byte for byte, and kTo can be passed twice to make a message with two To headers.
const std::string kVia = "Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK776\r\n";
const std::string kFrom = "From: Alice <sip:alice@atlanta.com>;tag=1928\r\n";
const std::string kTo = "To: Bob <sip:bob@biloxi.com>\r\n";
const std::string kCallId = "Call-ID: a84b@pc33\r\n";
// Request adds this line whatever the start line says, so the MESSAGE and REGISTER rows carry a
// CSeq that names INVITE and are still expected to parse.
const std::string kCSeq = "CSeq: 314159 INVITE\r\n";

// A request: start line, the usual headers with `to` for To, `extra` headers,
// then Content-Length (the body's byte count unless given) and the body.
std::string Request(const std::string& start, const std::string& to, const std::string& extra,
                    const std::string& body, const std::string& length = "-") {
  // Max-Forwards is written here in every request, so a row that passes another one in `extra`
  // gets a duplicate. `start` and `to` may hold NULs, since they are strings with their own
  // length.
  std::string text = start + "\r\n" + kVia + "Max-Forwards: 70\r\n" + kFrom + to + kCallId +
                     kCSeq + extra;
  // "-" is the marker for "count the body", so a body of 11 bytes gives "Content-Length: 11". The
  // count is in bytes, as it must be for bodies that are not ASCII.
  if (length == "-") {
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  } else if (!length.empty()) {
    // The given text is written unchecked, which lets a row announce "-999", a single blank or a
    // number that differs from the body. An empty `length` leaves the header out altogether.
    text += "Content-Length: " + length + "\r\n";
  }
  return text + "\r\n" + body;
}

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // If `from` does not occur, the text comes back unchanged. In a refused row that would leave an
  // ordinary valid message, and the row would fail because the message parses.
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The result is the same on each call, which the multipart row relies on: it calls this for the
// body, for the expected bytes and for the expected length. The size is 89 bytes of part headers
// and text, 256 binary bytes and 10 closing bytes, 355 in all.
std::string BinaryMultipart() {
  std::string body = "--zz\r\nContent-Type: text/plain\r\n\r\nhello\r\n--zz\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n";
  // Every byte value occurs once in rising order, so the part holds NUL, a lone LF, a lone CR and
  // bytes that are not valid UTF-8. Code that treats the body as text or as a C string would
  // change or cut it.
  for (int i = 0; i < 256; ++i) body.push_back(static_cast<char>(i));
  return body + "\r\n--zz--\r\n";
}

using platform::testing::Printable;

// `kept` and `never` are plain substring searches over the whole encoding, headers and body alike.
// An entry pins a complete header line only if it includes the line's CRLF.
struct WireRow {
  const char* name;
  std::string bytes;
  std::vector<std::string> kept;  // byte strings the encoding holds as they stand
  std::vector<std::string> never;  // byte strings it must not hold
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of WireRow.
// Without it a failing row would be shown as a dump of the object's memory instead of its name.
void PrintTo(const WireRow& row, std::ostream* out) { *out << row.name; }

class HostileMessageTest : public ::testing::TestWithParam<WireRow> {};

// The row's bytes are parsed and encoded, then that encoding is read back by two routes, as bytes
// and as text. Both routes must give the same encoding again, so a loss in either the parser or
// the encoder shows up.
TEST_P(HostileMessageTest, RoundTripKeepsTheBytesTheModelDoesNotOwn) {
  const WireRow& row = GetParam();
  CSipMessage message;
  // An ASSERT, because the checks below say nothing about a message that was not read; the
  // parser's own error text explains the failure.
  ASSERT_TRUE(message.ParseBytes(row.bytes.data(), row.bytes.size()))
      << platform::ToUtf8(message.errorText);
  const std::string encoded = message.EncodeBytes();
  for (const std::string& part : row.kept) {
    EXPECT_NE(encoded.find(part), std::string::npos) << Printable(part) << "\nin\n"
                                                     << Printable(encoded);
  }
  for (const std::string& part : row.never) {
    EXPECT_EQ(encoded.find(part), std::string::npos) << Printable(part);
  }
  // The text form is the same message: its wire bytes are the encoding.
  EXPECT_EQ(ketrel::TextToWire(message.Encode()), encoded);
  // A fresh object, so nothing kept from the first parse can hide a byte that the encoding lost.
  CSipMessage again;
  ASSERT_TRUE(again.ParseBytes(encoded.data(), encoded.size()))
      << platform::ToUtf8(again.errorText);
  EXPECT_EQ(again.bodyBytes, message.bodyBytes);
  // The first encoding may differ from the input, as when bare LF becomes CRLF or a folded line is
  // joined. From then on it has to be stable: encoding what was parsed from it changes nothing.
  EXPECT_EQ(again.EncodeBytes(), encoded);
  // The text form must carry bodies that are not valid UTF-8 as well, because the bytes rebuilt
  // from it are compared with the wire encoding.
  CSipMessage from_text(message.Encode());
  EXPECT_TRUE(from_text.parsed);
  EXPECT_EQ(from_text.EncodeBytes(), encoded);
}

// Kept as an array because the value holds a NUL. Building the string from a plain pointer would
// stop there, so the next line passes the array's size less one, which drops only the terminator
// the compiler adds.
constexpr char kNulToBytes[] = "To: \"Bob\\\0 B\" <sip:bob@biloxi.com>\r\n";
const std::string kNulTo(kNulToBytes, sizeof(kNulToBytes) - 1);
// Unescaped, the Subject value would be a CR LF followed by a Route header. The row demands the
// escaped line back unchanged and no "Route" at the start of a line.
const std::string kInjectingTo =
    "To: <sip:bob@biloxi.com?Subject=%0D%0ARoute:%20%3Csip:evil@192.0.2.66%3E&X=a+b>\r\n";

// Two entries in one line: a quoted name, then an unquoted name of two words with a header
// parameter after the closing bracket. The comma between them has to separate entries without
// disturbing either.
const std::string kNamedRecordRoute =
    "Record-Route: \"p\" <sip:proxy.example.com;lr>, Edge 2 <sip:p2.example.com;lr>;ftag=1\r\n";
// The comma and the angle brackets stand inside the quoted name, so a reader that ignores quotes
// would split the entry in two or take "b" for the URI.
const std::string kNamedRoute = "Route: \"a, <b>\" <sip:p1.example.com;lr>\r\n";
const std::string kNamedContact = "Contact: \"Alice\" <sip:alice@pc33.atlanta.com>;expires=60\r\n";

// Lengths in `kept` are byte counts: the UTF-8 row has 3 bytes for the Korean letter, a blank,
// "caf" and one byte, a blank and 2 bytes, so 3+1+3+1+1+2 = 11. The bodies "v=0\r" and "xv=1" stay
// at 4, with no line end added. Known changes are pinned too: "x-foo" comes back as "X-Foo" with
// its value and place kept, and a folded Via is joined with one blank. Retry-After and Expires are
// separate entries, so their order is left open.
INSTANTIATE_TEST_SUITE_P(
    Messages, HostileMessageTest,
    ::testing::Values(
        WireRow{"display names in Record-Route, Route and Contact",
                Request("INVITE sip:bob@biloxi.com SIP/2.0", kTo,
                        kNamedRecordRoute + kNamedRoute + kNamedContact, ""),
                {kNamedRecordRoute, kNamedRoute, kNamedContact},
                {}},
        WireRow{"NUL escaped in a quoted display name",
                Request("INVITE sip:bob@biloxi.com SIP/2.0", kNulTo, "", ""), {kNulTo}, {}},
        WireRow{"binary multipart body",
                Request("MESSAGE sip:bob@biloxi.com SIP/2.0", kTo,
                        "Content-Type: multipart/mixed;boundary=zz\r\n", BinaryMultipart()),
                {"\r\n\r\n" + BinaryMultipart(),
                 "Content-Length: " + std::to_string(BinaryMultipart().size()) + "\r\n"},
                {}},
        WireRow{"text body in UTF-8 and in no encoding",
                Request("MESSAGE sip:bob@biloxi.com SIP/2.0", kTo, "Content-Type: text/plain\r\n",
                        "\xED\x95\x9C caf\xE9 \xC0\xAF"),
                {"Content-Length: 11\r\n\r\n\xED\x95\x9C caf\xE9 \xC0\xAF"},
                {}},
        WireRow{"escaped CR LF in a URI header",
                Request("INVITE sip:bob@biloxi.com SIP/2.0", kInjectingTo, "", ""),
                {kInjectingTo},
                {"\r\nRoute:", "\nRoute"}},
        WireRow{"'?' in user parts",
                Request("INVITE sip:bob?x@biloxi.com SIP/2.0", "To: <sip:b?b@biloxi.com>\r\n", "",
                        ""),
                {"INVITE sip:bob?x@biloxi.com SIP/2.0\r\n", "To: <sip:b?b@biloxi.com>\r\n"},
                {}},
        WireRow{"';' in user parts",
                Request("INVITE sip:bob;x=1@biloxi.com;transport=tcp SIP/2.0",
                        "To: <sip:b;o=b@biloxi.com>\r\n", "", ""),
                {"INVITE sip:bob;x=1@biloxi.com;transport=tcp SIP/2.0\r\n",
                 "To: <sip:b;o=b@biloxi.com>\r\n"},
                {}},
        WireRow{"explicit default port",
                Request("INVITE sip:bob@biloxi.com:5060 SIP/2.0", kTo, "", ""),
                {"INVITE sip:bob@biloxi.com:5060 SIP/2.0\r\n"},
                {}},
        WireRow{"extension headers",
                Request("INVITE sip:bob@biloxi.com SIP/2.0", kTo,
                        "Referred-By: <sip:carol@chicago.com>\r\nRSeq: 988\r\n"
                        "P-Asserted-Identity: <sip:alice@atlanta.com>\r\nX-Foo: a\r\n"
                        "x-foo: b\r\nX-Bar: \xFE\r\n",
                        ""),
                {"Referred-By: <sip:carol@chicago.com>\r\nRSeq: 988\r\n"
                 "P-Asserted-Identity: <sip:alice@atlanta.com>\r\nX-Foo: a\r\nX-Foo: b\r\n"
                 "X-Bar: \xFE\r\n"},
                {}},
        WireRow{"Expires and Retry-After beyond 32 bits",
                Request("REGISTER sip:biloxi.com SIP/2.0", kTo,
                        "Expires: 99999999999\r\nRetry-After: 4294967296\r\n", ""),
                {"Retry-After: 4294967296\r\n", "Expires: 99999999999\r\n"},
                {}},
        WireRow{"SDP body whose last line ends in a bare CR",
                Request("INVITE sip:bob@biloxi.com SIP/2.0", kTo,
                        "Content-Type: application/sdp\r\n", "v=0\r"),
                {"Content-Length: 4\r\n\r\nv=0\r"},
                {"v=0\r\r\n", "v=0\r\n"}},
        WireRow{"body holding v= without a Content-Type",
                Request("MESSAGE sip:bob@biloxi.com SIP/2.0", kTo, "", "xv=1"),
                {"Content-Length: 4\r\n\r\nxv=1"},
                {"xv=1\r\n"}},
        WireRow{"To with header parameters and escapes",
                Request("INVITE sip:bob@biloxi.com SIP/2.0",
                        "To: \"B\\\x01o\" <sip:bob@b;user=phone>;x-param=1;X=\"a,b\"\r\n", "", ""),
                {"To: \"B\\\x01o\" <sip:bob@b;user=phone>;x-param=1;X=\"a,b\"\r\n"},
                {}},
        WireRow{"bare LF line ends and folding",
                std::string("OPTIONS sip:bob@biloxi.com SIP/2.0\n") +
                    "Via: SIP/2.0/UDP pc33.atlanta.com\n ;branch=z9hG4bK1\nFrom: <sip:a@b>;tag=1\n"
                    "To: <sip:c@d>\nCall-ID: 1\nCSeq: 1 OPTIONS\nContent-Length: 0\n\n",
                {"Via: SIP/2.0/UDP pc33.atlanta.com ;branch=z9hG4bK1\r\n"},
                {}}));

// One message object is parsed into five times, so each ParseBytes also has to replace what the
// previous message left behind.
TEST(SipMessageWire, TypedFieldsOfUnusualMessages) {
  const std::string nul = Request("INVITE sip:bob@biloxi.com SIP/2.0", kNulTo, "", "");
  CSipMessage message;
  ASSERT_TRUE(message.ParseBytes(nul.data(), nul.size()));
  // The typed name is unescaped: the backslash is gone and the NUL it protected remains, giving B,
  // o, b, NUL, blank, B. The length 6 is spelled out because the literal would otherwise end at
  // the NUL.
  EXPECT_EQ(message.headers->to->displayName.str(), std::u16string(u"Bob\0 B", 6));

  // Everything before the '@' is the user part, so its '?' and ';' must not start URI headers or
  // parameters. The ";transport=tcp" after the port is a real parameter.
  const std::string user = Request("INVITE sip:bob?x;y=1@biloxi.com:5070;transport=tcp SIP/2.0",
                                   "To: <sip:b?b@biloxi.com>\r\n", "", "");
  ASSERT_TRUE(message.ParseBytes(user.data(), user.size()));
  EXPECT_EQ(message.requestLine->uri->GetUser().str(), u"bob?x;y=1");
  EXPECT_EQ(message.requestLine->GetHost().str(), u"biloxi.com");
  EXPECT_EQ(message.requestLine->uri->GetTransportParam().str(), u"tcp");
  CString host;
  int port = 0;
  // The message has no Route header, so the host and the explicit port 5070 of the Request-URI are
  // the expected destination.
  message.GetDestination(host, port);
  EXPECT_EQ(host.str(), u"biloxi.com");
  EXPECT_EQ(port, 5070);

  const std::string inject = Request("INVITE sip:bob@biloxi.com SIP/2.0", kInjectingTo, "", "");
  ASSERT_TRUE(message.ParseBytes(inject.data(), inject.size()));
  CString value;
  // GetOtherParam gives the decoded value: %0D%0A becomes CR LF, %20 a blank, %3C and %3E the
  // angle brackets. Such a value can hold line breaks, so it must not be written into a header as
  // it stands; Encode below gives the escaped form.
  ASSERT_TRUE(message.headers->to->url->GetOtherParam(u"Subject", value));
  EXPECT_EQ(value.str(), u"\r\nRoute: <sip:evil@192.0.2.66>");
  ASSERT_TRUE(message.headers->to->url->GetOtherParam(u"X", value));
  // Only percent escapes are decoded; a '+' stays a '+' and does not become a blank.
  EXPECT_EQ(value.str(), u"a+b");
  // The To written into a later request (as a dialog does) stays escaped.
  EXPECT_EQ(message.headers->to->url->Encode().str(),
            u"sip:bob@biloxi.com?Subject=%0D%0ARoute:%20%3Csip:evil@192.0.2.66%3E&X=a+b");

  // Six body bytes arrive but three are announced. The announced length wins: "def" is dropped and
  // the new encoding again says 3. The opposite case, more announced than present, is refused in
  // the rows further down.
  const std::string cut = Request("MESSAGE sip:bob@biloxi.com SIP/2.0", kTo, "", "abcdef", "3");
  ASSERT_TRUE(message.ParseBytes(cut.data(), cut.size()));
  EXPECT_EQ(message.bodyBytes, "abc");
  EXPECT_NE(message.EncodeBytes().find("Content-Length: 3\r\n\r\nabc"), std::string::npos);

  const std::string big = Request("REGISTER sip:biloxi.com SIP/2.0", kTo,
                                  "Expires: 99999999999\r\nRetry-After: 4294967296\r\n", "");
  ASSERT_TRUE(message.ParseBytes(big.data(), big.size()));
  // The number is held at the largest 32-bit value. Wrapping would give 99999999999 - 23 *
  // 4294967296 = 1215752191, a plausible but wrong lifetime. The encoding still shows the digits
  // as received, which the round-trip rows check.
  EXPECT_EQ(message.headers->expires->GetDeltaSeconds(), 4294967295u);
}

// Route, Record-Route and Contact values in the name-addr forms of RFC 3261
// (20.30, 20.34, 20.10): the message parses and the typed header holds each
// entry as written.
TEST(SipMessageWire, RoutesAndContactsWithDisplayNamesParse) {
  // Each row sets just one of the three headers. The value -1 stands for a null pointer, which
  // keeps "header absent" apart from "header present with no entries".
  struct Row {
    std::string line;
    int routes;        // Route entries, -1: no Route
    int recordRoutes;  // Record-Route entries, -1: none
    int contacts;      // Contact entries, -1: none
    std::string first;  // the first Route or Record-Route entry as stored
  };
  const Row rows[] = {
      {"Record-Route: \"p\" <sip:proxy;lr>\r\n", -1, 1, -1, "\"p\" <sip:proxy;lr>"},
      {"Record-Route: proxy one <sip:p1;lr>;ftag=x, <sip:p2;lr>\r\n", -1, 2, -1,
       "proxy one <sip:p1;lr>;ftag=x"},
      {"Route: \"x\\\"y\" <sip:p1;lr>\r\n", 1, -1, -1, "\"x\\\"y\" <sip:p1;lr>"},
      {"Route: p <sip:p1;lr>,\"q\"<sip:p2;lr>\r\n", 2, -1, -1, "p <sip:p1;lr>"},
      {"Contact: Bob Smith <sip:bob@192.0.2.4>;expires=5\r\n", -1, -1, 1, ""},
      {"Contact: \"Bob, <B>\" <sip:bob@192.0.2.4>, sip:b2@192.0.2.5\r\n", -1, -1, 2, ""},
  };
  // The row with the name "Bob, <B>" must count two contacts, not three, because the quoted comma
  // separates nothing.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string bytes = Request("INVITE sip:bob@biloxi.com SIP/2.0", kTo, row.line, "");
    CSipMessage message;
    ASSERT_TRUE(message.ParseBytes(bytes.data(), bytes.size()))
        << platform::ToUtf8(message.errorText);
    CSipHeaderSet* headers = message.headers;
    EXPECT_EQ(headers->route == nullptr ? -1 : headers->route->count, row.routes);
    EXPECT_EQ(headers->recordRoute == nullptr ? -1 : headers->recordRoute->count,
              row.recordRoutes);
    EXPECT_EQ(headers->contact == nullptr ? -1 : headers->contact->GetTokenCount(), row.contacts);
    // Contact rows have neither list, so the pointer stays null and the entry check is skipped.
    SipRoute* routes = headers->route != nullptr ? headers->route : headers->recordRoute;
    if (routes != nullptr) {
      // The stored entry runs from the display name through its header parameters, as in "proxy
      // one <sip:p1;lr>;ftag=x", without the comma that follows it.
      EXPECT_EQ(ketrel::TextToWire(routes->GetEntry(0)), row.first);
    }
    EXPECT_NE(message.EncodeBytes().find(row.line), std::string::npos);
  }
}

// The message starts with neither a body nor a Content-Length. Both setters therefore have to
// supply the length themselves, and the second has to replace the first one's body and count.
TEST(SipMessageWire, BinaryBodySetByTheApplicationIsSentAsItsBytes) {
  CSipMessage message(CString(u"MESSAGE sip:bob@biloxi.com SIP/2.0\r\n"
                              u"Via: SIP/2.0/UDP a;branch=z9hG4bK1\r\nFrom: <sip:a@b>;tag=1\r\n"
                              u"To: <sip:c@d>\r\nCall-ID: 1\r\nCSeq: 1 MESSAGE\r\n"
                              u"Content-Type: application/octet-stream\r\n\r\n"));
  ASSERT_TRUE(message.parsed);
  // The explicit size is needed because the first byte is NUL. The bytes mix values that are
  // invalid as UTF-8 with a pair that is valid, so any conversion through text would show as a
  // changed byte or a changed count.
  const std::string body("\x00\x01\x80\xFF\xC3\xA9", 6);
  message.SetBodyBytes(body.data(), body.size());
  const std::string encoded = message.EncodeBytes();
  EXPECT_NE(encoded.find("Content-Length: 6\r\n\r\n" + body), std::string::npos);
  // Nothing may follow the body, not even a line end, or the receiver would take the extra bytes
  // for the start of the next message on a stream.
  EXPECT_EQ(encoded.substr(encoded.size() - 6), body);
  // The text body of the application is sent as UTF-8, counted in bytes.
  message.SetBody(u"\uD55C\uAE00");
  // Two UTF-16 units become three bytes each, so the count is 6 and not 2. The binary body was
  // also 6 bytes long, so the length alone proves nothing; the search includes the bytes after it.
  EXPECT_NE(message.EncodeBytes().find("Content-Length: 6\r\n\r\n\xED\x95\x9C\xEA\xB8\x80"),
            std::string::npos);
}

struct RefusedRow {
  const char* name;
  std::string bytes;
};

void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }

class RefusedMessageTest : public ::testing::TestWithParam<RefusedRow> {};

// A refusal has to show in three places that agree: the return value, the `parsed` flag and an
// error text that is not empty. All are EXPECT checks, so one failing row reports each that is
// wrong.
TEST_P(RefusedMessageTest, IsNotParsed) {
  const RefusedRow& row = GetParam();
  CSipMessage message;
  EXPECT_FALSE(message.ParseBytes(row.bytes.data(), row.bytes.size()));
  EXPECT_FALSE(message.parsed);
  EXPECT_FALSE(message.errorText.IsEmpty());
}

const std::string kInvite = "INVITE sip:bob@biloxi.com SIP/2.0";

// Repeated headers are refused even when both values are equal, as with the two lengths of 0, and
// a compact name counts as its full one: "l", "i" and "f" repeat Content-Length, Call-ID and From.
// Literals with NULs pass their exact size: the status line is 24 characters, a CR, two NULs, ":
// x" and CR LF, 32 in all. A size that is too small would cut the line end and test something
// else.
INSTANTIATE_TEST_SUITE_P(
    Messages, RefusedMessageTest,
    ::testing::Values(
        RefusedRow{"Request-URI in angle brackets",
                   Request("INVITE <sip:bob@biloxi.com> SIP/2.0", kTo, "", "")},
        RefusedRow{"Request-URI with a blank", Request("INVITE sip:bob@bi loxi.com SIP/2.0", kTo, "", "")},
        RefusedRow{"Request-URI without scheme", Request("INVITE bob@biloxi.com SIP/2.0", kTo, "", "")},
        RefusedRow{"Request-URI without host", Request("INVITE sip: SIP/2.0", kTo, "", "")},
        RefusedRow{"Request-URI with a bad scheme", Request("INVITE 1sip:bob@biloxi.com SIP/2.0", kTo, "", "")},
        RefusedRow{"Request-URI with a bad host", Request("INVITE sip:bob@<biloxi.com> SIP/2.0", kTo, "", "")},
        RefusedRow{"Content-Length without digits", Request(kInvite, kTo, "", "", "-999")},
        RefusedRow{"empty Content-Length", Request(kInvite, kTo, "", "", " ")},
        RefusedRow{"Content-Length with text after it", Request(kInvite, kTo, "", "", "0abc")},
        RefusedRow{"Content-Length larger than the body", Request(kInvite, kTo, "", "abc", "10")},
        RefusedRow{"Content-Length twice",
                   Request(kInvite, kTo, "Content-Length: 0\r\n", "", "0")},
        RefusedRow{"Content-Length twice, compact and full",
                   Request(kInvite, kTo, "l: 3\r\n", "abc", "3")},
        RefusedRow{"Call-ID twice", Request(kInvite, kTo, "i: other@pc33\r\n", "")},
        RefusedRow{"CSeq twice", Request(kInvite, kTo, "CSeq: 1 INVITE\r\n", "")},
        RefusedRow{"From twice", Request(kInvite, kTo, "f: <sip:eve@x>;tag=2\r\n", "")},
        RefusedRow{"To twice", Request(kInvite, kTo, kTo, "")},
        RefusedRow{"Max-Forwards twice", Request(kInvite, kTo, "Max-Forwards: 1\r\n", "")},
        RefusedRow{"status line with a bare CR and NULs",
                   std::string("SIP/2.0 401 Unauthorized\r\0\0: x\r\n", 32) + kVia + kFrom + kTo +
                       kCallId + kCSeq + "\r\n"},
        RefusedRow{"request line with a NUL",
                   Request(std::string("INVITE sip:bob@biloxi.com\0 SIP/2.0", 34), kTo, "", "")},
        RefusedRow{"header name with a blank", Request(kInvite, kTo, "X Foo: 1\r\n", "")},
        RefusedRow{"header name with a NUL",
                   Request(kInvite, kTo, std::string("X-F\0o: 1\r\n", 10), "")},
        RefusedRow{"header line without a colon", Request(kInvite, kTo, "X-Foo 1\r\n", "")},
        RefusedRow{"To with two values",
                   Request(kInvite, "To: <sip:a@biloxi.com>, <sip:b@biloxi.com>;tag=9\r\n", "", "")},
        RefusedRow{"From with two values",
                   Replaced(Request(kInvite, kTo, "", ""), kFrom,
                            "From: <sip:a@atlanta.com>;tag=1, <sip:mallory@m.com>;tag=2\r\n")},
        RefusedRow{"To with a bare second URI", Request(kInvite, "To: sip:a@b.com, sip:c@d.com\r\n", "", "")},
        RefusedRow{"Request-URI port past 65535",
                   Request("INVITE sip:bob@biloxi.com:99999 SIP/2.0", kTo, "", "")},
        RefusedRow{"Request-URI port not a number",
                   Request("INVITE sip:bob@biloxi.com:abc SIP/2.0", kTo, "", "")},
        RefusedRow{"To port not a number", Request(kInvite, "To: <sip:bob@biloxi.com:abc>\r\n", "", "")},
        RefusedRow{"Via port past 65535",
                   Replaced(Request(kInvite, kTo, "", ""), kVia,
                            "Via: SIP/2.0/UDP pc33.atlanta.com:99999;branch=z9hG4bK776\r\n")}));

// The 8 counts two quotes, four letters, the backslash and the NUL. Joining it to other strings
// later keeps the NUL, because std::string carries its own length.
const std::string kNulName("\"Al\\\0ce\"", 8);  // "Al\<NUL>ce"

// An answer's To is the received value byte for byte with ";tag=" appended
// (RFC 3261 8.2.6.2): header parameters and escapes stay as they arrived.
TEST(SipMessageWire, TheToTagIsAppendedToTheReceivedValue) {
  // In the bare URI row, ";x=1" already belongs to the header and not to the URI, since there are
  // no angle brackets, so the tag can simply follow it. The last row shows that a value with a tag
  // is returned as it is and never gets a second one.
  const struct {
    const char* name;
    std::string to;      // the value as received
    std::string tagged;  // what TaggedValue gives for tag "t1"
  } rows[] = {
      {"header parameter", "\"Bob\" <sip:bob@b;user=phone>;x-param=1",
       "\"Bob\" <sip:bob@b;user=phone>;x-param=1;tag=t1"},
      {"escaped control byte", "\"B\\\x01o\" <sip:bob@b>", "\"B\\\x01o\" <sip:bob@b>;tag=t1"},
      {"escaped NUL", kNulName + " <sip:alice@b>", kNulName + " <sip:alice@b>;tag=t1"},
      {"bare URI with a parameter", "sip:bob@b;x=1", "sip:bob@b;x=1;tag=t1"},
      {"flag parameter and spacing", "Bob  <sip:bob@b> ; lr", "Bob  <sip:bob@b> ; lr;tag=t1"},
      {"tagged already", "<sip:bob@b>;x=1;tag=old", "<sip:bob@b>;x=1;tag=old"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = Request(kInvite, "To: " + row.to + "\r\n", "", "");
    CSipMessage message;
    ASSERT_TRUE(message.ParseBytes(bytes.data(), bytes.size())) << platform::ToUtf8(message.errorText);
    // Both sides go through Printable so that a mismatch in a control byte or NUL is readable in
    // the failure output.
    EXPECT_EQ(Printable(ketrel::TextToWire(message.headers->TaggedValue(u"to", u"t1"))),
              Printable(row.tagged));
  }
}

// Nothing given through the header operations can break a line on the wire.
TEST(SipMessageWire, HeaderOperationsRefuseLineBreaksAndBadNames) {
  const std::string bytes = Request(kInvite, kTo, "", "");
  CSipMessage message;
  ASSERT_TRUE(message.ParseBytes(bytes.data(), bytes.size()));
  // The calls below report nothing that the test looks at; what was taken or refused is read from
  // the encoding afterwards.
  CSipHeaderSet& headers = *message.headers;
  headers.AddHeaderValue(u"X-A\r\nRoute", u"<sip:evil@192.0.2.66>");
  headers.SetHeaderValue(u"X-B\n", u"1");
  headers.AddHeaderValue(u"X C", u"1");
  headers.AddHeaderValue(u"X-D:", u"1");
  // The name is fine here and only the value holds a line break. The whole header must be left
  // out, not cut at the break, which is why "X-E" itself is searched for below. The next call does
  // the same with a lone CR.
  headers.AddHeaderValue(u"X-E", u"1\r\nRoute: <sip:evil@192.0.2.66>");
  headers.SetHeaderValue(u"X-F", u"1\rRoute: <sip:evil@192.0.2.66>");
  // Blanks around a name are trimmed and the header is kept, unlike the blank inside "X C", which
  // makes the name invalid.
  headers.AddHeaderValue(u" X-Ok ", u"fine");
  const std::string encoded = message.EncodeBytes();
  EXPECT_EQ(encoded.find("evil"), std::string::npos) << Printable(encoded);
  for (const char* name : {"X-A", "X-B", "X C", "X-D", "X-E", "X-F"}) {
    EXPECT_EQ(encoded.find(name), std::string::npos) << name;
  }
  // The CRLF on both sides proves that this is a complete header line of its own.
  EXPECT_NE(encoded.find("\r\nX-Ok: fine\r\n"), std::string::npos) << Printable(encoded);
}

// Request writes Content-Length last, so the other headers have been read by the time the bad
// value is met. They and the method must remain available after the failure, and the error text
// quotes the offending header with its value.
TEST(SipMessageWire, RefusedFramingKeepsTheHeadersReadBeforeIt) {
  const std::string text = Request(kInvite, kTo, "", "", "-999");
  CSipMessage message;
  ASSERT_FALSE(message.ParseBytes(text.data(), text.size()));
  EXPECT_EQ(message.errorText.str(), u"Content-Length: -999");
  ASSERT_NE(message.headers, nullptr);
  // The lookup uses lower-case names while the message has "Via" and "CSeq", so it has to ignore
  // case.
  EXPECT_TRUE(message.headers->HasHeader(u"via"));
  EXPECT_TRUE(message.headers->HasHeader(u"cseq"));
  EXPECT_EQ(message.method, SIP_METHOD_INVITE);
}

// One reading of a head: the header lines the reader gives, where the block
// ends, and that the parser, its text form and the Content-Length reader agree.
TEST(SipMessageWire, AHeadIsReadByOneRuleEverywhere) {
  // In the folding row each line end and the blanks that lead the next line become one blank,
  // while blanks before the line end stay: "a", its two blanks and the joining one give "a   b". A
  // line holding only an extra CR is reported as an empty string and reading goes on. With no
  // empty line at all, "hello" is read as a header line and `ended` is false.
  const struct {
    const char* name;
    std::string head;  // start line and header lines; "hello" follows
    std::vector<std::string> lines;
    bool ended;
    long long announced;  // -1: no Content-Length
  } rows[] = {
      {"CRLF lines", "A sip:b SIP/2.0\r\nCall-ID: 1\r\nl: 5\r\n\r\n", {"Call-ID: 1", "l: 5"}, true, 5},
      {"bare LF lines", "A sip:b SIP/2.0\nCall-ID: 1\nl: 5\n\n", {"Call-ID: 1", "l: 5"}, true, 5},
      {"blank lines before the start line", " \t\r\n\r\nA sip:b SIP/2.0\r\nl: 5\r\n\r\n",
       {"l: 5"}, true, 5},
      {"folded lines joined with one blank", "A sip:b SIP/2.0\r\nSubject: a  \r\n \t b\r\n\tc\r\nl:\r\n 5\r\n\r\n",
       {"Subject: a   b c", "l: 5"}, true, 5},
      {"a blank-led first line stands alone", "A sip:b SIP/2.0\r\n l: 5\r\nCall-ID: 1\r\n\r\n",
       {"l: 5", "Call-ID: 1"}, true, 5},
      {"a line of a CR does not end the block", "A sip:b SIP/2.0\r\nl: 5\r\n\r\r\n\r\n",
       {"l: 5", ""}, true, 5},
      {"no empty line", "A sip:b SIP/2.0\r\nl: 5\r\n", {"l: 5", "hello"}, false, 5},
      {"the first Content-Length counts", "A sip:b SIP/2.0\r\nl: 5\r\nContent-Length: 7\r\n\r\n",
       {"l: 5", "Content-Length: 7"}, true, 5},
      {"none", "A sip:b SIP/2.0\r\nCall-ID: 1\r\n\r\n", {"Call-ID: 1"}, true, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = row.head + "hello";
    const char* position = bytes.data();
    const char* const end = bytes.data() + bytes.size();
    // ReadStartLine skips blank lines first and moves `position` past the start line. The reader
    // has to be created after this call, because it begins wherever `position` then points.
    EXPECT_EQ(ketrel_message::ReadStartLine(position, end), "A sip:b SIP/2.0");
    ketrel_message::HeaderLines reader(position, end);
    std::vector<std::string> lines;
    // The view is copied into a string before the next call to Next, so the test does not depend
    // on how long the reader keeps a joined line alive.
    std::string_view line;
    while (reader.Next(&line)) lines.emplace_back(line);
    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(reader.ended(), row.ended);
    // Only a block that ended has a body to compare; without the empty line, the "hello" was used
    // up as a header line.
    if (row.ended) {
      EXPECT_EQ(std::string(reader.rest(), end), "hello");
    }

    // This reader gets the whole message and has to find the headers by itself. It takes the first
    // length, 5 and not 7, although ParseBytes refuses a message that has two. In the row without
    // the header the result is not kAnnounced, so -1 is compared.
    long long value = -1;
    const CSipMessage::BodyLength read =
        CSipMessage::ReadContentLength(bytes.data(), bytes.size(), 1000, &value);
    EXPECT_EQ(read == CSipMessage::BodyLength::kAnnounced ? value : -1, row.announced);

    // The header set's text form reads the same lines.
    std::string block;
    // The lines are written out again unfolded with CRLF, while `from_head` decodes the raw bytes
    // between the start line and the reader's end. Equal encodings mean that the header set joins
    // and splits lines just as the reader does.
    for (const std::string& each : lines) block += each + "\r\n";
    CSipHeaderSet set(ketrel::WireToText(block));
    // Braces are needed: with parentheses the compiler would read this as the declaration of a
    // function.
    CSipHeaderSet from_head{CString()};
    from_head.Decode(ketrel::WireToText(std::string(position, reader.rest())));
    EXPECT_EQ(set.Encode().str(), from_head.Encode().str());
  }
}

// Credentials of client "alice" for realm "pbx", nonce "n-sess", INVITE
// sip:bob@pbx, cnonce "c0ffee", the nc rising from row to row as one client's
// would; the digests are RFC 2617's computed independently.
TEST(SipAuthenticationDigest, Md5SessAndAuthIntDigestsAreExact) {
  // All rows share one nonce, and the full check below refuses a count that does not rise, so the
  // rows must stay in this order with growing `nc`. The last row asks for auth-int with a null
  // entity hash, which must still give an exact digest.
  const struct {
    const char16_t* challenge;
    const char16_t* qop;
    const char16_t* entity_hash;
    const char16_t* nc;
    const char16_t* response;
  } rows[] = {
      {u"Digest realm=\"pbx\", nonce=\"n-sess\", qop=\"auth\", algorithm=MD5-sess", u"auth",
       nullptr, u"00000001", u"85243a0afbec62088de2312c711ff90d"},
      {u"Digest realm=\"pbx\", nonce=\"n-sess\", qop=\"auth-int\"", u"auth-int",
       u"b0d75ee0fad0609be9c67fb60aaf290a", u"00000002", u"97d58ebbfe6720f74bee4d0fb00681d9"},
      {u"Digest realm=\"pbx\", nonce=\"n-sess\", qop=\"auth,auth-int\", algorithm=MD5-sess",
       u"auth-int", nullptr, u"00000003", u"8ca6ebbdb668c3059fab402c24b04e2c"},
  };
  for (const auto& row : rows) {
    SipAuthentication challenge(CString(row.challenge), false);
    ASSERT_TRUE(challenge.isParsed());
    // The client nonce and the count enter the digest, so both are set before credentials() is
    // called. A fixed client nonce is what makes the expected digest repeatable.
    challenge.cnonce = u"c0ffee";
    challenge.nc = row.nc;
    const CString credentials = challenge.credentials(u"alice", u"secret", u"INVITE",
                                                      u"sip:bob@pbx", row.qop, row.entity_hash);
    EXPECT_NE(credentials.str().find(std::u16string(u"response=\"") + row.response + u"\""),
              std::u16string::npos)
        << platform::ToUtf8(credentials);
    // The generated header is parsed again and checked as a receiver would, so the text form has
    // to carry every field the digest needs.
    SipAuthentication received(credentials, false);
    ASSERT_TRUE(received.isParsed());
    EXPECT_TRUE(received.authAccepted(u"secret", u"INVITE", row.entity_hash, u"pbx", u"n-sess",
                                      u"sip:bob@pbx"));
  }
}

// Credentials for `nonce` with nonce count `nc`, as client "alice" makes them.
SipAuthentication Credentials(const char16_t* nonce, const char16_t* nc,
                              const char16_t* password = u"secret") {
  // The credentials are made from a challenge and then parsed from their own text, so the returned
  // object holds what a receiver would have read. The text starts as a CString because two plain
  // literals cannot be joined with '+'.
  SipAuthentication challenge(
      CString(u"Digest realm=\"pbx\", nonce=\"") + nonce + u"\", qop=\"auth\"", false);
  challenge.cnonce = u"c1";
  challenge.nc = nc;
  return SipAuthentication(
      challenge.credentials(u"alice", password, u"INVITE", u"sip:bob@pbx", u"auth", nullptr),
      false);
}

TEST(SipAuthenticationDigest, ThreeArgumentCheckTakesOnlyLiveNoncesOfThisSide) {
  platform::ManualClock clock;
  // The clock is replaced for the whole process and points at a local object, so it has to be
  // reset before the test returns. The checks in between are EXPECTs because a failed ASSERT would
  // leave early and keep the dangling pointer in place. It is set before IssueNonce so that the
  // nonce's age is measured on this clock.
  platform::SetClockForTesting(&clock);
  SipAuthentication::IssueNonce(u"issued-here-1");  // written into a 401 of this side
  SipAuthentication wrong = Credentials(u"issued-here-1", u"00000001", u"wrong");
  // The digest was made with another password than the one checked. This failure, and the one for
  // the wrong method below, must not use up count 1, which is accepted right after them.
  EXPECT_FALSE(wrong.authAccepted(u"wrong-too", u"INVITE", nullptr));
  SipAuthentication received = Credentials(u"issued-here-1", u"00000001");
  EXPECT_FALSE(received.authAccepted(u"secret", u"BYE", nullptr));
  EXPECT_TRUE(received.authAccepted(u"secret", u"INVITE", nullptr));
  // The same nonce count again is a replay.
  EXPECT_FALSE(received.authAccepted(u"secret", u"INVITE", nullptr));
  // A new object with the same count is refused too, so used counts are remembered per nonce and
  // not in the object that was checked.
  EXPECT_FALSE(Credentials(u"issued-here-1", u"00000001").authAccepted(u"secret", u"INVITE",
                                                                      nullptr));

  // Writing a header issues nothing: neither received credentials nor a
  // challenge this side did not send make their nonce acceptable.
  SipAuthentication forged = Credentials(u"never-issued", u"00000001");
  // The password and digest are right here; the nonce alone is the reason for the refusal. The
  // same check is repeated after both Encode calls to show that they did not register it.
  EXPECT_FALSE(forged.authAccepted(u"secret", u"INVITE", nullptr));
  forged.Encode();
  SipAuthentication(CString(u"Digest realm=\"pbx\", nonce=\"never-issued\""), false).Encode();
  EXPECT_FALSE(forged.authAccepted(u"secret", u"INVITE", nullptr));

  // A rising count is taken until the nonce expires, 300 s after its issue.
  clock.Advance(299999);
  // At 299999 ms the nonce is still good. One more millisecond makes 300000, the full 300 s, and
  // the next check fails although its count 3 is new, so the limit itself is already too late.
  EXPECT_TRUE(Credentials(u"issued-here-1", u"00000002").authAccepted(u"secret", u"INVITE",
                                                                     nullptr));
  clock.Advance(1);
  EXPECT_FALSE(Credentials(u"issued-here-1", u"00000003").authAccepted(u"secret", u"INVITE",
                                                                      nullptr));
  // Passing null takes the local clock out of use before it is destroyed.
  platform::SetClockForTesting(nullptr);
}

// The full form refuses a repeated or malformed nonce count too.
TEST(SipAuthenticationDigest, FullCheckRefusesARepeatedNonceCount) {
  // The rows form one sequence and each depends on those before it. After 2 is accepted, 2 and 1
  // are refused; 0000000A is 10 in hexadecimal and passes; zero, "1x" and an empty count are
  // refused without moving the mark; 0000000b, 11 in lower case, passes.
  const struct {
    const char16_t* nc;
    bool accepted;
  } rows[] = {
      {u"00000002", true}, {u"00000002", false}, {u"00000001", false}, {u"0000000A", true},
      {u"00000000", false}, {u"1x", false},      {u"", false},         {u"0000000b", true},
  };
  for (const auto& row : rows) {
    // The object is new on each pass, so the highest count has to be kept outside it. The nonce is
    // used by no other test, which keeps their counts from interfering.
    SipAuthentication received = Credentials(u"full-form-nonce", row.nc);
    // This nonce was never passed to IssueNonce. The full form compares with the nonce the caller
    // names, so the count is the only thing that changes between rows.
    EXPECT_EQ(received.authAccepted(u"secret", u"INVITE", nullptr, u"pbx", u"full-form-nonce",
                                    u"sip:bob@pbx"),
              row.accepted)
        << platform::ToUtf8(CString(row.nc));
  }
}

}  // namespace
