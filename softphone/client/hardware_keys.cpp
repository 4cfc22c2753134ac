// Counted capture of the hardware keys.
#include "softphone/client/hardware_keys.h"

#include <mutex>

namespace {

std::mutex g_keys_mutex;
int g_holds = 0;  // guarded by g_keys_mutex

}  // namespace

void AcquireHardwareKeys() {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  ++g_holds;
}

void ReleaseHardwareKeys() {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  if (g_holds > 0) --g_holds;
}

int HardwareKeyHolds() {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  return g_holds;
}
