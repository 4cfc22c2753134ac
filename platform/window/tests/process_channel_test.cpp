// Two processes: finding each other's windows by title, posted and sent messages,
// copy-data bytes, registered-message ids and broadcasts.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/process_frame.h"
#include "platform/window/tests/test_support.h"
#include "platform/window/window_api.h"

extern char** environ;

namespace platform::window {
namespace {

struct Received {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  ULONG_PTR copy_number = 0;
  std::vector<BYTE> bytes = {};
};

// Pumps this thread's messages until `done` or the (real-time) deadline.
template <typename Done>
bool PumpUntil(Done done, int timeout_ms = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (done()) break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class ProcessChannelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (peer_ > 0) {
      int status = 0;
      waitpid(peer_, &status, 0);
    }
  }

  // Pumps this thread's messages until `done` while the peer runs. False when
  // the peer ended first (its status reported) or after a minute: the guard is
  // only against a hang, since the peer (a sanitized program loading some sixty
  // libraries) takes seconds to start on a loaded machine.
  template <typename Done>
  bool PumpWhilePeerRuns(Done done) {
    bool ended = false;
    const bool came = PumpUntil(
        [&] {
          int status = 0;
          if (peer_ > 0 && waitpid(peer_, &status, WNOHANG) == peer_) {
            peer_ = 0;
            ended = true;
            ADD_FAILURE() << "the peer ended with status " << status;
          }
          return ended || done();
        },
        60000);
    return came && !ended;
  }

  pid_t StartPeer() {
    std::string path = ProgramFolder() + "/platform_window_peer";
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    peer_ = pid;
    return pid;
  }

  testing::TempDeviceRoot root_;
  pid_t peer_ = 0;
};

TEST_F(ProcessChannelTest, TwoProcessesFindEachOtherAndExchangeMessages) {
  std::vector<Received> received;
  UINT hello = RegisterWindowMessageW(u"Window Test Hello");
  UINT ping = RegisterWindowMessageW(u"Window Test Ping");
  UINT pong = RegisterWindowMessageW(u"Window Test Pong");
  UINT active = RegisterWindowMessageW(u"QX Softphone Active Notification");
  EXPECT_GE(hello, 0xC000u);
  EXPECT_NE(hello, ping);
  HWND host = test::CreateTestWindow(u"WindowTestHost", [&](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == hello || message == pong) {
      received.push_back(Received{message, wparam, lparam});
      return 0;
    }
    if (message == WM_COPYDATA) {
      auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      Received copy{message, wparam, 0, record->dwData};
      const auto* bytes = static_cast<const BYTE*>(record->lpData);
      copy.bytes.assign(bytes, bytes + record->cbData);
      received.push_back(copy);
      return 1;
    }
    return test::kDefault;
  });
  ASSERT_NE(host, nullptr);
  pid_t pid = StartPeer();
  ASSERT_GT(pid, 0);

  ASSERT_TRUE(PumpWhilePeerRuns([&] { return !received.empty(); }));
  ASSERT_EQ(received[0].message, hello);
  auto peer = reinterpret_cast<HWND>(received[0].wparam);
  EXPECT_EQ(static_cast<UINT>(received[0].lparam), ping);  // the same id in both processes
  EXPECT_EQ(FindWindowW(nullptr, u"PeerWindow"), peer);
  EXPECT_EQ(FindWindowW(u"peerclass", nullptr), peer);
  EXPECT_TRUE(IsWindow(peer));
  DWORD peer_pid = 0;
  GetWindowThreadProcessId(peer, &peer_pid);
  EXPECT_EQ(static_cast<pid_t>(peer_pid), pid);
  WCHAR title[32];
  EXPECT_EQ(GetWindowTextW(peer, title, 32), 10);
  EXPECT_EQ(std::u16string(title), u"PeerWindow");

  // A posted message with integer parameters, answered by a post.
  ASSERT_TRUE(PostMessageW(peer, ping, reinterpret_cast<WPARAM>(host), 41));
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 2; }));
  EXPECT_EQ(received[1].message, pong);
  EXPECT_EQ(received[1].lparam, 42);

  // Copied bytes sent across; the handler's result comes back; the answer is posted.
  const BYTE bytes[] = {1, 2, 3, 4, 5};
  COPYDATASTRUCT record{0x402, sizeof(bytes), const_cast<BYTE*>(bytes)};
  EXPECT_EQ(SendMessageW(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(host), reinterpret_cast<LPARAM>(&record)), 5);
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 3; }));
  EXPECT_EQ(received[2].message, WM_COPYDATA);
  EXPECT_EQ(received[2].copy_number, 0x403u);
  EXPECT_EQ(received[2].bytes, (std::vector<BYTE>{5, 4, 3, 2, 1}));

  // An empty copy-data record (size 0, no pointer) crosses too.
  COPYDATASTRUCT empty{0x405, 0, nullptr};
  EXPECT_EQ(SendMessageW(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(host), reinterpret_cast<LPARAM>(&empty)), 0);
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 4; }));
  EXPECT_EQ(received[3].copy_number, 0x406u);
  EXPECT_TRUE(received[3].bytes.empty());

  // A broadcast of a registered message reaches the other process's window.
  ASSERT_TRUE(PostMessageW(HWND_BROADCAST, active, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 5; }));
  EXPECT_EQ(received[4].lparam, 77);

  ASSERT_TRUE(PostMessageW(peer, WM_USER + 9, 3, 0));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  peer_ = 0;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(FindWindowW(nullptr, u"PeerWindow"), nullptr);
  EXPECT_FALSE(PostMessageW(peer, ping, 0, 0));
  DestroyWindow(host);
}

// Only top-level windows are listed for FindWindow, yet a child window of another
// process is reached by its handle: posts and sends go to the process that made it.
TEST_F(ProcessChannelTest, ChildWindowOfAnotherProcessIsReachedByItsHandle) {
  std::vector<Received> received;
  const UINT hello = RegisterWindowMessageW(u"Window Test Hello");
  const UINT child_hello = RegisterWindowMessageW(u"Window Test Child");
  const UINT ping = RegisterWindowMessageW(u"Window Test Ping");
  const UINT pong = RegisterWindowMessageW(u"Window Test Pong");
  HWND host = test::CreateTestWindow(u"WindowTestHost", [&](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == hello || message == child_hello || message == pong) {
      received.push_back(Received{message, wparam, lparam});
      return 0;
    }
    return test::kDefault;
  });
  ASSERT_NE(host, nullptr);
  const pid_t pid = StartPeer();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(PumpWhilePeerRuns([&] { return received.size() >= 2; }));
  ASSERT_EQ(received[0].message, hello);
  ASSERT_EQ(received[1].message, child_hello);
  const auto peer = reinterpret_cast<HWND>(received[0].wparam);
  const auto child = reinterpret_cast<HWND>(received[1].wparam);
  EXPECT_EQ(FindWindowW(nullptr, u"PeerChild"), nullptr);

  ASSERT_TRUE(PostMessageW(child, ping, reinterpret_cast<WPARAM>(host), 5));
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 3; }));
  EXPECT_EQ(received[2].message, pong);
  EXPECT_EQ(reinterpret_cast<HWND>(received[2].wparam), child);
  EXPECT_EQ(received[2].lparam, 6);
  const BYTE bytes[] = {1, 2, 3};
  COPYDATASTRUCT record{7, sizeof(bytes), const_cast<BYTE*>(bytes)};
  EXPECT_EQ(SendMessageW(child, WM_COPYDATA, reinterpret_cast<WPARAM>(host),
                         reinterpret_cast<LPARAM>(&record)),
            3);

  ASSERT_TRUE(PostMessageW(peer, WM_USER + 9, 0, 0));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  peer_ = 0;
  // Its process gone, the child is not reached.
  EXPECT_FALSE(PostMessageW(child, ping, 0, 0));
  DestroyWindow(host);
}

TEST(ProcessFrameTest, FramesRoundTripAndDamagedOnesAreRefused) {
  Frame frame;
  frame.kind = kFrameSend;
  frame.target = 0x40000123;
  frame.message = WM_COPYDATA;
  frame.wparam = 0x40000001;
  frame.copy_data = true;
  frame.copy_number = 0x402;
  frame.bytes = {9, 8, 7};
  std::vector<BYTE> encoded = EncodeFrame(frame);
  ASSERT_EQ(encoded.size(), kFrameHeaderSize + 3);
  std::optional<Frame> decoded = DecodeFrame(encoded.data(), encoded.size());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->target, 0x40000123u);
  EXPECT_EQ(decoded->copy_number, 0x402u);
  EXPECT_EQ(decoded->bytes, frame.bytes);
  for (size_t length = 0; length < encoded.size(); ++length) {
    EXPECT_FALSE(DecodeFrame(encoded.data(), length)) << length;  // cut anywhere
  }
  struct Damage {
    size_t offset;
    BYTE value;
  };
  for (Damage damage : {Damage{0, 0x51}, Damage{4, 3}, Damage{4, 0}, Damage{41, 0x01}, Damage{29, 0}}) {
    std::vector<BYTE> bad = encoded;
    bad[damage.offset] = damage.value;
    EXPECT_FALSE(DecodeFrame(bad.data(), bad.size())) << damage.offset;
  }
}

TEST_F(ProcessChannelTest, RegisteredIdsAreSharedThroughTheDeviceStore) {
  UINT first = RegisterWindowMessageW(u"P2040_EVT_SLIDING_UP_STATE");
  UINT again = RegisterWindowMessageW(u"p2040_evt_sliding_up_state");
  UINT other = RegisterWindowMessageW(u"P2040_EVT_SLIDING_DOWN_STATE");
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_GE(first, 0xC000u);
  EXPECT_LE(other, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
  EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

}  // namespace
}  // namespace platform::window

namespace platform::window {
namespace {

TEST_F(ProcessChannelTest, MessagesRefusedFromOtherProcessesStillArriveFromThisOne) {
  std::vector<Received> received;
  UINT hello = RegisterWindowMessageW(u"Window Test Hello");
  UINT pong = RegisterWindowMessageW(u"Window Test Pong");
  UINT ping = RegisterWindowMessageW(u"Window Test Ping");
  // Its parameters would be pointers into this process.
  RefuseFromOtherProcesses(hello);
  HWND host = test::CreateTestWindow(u"WindowTestHost", [&](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message == hello || message == pong) {
      received.push_back(Received{message, wparam, lparam});
      return 0;
    }
    return test::kDefault;
  });
  ASSERT_NE(host, nullptr);
  pid_t pid = StartPeer();
  ASSERT_GT(pid, 0);
  HWND peer = nullptr;
  ASSERT_TRUE(PumpWhilePeerRuns([&] { return (peer = FindWindowW(nullptr, u"PeerWindow")) != nullptr; }));
  // The peer's answer to a ping crosses; its greeting, sent before, never did.
  ASSERT_TRUE(PostMessageW(peer, ping, reinterpret_cast<WPARAM>(host), 1));
  ASSERT_TRUE(PumpUntil([&] { return !received.empty(); }));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  PumpUntil([&] { return std::chrono::steady_clock::now() > deadline; });
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, pong);
  EXPECT_EQ(received[0].lparam, 2);
  // Inside the process the message is delivered as ever.
  ASSERT_TRUE(PostMessageW(host, hello, 5, 6));
  ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(received[1].message, hello);

  ASSERT_TRUE(PostMessageW(peer, WM_USER + 9, 0, 0));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  peer_ = 0;
  DestroyWindow(host);
}

}  // namespace
}  // namespace platform::window
