// Fits the simulated handset devices when the layer loads: the audio driver behind
// waveOutMessage, the stream devices, the WLAN driver and the phone's built-in modules.
#include "platform/audio/wave_out.h"
#include "platform/devices/handset_audio.h"
#include "platform/devices/handset_phone.h"
#include "platform/devices/handset_streams.h"
#include "platform/devices/wlan_device.h"

namespace platform::devices {
namespace {

struct HandsetDevices {
  HandsetDevices() {
    platform::audio::SetDriverMessageHandler(&HandleAudioDriverMessage);
    platform::audio::SetDeviceCountProvider(&WaveOutDeviceCount);
    RegisterStreamDevices();
    RegisterWlanDevice();
    RegisterPhoneModules();
  }
};

const HandsetDevices g_handset_devices;

}  // namespace
}  // namespace platform::devices
