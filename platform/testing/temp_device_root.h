// Test helper: gives one test its own temporary device root and removes it after.
#pragma once

#include <string>

namespace platform::testing {

// Creates a fresh folder under $TMPDIR (or /tmp), points SOFTPHONE_DEVICE_ROOT at it
// for the life of the object and restores the previous value afterwards.
// Not thread-safe: create it on the test's main thread before starting others.
class TempDeviceRoot {
 public:
  TempDeviceRoot();
  ~TempDeviceRoot();
  TempDeviceRoot(const TempDeviceRoot&) = delete;
  TempDeviceRoot& operator=(const TempDeviceRoot&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  bool had_previous_ = false;
};

}  // namespace platform::testing
