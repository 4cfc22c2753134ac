// CAuvixDriverInterface: sends the sound-effect engine's messages to every wave-out
// device. Not thread-safe: the library's callers share one object without a lock,
// as the handset's library does.
#pragma once

#include <vector>

#include "platform/base/types.h"

namespace gessaly {

class CAuvixDriverInterface {
 public:
  // Empty list, changed flag 0, device number from the platform's count.
  CAuvixDriverInterface();
  virtual ~CAuvixDriverInterface();

  // Lists the wave-out devices afresh and answers their count; the changed flag says
  // whether the count differs from the one last seen.
  int Initialize();

  // Sends the message to every listed device, in list order (listing them again
  // first when the count had changed).
  void Broadcast(UINT message, DWORD_PTR first, DWORD_PTR second);

  void SendPower(int on);
  void SendEqualizer(int on, const int* bands);  // eight band gains, band 1 first
  void Send3D(int on, const unsigned* mode_and_level);
  void SendTheater(int on, const int* parameters);  // four parameters
  void SendWoofer(int on, int gain);
  void SendPreset(int preset);

 private:
  int changed_ = 0;
  UINT device_count_ = 0;
  std::vector<UINT> devices_;
};

}  // namespace gessaly
