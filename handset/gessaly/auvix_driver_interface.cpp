// The sound-effect engine's six messages, broadcast to the wave-out devices.
#include "handset/gessaly/auvix_driver_interface.h"

#include "platform/audio/wave_out.h"
#include "platform/devices/handset_audio.h"

namespace gessaly {

// Turns each sound-effect request into one wave-out message and repeats it for every listed device
// index. The constructor only records the device count; the list stays empty until Initialize
// runs, so a broadcast before that reaches no device. Each Send method packs its switch or preset
// number, and its value or array pointer where it has one, into the two message parameters and
// hands them to Broadcast.
CAuvixDriverInterface::CAuvixDriverInterface() : device_count_(waveOutGetNumDevs()) {}

CAuvixDriverInterface::~CAuvixDriverInterface() = default;

int CAuvixDriverInterface::Initialize() {
  devices_.clear();
  UINT count = waveOutGetNumDevs();
  // The first run compares with the count taken at construction, later runs with the previous
  // listing: 2 then 3 sets the flag, and another run that still finds 3 clears it.
  changed_ = count != device_count_ ? 1 : 0;
  device_count_ = count;
  for (UINT index = 0; index < count; ++index) devices_.push_back(index);
  return static_cast<int>(count);
}

void CAuvixDriverInterface::Broadcast(UINT message, DWORD_PTR first, DWORD_PTR second) {
  if (changed_ == 1) Initialize();
  for (UINT index : devices_) {
    // The handset's driver takes a device index in place of a handle.
    waveOutMessage(reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(index)), message, first,
                   second);
  }
}

void CAuvixDriverInterface::SendPower(int on) {
  Broadcast(platform::devices::kEffectPower, static_cast<DWORD_PTR>(on), 0);
}

void CAuvixDriverInterface::SendEqualizer(int on, const int* bands) {
  Broadcast(platform::devices::kEffectEqualizer, static_cast<DWORD_PTR>(on),
            reinterpret_cast<DWORD_PTR>(bands));
}

void CAuvixDriverInterface::Send3D(int on, const unsigned* mode_and_level) {
  Broadcast(platform::devices::kEffect3D, static_cast<DWORD_PTR>(on),
            reinterpret_cast<DWORD_PTR>(mode_and_level));
}

void CAuvixDriverInterface::SendTheater(int on, const int* parameters) {
  Broadcast(platform::devices::kEffectTheater, static_cast<DWORD_PTR>(on),
            reinterpret_cast<DWORD_PTR>(parameters));
}

void CAuvixDriverInterface::SendWoofer(int on, int gain) {
  Broadcast(platform::devices::kEffectWoofer, static_cast<DWORD_PTR>(on),
            static_cast<DWORD_PTR>(gain));
}

void CAuvixDriverInterface::SendPreset(int preset) {
  Broadcast(platform::devices::kEffectPreset, static_cast<DWORD_PTR>(preset), 0);
}

}  // namespace gessaly
