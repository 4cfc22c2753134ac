// Connections: counted uses and idleness on an injected tick, the manager's
// sweep, TCP sends (first one direct, later ones queued), the readable
// thresholds and the framing of messages read from a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "ketrel/support/ip_util.h"
#include "ketrel/support/str_ansi.h"
#include "platform/base/time.h"
#include "platform/net/winsock.h"

namespace {

using ketrel_test::LocalPort;
using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;
using ketrel_test::RecvTcp;
using ketrel_test::SendTcp;
using ketrel_test::TcpConnect;
using ketrel_test::TcpListener;
using ketrel_test::WaitForWaiting;

// Installs a manual clock for the whole process, so that time limits are tested to the millisecond
// without sleeping. TearDown takes it out while the fixture still exists, because the clock is a
// member and would otherwise be read after its destruction.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetClockForTesting(&clock_); }
  void TearDown() override { platform::SetClockForTesting(nullptr); }

  // Takes and releases one use at `tick`.
  void ReleaseAt(CSipConnection& connection, uint64_t tick) {
    // The tick has to be set before the release, since Release stamps the connection with the
    // current time.
    clock_.SetTickMilliseconds(tick);
    connection.AddUse();
    connection.Release();
  }

  platform::ManualClock clock_;
};

using ConnectionIdleTest = ClockTest;

// The limit is exclusive: 6000 - 1000 = 5000 is not idle yet and 6001 is. A current tick before
// the release counts by its distance, so 9000 to 4000 is still 5000 while 9000 to 3999 is 5001 and
// idle. A clock that jumps back therefore cannot keep a connection alive for good.
TEST_F(ConnectionIdleTest, IdleOnlyWithoutUseAndMoreThan5000MsAfterTheRelease) {
  struct Row {
    uint64_t released;
    DWORD now;
    bool idle;
  };
  const Row rows[] = {
      {1000, 1000, false}, {1000, 6000, false}, {1000, 6001, true},
      {9000, 4000, false}, {9000, 3999, true},  // the difference counts either way
  };
  for (const Row& row : rows) {
    // With a null manager nothing else owns or sweeps the connection, so it can live on the stack.
    CSipUdpConnection connection(nullptr, OwnLoopbackWide(), 5060);
    ReleaseAt(connection, row.released);
    EXPECT_EQ(connection.GetReleaseTick(), row.released);
    EXPECT_EQ(connection.IsIdle(row.now), row.idle) << row.released << " " << row.now;
  }
}

TEST_F(ConnectionIdleTest, AUseOrAnOpenSocketKeepsAConnection) {
  CSipUdpConnection used(nullptr, OwnLoopbackWide(), 5060);
  used.AddUse();
  EXPECT_FALSE(used.IsIdle(100000));

  int port = 0;
  SOCKET listener = TcpListener(port);
  SOCKET s = TcpConnect(port);
  CSipTcpConnection open(nullptr, OwnLoopbackWide(), port, s);
  // No use is held here; the open socket alone keeps the connection from being idle. The last
  // Release closes the socket, and after that the time limit decides.
  EXPECT_FALSE(open.IsIdle(100000));
  open.AddUse();
  open.Release();  // last use: the socket closes
  EXPECT_EQ(open.GetSocket(), INVALID_SOCKET);
  EXPECT_TRUE(open.IsIdle(100000));
  closesocket(listener);
}

using ManagerSweepTest = ClockTest;

// A host name is resolved by Connect (outside the locks a send may run
// under), once per transaction, and the sends that follow use the address.
TEST(UdpConnectionTest, ConnectResolvesTheNameOnceForTheSendsThatFollow) {
  CSipUdpConnection named(nullptr, u"localhost", 5060);
  // Until Connect has run, the send address is the name as given. An address in dotted form comes
  // through Connect unchanged, and an empty host makes Connect fail.
  EXPECT_EQ(named.GetSendAddress(), u"localhost");
  ASSERT_TRUE(named.Connect());
  EXPECT_EQ(named.GetSendAddress(), u"127.0.0.1");  // what "localhost" is
  CSipUdpConnection dotted(nullptr, u"127.0.0.5", 5060);
  ASSERT_TRUE(dotted.Connect());
  EXPECT_EQ(dotted.GetSendAddress(), u"127.0.0.5");
  CSipUdpConnection nameless(nullptr, u"", 5060);
  EXPECT_FALSE(nameless.Connect());
}

TEST_F(ManagerSweepTest, DeletesAReleasedConnectionAtTheFirstSweepAfter5000Ms) {
  CSipTcpConnManager manager(nullptr);
  // These are made with new and never deleted by the test: once registered they belong to the
  // manager, whose sweep deletes them.
  auto* released = new CSipUdpConnection(&manager, OwnLoopbackWide(), 5060);
  auto* held = new CSipUdpConnection(&manager, OwnLoopbackWide(), 5061);
  released->Register();
  held->Register();
  released->Register();  // once only
  EXPECT_TRUE(released->IsRegistered());
  EXPECT_EQ(manager.GetConnectionCount(), 2);
  held->AddUse();
  ReleaseAt(*released, 1000);

  // The last tick of this loop, 6000, is exactly 5000 after the release, so the connection must
  // survive all three sweeps and go at 6001. Sweep is called with the manager's lock held.
  for (uint64_t tick : {1000u, 3000u, 6000u}) {
    clock_.SetTickMilliseconds(tick);
    manager.Lock();
    manager.Sweep();
    manager.Unlock();
    EXPECT_TRUE(manager.Contains(released)) << tick;
  }
  clock_.SetTickMilliseconds(6001);
  manager.Lock();
  manager.Sweep();
  manager.Unlock();
  // The sweep has deleted the object, so the pointer now serves just as a value to look up and
  // must not be followed.
  EXPECT_FALSE(manager.Contains(released));
  EXPECT_TRUE(manager.Contains(held));
  EXPECT_EQ(manager.GetConnectionCount(), 1);
}

TEST_F(ManagerSweepTest, RequestsFromOnePeerShareOneDatagramConnectionUntilItIsIdle) {
  CSipTcpConnManager manager(nullptr);
  clock_.SetTickMilliseconds(1000);
  // AcquireUdp returns a connection that already carries a use for the caller, so each acquire
  // needs its own Release. A peer is the pair of host and port; a change in either gives another
  // connection.
  CSipUdpConnection* first = manager.AcquireUdp(OwnLoopbackWide(), 5070);
  CSipUdpConnection* again = manager.AcquireUdp(OwnLoopbackWide(), 5070);
  CSipUdpConnection* other_port = manager.AcquireUdp(OwnLoopbackWide(), 5071);
  CSipUdpConnection* other_host = manager.AcquireUdp(u"127.0.0.2", 5070);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other_port);
  EXPECT_NE(first, other_host);
  EXPECT_TRUE(first->IsRegistered());
  EXPECT_EQ(first->GetUseCount(), 2);  // one use per acquirer
  EXPECT_EQ(manager.GetConnectionCount(), 3);
  // Two acquirers, two releases: after the first one the count would still be 1 and the sweep
  // would keep the connection.
  first->Release();
  first->Release();
  other_port->Release();
  // other_host stays in use.

  clock_.SetTickMilliseconds(6001);
  manager.Lock();
  manager.Sweep();
  manager.Unlock();
  EXPECT_FALSE(manager.Contains(first));
  EXPECT_FALSE(manager.Contains(other_port));
  EXPECT_TRUE(manager.Contains(other_host));
  // A later request from the swept peer gets a connection of its own again.
  CSipUdpConnection* later = manager.AcquireUdp(OwnLoopbackWide(), 5070);
  EXPECT_TRUE(manager.Contains(later));
  // A count of 1 shows that nothing of the swept connection was carried over. The manager now
  // holds this one and other_host.
  EXPECT_EQ(later->GetUseCount(), 1);
  EXPECT_EQ(manager.GetConnectionCount(), 2);
  later->Release();
  other_host->Release();
}

// A dialog's next hop over TCP: an open registered connection to the address
// is shared; one without a socket (not connected, or closed) is not, and a new
// outgoing one is made, registered and left unconnected for its Connect.
TEST(ManagerStreamTest, AcquiringAStreamSharesAnOpenConnectionToTheAddressOnly) {
  CSipTcpConnManager manager(nullptr);
  int port = 0;
  SOCKET listener = TcpListener(port);
  ASSERT_NE(listener, INVALID_SOCKET);
  SOCKET s = TcpConnect(port);
  ASSERT_NE(s, INVALID_SOCKET);
  // The client end of the loopback connection stands in for an accepted socket here, since
  // AddAccepted just needs an open one. The use is taken by hand, because unlike the Acquire calls
  // AddAccepted is followed by an explicit AddUse.
  CSipTcpConnection* open = manager.AddAccepted(OwnLoopbackWide(), port, s);
  open->AddUse();

  CSipTcpConnection* shared = manager.AcquireTcp(OwnLoopbackWide(), port);
  EXPECT_EQ(shared, open);
  EXPECT_EQ(open->GetUseCount(), 2);
  CSipTcpConnection* other_port = manager.AcquireTcp(OwnLoopbackWide(), port + 1);
  EXPECT_NE(other_port, open);
  EXPECT_TRUE(other_port->IsRegistered());
  // Acquiring does no network work: the connection is registered and in use but has no socket
  // until its owner calls Connect.
  EXPECT_EQ(other_port->GetSocket(), INVALID_SOCKET);
  EXPECT_EQ(other_port->GetUseCount(), 1);
  // An unconnected one is not handed out again: each caller connects its own.
  CSipTcpConnection* again = manager.AcquireTcp(OwnLoopbackWide(), port + 1);
  EXPECT_NE(again, other_port);
  EXPECT_EQ(manager.GetConnectionCount(), 3);

  shared->Release();
  open->Release();  // last use: the socket closes
  ASSERT_EQ(open->GetSocket(), INVALID_SOCKET);
  // The closed connection to this address may still be registered, waiting for a sweep, but it
  // must not be handed out again. What decides is the open socket and not the matching address.
  CSipTcpConnection* after_close = manager.AcquireTcp(OwnLoopbackWide(), port);
  EXPECT_NE(after_close, open);
  // The new one connects to the listener.
  EXPECT_TRUE(after_close->Connect());
  SOCKET accepted = accept(listener, nullptr, nullptr);
  EXPECT_NE(accepted, INVALID_SOCKET);
  if (accepted != INVALID_SOCKET) closesocket(accepted);
  after_close->Release();
  other_port->Release();
  again->Release();
  closesocket(listener);
}

// An accepted stream and the peer's end of it.
class StreamPair {
 public:
  // The listener's backlog completes the peer's connect, so it can come before accept on the same
  // thread. The accepted socket is made non-blocking because ReadMessage has to return when no
  // more bytes are there. The connection has no manager, so the test itself drives reading and
  // flushing.
  StreamPair() {
    int port = 0;
    listener_ = TcpListener(port);
    peer_ = TcpConnect(port);
    SOCKET accepted = accept(listener_, nullptr, nullptr);
    CIPv6Util::setBlocking(accepted, false);
    connection_ = std::make_unique<CSipTcpConnection>(nullptr, OwnLoopbackWide(), port, accepted);
  }
  ~StreamPair() {
    connection_.reset();
    if (peer_ != INVALID_SOCKET) closesocket(peer_);
    closesocket(listener_);
  }
  CSipTcpConnection& connection() { return *connection_; }
  SOCKET peer() const { return peer_; }
  // The handle is reset after closing so that the destructor does not close it a second time.
  void ClosePeer() {
    closesocket(peer_);
    peer_ = INVALID_SOCKET;
  }

  // Sends the bytes and waits until they wait at the connection's socket.
  void Feed(const std::string& bytes) {
    // Waiting for the bytes keeps the reads that follow from racing with the loopback delivery. A
    // failed ASSERT in here leaves just Feed, not the test that called it.
    ASSERT_TRUE(SendTcp(peer_, bytes));
    ASSERT_TRUE(WaitForWaiting(connection_->GetSocket(), static_cast<int>(bytes.size())));
  }
  // Reads messages until nothing more is complete.
  std::vector<std::string> ReadAll(CSipTcpConnection::ReadResult* last = nullptr) {
    // Any result other than a whole message ends the loop, and `last` tells the caller which one
    // it was: pending, closed or an error. Messages are copied by the returned length, since they
    // may contain NUL bytes.
    std::vector<std::string> messages;
    std::string out;
    for (;;) {
      int length = 0;
      CSipTcpConnection::ReadResult result = connection_->ReadMessage(out, length);
      if (result != CSipTcpConnection::ReadResult::kMessage) {
        if (last != nullptr) *last = result;
        return messages;
      }
      messages.emplace_back(out.data(), static_cast<size_t>(length));
    }
  }

 private:
  SOCKET listener_;
  SOCKET peer_;
  std::unique_ptr<CSipTcpConnection> connection_;
};

const std::string kOptions = "OPTIONS sip:bob@pbx SIP/2.0\r\nCall-ID: a1\r\n\r\n";
const std::string kMessage =
    "MESSAGE sip:bob@pbx SIP/2.0\r\nCall-ID: a2\r\nContent-Length: 5\r\n\r\nhello";

TEST(TcpFramingTest, ReadsWholeMessagesFromTheStream) {
  struct Row {
    const char* name;
    std::vector<std::string> segments;
    std::vector<std::string> expected;
  };
  const std::string lower =
      "MESSAGE sip:b SIP/2.0\r\ncontent-length: 3\r\n\r\nabc";
  const std::string compact = "MESSAGE sip:b SIP/2.0\r\nl:2\r\n\r\nxy";
  std::string long_header = "INVITE sip:b SIP/2.0\r\n";
  // 40 lines of about 947 bytes make a block of roughly 37 KiB, far more than an ordinary read but
  // still below the 64 KiB at which an unfinished header block is refused.
  for (int i = 0; i < 40; ++i) {
    long_header += "Record-Route: <sip:proxy" + std::to_string(i) + ".example.net;lr;x=" +
                   std::string(900, 'r') + ">\r\n";
  }
  long_header += "Content-Length: 2\r\n\r\nok";
  // Segments are fed one by one and read in between, so a message cut in two must survive in the
  // connection's buffer. In the row with the short tail just "lo" arrives last: 2 waiting bytes
  // are below the threshold of 10, and the connection is readable only because the rest is already
  // buffered. The two rows with a second message in the same segment show that a wrong cut would
  // spoil the next message too.
  const Row rows[] = {
      {"header only without Content-Length", {kOptions}, {kOptions}},
      {"CR and LF in front are skipped", {"\r\n\r\n\n" + kOptions}, {kOptions}},
      {"body of the Content-Length", {kMessage}, {kMessage}},
      {"two messages in one segment", {kMessage + kOptions}, {kMessage, kOptions}},
      {"header split across segments", {kOptions.substr(0, 12), kOptions.substr(12)}, {kOptions}},
      {"body tail shorter than the readable threshold",
       {kMessage.substr(0, kMessage.size() - 2), kMessage.substr(kMessage.size() - 2)},
       {kMessage}},
      {"header names in any case and the compact form", {lower + compact}, {lower, compact}},
      {"Content-Length 0", {"BYE sip:b SIP/2.0\r\nContent-Length: 0\r\n\r\n"},
       {"BYE sip:b SIP/2.0\r\nContent-Length: 0\r\n\r\n"}},
      {"header block of tens of KiB, as proxies send", {long_header}, {long_header}},
      // The head is cut where the message parser ends it.
      {"lines of blanks before the start line are skipped", {" \t\r\n\r\n" + kMessage},
       {kMessage}},
      {"a line of CRs is no empty line",
       {"MESSAGE sip:b SIP/2.0\r\nl: 2\r\n\r\r\n\r\nxy" + kOptions},
       {"MESSAGE sip:b SIP/2.0\r\nl: 2\r\n\r\r\n\r\nxy", kOptions}},
      {"a blank-led line after the start line is a header of its own",
       {"MESSAGE sip:b SIP/2.0\r\n l: 2\r\n\r\nxy" + kOptions},
       {"MESSAGE sip:b SIP/2.0\r\n l: 2\r\n\r\nxy", kOptions}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StreamPair pair;
    std::vector<std::string> got;
    for (const std::string& segment : row.segments) {
      pair.Feed(segment);
      EXPECT_TRUE(pair.connection().IsReadable());
      // Reading after every segment, not once at the end, is what puts the split points to the
      // test.
      for (std::string& message : pair.ReadAll()) got.push_back(message);
    }
    EXPECT_EQ(got, row.expected);
  }
}

TEST(TcpFramingTest, NulBytesAreKeptAndCountTowardTheBody) {
  using namespace std::string_literals;
  // The s suffix keeps the length of the literal; built from a plain char pointer the string would
  // end at its first NUL.
  const std::string nul_header =
      "MESSAGE sip:b SIP/2.0\r\nTo: \"a\0b\" <sip:b>\r\nContent-Length: 3\r\n\r\na\0b"s;
  const std::string nul_body =
      "MESSAGE sip:b SIP/2.0\r\nContent-Length: 8\r\n\r\n\0\0x\0\0y\0\0"s;
  // The body has 8 bytes, so leaving out the last 5 puts two NULs and the x into the first
  // segment, and the second one begins with a NUL. A reader that measured its buffer by the
  // terminating NUL would lose the count here.
  const size_t in_body = nul_body.size() - 5;
  const struct {
    const char* name;
    std::vector<std::string> segments;
    std::vector<std::string> expected;
  } rows[] = {
      {"NUL in a header and in the body", {nul_header + kOptions}, {nul_header, kOptions}},
      {"body of NULs split between NULs",
       {nul_body.substr(0, in_body), nul_body.substr(in_body) + kOptions},
       {nul_body, kOptions}},
      {"split right after the header block",
       {nul_body.substr(0, nul_body.size() - 8), nul_body.substr(nul_body.size() - 8)},
       {nul_body}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StreamPair pair;
    std::vector<std::string> got;
    for (const std::string& segment : row.segments) {
      pair.Feed(segment);
      for (std::string& message : pair.ReadAll()) got.push_back(message);
    }
    EXPECT_EQ(got, row.expected);
  }
}

TEST(TcpFramingTest, ContentLengthIsFoundAfterANulInTheHeaderBlock) {
  using namespace std::string_literals;
  const std::string header = "A sip:b SIP/2.0\r\nTo: \"\0\" <sip:b>\r\nContent-Length: 6\r\n\r\n"s;
  // The size is passed along because the header contains a NUL before the Content-Length line. In
  // the second call the first 5 bytes hold no such line, and the search must not look past them at
  // the 6 that follows.
  EXPECT_EQ(CSipTcpConnection::GetContentLength(header.data(), header.size()), 6);
  EXPECT_EQ(CSipTcpConnection::GetContentLength(header.data(), 5), 0);
}

TEST(TcpFramingTest, UnframeableInputClosesTheConnection) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  // "INVITE " and 66000 characters exceed 65536 bytes without an empty line. 99999999999 does not
  // even fit into 32 bits, so the length must be recognised as too large and not wrap into a small
  // one.
  const Row rows[] = {
      {"header block of 64 KiB without its end", "INVITE " + std::string(66000, 'x')},
      {"Content-Length above the limit",
       "MESSAGE sip:b SIP/2.0\r\nContent-Length: 99999999999\r\n\r\nabc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StreamPair pair;
    pair.Feed(row.bytes);
    CSipTcpConnection::ReadResult last;
    EXPECT_TRUE(pair.ReadAll(&last).empty());
    // Without a usable end of the message nobody can tell where the next one starts, so the stream
    // cannot be picked up again and the connection is closed at once.
    EXPECT_EQ(last, CSipTcpConnection::ReadResult::kError);
    EXPECT_EQ(pair.connection().LastError(), WSAEMSGSIZE);
    EXPECT_EQ(pair.connection().GetSocket(), INVALID_SOCKET);
    EXPECT_EQ(RecvTcp(pair.peer(), 1), "");  // the peer sees the close
  }
}

TEST(TcpFramingTest, PeerCloseIsReportedAndPartialTextDropped) {
  StreamPair pair;
  // 15 bytes are enough to make the connection read but do not finish the start line, so the first
  // result is pending. After the peer's close the same bytes must not come out as a message.
  pair.Feed(kOptions.substr(0, 15));
  CSipTcpConnection::ReadResult last;
  EXPECT_TRUE(pair.ReadAll(&last).empty());
  EXPECT_EQ(last, CSipTcpConnection::ReadResult::kPending);
  pair.ClosePeer();
  EXPECT_TRUE(pair.ReadAll(&last).empty());
  EXPECT_EQ(last, CSipTcpConnection::ReadResult::kClosed);
}

// An accepted connection whose socket holds little, so that a peer that stops
// reading fills it quickly.
SOCKET SmallBufferPair(SOCKET listener, SOCKET& peer) {
  // The buffers are kept small at both ends, since data the peer does not read first fills its
  // receive buffer and then this side's send buffer. The accepted socket is non-blocking, so a
  // full buffer stops a send at once instead of holding the thread. The caller closes the peer,
  // which comes back through the reference.
  int small = 4096;
  peer = TcpConnect(LocalPort(listener));
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
  SOCKET accepted = accept(listener, nullptr, nullptr);
  setsockopt(accepted, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
  CIPv6Util::setBlocking(accepted, false);
  return accepted;
}

// 4 << 20 is 4194304 filler characters, about a thousand times the 4096 byte buffers, so one flush
// cannot get rid of it. The text is built once and shared by reference.
const std::u16string& BigText() {
  static const std::u16string text =
      u"MESSAGE sip:b SIP/2.0\r\nX-Fill: " + std::u16string(4 << 20, u'f') + u"\r\n\r\n";
  return text;
}

TEST_F(ClockTest, APeerThatStopsReadingIsDroppedAfterTheSendTimeOutWithoutAnyWait) {
  int port = 0;
  SOCKET listener = TcpListener(port);
  SOCKET peer = INVALID_SOCKET;
  clock_.SetTickMilliseconds(1000);
  CSipTcpConnection connection(nullptr, OwnLoopbackWide(), port, SmallBufferPair(listener, peer));
  ASSERT_TRUE(connection.Send(BigText().c_str(), nullptr, 0));
  // FlushOne returns true when it had a block to work on, even if just a part of it went out. The
  // rest stays at the head of the queue, and the connection counts as blocked.
  EXPECT_TRUE(connection.FlushOne());  // takes what fits and returns
  EXPECT_TRUE(connection.IsSendBlocked());
  clock_.SetTickMilliseconds(1000 + CSipTcpConnection::kSendTimeoutMs);
  // Exactly kSendTimeoutMs after the blocked flush the connection is still kept; one millisecond
  // later it is dropped. The flush that drops it also returns true, and the unsent rest goes with
  // the socket, which leaves the queue empty.
  EXPECT_TRUE(connection.FlushOne());
  EXPECT_NE(connection.GetSocket(), INVALID_SOCKET);  // not yet
  clock_.SetTickMilliseconds(1001 + CSipTcpConnection::kSendTimeoutMs);
  EXPECT_TRUE(connection.FlushOne());
  EXPECT_EQ(connection.GetSocket(), INVALID_SOCKET);
  EXPECT_EQ(connection.LastError(), WSAETIMEDOUT);
  EXPECT_FALSE(connection.IsSendBlocked());
  EXPECT_EQ(connection.QueuedBlocks(), 0);
  closesocket(peer);
  closesocket(listener);
}

TEST(TcpSendTest, AStuckPeerNeverHoldsTheManagersLock) {
  int port = 0;
  SOCKET listener = TcpListener(port);
  SOCKET peer = INVALID_SOCKET;
  CSipTcpConnManager manager(nullptr);
  CSipTcpConnection* connection =
      manager.AddAccepted(OwnLoopbackWide(), port, SmallBufferPair(listener, peer));
  // The use is taken before the thread starts. It also keeps the count from reaching 0 in the loop
  // below, where a last Release would close the socket.
  connection->AddUse();
  ASSERT_TRUE(manager.StartThread());
  ASSERT_TRUE(connection->Send(BigText().c_str(), nullptr, 0));
  while (!connection->IsSendBlocked()) std::this_thread::yield();
  // Uses, queries and further sends go on while the peer reads nothing.
  for (int i = 0; i < 20; ++i) {
    // If the manager's thread waited for the peer while it held its lock, these calls would be
    // stuck behind it. The sends succeed because they just queue their blocks behind the big one.
    connection->AddUse();
    connection->Release();
    EXPECT_EQ(manager.GetConnectionCount(), 1);
    EXPECT_TRUE(connection->Send(u"OPTIONS sip:b SIP/2.0\r\n\r\n", nullptr, 0));
  }
  // The thread has to stop although a block is still unsent and the peer will never read it.
  EXPECT_TRUE(manager.StopThread());
  connection->Release();
  closesocket(peer);
  closesocket(listener);
}

TEST(TcpSendTest, ConnectOpensTheSocketSoThatTheFirstSendOnlyQueues) {
  int port = 0;
  SOCKET listener = TcpListener(port);
  CSipTcpConnection connection(nullptr, OwnLoopbackWide(), port, INVALID_SOCKET);
  ASSERT_TRUE(connection.Connect());
  ASSERT_NE(connection.GetSocket(), INVALID_SOCKET);
  EXPECT_TRUE(connection.Connect());  // once
  ASSERT_TRUE(connection.Send(u"OPTIONS sip:b SIP/2.0\r\n\r\n", nullptr, 0));
  // A queue of one block after Send shows that it wrote nothing itself. FlushOne may run before
  // accept, because the listener's backlog has already completed the connection and the system
  // holds the bytes.
  EXPECT_EQ(connection.QueuedBlocks(), 1);
  EXPECT_TRUE(connection.FlushOne());
  SOCKET peer = accept(listener, nullptr, nullptr);
  const std::string sent = "OPTIONS sip:b SIP/2.0\r\n\r\n";
  EXPECT_EQ(RecvTcp(peer, sent.size()), sent);
  // The test counts on nothing listening at port 1 of the loopback address, so that the connect is
  // refused.
  CSipTcpConnection refused(nullptr, OwnLoopbackWide(), 1, INVALID_SOCKET);
  EXPECT_FALSE(refused.Connect());
  closesocket(peer);
  closesocket(listener);
}

TEST_F(ManagerSweepTest, APeersCloseClosesTheAcceptedConnectionAndTheSweepDeletesIt) {
  // The clock stays at this tick for the whole test. The sweep at the end thus deletes the
  // connection without any further waiting time after the peer's close.
  clock_.SetTickMilliseconds(100000);
  int port = 0;
  SOCKET listener = TcpListener(port);
  SOCKET peer = TcpConnect(port);
  SOCKET accepted = accept(listener, nullptr, nullptr);
  CIPv6Util::setBlocking(accepted, false);
  CSipTcpConnManager manager(nullptr);
  CSipTcpConnection* connection = manager.AddAccepted(OwnLoopbackWide(), port, accepted);
  closesocket(peer);
  std::string buffer;
  // The peer's close takes a moment to arrive, so several passes may find nothing. The bound of
  // 1000 turns a close that is never noticed into a failed check instead of an endless loop.
  for (int pass = 0; pass < 1000 && connection->GetSocket() != INVALID_SOCKET; ++pass) {
    manager.Lock();
    manager.RecvMessages(buffer);
    manager.Unlock();
    std::this_thread::yield();
  }
  EXPECT_EQ(connection->GetSocket(), INVALID_SOCKET);
  manager.Lock();
  manager.Sweep();
  manager.Unlock();
  EXPECT_EQ(manager.GetConnectionCount(), 0);
  closesocket(listener);
}

TEST_F(ManagerSweepTest, AnAcceptedConnectionSilentWithoutAWholeMessageIsClosedAndDeleted) {
  clock_.SetTickMilliseconds(1000);
  int port = 0;
  SOCKET listener = TcpListener(port);
  SOCKET peer = TcpConnect(port);
  SOCKET accepted = accept(listener, nullptr, nullptr);
  CIPv6Util::setBlocking(accepted, false);
  CSipTcpConnManager manager(nullptr);
  CSipTcpConnection* connection = manager.AddAccepted(OwnLoopbackWide(), port, accepted);
  ASSERT_TRUE(SendTcp(peer, "INVITE sip:b SIP/2.0\r\nVia: SIP/2.0/TCP"));
  // 10 waiting bytes are the threshold at which the manager reads from a connection, so the pass
  // below is sure to take something in.
  ASSERT_TRUE(WaitForWaiting(accepted, 10));
  // The tick moves on before the read, so that the silence is measured from this activity at 2000
  // and not from the accept at 1000.
  clock_.SetTickMilliseconds(2000);
  std::string buffer;
  manager.Lock();
  manager.RecvMessages(buffer);  // part of a message: the last activity
  manager.Unlock();
  // The first tick is exactly at the limit, which does not close yet. The second lies before the
  // last activity: taken as a plain unsigned difference, 100 - 2000 would wrap to a huge silence
  // and the connection would be closed wrongly.
  for (uint64_t tick : {2000u + CSipTcpConnection::kOpenIdleMs, 100u}) {
    clock_.SetTickMilliseconds(tick);
    manager.Lock();
    manager.Sweep();
    manager.Unlock();
    EXPECT_TRUE(manager.Contains(connection)) << tick;
  }
  connection->AddUse();  // a use keeps it
  // The silence is now one millisecond over the limit, so the use is the one thing that keeps the
  // connection through this sweep.
  clock_.SetTickMilliseconds(2001 + CSipTcpConnection::kOpenIdleMs);
  manager.Lock();
  manager.Sweep();
  manager.Unlock();
  EXPECT_TRUE(manager.Contains(connection));
  manager.Lock();
  connection->Release();  // closes the socket: a plain idle connection now
  manager.Unlock();
  // The release happened at 2001 + kOpenIdleMs, so 6001 ms have passed, more than the 5000 a
  // closed connection is kept after its last use.
  clock_.SetTickMilliseconds(8002 + CSipTcpConnection::kOpenIdleMs);
  manager.Lock();
  manager.Sweep();
  manager.Unlock();
  EXPECT_EQ(manager.GetConnectionCount(), 0);
  EXPECT_EQ(RecvTcp(peer, 1), "");  // the peer sees the close
  closesocket(peer);
  closesocket(listener);
}

TEST_F(ManagerSweepTest, AnUnusedOpenAcceptedConnectionGoesAtTheSweepAfterItsSilence) {
  clock_.SetTickMilliseconds(1000);
  int port = 0;
  SOCKET listener = TcpListener(port);
  SOCKET peer = TcpConnect(port);
  SOCKET accepted = accept(listener, nullptr, nullptr);
  CIPv6Util::setBlocking(accepted, false);
  CSipTcpConnManager manager(nullptr);
  manager.AddAccepted(OwnLoopbackWide(), port, accepted);
  // Nothing was ever received, so the silence runs from the accept at 1000 and is one millisecond
  // over the limit. A single sweep closes the socket and deletes the connection, with no second
  // wait for the idle time.
  clock_.SetTickMilliseconds(1001 + CSipTcpConnection::kOpenIdleMs);
  manager.Lock();
  manager.Sweep();
  manager.Unlock();
  EXPECT_EQ(manager.GetConnectionCount(), 0);
  EXPECT_EQ(RecvTcp(peer, 1), "");
  closesocket(peer);
  closesocket(listener);
}

TEST(TcpFramingTest, ContentLengthOfAHeaderBlock) {
  struct Row {
    const char* header;
    int length;
  };
  // 0 stands for no body: the header is missing, negative, not made of digits alone ("12abc" is
  // not 12) or stands behind the empty line, where it is body text. -1 means too large; 1048577 is
  // one above 1 MiB. A folded value is joined before it is read, so "Content-Length:" with "  7"
  // on the next line gives 7, while a blank-led line right after the start line is taken as a
  // header.
  const Row rows[] = {
      {"A sip:b SIP/2.0\r\nContent-Length: 12\r\n\r\n", 12},
      {"A sip:b SIP/2.0\r\nContent-Length:7\r\n\r\n", 7},
      {"A sip:b SIP/2.0\r\nCONTENT-LENGTH : 4\r\n\r\n", 4},
      {"A sip:b SIP/2.0\r\nl: 9\r\n\r\n", 9},
      {"A sip:b SIP/2.0\r\nX-Content-Length: 9\r\n\r\n", 0},
      {"A sip:b SIP/2.0\r\nSubject: Content-Length: 9\r\n\r\n", 0},
      {"A sip:b SIP/2.0\r\nContent-Length: -5\r\n\r\n", 0},
      {"A sip:b SIP/2.0\r\nContent-Length: abc\r\n\r\n", 0},
      {"A sip:b SIP/2.0\r\n\r\n", 0},
      {"A sip:b SIP/2.0\r\nContent-Length: 1048577\r\n\r\n", -1},
      // Read as the parser reads it: folded lines joined, digits only.
      {"A sip:b SIP/2.0\r\nContent-Length:\r\n  7\r\n\r\n", 7},
      {"A sip:b SIP/2.0\r\nContent-Length: 12abc\r\n\r\n", 0},
      {"A sip:b SIP/2.0\r\nVia: a\r\n b\r\nl:\t3 \r\n\r\n", 3},
      {"\r\n \r\nA sip:b SIP/2.0\r\n l: 4\r\n\r\n", 4},
      {"A sip:b SIP/2.0\r\n\r\nl: 4\r\n\r\n", 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CSipTcpConnection::GetContentLength(row.header), row.length) << row.header;
  }
}

TEST(TcpReadableTest, TenBytesWaitingOrTwentyBufferedMakeAConnectionReadable) {
  StreamPair pair;
  EXPECT_FALSE(pair.connection().IsReadable());
  // 9 bytes stay below the threshold of 10 waiting bytes, and the single byte fed next reaches it.
  // Nothing is read in this test, so the bytes all stay at the socket and add up.
  pair.Feed("123456789");
  EXPECT_FALSE(pair.connection().IsReadable());
  pair.Feed("0");
  EXPECT_TRUE(pair.connection().IsReadable());
  pair.Feed("123456789");
  EXPECT_TRUE(pair.connection().IsReadable());  // 19 waiting

  // The same 19 bytes are still waiting, but a connection detached from its manager no longer
  // reports itself readable.
  pair.connection().DetachFromManager();
  EXPECT_FALSE(pair.connection().IsReadable());
}

// No send waits for the peer: the first one connects without waiting for the
// outcome and queues its block like every later one.
TEST(TcpSendTest, EverySendIsQueuedForTheManagerAndTheFirstConnects) {
  int port = 0;
  SOCKET listener = TcpListener(port, OwnLoopback(4));
  CSipTcpConnection connection(nullptr, OwnLoopbackWide(4), port, INVALID_SOCKET);
  EXPECT_EQ(connection.GetLocalPort(), 0);
  const char body[] = "v=0\r\n";
  ASSERT_TRUE(connection.Send(u"INVITE sip:b SIP/2.0\r\n\r\n", body, 5));
  ASSERT_NE(connection.GetSocket(), INVALID_SOCKET);
  // The given length counts and not the text: of "xyz" just 2 bytes are sent, as the expected
  // stream shows.
  ASSERT_TRUE(connection.Send(u"BYE sip:b SIP/2.0\r\n\r\n", "xyz", 2));
  EXPECT_EQ(connection.QueuedBlocks(), 2);
  // accept returns once the connect has completed, so the flushes after it do not meet a
  // connection still under way, which would hold its blocks back.
  SOCKET peer = accept(listener, nullptr, nullptr);
  EXPECT_TRUE(connection.FlushOne());
  EXPECT_TRUE(connection.FlushOne());
  // The third call finds the queue empty. The 52 bytes read next are 24 + 5 for the INVITE with
  // its body and 21 + 2 for the BYE, in the order of the sends.
  EXPECT_FALSE(connection.FlushOne());
  EXPECT_EQ(RecvTcp(peer, 52), "INVITE sip:b SIP/2.0\r\n\r\nv=0\r\nBYE sip:b SIP/2.0\r\n\r\nxy");

  CSipTcpConnection refused(nullptr, OwnLoopbackWide(4), 1, INVALID_SOCKET);
  EXPECT_FALSE(refused.Send(u"OPTIONS sip:b SIP/2.0\r\n\r\n", nullptr, 0));
  EXPECT_EQ(refused.LastError(), WSAECONNREFUSED);
  closesocket(peer);
  closesocket(listener);
}

// A connect still under way holds its blocks back; the manager's pass sends them
// once it is connected, or drops them and closes the connection when it fails.
TEST(TcpSendTest, BlocksWaitForAConnectUnderWayAndGoWithAFailedOne) {
  // A listener with a backlog of 0 that never accepts drops the SYNs after its
  // one waiting connection, so a connect to it stays under way.
  int port = 0;
  SOCKET listener = TcpListener(port, OwnLoopback(5), 0);
  SOCKET filler = TcpConnect(port, OwnLoopback(5));
  ASSERT_NE(filler, INVALID_SOCKET);
  CSipTcpConnManager manager(nullptr);
  auto* connection = new CSipTcpConnection(&manager, OwnLoopbackWide(5), port, INVALID_SOCKET);
  // The use is taken before the connection is registered, so no sweep of the manager can find it
  // without one.
  connection->AddUse();
  connection->Register();
  ASSERT_TRUE(connection->Send(u"OPTIONS sip:b SIP/2.0\r\n\r\n", nullptr, 0));
  ASSERT_TRUE(connection->IsConnecting());
  // False here means that nothing could be sent yet: the block is kept, as the count of 1 shows,
  // because the connect has no outcome.
  EXPECT_FALSE(connection->FlushOne());
  EXPECT_EQ(connection->QueuedBlocks(), 1);
  ASSERT_TRUE(manager.StartThread());
  // The listener goes: the SYN sent again meets a refusal, and the manager's
  // pass closes the connection and drops its block.
  closesocket(listener);
  // This test runs on real time, since it is the system that repeats the SYN, and that can take
  // seconds. The deadline of 30 seconds ends the loop if the refusal never comes, and each Wake
  // prompts the manager to look again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (connection->GetSocket() != INVALID_SOCKET && std::chrono::steady_clock::now() < deadline) {
    manager.Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(connection->GetSocket(), INVALID_SOCKET);
  EXPECT_EQ(connection->QueuedBlocks(), 0);
  EXPECT_EQ(connection->LastError(), WSAECONNREFUSED);
  EXPECT_TRUE(connection->ConnectFailed());
  // Nothing listens any more: a later send's connect is refused.
  EXPECT_FALSE(connection->Send(u"OPTIONS sip:b SIP/2.0\r\n\r\n", nullptr, 0));
  // The manager's thread is stopped before the last use goes, so the test is alone with the
  // connection while it cleans up.
  manager.StopThread();
  connection->Release();
  closesocket(filler);
}

TEST(TcpSendTest, AQueuedBlockGoesOutWholeWithItsNulBytes) {
  using namespace std::string_literals;
  StreamPair pair;
  const std::string body = "\0a\0\0b\0"s;
  ASSERT_TRUE(pair.connection().Send(u"MESSAGE sip:b SIP/2.0\r\n\r\n", body.data(),
                                     static_cast<int>(body.size())));
  // The text is built from a counted string, so the NUL in the To header is part of the CString.
  // The block must be made from that length, since measuring it again up to a NUL would cut the
  // header and the body behind it.
  const CString text(u"SIP/2.0 405 No\r\nTo: \"a\0b\" <sip:b>\r\n\r\n"s);
  ASSERT_TRUE(pair.connection().Send(text, body.data(), static_cast<int>(body.size())));
  EXPECT_EQ(pair.connection().QueuedBlocks(), 2);
  EXPECT_TRUE(pair.connection().FlushOne());
  EXPECT_TRUE(pair.connection().FlushOne());
  const std::string expected = "MESSAGE sip:b SIP/2.0\r\n\r\n"s + body +
                               "SIP/2.0 405 No\r\nTo: \"a\0b\" <sip:b>\r\n\r\n"s + body;
  EXPECT_EQ(RecvTcp(pair.peer(), expected.size()), expected);
}

TEST(TcpSendTest, AnswerQueuedBeforeTheLastUseGoesStillLeaves) {
  StreamPair pair;
  pair.connection().AddUse();
  ASSERT_TRUE(pair.connection().Send(u"SIP/2.0 405 Method Not Allowed\r\n\r\n", nullptr, 0));
  EXPECT_EQ(pair.connection().QueuedBlocks(), 1);
  // The last Release closes the socket, so it must first send what is still queued. No manager
  // runs here that could do it, and an answer lost at this point would leave the peer waiting.
  pair.connection().Release();  // closes the socket
  EXPECT_EQ(pair.connection().GetSocket(), INVALID_SOCKET);
  // More bytes are asked for than will come, so the read goes on until the peer sees the close and
  // returns all that arrived before it.
  EXPECT_EQ(RecvTcp(pair.peer(), 1000), "SIP/2.0 405 Method Not Allowed\r\n\r\n");
}

TEST(TcpSendTest, SendsAfterAFatalErrorFail) {
  CSipTcpConnection connection(nullptr, OwnLoopbackWide(), 5060, INVALID_SOCKET);
  // Without a socket a direct send fails, and a flush has neither a socket nor a block to work
  // with.
  EXPECT_FALSE(connection.SendAll("abc", 3));  // no socket
  EXPECT_FALSE(connection.FlushOne());
}

TEST(ConnectionThreadTest, UsesTakenAndReleasedOnManyThreadsBalanceWhileTheManagerRuns) {
  CSipTcpConnManager manager(nullptr);
  ASSERT_TRUE(manager.StartThread());
  auto* connection = new CSipUdpConnection(&manager, OwnLoopbackWide(), 5060);
  connection->AddUse();  // the test's own use keeps it from every sweep
  connection->Register();
  std::vector<std::thread> threads;
  // 4 threads times 2000 rounds make 8000 pairs of AddUse and Release. If counting were not
  // atomic, a lost step would leave a total other than the test's own 1.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([connection] {
      for (int i = 0; i < 2000; ++i) {
        connection->AddUse();
        connection->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(connection->GetUseCount(), 1);
  EXPECT_TRUE(manager.Contains(connection));
  EXPECT_TRUE(manager.StopThread());
  // The thread is already stopped, so the second call has nothing to do and says so by returning
  // false.
  EXPECT_FALSE(manager.StopThread());
}

TEST(ConnectionThreadTest, SendsFromManyThreadsShareOneConnectionAndNeverInterleave) {
  int port = 0;
  SOCKET listener = TcpListener(port);
  CSipTcpConnManager manager(nullptr);
  auto* connection = new CSipTcpConnection(&manager, OwnLoopbackWide(), port, INVALID_SOCKET);
  connection->AddUse();
  connection->Register();
  ASSERT_TRUE(manager.StartThread());
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([connection, t] {
      // The texts differ in one digit and have the same length, so the received stream can be cut
      // into equal pieces below. The connection starts without a socket, which makes the threads
      // compete for the first send and its connect.
      std::u16string text = u"MESSAGE sip:b SIP/2.0\r\nCall-ID: ";
      text += static_cast<char16_t>(u'0' + t);
      text += u"\r\n\r\n";
      EXPECT_TRUE(connection->Send(text.c_str(), nullptr, 0));
    });
  }
  for (std::thread& thread : threads) thread.join();
  SOCKET peer = accept(listener, nullptr, nullptr);
  const size_t one = std::string("MESSAGE sip:b SIP/2.0\r\nCall-ID: 0\r\n\r\n").size();
  std::string got = RecvTcp(peer, one * kThreads);
  ASSERT_EQ(got.size(), one * kThreads);
  std::vector<std::string> messages;
  // A piece that mixes bytes of two messages would match none of the expected texts. The pieces
  // are sorted because the order in which the threads queue their blocks is not fixed.
  for (size_t at = 0; at < got.size(); at += one) messages.push_back(got.substr(at, one));
  std::sort(messages.begin(), messages.end());
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(messages[static_cast<size_t>(t)],
              "MESSAGE sip:b SIP/2.0\r\nCall-ID: " + std::to_string(t) + "\r\n\r\n");
  }
  // Only one connection was made.
  SOCKET extra = INVALID_SOCKET;
  // The listener is made non-blocking so that this accept returns at once when no second
  // connection is waiting; otherwise the test would hang exactly when all is well.
  CIPv6Util::setBlocking(listener, false);
  extra = accept(listener, nullptr, nullptr);
  EXPECT_EQ(extra, INVALID_SOCKET);
  manager.StopThread();
  connection->Release();
  closesocket(peer);
  closesocket(listener);
}

}  // namespace
