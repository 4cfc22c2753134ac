// Counted capture of the hardware keys over the game-input capture.
#include "softphone/client/hardware_keys.h"

#include <mutex>

#include "platform/devices/game_input.h"

namespace {

std::mutex g_keys_mutex;
int g_holds = 0;  // guarded by g_keys_mutex

}  // namespace

void AcquireHardwareKeys() {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  if (++g_holds == 1) {
    GXOpenInput();
    GXResume();
  }
}

void ReleaseHardwareKeys() {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  if (g_holds == 0) return;
  if (--g_holds == 0) {
    GXSuspend();
    GXCloseInput();
  }
}

int HardwareKeyHolds() {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  return g_holds;
}
