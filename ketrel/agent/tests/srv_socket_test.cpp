// The server socket on real loopback UDP and TCP: datagrams and TCP messages
// reach the core through the dispatch thread, one at a time; start and stop.
#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "platform/net/winsock.h"

namespace {

using ketrel_test::DecodeRecorder;
using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;
using ketrel_test::RecordingConfig;
using ketrel_test::RecvTcp;
using ketrel_test::SendTcp;
using ketrel_test::SendUdp;
using ketrel_test::TcpConnect;
using ketrel_test::TcpListener;
using ketrel_test::UdpSocket;

const std::string kOptions = "OPTIONS sip:bob@pbx SIP/2.0\r\nCall-ID: a1\r\n\r\n";
const std::string kMessage =
    "MESSAGE sip:bob@pbx SIP/2.0\r\nCall-ID: a2\r\nContent-Length: 5\r\n\r\nhello";

// Polls done() until it holds, within a generous 20 s.
bool WaitFor(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    sched_yield();
  }
  return true;
}

class SrvSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<CSrvSocket>(nullptr, false);
    server_->SetConfig(&config_);
    server_->SetDecodeFunc(recorder_.AsDecodeFunc());
  }
  void TearDown() override {
    recorder_.ReleaseAll();
    server_.reset();
  }

  void StartOnFreePort(const std::string& address = OwnLoopback()) {
    ASSERT_TRUE(ketrel_test::StartOnFreePort(*server_, address));
    udp_port_ = server_->GetUdpPort();
    tcp_port_ = server_->GetTcpPort();
    ASSERT_NE(udp_port_, 0);
  }

  RecordingConfig config_;
  DecodeRecorder recorder_;
  std::unique_ptr<CSrvSocket> server_;
  int udp_port_ = 0;
  int tcp_port_ = 0;
};

TEST_F(SrvSocketTest, StartsOnceAndStopsOnceEachTime) {
  EXPECT_FALSE(server_->Stop());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    StartOnFreePort();
    EXPECT_TRUE(server_->IsRunning());
    EXPECT_EQ(tcp_port_, udp_port_);
    EXPECT_TRUE(server_->GetManager()->IsThreadRunning());
    EXPECT_FALSE(server_->Start(0));  // refused, nothing changes
    EXPECT_EQ(server_->GetUdpPort(), udp_port_);
    EXPECT_TRUE(server_->Stop());
    EXPECT_FALSE(server_->IsRunning());
    EXPECT_FALSE(server_->GetManager()->IsThreadRunning());
    EXPECT_EQ(server_->GetUdpPort(), 0);
    EXPECT_EQ(server_->GetTcpPort(), 0);
    EXPECT_FALSE(server_->Stop());
  }
  EXPECT_TRUE(config_.HasLineContaining("3 SrvSocket:createUDP successfully."));
  EXPECT_TRUE(config_.HasLineContaining("3 SrvSocket:createTCP successfully."));
}

// With a bind address (the application's own) the server listens there only:
// the same port stays free on another loopback address; without one it
// listens on every address.
TEST_F(SrvSocketTest, ListensOnItsBindAddressOnly) {
  // Another loopback address of this test's own.
  const std::string own = OwnLoopback(7);
  for (const bool bound : {true, false}) {
    StartOnFreePort(bound ? OwnLoopback() : "");
    for (const bool tcp : {false, true}) {
      SOCKET other = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
      ASSERT_NE(other, INVALID_SOCKET);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(udp_port_));
      ASSERT_EQ(inet_pton(AF_INET, own.c_str(), &address.sin_addr), 1);
      EXPECT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0,
                bound)
          << (tcp ? "tcp" : "udp") << (bound ? " bound" : " every address");
      closesocket(other);
    }
    // A datagram to the bind address still arrives.
    SOCKET peer = UdpSocket();
    ASSERT_TRUE(SendUdp(peer, udp_port_, kOptions));
    EXPECT_TRUE(recorder_.WaitFor(bound ? 1 : 2));
    closesocket(peer);
    ASSERT_TRUE(server_->Stop());
  }
  EXPECT_FALSE(config_.HasLineContaining("listening on every address"));
}

TEST_F(SrvSocketTest, PacketsStillQueuedGoBeforeTheirConnections) {
  // A packet waiting for the dispatch thread holds a use of a connection the
  // manager owns: destroying the server socket deletes the packet first.
  auto* connection = new CSipUdpConnection(server_->GetManager(), OwnLoopbackWide(), 5060);
  connection->Register();
  server_->QueuePacket(new CSipPacket("x", 1, connection));
  EXPECT_EQ(connection->GetUseCount(), 1);
  EXPECT_EQ(server_->QueuedPackets(), 1);
  server_.reset();  // no use after free under the address sanitizer
}

TEST_F(SrvSocketTest, WithoutListenBitsOnlyTheUdpSocketExists) {
  config_.listen_bits = ~(1 | 2);
  StartOnFreePort();
  EXPECT_EQ(server_->GetTcpPort(), 0);
  SOCKET sender = UdpSocket();
  ASSERT_TRUE(SendUdp(sender, udp_port_, kOptions));
  ASSERT_TRUE(recorder_.WaitFor(1));
  EXPECT_EQ(recorder_.Texts()[0].text, kOptions);
  closesocket(sender);
}

TEST_F(SrvSocketTest, PortInUseFailsWithTheErrorLoggedAndNothingRunning) {
  SOCKET holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  listen(holder, 1);
  int port = ketrel_test::LocalPort(holder);
  EXPECT_FALSE(server_->Start(port));  // UDP binds, TCP cannot
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEADDRINUSE));
  EXPECT_FALSE(server_->IsRunning());
  EXPECT_EQ(server_->GetUdpPort(), 0);
  EXPECT_TRUE(config_.HasLineContaining("1 SrvSocket:createTCP - 10048:"));
  closesocket(holder);
}

TEST_F(SrvSocketTest, DatagramsUpTo65000BytesReachTheCoreWhole) {
  StartOnFreePort();
  SOCKET sender = UdpSocket();
  std::string largest(65000, 'a');
  largest.replace(0, kOptions.size(), kOptions);
  ASSERT_TRUE(SendUdp(sender, udp_port_, largest));
  ASSERT_TRUE(SendUdp(sender, udp_port_, std::string(65001, 'b')));  // too long
  ASSERT_TRUE(SendUdp(sender, udp_port_, std::string()));            // empty
  ASSERT_TRUE(SendUdp(sender, udp_port_, kOptions));
  ASSERT_TRUE(recorder_.WaitFor(2));
  std::vector<ketrel_test::Received> texts = recorder_.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, largest);
  EXPECT_EQ(texts[0].connection, nullptr);
  EXPECT_EQ(texts[1].text, kOptions);
  EXPECT_TRUE(config_.HasLineContaining("2 UDP: recv error [10040:"));
  closesocket(sender);
}

// A flood while the dispatch thread is busy: the queue stops at its bound, what
// does not fit is dropped and counted, and what was queued is still served.
TEST_F(SrvSocketTest, AFloodOfDatagramsIsBoundedDroppedAndCounted) {
  std::atomic<bool> release{false};
  std::atomic<int> decoded{0};
  server_->SetDecodeFunc([&](CSipConnection*, char*, int) {
    while (!release.load()) sched_yield();
    decoded.fetch_add(1);
  });
  StartOnFreePort();
  SOCKET sender = UdpSocket();
  const std::string datagram = kOptions + std::string(16000, 'x');
  // Each datagram is sent once the server took the one before, so the kernel's
  // buffer drops nothing and every loss is the queue's.
  constexpr int kSent = 700;  // 700 x 16 KB is past the byte bound
  for (int i = 1; i <= kSent; ++i) {
    ASSERT_TRUE(SendUdp(sender, udp_port_, datagram));
    ASSERT_TRUE(WaitFor([&] {
      return server_->QueuedPackets() + static_cast<int>(server_->DroppedDatagrams()) + 1 >= i;
    }));
  }
  const int queued = server_->QueuedPackets();
  EXPECT_LE(static_cast<int64_t>(queued) * static_cast<int64_t>(datagram.size()),
            CSrvSocket::kMaxQueuedBytes);
  EXPECT_GT(server_->DroppedDatagrams(), 0u);
  EXPECT_EQ(queued + static_cast<int>(server_->DroppedDatagrams()) + 1, kSent);
  EXPECT_TRUE(config_.HasLineContaining("UDP: receive queue full, 1 datagrams dropped"));
  release = true;
  ASSERT_TRUE(WaitFor([&] { return decoded.load() == queued + 1; }));
  closesocket(sender);
}

TEST_F(SrvSocketTest, TcpMessagesReachTheCoreWithTheirConnection) {
  StartOnFreePort();
  SOCKET peer = TcpConnect(tcp_port_);
  ASSERT_NE(peer, INVALID_SOCKET);
  ASSERT_TRUE(SendTcp(peer, "\r\n\r\n" + kMessage + kOptions));
  ASSERT_TRUE(recorder_.WaitFor(2));
  std::vector<ketrel_test::Received> texts = recorder_.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, kMessage);
  EXPECT_EQ(texts[1].text, kOptions);
  ASSERT_NE(texts[0].connection, nullptr);
  EXPECT_EQ(texts[0].connection, texts[1].connection);
  // The packet's use, and the next packet's when both were read at once.
  EXPECT_GE(texts[0].uses_during_call, 1);
  EXPECT_LE(texts[0].uses_during_call, 2);
  EXPECT_GE(texts[1].uses_during_call, 1);
  EXPECT_FALSE(texts[0].connection->IsUdp());
  EXPECT_EQ(texts[0].connection->GetLocalPort(), tcp_port_);
  EXPECT_TRUE(texts[0].connection->IsRegistered());
  closesocket(peer);
}

TEST_F(SrvSocketTest, AnswersSentOnTheTcpConnectionReachThePeer) {
  recorder_.reply = "SIP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n";
  StartOnFreePort();
  SOCKET peer = TcpConnect(tcp_port_);
  ASSERT_TRUE(SendTcp(peer, kOptions));
  ASSERT_TRUE(recorder_.WaitFor(1));
  // The answer is queued while the connection's socket is open; the manager's
  // thread sends it in its next pass.
  EXPECT_EQ(RecvTcp(peer, recorder_.reply.size()), recorder_.reply);
  // The answer may reach the peer before the hand-off that sent it returns and
  // gives back the packet's use; then only the recorder's use is left.
  CSipConnection* connection = recorder_.Texts()[0].connection;
  for (int i = 0; i < 5000 && connection->GetUseCount() != 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(connection->GetUseCount(), 1);
  recorder_.ReleaseAll();  // the last use: the accepted socket closes
  EXPECT_EQ(RecvTcp(peer, 1), "");
  closesocket(peer);
}

TEST_F(SrvSocketTest, ExtensionTextsNeverReachTheCore) {
  static std::vector<std::string>* diverted = new std::vector<std::string>();
  static std::mutex* diverted_lock = new std::mutex();
  diverted->clear();
  server_->GetManager()->SetKavuneMessageHandler(
      [](CSipTcpConnManager*, CSipTcpConnection* connection, const char* text, int length) {
        {
          std::lock_guard<std::mutex> guard(*diverted_lock);
          diverted->emplace_back(text, static_cast<size_t>(length));
        }
        EXPECT_TRUE(connection->IsDetached());
        connection->Release();
      });
  StartOnFreePort();
  const std::string kavune = "KAVUNE sip:bob@pbx?cmd=GIMG SIP/2.0\r\nCall-ID: k\r\n\r\n";
  SOCKET extension = TcpConnect(tcp_port_);
  ASSERT_TRUE(SendTcp(extension, kavune));
  EXPECT_EQ(RecvTcp(extension, 1), "");  // released: the connection closes
  SOCKET plain = TcpConnect(tcp_port_);
  ASSERT_TRUE(SendTcp(plain, kOptions));
  ASSERT_TRUE(recorder_.WaitFor(1));
  EXPECT_EQ(recorder_.Texts().size(), 1u);
  EXPECT_EQ(recorder_.Texts()[0].text, kOptions);
  {
    std::lock_guard<std::mutex> guard(*diverted_lock);
    ASSERT_EQ(diverted->size(), 1u);
    EXPECT_EQ((*diverted)[0], kavune);
  }
  closesocket(extension);
  closesocket(plain);
}

TEST_F(SrvSocketTest, ExtensionTextWithoutAHandlerIsDroppedAndLogged) {
  StartOnFreePort();
  SOCKET extension = TcpConnect(tcp_port_);
  ASSERT_TRUE(SendTcp(extension, "KAVUNE_ADMIN_EVENT <event/>\r\n\r\n"));
  EXPECT_EQ(RecvTcp(extension, 1), "");
  EXPECT_TRUE(config_.HasLineContaining("extension request without a handler dropped"));
  EXPECT_TRUE(recorder_.Texts().empty());
  closesocket(extension);
}

TEST_F(SrvSocketTest, UdpSendsLeaveFromTheReceivePort) {
  StartOnFreePort();
  config_.recv_port = udp_port_;
  SOCKET peer = UdpSocket();
  int peer_port = ketrel_test::LocalPort(peer);
  CSipUdpConnection connection(server_->GetManager(), OwnLoopbackWide(), peer_port);
  EXPECT_EQ(connection.GetLocalPort(), udp_port_);
  ASSERT_TRUE(connection.Send(u"OPTIONS sip:p SIP/2.0\r\n\r\n", nullptr, 0));
  char buffer[256];
  sockaddr_in from{};
  socklen_t from_length = sizeof(from);
  ssize_t n = recvfrom(peer, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                       &from_length);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "OPTIONS sip:p SIP/2.0\r\n\r\n");
  EXPECT_EQ(ntohs(from.sin_port), udp_port_);

  // The peer's answer comes back to the server socket, not to a passing sender.
  ASSERT_TRUE(SendUdp(peer, udp_port_, kOptions));
  ASSERT_TRUE(recorder_.WaitFor(1));
  closesocket(peer);
}

TEST_F(SrvSocketTest, QueuedTcpSendsLeaveFromTheManagerThread) {
  StartOnFreePort();
  int port = 0;
  SOCKET listener = TcpListener(port);
  auto* connection =
      new CSipTcpConnection(server_->GetManager(), OwnLoopbackWide(), port, INVALID_SOCKET);
  connection->AddUse();
  connection->Register();
  ASSERT_TRUE(connection->Send(u"INVITE sip:b SIP/2.0\r\n\r\n", nullptr, 0));
  ASSERT_TRUE(connection->Send(u"ACK sip:b SIP/2.0\r\n\r\n", nullptr, 0));
  SOCKET peer = accept(listener, nullptr, nullptr);
  const std::string both = "INVITE sip:b SIP/2.0\r\n\r\nACK sip:b SIP/2.0\r\n\r\n";
  EXPECT_EQ(RecvTcp(peer, both.size()), both);
  // The peer's answer on the same connection reaches the core.
  ASSERT_TRUE(SendTcp(peer, "SIP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n"));
  ASSERT_TRUE(recorder_.WaitFor(1));
  EXPECT_EQ(recorder_.Texts()[0].connection, connection);
  recorder_.ReleaseAll();
  connection->Release();
  closesocket(peer);
  closesocket(listener);
}

// Connections this side opens leave from the address the server is bound to,
// not from the one the system would pick for the destination.
TEST_F(SrvSocketTest, TcpConnectionsLeaveFromTheBindAddress) {
  StartOnFreePort();
  int port = 0;
  SOCKET listener = TcpListener(port, OwnLoopback(9));
  CSipTcpConnection* connection =
      server_->GetManager()->AcquireTcp(CString(OwnLoopback(9).c_str()), port);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->Send(u"OPTIONS sip:b SIP/2.0\r\n\r\n", nullptr, 0));
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  SOCKET peer = accept(listener, reinterpret_cast<sockaddr*>(&from), &length);
  ASSERT_NE(peer, INVALID_SOCKET);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
  EXPECT_EQ(std::string(text), OwnLoopback());
  connection->Release();
  closesocket(peer);
  closesocket(listener);
}

// The server closes the connections it holds when it stops; started again at
// once on the same port, it listens beside those closing connections.
TEST_F(SrvSocketTest, ARestartOnTheSamePortFollowsClosedConnections) {
  StartOnFreePort();
  const int port = tcp_port_;
  std::vector<SOCKET> peers;
  for (int i = 0; i < 3; ++i) {
    peers.push_back(TcpConnect(port));
    ASSERT_TRUE(SendTcp(peers.back(), kOptions));
  }
  ASSERT_TRUE(recorder_.WaitFor(3));
  recorder_.ReleaseAll();
  ASSERT_TRUE(server_->Stop());
  // The peers see the server's close first, then close their ends: the
  // server's ends wait out TIME_WAIT on the port.
  for (SOCKET peer : peers) {
    EXPECT_EQ(RecvTcp(peer, 1), "");
    closesocket(peer);
  }
  ASSERT_TRUE(server_->Start(port)) << GetLastError();
  EXPECT_EQ(server_->GetTcpPort(), port);
  SOCKET again = TcpConnect(port);
  ASSERT_TRUE(SendTcp(again, kMessage));
  ASSERT_TRUE(recorder_.WaitFor(4));
  closesocket(again);
}

}  // namespace
