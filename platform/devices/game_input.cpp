// The game-input capture and the hardware-key source.
#include "platform/devices/game_input.h"

#include <mutex>

#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace {

// Decides whether a hardware key reaches the program or stays with the shell. The GX functions
// switch two flags, open and suspended, and HardwareKey consults them for shell keys before it
// posts the key with keybd_event. One mutex guards the flags and the count of kept presses, and it
// is not recursive, so code that holds it must not call another function here that locks it.
struct GameInput {
  std::mutex mutex;
  bool open = false;       // guarded by mutex
  bool suspended = false;  // guarded by mutex
  int shell_taken = 0;     // guarded by mutex
};

// Built on first use, so it is ready even for calls made during static initialisation.
GameInput& State() {
  static GameInput state;
  return state;
}

}  // namespace

int GXOpenInput() {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (State().open) return 0;
  State().open = true;
  State().suspended = false;
  return 1;
}

int GXCloseInput() {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().open) return 0;
  State().open = false;
  State().suspended = false;
  return 1;
}

int GXSuspend() {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().open) return 0;
  State().suspended = true;
  return 1;
}

int GXResume() {
  std::lock_guard<std::mutex> lock(State().mutex);
  if (!State().open) return 0;
  State().suspended = false;
  return 1;
}

namespace platform::devices {

// Both ends of the range count: 0xC1 and 0xC6 are shell keys, 0xC7 is not.
bool IsShellKey(UINT virtual_key) {
  return virtual_key == VK_F3 || virtual_key == VK_F4 || virtual_key == VK_F6 || virtual_key == VK_F7 ||
         (virtual_key >= 0xC1 && virtual_key <= 0xC6);
}

bool GameInputCaptured() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().open && !State().suspended;
}

bool HardwareKey(UINT virtual_key, bool down) {
  // The code is cast to a BYTE below, where 0x170 would otherwise turn into 0x70, another key.
  if (virtual_key == 0 || virtual_key > 0xFF) return false;
  if (IsShellKey(virtual_key)) {
    std::lock_guard<std::mutex> lock(State().mutex);
    // The flags are tested directly because GameInputCaptured would lock the same mutex again.
    if (!State().open || State().suspended) {
      if (down) ++State().shell_taken;
      return false;
    }
  }
  // The keypad's "*" and "#" carry their characters, so that they type them.
  BYTE scan = 0;
  if (virtual_key == 42) scan = kKeypadStarScan;
  if (virtual_key == VK_SPACE) scan = kKeypadHashScan;
  // Posted, never called under the lock.
  keybd_event(static_cast<BYTE>(virtual_key), scan, down ? 0 : KEYEVENTF_KEYUP, 0);
  return true;
}

int ShellTakenKeys() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().shell_taken;
}

void ResetGameInput() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().open = false;
  State().suspended = false;
  State().shell_taken = 0;
}

}  // namespace platform::devices
