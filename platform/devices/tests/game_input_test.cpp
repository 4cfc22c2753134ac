// The game-input capture: the shell's keys reach the program only while it holds
// the capture open and resumed; other keys always reach the focus window.
#include "platform/devices/game_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/temp_device_root.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace {

class GameInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::devices::ResetGameInput();
    window_ = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                              nullptr);
    ASSERT_NE(window_, nullptr);
    SetForegroundWindow(window_);
    SetFocus(window_);
  }
  void TearDown() override {
    DestroyWindow(window_);
    platform::devices::ResetGameInput();
  }
  // The key-down messages queued for the window since the last call.
  std::vector<WPARAM> KeysReceived() {
    std::vector<WPARAM> keys;
    MSG message;
    while (PeekMessageW(&message, window_, WM_KEYDOWN, WM_KEYUP, PM_REMOVE)) {
      if (message.message == WM_KEYDOWN) keys.push_back(message.wParam);
    }
    return keys;
  }
  void Press(UINT key) {
    platform::devices::HardwareKey(key, true);
    platform::devices::HardwareKey(key, false);
  }

  platform::testing::TempDeviceRoot root_;
  HWND window_ = nullptr;
};

TEST_F(GameInputTest, ShellKeysNeedTheCapture) {
  // Without the capture the shell keeps Talk and End; digits still arrive.
  Press(VK_F3);
  Press('5');
  Press(VK_F4);
  EXPECT_EQ(KeysReceived(), (std::vector<WPARAM>{'5'}));
  EXPECT_EQ(platform::devices::ShellTakenKeys(), 2);
  // Captured: every key reaches the program.
  EXPECT_EQ(GXOpenInput(), 1);
  EXPECT_EQ(GXOpenInput(), 0) << "open already";
  EXPECT_TRUE(platform::devices::GameInputCaptured());
  Press(VK_F3);
  Press(VK_F7);
  Press(0xC1);
  EXPECT_EQ(KeysReceived(), (std::vector<WPARAM>{VK_F3, VK_F7, 0xC1}));
  // Suspended, the shell has them again; resumed, the program.
  EXPECT_EQ(GXSuspend(), 1);
  Press(VK_F4);
  EXPECT_TRUE(KeysReceived().empty());
  EXPECT_EQ(GXResume(), 1);
  Press(VK_F4);
  EXPECT_EQ(KeysReceived(), (std::vector<WPARAM>{VK_F4}));
  EXPECT_EQ(GXCloseInput(), 1);
  EXPECT_EQ(GXCloseInput(), 0);
  EXPECT_EQ(GXSuspend(), 0);
  EXPECT_EQ(GXResume(), 0);
  Press(VK_F3);
  EXPECT_TRUE(KeysReceived().empty());
  EXPECT_EQ(platform::devices::ShellTakenKeys(), 4);
  EXPECT_FALSE(platform::devices::HardwareKey(0, true));
  EXPECT_FALSE(platform::devices::HardwareKey(0x1FF, true));
}

}  // namespace
