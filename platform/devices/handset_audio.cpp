// The simulated audio driver: codec registers, route and sound-effect engine in
// state files of the device root.
#include "platform/devices/handset_audio.h"

#include <vector>

#include "platform/devices/device_state.h"

namespace platform::devices {
namespace {

// Answers the private wave-out messages from small state files, so the registers, route and effect
// settings outlive the process and are shared between processes. HandleAudioDriverMessage first
// checks the message and device index, then passes the work to a helper that reads with ReadState
// or edits with UpdateState. The codec and route files also hold the answer the driver is to give,
// which the message paths check before they touch a value. The plain getters and setters skip that
// answer and reach the state directly.
constexpr const char* kCodecFile = "audio_codec";
// The 0x80 registers take 2 bytes each, so the write answer lies at 256, the read answer at 260
// and the file is 264 bytes long. A new register count moves both answers.
constexpr size_t kWriteAnswerOffset = 2 * kCodecRegisterCount;
constexpr size_t kReadAnswerOffset = kWriteAnswerOffset + 4;
constexpr size_t kCodecFileSize = kReadAnswerOffset + 4;

// The route (0) and the answer to the route messages (4).
constexpr const char* kRouteFile = "audio_route";
constexpr size_t kRouteFileSize = 8;

// Holds one 32-bit count, where 0 stands for not set.
constexpr const char* kWaveOutFile = "wave_out_devices";

// The effect engine's state: 21 little-endian 32-bit fields.
constexpr const char* kEffectFile = "auvix";
// Values are field numbers, and the byte offset is four times that: kWooferGain lies at 76. The
// gaps leave room for arrays, as with kBands at 2 to 9 just before k3DOn at 10. Renumbering
// changes the meaning of files already written.
enum EffectField : size_t {
  kPower = 0,
  kEqualizerOn = 1,
  kBands = 2,  // 8 fields
  k3DOn = 10,
  k3DMode = 11,
  k3DLevel = 12,
  kTheaterOn = 13,
  kTheater = 14,  // 4 fields
  kWooferOn = 18,
  kWooferGain = 19,
  kPreset = 20,
  kEffectFieldCount = 21,
};

// Turns the update's success into a driver answer; the file is 21 * 4 = 84 bytes.
MMRESULT UpdateEffects(const std::function<void(std::vector<uint8_t>&)>& change) {
  return UpdateState(kEffectFile, kEffectFieldCount * 4, change) ? MMSYSERR_NOERROR
                                                                 : MMSYSERR_ERROR;
}

// Copies `count` ints from the caller's parameter block into consecutive fields.
MMRESULT SetFlagAndFields(DWORD_PTR on, DWORD_PTR address, size_t flag_field, size_t first_field,
                          size_t count) {
  const int* values = reinterpret_cast<const int*>(address);
  // Checked before the update, so a null block leaves the flag unchanged too. The block is read
  // even when `on` is 0, so switching an effect off also needs a valid address.
  if (values == nullptr) return MMSYSERR_INVALPARAM;
  // The flag and its values go in under one lock, so no reader sees the new flag with old values.
  return UpdateEffects([&](std::vector<uint8_t>& bytes) {
    PutU32(bytes, flag_field * 4, on != 0 ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
      // For the theater effect, first_field 14 and count 4 fill the bytes from 56 to 71. Negative
      // ints keep their bit pattern and EffectState casts them back.
      PutU32(bytes, (first_field + i) * 4, static_cast<uint32_t>(values[i]));
    }
  });
}

MMRESULT ReadCodec(DWORD_PTR reg, DWORD_PTR address) {
  WORD* buffer = reinterpret_cast<WORD*>(address);
  // reg is checked at full width, before it is used as an offset, so a large value cannot wrap
  // into the register range.
  if (reg >= kCodecRegisterCount || buffer == nullptr) return MMSYSERR_INVALPARAM;
  const std::vector<uint8_t> bytes = ReadState(kCodecFile, kCodecFileSize);
  // MMSYSERR_NOERROR is 0, so a file that was never written allows reads. The register comes from
  // the same snapshot as the answer.
  const MMRESULT answer = GetU32(bytes, kReadAnswerOffset);
  if (answer != MMSYSERR_NOERROR) return answer;
  *buffer = GetU16(bytes, 2 * reg);
  return MMSYSERR_NOERROR;
}

MMRESULT RouteAnswer() { return GetU32(ReadState(kRouteFile, kRouteFileSize), 4); }

MMRESULT WriteCodec(DWORD_PTR reg, DWORD_PTR value) {
  if (reg >= kCodecRegisterCount) return MMSYSERR_INVALPARAM;
  MMRESULT answer = MMSYSERR_NOERROR;
  // The answer is tested inside the update so that it cannot change between the test and the
  // write. A refusal writes the same bytes back and still counts as stored, which lets the
  // refusing answer through; only a file failure gives MMSYSERR_ERROR.
  bool stored = UpdateState(kCodecFile, kCodecFileSize, [&](std::vector<uint8_t>& bytes) {
    answer = GetU32(bytes, kWriteAnswerOffset);
    if (answer == MMSYSERR_NOERROR) PutU16(bytes, 2 * reg, static_cast<uint16_t>(value));
  });
  return stored ? answer : MMSYSERR_ERROR;
}

}  // namespace

// False means the message is not one of the driver's, and *result is then untouched. True means it
// was handled, even when *result holds an error.
bool HandleAudioDriverMessage(HWAVEOUT device, UINT message, DWORD_PTR param1, DWORD_PTR param2,
                              MMRESULT* result) {
  MMRESULT answer = MMSYSERR_NOERROR;
  // This first pass only sorts messages. The device index is checked for the driver's own messages
  // alone, so a foreign message with a real handle is passed over and not refused.
  switch (message) {
    case kCodecRead:
    case kCodecWrite:
    case kRouteSet:
    case kRouteGet:
    case kEffectPower:
    case kEffectEqualizer:
    case kEffect3D:
    case kEffectTheater:
    case kEffectWoofer:
    case kEffectPreset:
      // The handset's code passes a device index in place of a handle.
      if (reinterpret_cast<uintptr_t>(device) >= WaveOutDeviceCount()) {
        *result = MMSYSERR_BADDEVICEID;
        return true;
      }
      break;
    default:
      return false;
  }
  switch (message) {
    case kCodecRead:
      answer = ReadCodec(param1, param2);
      break;
    case kCodecWrite:
      answer = WriteCodec(param1, param2);
      break;
    case kRouteSet: {
      bool stored = UpdateState(kRouteFile, kRouteFileSize, [&](std::vector<uint8_t>& bytes) {
        // Reads the answer from the locked bytes; calling RouteAnswer here would wait on the lock
        // this update holds.
        answer = GetU32(bytes, 4);
        if (answer == MMSYSERR_NOERROR) PutU32(bytes, 0, static_cast<uint32_t>(param1));
      });
      if (!stored) answer = MMSYSERR_ERROR;
      break;
    }
    // The null check comes first, so a null buffer gives MMSYSERR_INVALPARAM even while the route
    // is set to refuse.
    case kRouteGet: {
      DWORD* buffer = reinterpret_cast<DWORD*>(param1);
      if (buffer == nullptr) {
        answer = MMSYSERR_INVALPARAM;
      } else if ((answer = RouteAnswer()) == MMSYSERR_NOERROR) {
        *buffer = AudioRoute();
      }
      break;
    }
    case kEffectPower:
      // Any non-zero parameter is stored as 1. Power is a field of its own, so switching it off
      // keeps the other effect settings.
      answer = UpdateEffects(
          [&](std::vector<uint8_t>& bytes) { PutU32(bytes, kPower * 4, param1 != 0 ? 1 : 0); });
      break;
    case kEffectEqualizer:
      answer = SetFlagAndFields(param1, param2, kEqualizerOn, kBands, 8);
      break;
    case kEffect3D:
      answer = SetFlagAndFields(param1, param2, k3DOn, k3DMode, 2);
      break;
    case kEffectTheater:
      answer = SetFlagAndFields(param1, param2, kTheaterOn, kTheater, 4);
      break;
    case kEffectWoofer:
      // The gain is stored even when the woofer is switched off.
      answer = UpdateEffects([&](std::vector<uint8_t>& bytes) {
        PutU32(bytes, kWooferOn * 4, param1 != 0 ? 1 : 0);
        PutU32(bytes, kWooferGain * 4, static_cast<uint32_t>(param2));
      });
      break;
    case kEffectPreset:
      answer = UpdateEffects([&](std::vector<uint8_t>& bytes) {
        PutU32(bytes, kPreset * 4, static_cast<uint32_t>(param1));
      });
      break;
    default:
      return false;
  }
  *result = answer;
  return true;
}

// Ignores the read answer, so a register can be inspected while reads through messages are
// refused.
WORD CodecRegister(UINT reg) {
  if (reg >= kCodecRegisterCount) return 0;
  return GetU16(ReadState(kCodecFile, kCodecFileSize), 2 * reg);
}

// Ignores the write answer, and drops a register out of range without a sign.
void SetCodecRegister(UINT reg, WORD value) {
  if (reg >= kCodecRegisterCount) return;
  UpdateState(kCodecFile, kCodecFileSize,
              [&](std::vector<uint8_t>& bytes) { PutU16(bytes, 2 * reg, value); });
}

void SetCodecWriteAnswer(MMRESULT answer) {
  UpdateState(kCodecFile, kCodecFileSize,
              [&](std::vector<uint8_t>& bytes) { PutU32(bytes, kWriteAnswerOffset, answer); });
}

void SetCodecReadAnswer(MMRESULT answer) {
  UpdateState(kCodecFile, kCodecFileSize,
              [&](std::vector<uint8_t>& bytes) { PutU32(bytes, kReadAnswerOffset, answer); });
}

// Reads field 0 whatever the route answer is; kRouteGet checks that answer before it calls this.
DWORD AudioRoute() { return GetU32(ReadState(kRouteFile, kRouteFileSize), 0); }

void SetRouteAnswer(MMRESULT answer) {
  UpdateState(kRouteFile, kRouteFileSize,
              [&](std::vector<uint8_t>& bytes) { PutU32(bytes, 4, answer); });
}

void SetWaveOutDeviceCount(UINT count) {
  // The count is pulled into range, not refused: 0 becomes 1 and 20 becomes 8.
  if (count < 1) count = 1;
  if (count > kMaxWaveOutDevices) count = kMaxWaveOutDevices;
  UpdateState(kWaveOutFile, 4, [&](std::vector<uint8_t>& bytes) { PutU32(bytes, 0, count); });
}

UINT WaveOutDeviceCount() {
  const uint32_t count = GetU32(ReadState(kWaveOutFile, 4), 0);
  // A missing file reads as 0 and means one device. The upper limit is applied again here because
  // the count comes from a file.
  if (count == 0) return 1;
  return count > kMaxWaveOutDevices ? kMaxWaveOutDevices : count;
}

EffectEngineState EffectState() {
  // One read serves all fields, so the result shows the engine at a single moment.
  std::vector<uint8_t> bytes = ReadState(kEffectFile, kEffectFieldCount * 4);
  // The cast restores the sign: a gain of -3 is stored as 0xFFFFFFFD and comes back as -3.
  auto field = [&](size_t index) { return static_cast<int>(GetU32(bytes, index * 4)); };
  EffectEngineState state;
  state.power = field(kPower) != 0;
  state.equalizer_on = field(kEqualizerOn) != 0;
  for (size_t i = 0; i < 8; ++i) state.bands[i] = field(kBands + i);
  state.effect_3d_on = field(k3DOn) != 0;
  state.mode_3d = field(k3DMode);
  state.level_3d = field(k3DLevel);
  state.theater_on = field(kTheaterOn) != 0;
  for (size_t i = 0; i < 4; ++i) state.theater[i] = field(kTheater + i);
  state.woofer_on = field(kWooferOn) != 0;
  state.woofer_gain = field(kWooferGain);
  state.preset = field(kPreset);
  return state;
}

}  // namespace platform::devices
