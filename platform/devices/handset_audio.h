// The handset's audio driver as the P6060 device-services library talks to it:
// private wave-out messages (waveOutMessage) that read and write the codec's 16-bit
// registers, set and get the audio route, and drive the sound-effect engine. The
// driver's state lives in the device root ("devices/audio_codec", "audio_route",
// "auvix"), so that every process and a test see the same hardware.
#pragma once

#include <array>

#include "platform/audio/wave_out.h"
#include "platform/base/types.h"

namespace platform::devices {

// Private messages. Codec: kCodecRead (register, address of a 16-bit buffer),
// kCodecWrite (register, value). Route: kRouteSet (route, 1), kRouteGet (address of
// a 32-bit buffer, 1).
inline constexpr UINT kCodecWrite = 0x40A;
inline constexpr UINT kCodecRead = 0x40B;
inline constexpr UINT kRouteSet = 0x417;
inline constexpr UINT kRouteGet = 0x41C;
// The sound-effect engine; the first parameter is on (1) or off (0) unless said.
inline constexpr UINT kEffectPower = 702;      // second: 0
inline constexpr UINT kEffectEqualizer = 704;  // second: address of 8 int band gains
inline constexpr UINT kEffect3D = 705;         // second: address of 2 ints, mode and level
inline constexpr UINT kEffectTheater = 709;    // second: address of 4 int parameters
inline constexpr UINT kEffectWoofer = 711;     // second: the woofer gain
inline constexpr UINT kEffectPreset = 712;     // first: the preset; second: 0

// Registers 0x00 to 0x7F exist; a message naming another is MMSYSERR_INVALPARAM, as
// is a null buffer address or a null effect-parameter address. A device index past
// the wave-out device count is MMSYSERR_BADDEVICEID.
inline constexpr UINT kCodecRegisterCount = 0x80;

// The driver's answer to waveOutMessage (installed as the wave-out driver handler
// when the layer loads). Takes the messages above and answers MMSYSERR_NOERROR or
// the error said; leaves every other message alone. Any thread.
bool HandleAudioDriverMessage(HWAVEOUT device, UINT message, DWORD_PTR param1, DWORD_PTR param2,
                              MMRESULT* result);

// Codec registers as the driver holds them (0 until written).
WORD CodecRegister(UINT reg);
void SetCodecRegister(UINT reg, WORD value);
// What the driver answers to register writes from now on; MMSYSERR_NOERROR (the
// default) writes, anything else refuses the write with that answer.
void SetCodecWriteAnswer(MMRESULT answer);
// What the driver answers to register reads from now on; MMSYSERR_NOERROR (the
// default) reads, anything else refuses the read (the buffer is left alone).
void SetCodecReadAnswer(MMRESULT answer);

// The audio route last set (0 until set).
DWORD AudioRoute();
// What the driver answers to the two route messages from now on; anything but
// MMSYSERR_NOERROR (the default) refuses them: the route stays, the get buffer is
// left alone.
void SetRouteAnswer(MMRESULT answer);

// The number of wave-out devices the driver offers (waveOutGetNumDevs), 1 to
// kMaxWaveOutDevices; 1 until set. Every device takes the private messages.
inline constexpr UINT kMaxWaveOutDevices = 8;
void SetWaveOutDeviceCount(UINT count);
UINT WaveOutDeviceCount();

// What the sound-effect engine was last told.
struct EffectEngineState {
  bool power = false;
  bool equalizer_on = false;
  std::array<int, 8> bands{};
  bool effect_3d_on = false;
  int mode_3d = 0;
  int level_3d = 0;
  bool theater_on = false;
  std::array<int, 4> theater{};
  bool woofer_on = false;
  int woofer_gain = 0;
  int preset = 0;
};
EffectEngineState EffectState();

}  // namespace platform::devices
