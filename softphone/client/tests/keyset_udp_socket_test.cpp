// The keyset link's transport on loopback: start and stop with the receive thread
// woken and joined, the source-address and whole-frame checks, and the hand-over
// of accepted frames to a window's queue.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/threads.h"
#include "platform/testing/own_loopback.h"
#include "platform/window/window_api.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/udp_socket.h"

namespace {

constexpr UINT kFrameMessage = WM_APP + 77;

std::vector<BYTE> Frame(BYTE id, size_t payload) {
  std::vector<BYTE> frame(KEYSET_HEADER_SIZE + payload, 0);
  InitPacketHeader(frame.data());
  SetPacketHeader(frame.data(), static_cast<int>(frame.size()), KEYSET_CLASS_LARGE, id);
  return frame;
}

// The transport binds 127.a.b.1 and the telephone system is 127.a.b.2 (this
// process's own loopback block).
const std::string kOwn = platform::testing::OwnLoopback(1);
const std::string kSystem = platform::testing::OwnLoopback(2);

// The transport of each test binds this process's own address.
class OwnAddress {
 public:
  OwnAddress() { SetLocalAddressForTesting(kOwn.c_str()); }
  ~OwnAddress() { SetLocalAddressForTesting(nullptr); }
};

// One datagram from source:from_port (0: any port) to port on kOwn.
void SendFrom(const std::string& source, uint16_t port, const std::vector<BYTE>& datagram,
              uint16_t from_port = 0) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(from_port);
  inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, kOwn.c_str(), &to.sin_addr);
  sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  close(s);
}

uint16_t FreePort() { return static_cast<uint16_t>(platform::testing::FreePortOn(kOwn)); }

TEST(UdpSocketTest, StartStopAndRestart) {
  OwnAddress own;
  CUdpSocket transport;
  EXPECT_FALSE(transport.Stop());  // no thread
  const uint16_t port = FreePort();
  ASSERT_TRUE(transport.Start(port));
  EXPECT_TRUE(transport.IsRunning());
  EXPECT_FALSE(transport.Start(port));  // a thread already runs
  EXPECT_TRUE(transport.Stop());        // wakes the blocked receive and joins
  EXPECT_FALSE(transport.IsRunning());
  EXPECT_EQ(transport.Socket(), -1);
  ASSERT_TRUE(transport.Start(port));
}

TEST(UdpSocketTest, OnlyWholeFramesFromTheSystemsAddressReachTheWindowQueue) {
  OwnAddress own;
  const uint16_t port = FreePort();
  CUdpSocket transport;
  transport.SetReceiver(nullptr, kFrameMessage);
  // A null window posts to no one; use this thread's queue through a message-only
  // window of its own.
  HWND window = CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  transport.SetReceiver(window, kFrameMessage);
  const uint16_t system_port = FreePort();
  transport.SetAcceptedSource(kSystem.c_str());
  ASSERT_TRUE(transport.Start(port));

  std::vector<BYTE> wrong_magic = Frame(54, 1);
  wrong_magic[0] = 0x7F;
  std::vector<BYTE> wrong_length = Frame(54, 4);
  wrong_length[5] = 0x20;
  SendFrom(platform::testing::OwnLoopback(3), port, Frame(54, 1), system_port);  // another address
  SendFrom(kSystem, port, {0x7E, 0x80}, system_port);  // shorter than the header
  SendFrom(kSystem, port, wrong_magic, system_port);
  SendFrom(kSystem, port, wrong_length, system_port);
  SendFrom(kSystem, port, Frame(9, 200), system_port);
  SendFrom(kSystem, port, Frame(12, 3));  // the system's address from a port of its choosing

  std::vector<std::pair<WPARAM, BYTE>> taken;  // length and id of each posted frame
  for (int i = 0; i < 400 && taken.size() < 2; ++i) {
    MSG message{};
    if (PeekMessageW(&message, window, kFrameMessage, kFrameMessage, PM_REMOVE)) {
      std::unique_ptr<BYTE[]> frame(reinterpret_cast<BYTE*>(message.lParam));
      taken.emplace_back(message.wParam, frame[11]);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  transport.Stop();
  const std::vector<std::pair<WPARAM, BYTE>> expected = {{212u, 9}, {15u, 12}};
  EXPECT_EQ(taken, expected);
  MSG message{};
  EXPECT_FALSE(PeekMessageW(&message, window, kFrameMessage, kFrameMessage, PM_REMOVE));
  EXPECT_EQ(transport.DroppedForeign(), 1u);
  EXPECT_EQ(transport.DroppedMalformed(), 3u);
  DestroyWindow(window);
}

TEST(UdpSocketTest, UnsetOrZeroAddressAcceptsNothing) {
  CUdpSocket transport;
  const std::vector<BYTE> frame = Frame(54, 1);
  in_addr any{};
  transport.SetAcceptedSource("0.0.0.0");
  transport.OnReceive(frame.data(), static_cast<int>(frame.size()), any.s_addr);
  transport.SetAcceptedSource("not an address");
  transport.OnReceive(frame.data(), static_cast<int>(frame.size()), any.s_addr);
  EXPECT_EQ(transport.DroppedForeign(), 2u);
}

}  // namespace
