// Call control: the phone radio's power, the call status from the phone driver's
// block, placing a call through the phone library, the handset's Talk and End keys,
// rejecting a call and muting the ringer.
#include <string>

#include "handset/gessaly/dexa_lib.h"
#include "handset/gessaly/gessaly.h"
#include "platform/base/codepage.h"
#include "platform/base/modules.h"
#include "platform/devices/handset_phone.h"
#include "platform/devices/handset_streams.h"
#include "platform/registry/registry.h"
#include "platform/window/window_api.h"

namespace gessaly {
namespace {

using platform::devices::kRadioGetPower;
using platform::devices::kRadioOff;
using platform::devices::kRadioOn;
using platform::devices::kRadioReject;

// Controls calls over several routes: radio device controls for power and rejecting, the phone
// driver's block for the call status, and silent key presses for answering and ending. The answer
// and end exports read the status first and press a key only in a fitting state. Placing a call
// loads phone.dll just for that call.
constexpr size_t kCallStatusOffset = platform::devices::kBlockCallStatus;
constexpr int kStatusRinging = 2;
constexpr int kStatusTalking = 3;
constexpr int kStatusConnecting = 4;

constexpr BYTE kTalkKey = 0x72;
constexpr BYTE kEndKey = 0x73;
constexpr DWORD kKeySilent = 4;
// The silent bit 4 together with keybd_event's key-up bit 2.
constexpr DWORD kKeySilentUp = 6;

constexpr size_t kNumberCapacity = 80;  // wide characters, terminator included
constexpr WORD kMakeCallOrdinal = 5;

// A silent press and release of a handset key.
void TapKey(BYTE key) {
  keybd_event(key, 0, kKeySilent, 0);
  keybd_event(key, 0, kKeySilentUp, 0);
}

}  // namespace
}  // namespace gessaly

using namespace gessaly;

extern "C" {

// kDexaUnavailable means the radio device could not be opened; otherwise any nonzero power word is
// reduced to 1.
int DexaGetPhonePowerStatus() {
  DWORD power = 0;
  int answer = 0;
  if (!SendRadioControl(kRadioGetPower, nullptr, &power)) {
    answer = kDexaUnavailable;
  } else {
    answer = power != 0 ? 1 : 0;
  }
  Trace("[DexaLib] DexaGetPhonePowerStatus...(%d) ! \r\n", answer);
  return answer;
}

void DexaSetPhonePowerStatus(int on) {
  Trace("[DexaLib] DexaSetPhonePowerStatus... \r\n");
  // Only exactly 1 switches the radio on; every other value, 2 included, switches it off.
  SendRadioControl(on == 1 ? kRadioOn : kRadioOff, nullptr, nullptr);
}

int DexaGetCallStatus() {
  Trace("[DexaLib] DexaGetCallStatus... \r\n");
  const BYTE* block = AcquireDriverGlobal(0);
  if (block == nullptr) return 0;
  // Copied out before the release, because the block's page is gone afterwards.
  int status = static_cast<int>(BlockU32(block, kCallStatusOffset));
  ReleaseDriverGlobal(block);
  return status;
}

int DexaMakeCall(const char* number) {
  Trace("[DexaLib] DexaMakeCall... \r\n");
  if (number == nullptr) return 0;
  // A longer number is cut to the buffer, its terminator kept.
  WCHAR destination[kNumberCapacity] = {};
  std::u16string wide = platform::AnsiToWide(number);
  // The loop stops after index 78, so at most 79 characters are copied and the zeroed last element
  // ends the string.
  for (size_t i = 0; i < wide.size() && i + 1 < kNumberCapacity; ++i) destination[i] = wide[i];
  HMODULE phone = LoadLibraryW(u"phone.dll");
  if (phone == nullptr) return 0;
  using MakeCall = LONG (*)(PHONEMAKECALLINFO*);
  // GetProcAddressW accepts an ordinal in place of a name when the pointer's upper bits are zero.
  auto make_call = reinterpret_cast<MakeCall>(
      GetProcAddressW(phone, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(kMakeCallOrdinal))));
  int answer = 0;
  if (make_call != nullptr) {
    PHONEMAKECALLINFO info{};
    info.cbSize = sizeof(info);
    info.dwFlags = PMCF_DEFAULT;
    info.pszDestAddress = destination;
    answer = make_call(&info) == 0 ? 1 : 0;
  }
  // The function pointer is not valid past this point, so the call has to be finished first.
  FreeLibrary(phone);
  return answer;
}

int DexaCallEnd() {
  Trace("[DexaLib] DexaCallEnd... \r\n");
  int status = DexaGetCallStatus();
  // A call that is still ringing gives 0 here; DexaCallReject handles that case.
  if (status != kStatusTalking && status != kStatusConnecting) return 0;
  TapKey(kEndKey);
  return 1;
}

int DexaCallAccept() {
  Trace("[DexaLib] DexaCallAccept... \r\n");
  if (DexaGetCallStatus() != kStatusRinging) return 0;
  TapKey(kTalkKey);
  return 1;
}

int DexaCallReject() {
  Trace("[DexaLib] DexaCallReject... \r\n");
  return SendRadioControl(kRadioReject, nullptr, nullptr) ? 1 : 0;
}

int DexaSetMuteRing(int mute) {
  Trace("[DexaLib] DexaSetMuteRing... \r\n");
  // The event is pulsed only for muting, while the registry value is written both ways and alone
  // decides the answer.
  if (mute != 0) PulseNamedEvent(u"Evt_MutedBell");
  return RegSetDword(HKEY_LOCAL_MACHINE, kDexaStateKey, u"NoBell_InManner",
                     static_cast<DWORD>(mute))
             ? 1
             : 0;
}

}  // extern "C"
