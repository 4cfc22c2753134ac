// Hostile and unusual messages through the real receive path (server socket,
// dispatch thread, message core) over loopback: the answers carry the bytes
// that arrived, NULs and escapes included, and framing errors are answered 400.
#include <gtest/gtest.h>

#include <string>

#include "ketrel/agent/tests/core_server_fixture.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "platform/net/winsock.h"

namespace {

using ketrel_test::OwnLoopback;
using std::string_literals::operator""s;

const std::string kNulTo = "To: \"Al\\\0ce\" <sip:alice@"s + OwnLoopback() + ">;tag=8321234356\r\n";
const std::string kInjectingTo = "To: <sip:alice@" + OwnLoopback() +
                                 "?Subject=%0D%0ARoute:%20%3Csip:evil@192.0.2.66%3E>;tag=83\r\n";

// A request from the peer at `peer_port`: start line, headers (To given), the
// `extra` headers, then the Content-Length lines and the body as given.
std::string Request(const std::string& method, int peer_port, const std::string& to,
                    const std::string& extra, const std::string& length_lines,
                    const std::string& body) {
  return method + " sip:alice@" + OwnLoopback() + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP " +
         OwnLoopback() + ":" + std::to_string(peer_port) + ";branch=z9hG4bK74bf9\r\n" +
         "Max-Forwards: 70\r\n"
         "From: Bob <sip:bob@" +
         OwnLoopback() + ">;tag=9fxced76sl\r\n" + to + "Call-ID: 3848276298220188511@" +
         OwnLoopback() + "\r\n" + "CSeq: 2 " + method + "\r\n" + extra + length_lines + "\r\n" +
         body;
}

class SrvSocketWireTest : public ketrel_test::CoreOnServerTest<> {
 protected:
  void SetUp() override {
    CoreOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    peer_ = ketrel_test::UdpSocket();
    peer_port_ = ketrel_test::LocalPort(peer_);
  }
  void TearDown() override {
    if (peer_ != INVALID_SOCKET) closesocket(peer_);
    CoreOnServerTest::TearDown();
  }

  // Sends one datagram and returns the first answer datagram.
  std::string Exchange(const std::string& bytes) {
    EXPECT_TRUE(ketrel_test::SendUdp(peer_, server_.GetUdpPort(), bytes));
    char buffer[4096];
    const ssize_t n = recv(peer_, buffer, sizeof(buffer), 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

  SOCKET peer_ = INVALID_SOCKET;
  int peer_port_ = 0;
};

// PRACK is not supported: the 405 answer echoes the request's headers.
TEST_F(SrvSocketWireTest, NulInAQuotedDisplayNameComesBackInTheAnswer) {
  const std::string answer =
      Exchange(Request("PRACK", peer_port_, kNulTo, "", "Content-Length: 0\r\n", ""));
  EXPECT_EQ(answer.rfind("SIP/2.0 405 ", 0), 0u) << answer;
  EXPECT_NE(answer.find(kNulTo), std::string::npos);
  EXPECT_NE(answer.find("Call-ID: 3848276298220188511@" + OwnLoopback() + "\r\n"),
            std::string::npos);
}

TEST_F(SrvSocketWireTest, NulInAQuotedDisplayNameComesBackOverTcp) {
  SOCKET peer = ketrel_test::TcpConnect(server_.GetTcpPort());
  ASSERT_NE(peer, INVALID_SOCKET);
  std::string request = Request("PRACK", ketrel_test::LocalPort(peer), kNulTo, "",
                                "Content-Length: 0\r\n", "");
  request.replace(request.find("SIP/2.0/UDP"), 11, "SIP/2.0/TCP");
  ASSERT_TRUE(ketrel_test::SendTcp(peer, request));
  const std::string head = ketrel_test::RecvTcp(peer, 12);
  EXPECT_EQ(head.rfind("SIP/2.0 405 ", 0), 0u) << head;
  std::string answer = head + ketrel_test::RecvTcp(peer, 300);
  EXPECT_NE(answer.find(kNulTo), std::string::npos) << answer;
  closesocket(peer);
}

TEST_F(SrvSocketWireTest, EscapedLineBreaksOfAUriHeaderStayEscaped) {
  const std::string answer =
      Exchange(Request("PRACK", peer_port_, kInjectingTo, "", "Content-Length: 0\r\n", ""));
  EXPECT_EQ(answer.rfind("SIP/2.0 405 ", 0), 0u) << answer;
  EXPECT_NE(answer.find(kInjectingTo), std::string::npos) << answer;
  EXPECT_EQ(answer.find("\r\nRoute:"), std::string::npos) << answer;
}

TEST_F(SrvSocketWireTest, FramingErrorsAreAnswered400) {
  const struct {
    const char* name;
    std::string length_lines;
    std::string body;
  } rows[] = {
      {"no digits", "Content-Length: -999\r\n", "v=0\r\n"},
      {"longer than the datagram", "Content-Length: 500\r\n", "v=0\r\n"},
      {"twice", "Content-Length: 5\r\nContent-Length: 5\r\n", "v=0\r\n"},
      {"twice, compact and full", "Content-Length: 5\r\nl: 5\r\n", "v=0\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string answer =
        Exchange(Request("INVITE", peer_port_, "To: <sip:alice@" + OwnLoopback() + ">\r\n",
                         "Content-Type: application/sdp\r\n", row.length_lines, row.body));
    EXPECT_EQ(answer.rfind("SIP/2.0 400 Bad Request\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("CSeq: 2 INVITE\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Content-Length: 0\r\n\r\n"), std::string::npos) << answer;
  }
  // A repeated single header is refused the same way.
  const std::string twice =
      Exchange(Request("INVITE", peer_port_, "To: <sip:alice@" + OwnLoopback() + ">\r\n",
                       "To: <sip:eve@" + OwnLoopback() + ">\r\n", "Content-Length: 0\r\n", ""));
  EXPECT_EQ(twice.rfind("SIP/2.0 400 Bad Request\r\n", 0), 0u) << twice;
  EXPECT_EQ(twice.find("eve"), std::string::npos) << twice;
}

// A UDP socket on `address` (dotted) and a free port, with a receive time-out.
SOCKET BoundUdp(const char* address, int timeout_ms) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, address, &local.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  return s;
}

std::string RecvDatagram(SOCKET s) {
  char buffer[4096];
  const ssize_t n = recv(s, buffer, sizeof(buffer), 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// A broken request whose Via names a third party: the 400 goes back to the
// sender, never to the address the Via names (which may be forged).
TEST_F(SrvSocketWireTest, TheAnswerToABrokenRequestGoesToItsSenderNotToItsVia) {
  const std::string victim_address = OwnLoopback(62);
  SOCKET sender = BoundUdp(OwnLoopback(61).c_str(), 10000);
  SOCKET victim = BoundUdp(victim_address.c_str(), 300);
  const int victim_port = ketrel_test::LocalPort(victim);
  std::string request =
      Request("INVITE", victim_port, "To: <sip:alice@" + OwnLoopback() + ">\r\n",
              "Content-Type: application/sdp\r\n", "Content-Length: -999\r\n", "v=0\r\n");
  request.replace(request.find("UDP " + OwnLoopback() + ":") + 4, OwnLoopback().size(),
                  victim_address);
  const sockaddr_in to = ketrel_test::OwnLoopbackTo(server_.GetUdpPort());
  ASSERT_EQ(sendto(sender, request.data(), request.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
            static_cast<ssize_t>(request.size()));
  const std::string answer = RecvDatagram(sender);
  EXPECT_EQ(answer.rfind("SIP/2.0 400 Bad Request\r\n", 0), 0u) << answer;
  EXPECT_EQ(RecvDatagram(victim), "");
  closesocket(sender);
  closesocket(victim);
}

TEST_F(SrvSocketWireTest, AnAckWithAFramingErrorIsDroppedUnanswered) {
  ASSERT_TRUE(
      ketrel_test::SendUdp(peer_, server_.GetUdpPort(),
                           Request("ACK", peer_port_, "To: <sip:alice@" + OwnLoopback() + ">\r\n",
                                   "", "Content-Length: -1\r\n", "")));
  // The next answer the peer gets is the one to its next request.
  const std::string answer =
      Exchange(Request("PRACK", peer_port_, kNulTo, "", "Content-Length: 0\r\n", ""));
  EXPECT_EQ(answer.rfind("SIP/2.0 405 ", 0), 0u) << answer;
}

}  // namespace
