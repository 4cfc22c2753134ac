// The phone radio, camera flash and TV-out stream devices.
#include "platform/devices/handset_streams.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/time.h"
#include "platform/devices/device_io.h"
#include "platform/devices/device_state.h"
#include "platform/devices/handset_phone.h"
#include "platform/registry/registry.h"
#include "platform/registry/shell_registry.h"

namespace platform::devices {
namespace {

// The name keeps clear of an ERROR_NOT_READY that a header may define.
constexpr DWORD kErrorNotReady = 21;  // ERROR_NOT_READY

constexpr const char* kRadioFile = "phone_radio";  // power, rssi dB, time silent
// Three 32-bit words: power at offset 0, signal strength at 4, the silent flag at 8. The setters
// below and PhoneRadio::IoControl use the same offsets, so they must change together.
constexpr size_t kRadioFileSize = 12;
constexpr const char* kFlashFile = "camera_flash";
constexpr const char* kTvFile = "tv_out";

// Reads the input as a little-endian word for the control log and the flash value. It runs before
// the callers check their buffers, so null or short input has to give 0; the radio's 1-byte input
// is therefore logged as 0. The bytes are copied because the caller's buffer need not be aligned,
// and the top byte is shifted as a DWORD so that it never reaches the sign bit of an int. Bytes 09
// 00 00 00 give 9.
DWORD FirstInputWord(const void* in, DWORD in_size) {
  if (in == nullptr || in_size < 4) return 0;
  uint8_t bytes[4];
  std::memcpy(bytes, in, 4);
  return static_cast<DWORD>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) |
         (static_cast<DWORD>(bytes[3]) << 24);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

void PublishTime() {
  SYSTEMTIME local{};
  SYSTEMTIME utc{};
  GetLocalTime(&local);
  GetSystemTime(&utc);
  int64_t local_ms = 0;
  int64_t utc_ms = 0;
  MillisecondsFromSystemTime(local, local_ms);
  MillisecondsFromSystemTime(utc, utc_ms);
  int64_t offset_hours = (local_ms - utc_ms) / 3600000;
  // The registry takes DWORDs, so a negative offset is stored in two's complement: -5 hours
  // becomes 0xFFFFFFFB.
  const struct {
    const char16_t* name;
    DWORD value;
  } values[] = {
      {u"CurTimeYear", local.wYear},
      {u"CurTimeMonth", local.wMonth},
      {u"CurTimeDay", local.wDay},
      {u"CurTimeHour", local.wHour},
      {u"CurTimeMin", local.wMinute},
      {u"CurTimeSec", local.wSecond},
      {u"CurTimeGMT", static_cast<DWORD>(static_cast<int32_t>(offset_hours))},
  };
  for (const auto& value : values) {
    RegistrySetDWORD(HKEY_CURRENT_USER, kPhoneRegistryKey, value.name, value.value);
  }
  // Written after the loop, so a program waiting for this value finds the time values already
  // written.
  RegistrySetDWORD(HKEY_CURRENT_USER, kPhoneRegistryKey, u"CurTimeNoti", 1);
}

class PhoneRadio : public StreamDevice {
 public:
  BOOL IoControl(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                 DWORD* returned) override {
    // Logging comes before the checks, so refused controls show in the log as well.
    LogControl(kPhoneRadioDevice, code, FirstInputWord(in, in_size));
    if (in_size < 1) return Fail(ERROR_INVALID_PARAMETER);
    // The state is read again for each control, so a change made through another handle or by
    // another process counts at once.
    std::vector<uint8_t> state = ReadState(kRadioFile, kRadioFileSize);
    bool on = GetU32(state, 0) != 0;
    switch (code) {
      case kRadioGetPower: {
        if (out_size < 4) return Fail(ERROR_INSUFFICIENT_BUFFER);
        // The answer is laid out byte by byte, low byte first, and copied because the output
        // buffer need not be aligned.
        uint8_t answer[4] = {static_cast<uint8_t>(on ? 1 : 0), 0, 0, 0};
        std::memcpy(out, answer, 4);
        if (returned != nullptr) *returned = 4;
        return TRUE;
      }
      case kRadioOn:
      case kRadioOff:
        SetPhoneRadioPower(code == kRadioOn);
        return TRUE;
      case kRadioReject:
        // Only a ringing call (2) goes back to ready (1). With another status, such as 3 for a
        // call in progress, the block stays as it is and the control still succeeds.
        if (ReadDriverBlockU32(kBlockCallStatus) == 2) WriteDriverBlockU32(kBlockCallStatus, 1);
        return TRUE;
      case kRadioPublishRssiDb:
        if (!on) return Fail(kErrorNotReady);
        // The strength is kept as the bits of a signed number: -70 dB is published as 0xFFFFFFBA.
        RegistrySetDWORD(HKEY_CURRENT_USER, kPhoneRegistryKey, u"RSSIdB", GetU32(state, 4));
        return TRUE;
      case kRadioTimeRequest:
        if (!on) return Fail(kErrorNotReady);
        // A silent radio still answers TRUE, so the caller can tell only by CurTimeNoti not being
        // set.
        if (GetU32(state, 8) == 0) PublishTime();
        return TRUE;
      default:
        return Fail(ERROR_NOT_SUPPORTED);
    }
  }
};

class CameraFlash : public StreamDevice {
 public:
  BOOL IoControl(DWORD code, const void* in, DWORD in_size, void* /*out*/, DWORD /*out_size*/,
                 DWORD* /*returned*/) override {
    DWORD value = FirstInputWord(in, in_size);
    LogControl(kCameraFlashDevice, code, value);
    // The code is checked before the size, so an unknown control gets ERROR_NOT_SUPPORTED whatever
    // its input.
    if (code != kFlashControl) return Fail(ERROR_NOT_SUPPORTED);
    if (in_size < 4) return Fail(ERROR_INVALID_PARAMETER);
    UpdateState(kFlashFile, 4, [&](std::vector<uint8_t>& bytes) { PutU32(bytes, 0, value); });
    return TRUE;
  }
};

class TvOut : public StreamDevice {
 public:
  BOOL IoControl(DWORD code, const void* in, DWORD in_size, void* /*out*/, DWORD /*out_size*/,
                 DWORD* /*returned*/) override {
    LogControl(kTvOutDevice, code, FirstInputWord(in, in_size));
    switch (code) {
      case kTvStart:
      case kTvStop:
        UpdateState(kTvFile, 4, [&](std::vector<uint8_t>& bytes) {
          PutU32(bytes, 0, code == kTvStart ? 1 : 0);
        });
        return TRUE;
      // The options change no state; the control log is the one trace they leave here.
      case kTvOptionOneOn:
      case kTvOptionOneOff:
      case kTvOptionTwoOn:
      case kTvOptionTwoOff:
        return TRUE;
      default:
        return Fail(ERROR_NOT_SUPPORTED);
    }
  }
};

// Every open makes a new Device object. The objects hold no data of their own, so handles to one
// device share its state through the files.
template <typename Device>
void RegisterDevice(const char16_t* name) {
  std::u16string device_name(name);
  // The name is captured as a string of its own, because the opener outlives this call. Presence
  // is asked at each open, so fitting or removing a device takes effect without registering it
  // again.
  RegisterDeviceOpener(device_name, [device_name](DWORD) -> std::shared_ptr<KernelObject> {
    if (!IsDevicePresent(device_name, false)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    return std::make_shared<Device>();
  });
}

}  // namespace

bool PhoneRadioPower() { return GetU32(ReadState(kRadioFile, kRadioFileSize), 0) != 0; }

void SetPhoneRadioPower(bool on) {
  // Only the word at offset 0 is replaced; the strength and the silent flag in the same file stay
  // as they were.
  UpdateState(kRadioFile, kRadioFileSize,
              [&](std::vector<uint8_t>& bytes) { PutU32(bytes, 0, on ? 1 : 0); });
}

void SetPhoneRadioRssiDb(int rssi_db) {
  UpdateState(kRadioFile, kRadioFileSize, [&](std::vector<uint8_t>& bytes) {
    PutU32(bytes, 4, static_cast<uint32_t>(rssi_db));
  });
}

void SetPhoneRadioTimeSilent(bool silent) {
  UpdateState(kRadioFile, kRadioFileSize,
              [&](std::vector<uint8_t>& bytes) { PutU32(bytes, 8, silent ? 1 : 0); });
}

DWORD CameraFlashValue() { return GetU32(ReadState(kFlashFile, 4), 0); }

bool TvOutStarted() { return GetU32(ReadState(kTvFile, 4), 0) != 0; }

void FitP6060StreamDevices() {
  for (const char16_t* name : {kPhoneRadioDevice, kCameraFlashDevice, kTvOutDevice}) {
    SetDevicePresent(name, true);
  }
}

void RegisterStreamDevices() {
  RegisterDevice<PhoneRadio>(kPhoneRadioDevice);
  RegisterDevice<CameraFlash>(kCameraFlashDevice);
  RegisterDevice<TvOut>(kTvOutDevice);
}

}  // namespace platform::devices
