// Waking threads blocked on a socket: recvfrom, select and accept return once the
// socket is woken, and the thread is joined before the socket is closed.
#include "platform/net/socket_control.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/testing/own_loopback.h"

namespace {

// True once the thread `tid` of this process sleeps in the kernel (state S), so
// the wake-up below meets a call that really blocks.
bool WaitUntilSleeping(const std::atomic<pid_t>& tid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t id = tid.load();
    if (id != 0) {
      std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      size_t paren = text.rfind(')');
      if (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S') {
        return true;
      }
    }
    std::this_thread::yield();
  }
  return false;
}

SOCKET BoundLoopback(int type) {
  SOCKET s = socket(AF_INET, type, 0);
  sockaddr_in address;
  std::memset(&address, 0, sizeof(address));
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr(platform::testing::OwnLoopback().c_str());
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return INVALID_SOCKET;
  return s;
}

// Runs `blocking` on a thread, wakes the socket once the thread sleeps, joins it,
// and only then closes the socket. Returns what `blocking` returned.
long WakeAndJoin(SOCKET s, const std::function<long()>& blocking) {
  std::atomic<pid_t> tid{0};
  std::atomic<long> result{-2};
  std::thread worker([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    result = blocking();
  });
  EXPECT_TRUE(WaitUntilSleeping(tid));
  EXPECT_TRUE(platform::WakeSocket(s));
  worker.join();
  EXPECT_EQ(closesocket(s), 0);
  return result.load();
}

TEST(SocketControlTest, BlockedRecvfromOnUdpIsWoken) {
  SOCKET s = BoundLoopback(SOCK_DGRAM);
  ASSERT_NE(s, INVALID_SOCKET);
  long result = WakeAndJoin(s, [s] {
    char buffer[2048];
    sockaddr_in from;
    socklen_t length = sizeof(from);
    return static_cast<long>(
        recvfrom(s, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length));
  });
  EXPECT_LE(result, 0);
}

TEST(SocketControlTest, BlockedSelectOnUdpAndListenerIsWoken) {
  SOCKET udp = BoundLoopback(SOCK_DGRAM);
  SOCKET listener = BoundLoopback(SOCK_STREAM);
  ASSERT_EQ(listen(listener, 10), 0);
  std::atomic<pid_t> tid{0};
  std::atomic<int> ready{-2};
  std::thread worker([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(udp, &readable);
    FD_SET(listener, &readable);
    ready = select((udp > listener ? udp : listener) + 1, &readable, nullptr, nullptr, nullptr);
  });
  ASSERT_TRUE(WaitUntilSleeping(tid));
  EXPECT_TRUE(platform::WakeSocket(udp));
  EXPECT_TRUE(platform::WakeSocket(listener));
  worker.join();
  EXPECT_GE(ready.load(), 1);
  closesocket(udp);
  closesocket(listener);
}

TEST(SocketControlTest, BlockedAcceptIsWoken) {
  SOCKET listener = BoundLoopback(SOCK_STREAM);
  ASSERT_EQ(listen(listener, 10), 0);
  long result = WakeAndJoin(
      listener, [listener] { return static_cast<long>(accept(listener, nullptr, nullptr)); });
  EXPECT_EQ(result, -1);
}

TEST(SocketControlTest, WakingANonSocketFails) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_FALSE(platform::WakeSocket(pipe_ends[0]));
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
