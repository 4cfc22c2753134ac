// The game-input capture: the shell's keys reach the program only while it holds
// the capture open and resumed; other keys always reach the focus window.
#include "platform/devices/game_input.h"

#include <gtest/gtest.h>

#include <string>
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

// The keypad's keys type their characters into the focused edit, "*" and "#"
// among them, through the thread's ordinary translate and dispatch.
TEST_F(GameInputTest, KeypadKeysTypeTheirCharactersIntoAnEdit) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 20, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  SetForegroundWindow(edit);
  SetFocus(edit);
  for (UINT key : {UINT{'1'}, UINT{42}, UINT{'0'}, UINT{VK_SPACE}, UINT{'9'}}) Press(key);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  WCHAR text[32] = {};
  GetWindowTextW(edit, text, 32);
  EXPECT_EQ(std::u16string(text), u"1*0#9");
  // A space bar's VK_SPACE (no keypad scan code) still types a space.
  keybd_event(VK_SPACE, 0, 0, 0);
  keybd_event(VK_SPACE, 0, KEYEVENTF_KEYUP, 0);
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  GetWindowTextW(edit, text, 32);
  EXPECT_EQ(std::u16string(text), u"1*0#9 ");
  DestroyWindow(edit);
}

}  // namespace
