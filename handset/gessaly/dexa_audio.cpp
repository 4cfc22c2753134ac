// Codec gains and volumes, the audio route and the echo canceller. Every setter reads
// its register, changes its bits and writes it back; nothing is kept between calls.
#include "handset/gessaly/dexa_lib.h"
#include "handset/gessaly/gessaly.h"
#include "platform/audio/wave_out.h"
#include "platform/base/errors.h"
#include "platform/base/modules.h"
#include "platform/devices/handset_audio.h"
#include "platform/devices/handset_phone.h"

namespace gessaly {
namespace {

constexpr UINT kRegEarSpeaker = 0x04;
constexpr UINT kRegVoiceVolume = 0x08;
constexpr UINT kRegYmaVolume = 0x0A;
constexpr UINT kRegSystemVolume = 0x0C;
constexpr UINT kRegEarMic = 0x0E;
constexpr UINT kRegBtSpeaker = 0x12;
constexpr UINT kRegBtMic = 0x18;
constexpr UINT kRegMic = 0x22;

// The echo canceller's controls, kEchoEnable and kEchoDisable, come with its
// module's interface (platform/devices/handset_phone.h).

// Reads reg, keeps the bits of `keep`, ORs in `bits` and writes it back. A read the
// driver refuses writes nothing: the kept fields are unknown.
int ChangeRegister(UINT reg, unsigned keep, unsigned bits) {
  WORD old = 0;
  if (!ReadCodecRegister(reg, &old)) return kDexaFailure;
  WORD value = static_cast<WORD>((old & keep) | bits);
  return WriteCodecRegister(reg, value) ? 0 : kDexaFailure;
}

// Traces the masked volume bits of reg with `format`; 1, or kDexaFailure when the
// driver refuses the read.
int TraceVolume(UINT reg, unsigned mask, const char* format) {
  WORD value = 0;
  if (!ReadCodecRegister(reg, &value)) return kDexaFailure;
  Trace(format, value & mask);
  return 1;
}

// Both volume bytes carry the volume's low five bits.
int SetStereoVolume(UINT reg, unsigned volume) {
  unsigned v = volume & 0x1F;
  return ChangeRegister(reg, 0xE0E0, v | (v << 8));
}

using EcoInit = DWORD (*)(DWORD);
using EcoIoControl = BOOL (*)(DWORD, DWORD, PBYTE, DWORD, PBYTE, DWORD, PDWORD);
using EcoDeinit = BOOL (*)(DWORD);

}  // namespace
}  // namespace gessaly

using namespace gessaly;

extern "C" {

// The gains of the 0xC0C0 registers and of the ear microphone come as ready
// register bits and are ORed in unshifted.
int DexaSetAudioEarSpkGain(int gain) {
  return ChangeRegister(kRegEarSpeaker, 0xC0C0, static_cast<unsigned>(gain));
}

int DexaSetAudioEarMicGain(int gain) {
  return ChangeRegister(kRegEarMic, 0xE0FF, static_cast<unsigned>(gain));
}

int DexaSetAudioBTSpkGain(int gain) {
  return ChangeRegister(kRegBtSpeaker, 0xC0C0, static_cast<unsigned>(gain));
}

int DexaSetAudioBTMicGain(unsigned gain) {
  if (gain >= 8) return kDexaFailure;
  return ChangeRegister(kRegBtMic, 0x8FFF, gain << 12);
}

int DexaSetAudioMicGain(unsigned gain) {
  if (gain >= 4) return kDexaFailure;
  return ChangeRegister(kRegMic, 0xF3FF, gain << 10);
}

int DexaSetAudioOutputPath(int path) {
  return waveOutMessage(nullptr, platform::devices::kRouteSet, static_cast<DWORD_PTR>(path), 1) ==
                 MMSYSERR_NOERROR
             ? 0
             : kDexaFailure;
}

int DexaGetAudioOutputPath(int* path) {
  if (path == nullptr) return kDexaNullArgument;
  return waveOutMessage(nullptr, platform::devices::kRouteGet, reinterpret_cast<DWORD_PTR>(path),
                        1) == MMSYSERR_NOERROR
             ? 0
             : kDexaFailure;
}

int DexaSetEchoCanceller(int enable, HMODULE* module) {
  if (module == nullptr) return kDexaNullArgument;
  if (enable == 1) {
    if (*module == nullptr) {
      *module = LoadLibraryW(u"\\Windows\\Ombrisk.dll");
      if (*module == nullptr) {
        Trace("[SDK] DexaSetEchoCanceller() - Echo Device load failed %d \r\n",
              static_cast<int>(GetLastError()));
        return kDexaFailure;
      }
    }
    auto init = reinterpret_cast<EcoInit>(GetProcAddressW(*module, u"ECO_Init"));
    if (init == nullptr || init(0) == 0) {
      Trace("[SDK] DexaSetEchoCanceller() - Echo Initialize failed %d \r\n",
            static_cast<int>(GetLastError()));
      return kDexaFailure;
    }
    auto control = reinterpret_cast<EcoIoControl>(GetProcAddressW(*module, u"ECO_IOControl"));
    if (control == nullptr || !control(0, kEchoEnable, nullptr, 0, nullptr, 0, nullptr)) {
      Trace("[SDK] DexaSetEchoCanceller() - Echo IOCTL_ECHO_ENABLE failed %d \r\n",
            static_cast<int>(GetLastError()));
      return kDexaFailure;
    }
    return 0;
  }
  if (enable == 0) {
    if (*module == nullptr) {
      Trace("[SDK] DexaSetEchoCanceller() - Echo Device not load %d \r\n",
            static_cast<int>(GetLastError()));
      return kDexaFailure;
    }
    auto control = reinterpret_cast<EcoIoControl>(GetProcAddressW(*module, u"ECO_IOControl"));
    if (control == nullptr || !control(0, kEchoDisable, nullptr, 0, nullptr, 0, nullptr)) {
      Trace("[SDK] DexaSetEchoCanceller() - Echo IOCTL_ECHO_DISABLE failed %d \r\n",
            static_cast<int>(GetLastError()));
      return kDexaFailure;
    }
    auto deinit = reinterpret_cast<EcoDeinit>(GetProcAddressW(*module, u"ECO_Deinit"));
    if (deinit == nullptr || !deinit(0)) {
      Trace("[SDK] DexaSetEchoCanceller() - Echo disable failed %d \r\n",
            static_cast<int>(GetLastError()));
      return kDexaFailure;
    }
    return 0;
  }
  Trace("[SDK] DexaSetEchoCanceller() - bEnable is NULL \r\n");
  return kDexaFailure;
}

// Volume bits 8 to 12.
int DexaSetVoiceVolume(unsigned volume) {
  return ChangeRegister(kRegVoiceVolume, 0xE0FF, (volume & 0x1F) << 8);
}

// The getters trace the register's volume bits and answer 1 (no caller reads the
// value; the voice getter traces bits 0 to 5 of its register); a refused read
// traces nothing and answers kDexaFailure.
int DexaGetVoiceVolume() {
  return TraceVolume(kRegVoiceVolume, 0x3F, "DexaGetYmaVolume :ReadAc97Reg is 0x%x ! \r\n");
}

int DexaSetSystemVolume(unsigned volume) { return SetStereoVolume(kRegSystemVolume, volume); }

int DexaGetSystemVolume() {
  return TraceVolume(kRegSystemVolume, 0x1F, "DexaGetSystemVolume : ReadAc97Reg is 0x%x ! \r\n");
}

int DexaSetYmaVolume(unsigned volume) { return SetStereoVolume(kRegYmaVolume, volume); }

int DexaGetYmaVolume() {
  return TraceVolume(kRegYmaVolume, 0x1F, "DexaGetYmaVolume : ReadAc97Reg is 0x%x ! \r\n");
}

}  // extern "C"
