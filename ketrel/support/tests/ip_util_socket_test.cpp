// CIPv6Util::createSocket on loopback: address reuse, binding, resolution,
// connecting, the errors of failed steps, and what happens on Linux to
// datagrams for a port that two reusing sockets share.
#include <gtest/gtest.h>

#include <string>

#include "ketrel/support/ip_util.h"
#include "ketrel/support/tests/socket_test_util.h"
#include "platform/base/errors.h"

namespace {

using ketrel_test::FreePort;
using ketrel_test::LocalPort;
using ketrel_test::Loopback;

// Peers bind this process's own loopback address.
const std::u16string kOwn = platform::testing::OwnLoopbackU16();

bool HasReuse(int s) {
  int on = 0;
  socklen_t length = sizeof(on);
  getsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, &length);
  return on != 0;
}

bool IsConnected(int s, int* peer_port = nullptr) {
  sockaddr_in peer;
  socklen_t length = sizeof(peer);
  if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  if (peer_port != nullptr) *peer_port = ntohs(peer.sin_port);
  return peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
}

void SendTo(int from, int port, const std::string& text) {
  sockaddr_in to = Loopback(port);
  sendto(from, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

TEST(CreateSocketTest, SecondDatagramSocketOnAPortInUseBinds) {
  int port = FreePort(SOCK_DGRAM);
  SOCKET first = CIPv6Util::createSocket(2, false, nullptr, 0, port);
  ASSERT_NE(first, INVALID_SOCKET);
  SOCKET second = CIPv6Util::createSocket(2, false, nullptr, 0, port);
  ASSERT_NE(second, INVALID_SOCKET);
  EXPECT_EQ(LocalPort(second), port);
  EXPECT_TRUE(HasReuse(first));
  EXPECT_TRUE(HasReuse(second));
  EXPECT_FALSE(IsConnected(second));
  close(second);
  close(first);
}

// A stream socket on a port binds as a listener does on the handset: beside
// connections closing on the port, never beside a listener.
TEST(CreateSocketTest, AStreamSocketNeverBindsBesideAListener) {
  int port = FreePort(SOCK_STREAM);
  SOCKET first = CIPv6Util::createSocket(2, true, nullptr, 0, port);
  ASSERT_NE(first, INVALID_SOCKET);
  EXPECT_TRUE(HasReuse(first));
  ASSERT_EQ(listen(first, 1), 0);
  int before = ketrel_test::OpenDescriptors();
  SetLastError(0);
  EXPECT_EQ(CIPv6Util::createSocket(2, true, nullptr, 0, port), INVALID_SOCKET);
  EXPECT_EQ(GetLastError(), 10048u);  // WSAEADDRINUSE, the bind's error
  EXPECT_EQ(ketrel_test::OpenDescriptors(), before);
  close(first);
}

TEST(CreateSocketTest, PortZeroIsPickedBySystemWithoutReuse) {
  for (int family : {0, 2, 23}) {  // the family changes nothing
    SOCKET s = CIPv6Util::createSocket(family, false, nullptr, 0, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_GT(LocalPort(s), 0);
    EXPECT_FALSE(HasReuse(s));
    int type = 0;
    socklen_t length = sizeof(type);
    getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &length);
    EXPECT_EQ(type, SOCK_DGRAM);
    close(s);
  }
}

// About 127.0.0.1 itself: "localhost" resolves there, so the receiver binds it.
TEST(CreateSocketTest, HostsAreConnected) {
  int receiver = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(receiver, reinterpret_cast<const sockaddr*>(&at), sizeof(at)), 0);
  int port = LocalPort(receiver);
  for (const char16_t* host : {u"127.0.0.1", u"localhost"}) {
    SOCKET s = CIPv6Util::createSocket(2, false, host, port, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    int peer_port = 0;
    EXPECT_TRUE(IsConnected(s, &peer_port));
    EXPECT_EQ(peer_port, port);
    ASSERT_EQ(send(s, "hi", 2, 0), 2);
    EXPECT_EQ(ketrel_test::ReceiveWithin(receiver, 2000), "hi");
    close(s);
  }
  close(receiver);
}

TEST(CreateSocketTest, TcpConnectsToAListener) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  SOCKET s = CIPv6Util::createSocket(0, true, kOwn.c_str(), LocalPort(listener), 0);
  ASSERT_NE(s, INVALID_SOCKET);
  int accepted = accept(listener, nullptr, nullptr);
  EXPECT_GE(accepted, 0);
  close(accepted);
  close(s);
  // Nobody listens on a port that was just freed: the connect's error comes back.
  int closed_port = LocalPort(listener);
  close(listener);
  int before = ketrel_test::OpenDescriptors();
  EXPECT_EQ(CIPv6Util::createSocket(0, true, kOwn.c_str(), closed_port, 0), INVALID_SOCKET);
  EXPECT_EQ(GetLastError(), 10061u);  // WSAECONNREFUSED
  EXPECT_EQ(ketrel_test::OpenDescriptors(), before);
}

TEST(CreateSocketTest, UnresolvableHostOrBadPortGivesInvalidArgument) {
  int before = ketrel_test::OpenDescriptors();
  SetLastError(0);
  // The empty name fails in the resolver without a query leaving the host.
  EXPECT_EQ(CIPv6Util::createSocket(2, false, u"", 5060, 0), INVALID_SOCKET);
  EXPECT_EQ(GetLastError(), 10022u);
  EXPECT_EQ(ketrel_test::OpenDescriptors(), before);
  // Ports that would wrap to another port are refused before any socket exists.
  for (int port : {-1, 65536, 70000}) {
    SetLastError(0);
    EXPECT_EQ(CIPv6Util::createSocket(2, false, nullptr, 0, port), INVALID_SOCKET);
    EXPECT_EQ(GetLastError(), 10022u);
    EXPECT_EQ(CIPv6Util::createSocket(2, false, u"127.0.0.1", port, 0),
              INVALID_SOCKET);  // no socket made
  }
  EXPECT_EQ(ketrel_test::OpenDescriptors(), before);
  EXPECT_TRUE(CIPv6Util::startWinsock());
  EXPECT_TRUE(CIPv6Util::cleanWinsock());
}

// Linux: of two datagram sockets bound with reuse to one port, the one bound
// last takes the datagrams for that port. A one-shot sender bound to the
// receive port therefore steals the replies while it is open; callers send
// from the socket that is already bound.
TEST(CreateSocketTest, LaterReusingSocketTakesTheDatagramsOfThePort) {
  int port = FreePort(SOCK_DGRAM);
  SOCKET receive_socket = CIPv6Util::createSocket(2, false, nullptr, 0, port);
  ASSERT_NE(receive_socket, INVALID_SOCKET);
  int peer = ketrel_test::LoopbackUdp();

  SendTo(peer, port, "before");
  EXPECT_EQ(ketrel_test::ReceiveWithin(receive_socket, 2000), "before");

  SOCKET one_shot = CIPv6Util::createSocket(2, false, nullptr, 0, port);
  ASSERT_NE(one_shot, INVALID_SOCKET);
  SendTo(peer, port, "reply");
  EXPECT_EQ(ketrel_test::ReceiveWithin(one_shot, 2000), "reply");
  EXPECT_FALSE(ketrel_test::HasPending(receive_socket));
  close(one_shot);

  SendTo(peer, port, "after");
  EXPECT_EQ(ketrel_test::ReceiveWithin(receive_socket, 2000), "after");

  // Sending from the bound receive socket itself: the reply comes back to it.
  sockaddr_in to = Loopback(LocalPort(peer));
  sendto(receive_socket, "ping", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  EXPECT_EQ(ketrel_test::ReceiveWithin(peer, 2000), "ping");
  SendTo(peer, port, "pong");
  EXPECT_EQ(ketrel_test::ReceiveWithin(receive_socket, 2000), "pong");
  close(peer);
  close(receive_socket);
}

}  // namespace
