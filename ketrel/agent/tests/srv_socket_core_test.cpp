// The server socket with the real message core behind it: a request the core
// refuses by itself is answered to the sender over loopback UDP and TCP.
#include <gtest/gtest.h>

#include <string>

#include "ketrel/agent/tests/core_server_fixture.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "platform/net/winsock.h"

namespace {

using ketrel_test::OwnLoopback;
// PRACK is a method the library does not support: the core answers 405.
std::string Prack(const char* transport, int peer_port, int server_port) {
  // The Via carries the peer's own port, so the peer socket has to exist before this text is
  // built. Content-Length 0 ends the message at the empty line, which a TCP receiver needs since a
  // stream has no message boundaries.
  return "PRACK sip:alice@" + OwnLoopback() + ":" + std::to_string(server_port) + " SIP/2.0\r\n" +
         "Via: SIP/2.0/" + transport + " " + OwnLoopback() + ":" + std::to_string(peer_port) +
         ";branch=z9hG4bK74bf9\r\n"
         "Max-Forwards: 70\r\n"
         "From: Bob <sip:bob@" +
         OwnLoopback() +
         ">;tag=9fxced76sl\r\n"
         "To: Alice <sip:alice@" +
         OwnLoopback() +
         ">;tag=8321234356\r\n"
         "Call-ID: 3848276298220188511@" +
         OwnLoopback() +
         "\r\n"
         "CSeq: 2 PRACK\r\n"
         "Content-Length: 0\r\n\r\n";
}

// Adds nothing to the fixture it derives from, which supplies server_; it only gives these tests
// their suite name.
class SrvSocketCoreTest : public ketrel_test::CoreOnServerTest<> {};

TEST_F(SrvSocketCoreTest, UdpRequestIsAnsweredToTheSender) {
  SOCKET peer = ketrel_test::UdpSocket();
  int peer_port = ketrel_test::LocalPort(peer);
  ASSERT_TRUE(ketrel_test::SendUdp(peer, server_.GetUdpPort(),
                                   Prack("UDP", peer_port, server_.GetUdpPort())));
  char buffer[2048];
  // One recv takes one whole datagram, so no loop is needed; an answer longer than the buffer
  // would be cut.
  ssize_t n = recv(peer, buffer, sizeof(buffer), 0);
  ASSERT_GT(n, 0);
  std::string answer(buffer, static_cast<size_t>(n));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; any
  // other answer gives npos and is printed.
  EXPECT_EQ(answer.rfind("SIP/2.0 405 ", 0), 0u) << answer;
  // The Call-ID ties the answer to this request.
  EXPECT_NE(answer.find("Call-ID: 3848276298220188511@" + OwnLoopback()), std::string::npos);
  closesocket(peer);
}

TEST_F(SrvSocketCoreTest, TcpRequestIsAnsweredOnItsConnection) {
  SOCKET peer = ketrel_test::TcpConnect(server_.GetTcpPort());
  ASSERT_NE(peer, INVALID_SOCKET);
  ASSERT_TRUE(ketrel_test::SendTcp(peer, Prack("TCP", ketrel_test::LocalPort(peer),
                                               server_.GetTcpPort())));
  // 12 is the length of "SIP/2.0 405 ", all that the check below needs; the rest of the answer is
  // not examined.
  std::string answer = ketrel_test::RecvTcp(peer, 12);
  EXPECT_EQ(answer.rfind("SIP/2.0 405 ", 0), 0u) << answer;
  closesocket(peer);
}

}  // namespace
