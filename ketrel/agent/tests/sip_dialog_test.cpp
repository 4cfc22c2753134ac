// Dialog records, the dialog table and the tag generator.
#include "ketrel/agent/sip_dialog.h"

#include <gtest/gtest.h>

#include <set>

#include <string>

#include "ketrel/agent/sip_id_generator.h"
#include "ketrel/agent/tests/core_test_support.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "platform/base/time.h"

namespace core_test {
namespace {

// Each byte becomes one UTF-16 unit. The step through unsigned char matters where char is signed:
// byte 0xE9 would otherwise sign-extend to 0xFFE9 instead of 0x00E9.
CString WideText(const std::string& text) {
  CString out;
  for (char c : text) out += static_cast<WCHAR>(static_cast<unsigned char>(c));
  return out;
}

// RFC 3261 24.2 F5 (INVITE to Bob) with one Via, and F9 (200 OK from Bob).
const char kInvite[] =
    "INVITE sip:bob@192.0.2.4 SIP/2.0\n"
    "Via: SIP/2.0/UDP pc33.atlanta.com:5070;branch=z9hG4bKnashds8\n"
    "Max-Forwards: 68\n"
    "To: Bob <sip:bob@biloxi.com>\n"
    "From: Alice <sip:alice@atlanta.com>;tag=1928301774\n"
    "Call-ID: a84b4c76e66710\n"
    "CSeq: 314159 INVITE\n"
    "Contact: <sip:alice@pc33.atlanta.com>\n"
    "Content-Length: 0\n\n";
// To and From stand as in the request even though Bob sends this, so a client dialog must take its
// local party from From and its remote party from To. The Contact port 5062 occurs nowhere else in
// the message, which shows when an address came from there.
const char kOk[] =
    "SIP/2.0 200 OK\n"
    "Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8\n"
    "To: Bob <sip:bob@biloxi.com>;tag=a6c85cf\n"
    "From: Alice <sip:alice@atlanta.com>;tag=1928301774\n"
    "Call-ID: a84b4c76e66710\n"
    "CSeq: 314159 INVITE\n"
    "Contact: <sip:bob@192.0.2.4:5062>\n"
    "Content-Length: 0\n\n";

// Members are destroyed in reverse order, so table_ goes before conn_. A test may therefore end
// with a dialog still holding a use of conn_.
class DialogTableTest : public ::testing::Test {
 protected:
  CSipMessage Parse(const char* text) { return CSipMessage(WideText(Wire(text))); }

  RecordingConnection conn_;
  CSipDialogTable table_;
};

TEST_F(DialogTableTest, ServerSideTakesThePeerFromTheRequest) {
  CSipMessage invite(WideText(Wire(kInvite)));
  ASSERT_TRUE(invite.parsed);
  // Taken before Create and held to the end of the test, so the pointer that Find returns is used
  // entirely under the table's lock.
  CSipDialogTable::ScopedLock hold(table_);
  ASSERT_TRUE(table_.Create(u"a84b4c76e66710", u"b0b", u"1928301774", false, &invite, nullptr,
                            nullptr, &conn_));
  // The key is the Call-ID, the local tag and the remote tag run together: a84b4c76e66710, then
  // b0b, then 1928301774.
  CSipDialog* dialog = table_.Find(u"a84b4c76e66710b0b1928301774");
  ASSERT_NE(dialog, nullptr);
  // The request's CSeq counts for the side that sent it, so it lands in remoteCSeq, while -1 says
  // this side has no number yet.
  EXPECT_EQ(dialog->localCSeq, -1);
  EXPECT_EQ(dialog->remoteCSeq, 314159);
  // The remote target is the request's Contact.
  EXPECT_EQ(dialog->remoteTarget, u"sip:alice@pc33.atlanta.com");
  // The To as received, with this side's tag appended.
  EXPECT_EQ(dialog->localParty, u"Bob <sip:bob@biloxi.com>;tag=b0b");
  EXPECT_EQ(dialog->remoteParty, u"Alice <sip:alice@atlanta.com>;tag=1928301774");
  EXPECT_EQ(dialog->remoteHost, u"pc33.atlanta.com");
  // The port tells Via and Contact apart: both name the same host, but only the Via carries 5070,
  // and the Contact has no port at all.
  EXPECT_EQ(dialog->remotePort, 5070);
  EXPECT_EQ(dialog->GetConnection(), &conn_);
  // Create takes exactly one use of the connection for the new record.
  EXPECT_EQ(conn_.GetUseCount(), 1);
}

struct ClientRow {
  const char* name;
  const WCHAR* peer_address;
  const WCHAR* peer_port;
  const WCHAR* host;
  int port;
  const WCHAR* target;
};

// The peer's address is the transaction's (or the Contact's without one); the
// remote target is always the answer's Contact.
TEST_F(DialogTableTest, ClientSideTakesThePeerFromTheTransactionOrTheContact) {
  // An absent address, null or empty, makes the port argument irrelevant: the second row passes
  // 5080 and still gets the Contact's 5062. With an address present, an empty port or one beyond
  // 65535, such as 70000, falls back to 5060.
  const ClientRow rows[] = {
      {"from the Contact", nullptr, nullptr, u"192.0.2.4", 5062, u"sip:bob@192.0.2.4:5062"},
      {"empty address: from the Contact", u"", u"5080", u"192.0.2.4", 5062,
       u"sip:bob@192.0.2.4:5062"},
      {"address on 5060", u"192.0.2.9", u"5060", u"192.0.2.9", 5060, u"sip:bob@192.0.2.4:5062"},
      {"address without port", u"192.0.2.9", u"", u"192.0.2.9", 5060, u"sip:bob@192.0.2.4:5062"},
      {"address on another port", u"192.0.2.9", u"5080", u"192.0.2.9", 5080,
       u"sip:bob@192.0.2.4:5062"},
      {"IPv6 address", u"2001:db8::1", u"5080", u"2001:db8::1", 5080, u"sip:bob@192.0.2.4:5062"},
      {"port text that is no port", u"192.0.2.9", u"70000", u"192.0.2.9", 5060,
       u"sip:bob@192.0.2.4:5062"},
  };
  for (const ClientRow& row : rows) {
    CSipMessage ok(WideText(Wire(kOk)));
    ASSERT_TRUE(ok.parsed);
    CSipDialogTable::ScopedLock hold(table_);
    // This side sent the request, so the From tag is the local tag and comes first; the To tag is
    // the remote one. Each row uses the same three ids, so from the second row on Create replaces
    // the record of the row before.
    ASSERT_TRUE(table_.Create(u"a84b4c76e66710", u"1928301774", u"a6c85cf", true, &ok,
                              row.peer_address, row.peer_port, nullptr))
        << row.name;
    CSipDialog* dialog = table_.Find(u"a84b4c76e667101928301774a6c85cf");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->localCSeq, 314159) << row.name;
    EXPECT_EQ(dialog->remoteCSeq, -1) << row.name;
    EXPECT_EQ(dialog->localParty, u"Alice <sip:alice@atlanta.com>;tag=1928301774") << row.name;
    EXPECT_EQ(dialog->remoteParty, u"Bob <sip:bob@biloxi.com>;tag=a6c85cf") << row.name;
    EXPECT_EQ(dialog->remoteHost, row.host) << row.name;
    EXPECT_EQ(dialog->remotePort, row.port) << row.name;
    EXPECT_EQ(dialog->remoteTarget, row.target) << row.name;
  }
  // Seven rows under one key leave a single record.
  EXPECT_EQ(table_.GetCount(), 1);
}

TEST_F(DialogTableTest, WithoutAContactTheTargetIsThePeersAddress) {
  const std::string without = [] {
    std::string text = kOk;
    const size_t at = text.find("Contact:");
    // The + 1 takes the line's own newline too. Left behind, it would form an empty line, which
    // ends the headers before Content-Length.
    text.erase(at, text.find('\n', at) - at + 1);
    return text;
  }();
  CSipMessage ok(WideText(Wire(without.c_str())));
  ASSERT_TRUE(ok.parsed);
  CSipDialogTable::ScopedLock hold(table_);
  // The ids need not match those in the message; the key is built from the arguments, here c1l1r1.
  ASSERT_TRUE(table_.Create(u"c1", u"l1", u"r1", true, &ok, u"192.0.2.9", u"5080", nullptr));
  EXPECT_EQ(table_.Find(u"c1l1r1")->remoteTarget, u"sip:192.0.2.9:5080");
  // With neither a Contact nor a peer address, the target falls back to the URI in To, the remote
  // party of a client dialog.
  ASSERT_TRUE(table_.Create(u"c2", u"l2", u"r2", true, &ok, nullptr, nullptr, nullptr));
  EXPECT_EQ(table_.Find(u"c2l2r2")->remoteTarget, u"sip:bob@biloxi.com");
}

// The route set is the Record-Route of the dialog-creating message: in order
// for a request received, reversed for an answer to this side's request; the
// next hop is the first route's address, else the remote target's.
TEST_F(DialogTableTest, TheRouteSetComesFromRecordRouteInEachSidesOrder) {
  auto with_routes = [](const char* text) {
    std::string out = text;
    const size_t at = out.find("Call-ID:");
    // The two routes differ so that both order and parsing show: p1 has no port, while p2 has a
    // port and an maddr that names another host.
    out.insert(at,
               "Record-Route: <sip:p1.example.com;lr>\n"
               "Record-Route: <sip:p2.example.com:5070;lr;maddr=127.0.0.7>\n");
    return out;
  };
  const std::string invite_text = with_routes(kInvite);
  const std::string ok_text = with_routes(kOk);
  CSipMessage invite(WideText(Wire(invite_text.c_str())));
  CSipMessage ok(WideText(Wire(ok_text.c_str())));
  ASSERT_TRUE(invite.parsed);
  ASSERT_TRUE(ok.parsed);
  CSipDialogTable::ScopedLock hold(table_);
  ASSERT_TRUE(table_.Create(u"c1", u"l1", u"r1", false, &invite, nullptr, nullptr, nullptr));
  ASSERT_TRUE(table_.Create(u"c2", u"l2", u"r2", true, &ok, u"192.0.2.9", u"5080", nullptr));
  CSipDialog* server = table_.Find(u"c1l1r1");
  CSipDialog* client = table_.Find(u"c2l2r2");
  ASSERT_NE(server, nullptr);
  ASSERT_NE(client, nullptr);
  ASSERT_EQ(server->routeSet.size(), 2u);
  EXPECT_EQ(server->routeSet[0], u"<sip:p1.example.com;lr>");
  EXPECT_EQ(server->routeSet[1], u"<sip:p2.example.com:5070;lr;maddr=127.0.0.7>");
  ASSERT_EQ(client->routeSet.size(), 2u);
  EXPECT_EQ(client->routeSet[0], u"<sip:p2.example.com:5070;lr;maddr=127.0.0.7>");
  EXPECT_EQ(client->routeSet[1], u"<sip:p1.example.com;lr>");

  CString host;
  int port = 0;
  // p1 comes first on the server side and names no port, so the default 5060 is filled in.
  ASSERT_TRUE(server->GetNextHop(host, port));
  EXPECT_EQ(host, u"p1.example.com");
  EXPECT_EQ(port, 5060);
  ASSERT_TRUE(client->GetNextHop(host, port));
  EXPECT_EQ(host, u"127.0.0.7");
  EXPECT_EQ(port, 5070);
  // Without a route set the remote target (the Contact) is the next hop.
  client->routeSet.clear();
  ASSERT_TRUE(client->GetNextHop(host, port));
  EXPECT_EQ(host, u"192.0.2.4");
  EXPECT_EQ(port, 5062);
}

TEST_F(DialogTableTest, CreateRefusesMissingPartsAndReplacesAnEqualKey) {
  CSipMessage invite(WideText(Wire(kInvite)));
  // This request has a Call-ID but no From, To, CSeq or Contact to build a dialog from.
  CSipMessage bare(WideText(Wire("OPTIONS sip:x@y SIP/2.0\nCall-ID: z\n\n")));
  CSipDialogTable::ScopedLock hold(table_);
  // Each of these calls spoils one thing only: Call-ID, local tag, remote tag, a null message,
  // then the bare message. A refused call must leave no record behind.
  EXPECT_FALSE(table_.Create(u"", u"a", u"b", false, &invite, nullptr, nullptr, nullptr));
  EXPECT_FALSE(table_.Create(u"c", u"", u"b", false, &invite, nullptr, nullptr, nullptr));
  EXPECT_FALSE(table_.Create(u"c", u"a", u"", false, &invite, nullptr, nullptr, nullptr));
  EXPECT_FALSE(table_.Create(u"c", u"a", u"b", false, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(table_.Create(u"c", u"a", u"b", false, &bare, nullptr, nullptr, nullptr));
  EXPECT_EQ(table_.GetCount(), 0);

  ASSERT_TRUE(table_.Create(u"c", u"a", u"b", false, &invite, nullptr, nullptr, &conn_));
  ASSERT_TRUE(table_.Create(u"c", u"a", u"b", false, &invite, nullptr, nullptr, &conn_));
  // The first record went with its use of the connection.
  EXPECT_EQ(table_.GetCount(), 1);
  // The count would be 2 if the replaced record had kept its use.
  EXPECT_EQ(conn_.GetUseCount(), 1);
  EXPECT_TRUE(table_.ContainsTags(u"c", u"a", u"b"));
  EXPECT_TRUE(table_.RemoveTags(u"c", u"a", u"b"));
  // RemoveTags and Remove reach the same record, since c, a and b join to cab; the second removal
  // finds nothing and returns false.
  EXPECT_FALSE(table_.Remove(u"cab"));
  EXPECT_EQ(conn_.GetUseCount(), 0);
}

TEST_F(DialogTableTest, CSeqNumbersOnlyGrow) {
  CSipMessage invite(WideText(Wire(kInvite)));
  CSipDialogTable::ScopedLock hold(table_);
  ASSERT_TRUE(table_.Create(u"c", u"a", u"b", false, &invite, nullptr, nullptr, nullptr));
  // The rows build on each other, starting from -1. Text that is not wholly digits is ignored, so
  // "7 " with its trailing space does not raise 5 to 7. A number too large for int is held at
  // 2147483647, and that row must come last because nothing could raise the value after it.
  const struct {
    const WCHAR* text;
    int local;
  } rows[] = {{u"5", 5}, {u"4", 5}, {u"x", 5}, {u"", 5}, {u"7 ", 5}, {u"99999999999", 2147483647}};
  for (const auto& row : rows) {
    table_.RaiseLocalCSeq(u"cab", row.text);
    EXPECT_EQ(table_.Find(u"cab")->localCSeq, row.local);
  }
  // The remote number starts at the INVITE's 314159, so one less changes nothing and one more is
  // taken.
  table_.RaiseRemoteCSeq(u"cab", u"314158");
  EXPECT_EQ(table_.Find(u"cab")->remoteCSeq, 314159);
  table_.RaiseRemoteCSeq(u"cab", u"314160");
  EXPECT_EQ(table_.Find(u"cab")->remoteCSeq, 314160);
  table_.RaiseRemoteCSeq(u"absent", u"9");  // nothing to raise
}

TEST_F(DialogTableTest, ConnectionUsesFollowTheDialog) {
  // This local is destroyed before the fixture's table_, so the dialog has to let go of it within
  // the test, which RemoveAll does below.
  RecordingConnection other;
  CSipMessage invite(WideText(Wire(kInvite)));
  CSipDialogTable::ScopedLock hold(table_);
  ASSERT_TRUE(table_.Create(u"c", u"a", u"b", false, &invite, nullptr, nullptr, &conn_));
  // The use moves with the dialog: the old connection loses its one use and the new one gains it.
  EXPECT_TRUE(table_.SetConnection(u"cab", &other));
  EXPECT_EQ(conn_.GetUseCount(), 0);
  EXPECT_EQ(other.GetUseCount(), 1);
  EXPECT_FALSE(table_.SetConnection(u"absent", &conn_));
  table_.RemoveAll();
  EXPECT_EQ(other.GetUseCount(), 0);
  EXPECT_EQ(table_.GetCount(), 0);
}

TEST_F(DialogTableTest, KeysJoinCallIdAndTagsInTheirSidesOrder) {
  CSipMessage ok(WideText(Wire(kOk)));
  EXPECT_EQ(CSipDialogTable::MakeKey(u"id", u"l", u"r"), u"idlr");
  // True means this side sent the request, so the From tag is local and comes first; false swaps
  // the two tags. A null header set gives an empty key.
  EXPECT_EQ(CSipDialogTable::KeyOfMessage(ok.headers, true), u"a84b4c76e667101928301774a6c85cf");
  EXPECT_EQ(CSipDialogTable::KeyOfMessage(ok.headers, false), u"a84b4c76e66710a6c85cf1928301774");
  EXPECT_EQ(CSipDialogTable::KeyOfMessage(nullptr, true), u"");
}

TEST(IdGeneratorTest, ValuesAreNotForetoldByTheClockOrByEachOther) {
  platform::ManualClock clock;
  platform::SetClockForTesting(&clock);
  // The clock stands still from before both generators are built, so time cannot be what makes
  // their values differ.
  clock.SetTickMilliseconds(0x12345678);
  CSipIdGenerator first;
  CSipIdGenerator second;  // same tick: still other values
  std::set<uint64_t> seen;
  uint64_t ored = 0;
  // Starts with all bits set because AND can only clear them. A bit stuck at 1 would survive here,
  // and a bit stuck at 0 would leave a gap in ored.
  uint64_t anded = ~0ull;
  for (int i = 0; i < 64; ++i) {
    const uint64_t a = first.Next();
    const uint64_t b = second.Next();
    seen.insert(a);
    seen.insert(b);
    ored |= a;
    anded &= a;
  }
  // The clock is a local of this test, so it is unhooked before it goes out of scope.
  platform::SetClockForTesting(nullptr);
  // Two generators with 64 draws each give 128 values, and a single repeat within or between them
  // would shrink the set.
  EXPECT_EQ(seen.size(), 128u);
  // Every one of the 64 bits moves.
  EXPECT_EQ(ored, ~0ull);
  EXPECT_EQ(anded, 0u);
}

}  // namespace
}  // namespace core_test
