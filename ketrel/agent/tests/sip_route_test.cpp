// Route sets from Record-Route, loose and strict routing inside a dialog, and
// the address a URI sends to.
#include "ketrel/agent/sip_route.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ketrel/message/sip_message.h"

namespace {

// Keeps just the low byte of each character, so two different wide texts could narrow to the same
// string. The texts compared in these tests are ASCII, where nothing is lost.
std::string Narrow(const CString& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text[i]);
  return out;
}

CString Wide(const std::string& text) {
  CString out;
  // The step through unsigned char stops a byte of 0x80 or more from being sign-extended where
  // char is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
  for (char c : text) out += static_cast<WCHAR>(static_cast<unsigned char>(c));
  return out;
}

std::vector<std::string> Narrow(const std::vector<CString>& texts) {
  std::vector<std::string> out;
  for (const CString& text : texts) out.push_back(Narrow(text));
  return out;
}

// A text to parse; nothing is sent to its addresses.
std::string Response(const std::string& record_routes) {
  // The argument is spliced in between Via and To as it stands, so each header line in it has to
  // bring its own CRLF. An empty string leaves a message without Record-Route.
  return "SIP/2.0 200 OK\r\n"
         "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n" +
         record_routes +
         "To: <sip:bob@127.0.0.1>;tag=b\r\n"
         "From: <sip:alice@127.0.0.1>;tag=a\r\n"
         "Call-ID: c1\r\n"
         "CSeq: 1 INVITE\r\n"
         "Content-Length: 0\r\n\r\n";
}

struct EntriesRow {
  const char* name;
  const char* headers;
  std::vector<std::string> entries;
};

// A comma separates entries just where it stands outside quotes and brackets: the one in "a, b"
// and the one in "p, <1>" split nothing. Blanks around a separating comma go, while the rest of an
// entry, quotes and parameters included, is expected unchanged.
TEST(RouteTest, RecordRouteEntriesKeepTheirOrderOverEveryHeader) {
  const EntriesRow rows[] = {
      {"none", "", {}},
      {"one", "Record-Route: <sip:p1.example.com;lr>\r\n", {"<sip:p1.example.com;lr>"}},
      {"two in one header",
       "Record-Route: <sip:p1;lr>, <sip:p2;lr>\r\n",
       {"<sip:p1;lr>", "<sip:p2;lr>"}},
      {"across headers",
       "Record-Route: <sip:p1;lr>\r\nRecord-Route: <sip:p2;lr>,<sip:p3>\r\n",
       {"<sip:p1;lr>", "<sip:p2;lr>", "<sip:p3>"}},
      {"header parameters and a quoted comma stay with their entry",
       "Record-Route: <sip:p1;lr>;x=\"a, b\", <sip:p2;lr>\r\n",
       {"<sip:p1;lr>;x=\"a, b\"", "<sip:p2;lr>"}},
      {"display names, quoted or not, stay with their entry",
       "Record-Route: \"p, <1>\" <sip:p1;lr>, Proxy Two <sip:p2;lr>;ftag=x\r\n",
       {"\"p, <1>\" <sip:p1;lr>", "Proxy Two <sip:p2;lr>;ftag=x"}},
  };
  for (const EntriesRow& row : rows) {
    SCOPED_TRACE(row.name);
    CSipMessage message;
    ASSERT_TRUE(message.Parse(Wide(Response(row.headers))));
    EXPECT_EQ(Narrow(ketrel::RecordRouteEntries(message.headers)), row.entries);
  }
  // A null header list counts as an empty route set, so a caller need not check for it first.
  EXPECT_TRUE(ketrel::RecordRouteEntries(nullptr).empty());
}

TEST(RouteTest, AnOverlongRouteSetIsCutAtItsBound) {
  std::string value = "Record-Route: ";
  // Ten entries more than the bound are written, all into one header, so the cut has to happen
  // inside a single value and not just between headers.
  for (int i = 0; i < ketrel::kMaxRouteEntries + 10; ++i) {
    if (i > 0) value += ",";
    value += "<sip:p" + std::to_string(i) + ";lr>";
  }
  CSipMessage message;
  ASSERT_TRUE(message.Parse(Wide(Response(value + "\r\n"))));
  const std::vector<CString> entries = ketrel::RecordRouteEntries(message.headers);
  // An assertion, because front() on an empty vector is undefined. Together with the check for p0
  // it shows that the surplus is dropped from the end: the first routes are the ones the request
  // meets first.
  ASSERT_EQ(static_cast<int>(entries.size()), ketrel::kMaxRouteEntries);
  EXPECT_EQ(Narrow(entries.front()), "<sip:p0;lr>");
}

struct RoutingRow {
  const char* name;
  std::vector<std::string> route_set;
  std::string request_uri;
  std::vector<std::string> routes;
  std::string next_hop;
};

// The choice hangs on the lr parameter of the first route alone. With p1 strict and p2 loose, p1
// leaves the set and becomes the Request-URI, p2 moves to the front, and the target is appended in
// angle brackets so that the last hop can still find it. With p1 loose, the set and the target
// stay as they are.
TEST(RouteTest, RequestsInsideADialogAreAddressedByTheRouteSet) {
  const std::string target = "sip:bob@192.0.2.4:5062";
  const RoutingRow rows[] = {
      {"no route set: straight to the remote target", {}, target, {}, target},
      {"loose first route: the target stays the Request-URI",
       {"<sip:p1.example.com;lr>", "<sip:p2.example.com;lr>"},
       target,
       {"<sip:p1.example.com;lr>", "<sip:p2.example.com;lr>"},
       "sip:p1.example.com;lr"},
      {"strict first route: it becomes the Request-URI and the target goes last",
       {"<sip:p1.example.com>", "<sip:p2.example.com;lr>"},
       "sip:p1.example.com",
       {"<sip:p2.example.com;lr>", "<" + target + ">"},
       "sip:p1.example.com"},
      {"a strict route alone",
       {"<sip:p1.example.com>"},
       "sip:p1.example.com",
       {"<" + target + ">"},
       "sip:p1.example.com"},
      {"a strict route with a display name holding brackets",
       {"\"edge <1>\" <sip:p1.example.com>", "\"two\" <sip:p2.example.com;lr>"},
       "sip:p1.example.com",
       {"\"two\" <sip:p2.example.com;lr>", "<" + target + ">"},
       "sip:p1.example.com"},
      {"a loose route with a display name",
       {"Edge <sip:p1.example.com;lr>"},
       target,
       {"Edge <sip:p1.example.com;lr>"},
       "sip:p1.example.com;lr"},
      {"a strict route's method and headers stay out of the Request-URI",
       {"<sip:p1.example.com;method=INVITE;maddr=127.0.0.9;ttl=2?Subject=x>"},
       "sip:p1.example.com;maddr=127.0.0.9;ttl=2",
       {"<" + target + ">"},
       "sip:p1.example.com;method=INVITE;maddr=127.0.0.9;ttl=2?Subject=x"},
  };
  for (const RoutingRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<CString> route_set;
    for (const std::string& entry : row.route_set) route_set.push_back(Wide(entry));
    const ketrel::DialogRouting routing = ketrel::RouteInDialog(Wide(target), route_set);
    EXPECT_EQ(Narrow(routing.requestUri), row.request_uri);
    EXPECT_EQ(Narrow(routing.routes), row.routes);
    // The next hop is the first route's URI in full, even where the Request-URI made from it was
    // trimmed: in the last row the method parameter and the Subject header are still here. Display
    // name and brackets are gone in both.
    EXPECT_EQ(Narrow(routing.nextHopUri), row.next_hop);
  }
}

struct RequestUriRow {
  const char* uri;
  const char* request_uri;
};

// RFC 3261 19.1.1: a Request-URI carries neither the method parameter nor
// headers; user, password, host, port, user, maddr, ttl, transport, lr and
// other parameters stay as written.
TEST(RouteTest, ARequestUriKeepsOnlyWhatItMayCarry) {
  const RequestUriRow rows[] = {
      {"sip:p1.example.com", "sip:p1.example.com"},
      {"sip:p1.example.com;method=INVITE", "sip:p1.example.com"},
      {"sip:p1.example.com;METHOD=bye;transport=tcp", "sip:p1.example.com;transport=tcp"},
      {"sip:p1.example.com;lr;transport=udp;method=REGISTER",
       "sip:p1.example.com;lr;transport=udp"},
      {"sip:p1.example.com:5070;user=ip;maddr=127.0.0.9;ttl=3;lr;x=Y;z",
       "sip:p1.example.com:5070;user=ip;maddr=127.0.0.9;ttl=3;lr;x=Y;z"},
      {"sip:p1.example.com?Subject=x&Route=%3Csip:e%3E", "sip:p1.example.com"},
      {"sip:p1.example.com;transport=tcp;method=INVITE?h=1", "sip:p1.example.com;transport=tcp"},
      {"sip:us;er?x@p1.example.com;methods=x", "sip:us;er?x@p1.example.com;methods=x"},
      {"sip:alice:secret@p1.example.com;method=INVITE", "sip:alice:secret@p1.example.com"},
      {"sips:[2001:db8::1]:5061;method=ACK;lr", "sips:[2001:db8::1]:5061;lr"},
      {"sip:p1.example.com;", "sip:p1.example.com;"},
  };
  for (const RequestUriRow& row : rows) {
    SCOPED_TRACE(row.uri);
    EXPECT_EQ(Narrow(ketrel::RequestUriOf(Wide(row.uri))), row.request_uri);
  }
}

struct AddressRow {
  const char* uri;
  bool ok;
  const char* host;
  int port;
};

TEST(RouteTest, AUriSendsToItsMaddrElseItsHost) {
  const AddressRow rows[] = {
      {"sip:bob@192.0.2.4", true, "192.0.2.4", 5060},
      {"sip:bob@192.0.2.4:5062;transport=udp", true, "192.0.2.4", 5062},
      {"sip:bob@example.com;maddr=127.0.0.9", true, "127.0.0.9", 5060},
      {"sip:p1.example.com:5070;lr;maddr=127.1.2.3", true, "127.1.2.3", 5070},
      {"sips:bob@[::1]:5061", true, "::1", 5061},
      {"tel:+15551234", false, "", 0},
      {"not a uri", false, "", 0},
  };
  for (const AddressRow& row : rows) {
    SCOPED_TRACE(row.uri);
    // Preset values that no row expects as a result, so a failed call that wrote to its outputs
    // would show. Callers can rely on host and port being unchanged after false.
    CString host(u"untouched");
    int port = -1;
    EXPECT_EQ(ketrel::AddressOfUri(Wide(row.uri), host, port), row.ok);
    if (row.ok) {
      EXPECT_EQ(Narrow(host), row.host);
      EXPECT_EQ(port, row.port);
    } else {
      EXPECT_EQ(Narrow(host), "untouched");
      EXPECT_EQ(port, -1);
    }
  }
}

}  // namespace
