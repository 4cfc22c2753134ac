// Winsock calls and Windows error numbers on real loopback sockets.
#include "platform/net/winsock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/base/errors.h"
#include "platform/net/socket_control.h"
#include "platform/testing/own_loopback.h"

namespace {

// Checks the Winsock-shaped layer with real sockets on the loopback address, down to the Windows
// number each failure leaves. Most tests bind to port 0 so that the kernel picks a free port, read
// it back with PortOf and build the target address from it. One thread often plays both ends,
// sending a datagram to its own socket or connecting before it accepts. WSAGetLastError is read
// straight after the failing call, because it derives its answer from errno and another host call
// could replace that.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address;
  std::memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = inet_addr(platform::testing::OwnLoopback().c_str());
  return address;
}

// Gives the port in host byte order, so the result can go back into Loopback, which applies htons
// again.
uint16_t PortOf(SOCKET s) {
  sockaddr_in address;
  socklen_t length = sizeof(address);
  EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
  return ntohs(address.sin_port);
}

// On success the caller owns the socket and must close it. When bind fails the result is
// INVALID_SOCKET and bind's error is still there for WSAGetLastError.
SOCKET BoundUdp(uint16_t port, bool reuse) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  if (reuse) {
    int on = 1;
    // Must come before bind, which is where the kernel decides whether the port may be shared.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  }
  sockaddr_in address = Loopback(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    // Kept across closesocket, which may change errno; WSASetLastError then makes the saved number
    // the one the caller reads.
    int error = WSAGetLastError();
    closesocket(s);
    WSASetLastError(error);
    return INVALID_SOCKET;
  }
  return s;
}

TEST(WinsockTest, ErrnoMapsToWindowsNumbers) {
  struct Case {
    int error;
    int expected;
  };
  // Expected values are plain numbers, so a wrong WSA constant fails here too. Some host errors
  // share a number: EAGAIN and EINPROGRESS both give 10035, ECONNRESET and EPIPE both give 10054.
  const Case cases[] = {
      {0, 0},
      {EINTR, 10004},
      {EBADF, 10038},
      {EACCES, 10013},
      {EFAULT, 10014},
      {EINVAL, 10022},
      {EMFILE, 10024},
      {EAGAIN, 10035},
      {EINPROGRESS, 10035},
      {EALREADY, 10037},
      {ENOTSOCK, 10038},
      {EMSGSIZE, 10040},
      {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049},
      {ENETDOWN, 10050},
      {ENETUNREACH, 10051},
      {ECONNABORTED, 10053},
      {ECONNRESET, 10054},
      {EPIPE, 10054},
      {ENOBUFS, 10055},
      {EISCONN, 10056},
      {ENOTCONN, 10057},
      {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061},
      {EHOSTUNREACH, 10065},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::WsaErrorFromErrno(c.error), c.expected) << std::strerror(c.error);
  }
}

TEST(WinsockTest, StartupNestsAndCleanupMatchesIt) {
  WSADATA data;
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
  // Refused start-ups return their error directly and are not counted. The two accepted calls
  // above bring the count to 2, so two cleanups succeed and the third finds nothing to match. The
  // count is process-wide and has to be zero when this test begins.
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(WinsockTest, ConnectToAClosedPortIsRefused) {
  SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  uint16_t port = PortOf(probe);
  ASSERT_EQ(closesocket(probe), 0);  // bound, never listened, now closed

  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  address = Loopback(port);
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  // Reading the error does not clear it, so this second read still finds 10061 and copies it to
  // GetLastError().
  EXPECT_EQ(platform::SetLastErrorFromSocket(), 10061u);
  EXPECT_EQ(GetLastError(), 10061u);
  closesocket(s);
}

TEST(WinsockTest, SecondBindNeedsAddressReuseOnBothSockets) {
  SOCKET first = BoundUdp(0, false);
  ASSERT_NE(first, INVALID_SOCKET);
  uint16_t port = PortOf(first);
  EXPECT_EQ(BoundUdp(port, false), INVALID_SOCKET);
  // This is the number BoundUdp put back after closing its failed socket.
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  closesocket(first);

  // Two datagram sockets that both ask for reuse share the port.
  SOCKET shared = BoundUdp(0, true);
  port = PortOf(shared);
  SOCKET second = BoundUdp(port, true);
  EXPECT_NE(second, INVALID_SOCKET);
  closesocket(second);
  closesocket(shared);
}

TEST(WinsockTest, NonBlockingReceiveWouldBlockAndFionreadCounts) {
  SOCKET s = BoundUdp(0, false);
  ASSERT_NE(s, INVALID_SOCKET);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  EXPECT_NE(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
  char buffer[64];
  EXPECT_EQ(recv(s, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  // Starts at a value other than the expected 0, so a call that wrote nothing would be noticed.
  u_long waiting = 99;
  ASSERT_EQ(ioctlsocket(s, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0u);
  sockaddr_in self = Loopback(PortOf(s));
  ASSERT_EQ(sendto(s, "hello", 5, 0, reinterpret_cast<sockaddr*>(&self), sizeof(self)), 5);
  // The datagram is on loopback already; wait for it without a timer.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  // The first argument is the highest descriptor plus one, and the null time-out waits until the
  // datagram can be read.
  ASSERT_EQ(select(s + 1, &readable, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(ioctlsocket(s, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 5u);

  u_long off = 0;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &off), 0);
  EXPECT_EQ(fcntl(s, F_GETFL) & O_NONBLOCK, 0);
  closesocket(s);
}

TEST(WinsockTest, ReceiveTimeOutIsTimedOut) {
  SOCKET s = BoundUdp(0, false);
  ASSERT_NE(s, INVALID_SOCKET);
  ASSERT_EQ(platform::SetSocketTimeout(s, SO_RCVTIMEO, 30), 0);
  timeval timeout{};
  socklen_t length = sizeof(timeout);
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length), 0);
  EXPECT_EQ(timeout.tv_sec, 0);
  // The kernel may round a time-out up to its clock tick, so 30 ms can read back as slightly more
  // than 30000 microseconds.
  EXPECT_GE(timeout.tv_usec, 30000);
  char buffer[16];
  // The host's recv reports an expired time-out as EAGAIN, which would read as WSAEWOULDBLOCK;
  // platform::Recv makes it WSAETIMEDOUT.
  EXPECT_EQ(platform::Recv(s, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  sockaddr_in from;
  socklen_t from_length = sizeof(from);
  EXPECT_EQ(platform::RecvFrom(s, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from),
                               &from_length),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  EXPECT_EQ(platform::SetSocketTimeout(s, SO_REUSEADDR, 30), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  closesocket(s);
}

TEST(WinsockTest, DatagramLongerThanTheBufferIsMessageSize) {
  SOCKET s = BoundUdp(0, false);
  ASSERT_NE(s, INVALID_SOCKET);
  sockaddr_in self = Loopback(PortOf(s));
  ASSERT_EQ(sendto(s, "0123456789", 10, 0, reinterpret_cast<sockaddr*>(&self), sizeof(self)), 10);
  // Queued behind the long datagram to show that its unread tail is dropped rather than returned
  // by the next receive.
  ASSERT_EQ(sendto(s, "abcd", 4, 0, reinterpret_cast<sockaddr*>(&self), sizeof(self)), 4);
  char buffer[8] = {};
  sockaddr_in from;
  socklen_t from_length = sizeof(from);
  // Only 6 of the 10 bytes fit. The call reports failure, yet those 6 are delivered, and the zero
  // in buffer[6] shows that nothing was written past the given size.
  EXPECT_EQ(platform::RecvFrom(s, buffer, 6, 0, reinterpret_cast<sockaddr*>(&from), &from_length),
            SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::string(buffer, 6), "012345");
  EXPECT_EQ(buffer[6], 0);
  // The cut datagram is gone; the next one is whole.
  EXPECT_EQ(platform::Recv(s, buffer, sizeof(buffer), 0), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  closesocket(s);
}

TEST(WinsockTest, ControlAndCloseReportWindowsErrors) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  u_long on = 1;
  // A pipe end is a valid descriptor that fcntl accepts, so the refusal comes from the SO_TYPE
  // query inside ioctlsocket.
  EXPECT_EQ(ioctlsocket(pipe_ends[0], FIONBIO, &on), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_EQ(ioctlsocket(s, FIONBIO, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(ioctlsocket(s, 0x1234, &on), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(closesocket(s), 0);
  // The closed descriptor gives EBADF, which maps to WSAENOTSOCK. Nothing may open a descriptor
  // between the two closes, or the number could be reused and the second close would succeed.
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(WinsockTest, SetLastErrorHoldsUntilTheNextFailure) {
  WSASetLastError(WSAEWOULDBLOCK);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEWOULDBLOCK));
  WSASetLastError(8);  // not a socket number: kept as it is
  EXPECT_EQ(WSAGetLastError(), 8);
  char buffer[4];
  // The failing recv sets errno, and a non-zero errno outranks the stored 8.
  EXPECT_EQ(recv(-1, buffer, sizeof(buffer), 0), -1);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST(WinsockTest, AddressTextsUseABufferOfTheCallingThread) {
  in_addr mine{};
  mine.s_addr = inet_addr("192.0.2.7");
  EXPECT_EQ(inet_addr("not an address"), INADDR_NONE);
  const char* my_text = inet_ntoa(mine);
  std::string their_text;
  const char* their_buffer = nullptr;
  std::thread other([&] {
    in_addr theirs{};
    theirs.s_addr = inet_addr("10.9.8.7");
    their_buffer = inet_ntoa(theirs);
    // Copied inside the thread, because the buffer belongs to it and must not be read after the
    // join.
    their_text = their_buffer;
  });
  other.join();
  // Compares the addresses only.
  EXPECT_NE(their_buffer, my_text);
  EXPECT_STREQ(my_text, "192.0.2.7");
  EXPECT_EQ(their_text, "10.9.8.7");
}

TEST(WinsockTest, SendToAClosedPeerFailsWithoutEndingTheProcess) {
  struct sigaction current;
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
  // Holds without WSAStartup, since the signal is already ignored when the layer loads.
  EXPECT_EQ(current.sa_handler, SIG_IGN);

  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  address = Loopback(PortOf(listener));
  SOCKET client = socket(AF_INET, SOCK_STREAM, 0);
  // Completes before accept is called, because the kernel queues the connection on the listening
  // socket.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  SOCKET peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  closesocket(peer);

  // The first send may still be accepted; the peer's reset makes a later one fail.
  int result = 0;
  char block[1024] = {};
  // The limit of 100 keeps the test from looping forever if no send fails.
  for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i) {
    result = static_cast<int>(send(client, block, sizeof(block), 0));
    // No host call follows a failed send, so its errno survives for the check after the loop.
    if (result != SOCKET_ERROR) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(client, &readable);
      select(client + 1, &readable, nullptr, nullptr, nullptr);  // the reset arrives
    }
  }
  ASSERT_EQ(result, SOCKET_ERROR);
  // Holds whether the host reports ECONNRESET or EPIPE, as both map to this number.
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
  closesocket(client);
  closesocket(listener);
}

}  // namespace
