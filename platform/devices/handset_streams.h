// The P6060 handset's stream devices, opened with CreateFile and driven with
// DeviceIoControl: the phone radio "RCD1:", the camera flash "MFD1:" and TV-out
// "TVO1:". Each keeps its state in the device root and logs every control it gets
// (see ControlLog in device_state.h). Other handsets have none of them, so a device
// root has them only once fitted (FitP6060StreamDevices, or SetDevicePresent for
// one); a device not fitted cannot be opened (ERROR_FILE_NOT_FOUND).
#pragma once

#include "platform/base/types.h"

namespace platform::devices {

inline constexpr const char16_t* kPhoneRadioDevice = u"RCD1:";
inline constexpr const char16_t* kCameraFlashDevice = u"MFD1:";
inline constexpr const char16_t* kTvOutDevice = u"TVO1:";

// Phone radio controls. Each takes a 1-byte input; kRadioGetPower needs a 4-byte
// output (ERROR_INSUFFICIENT_BUFFER otherwise) and writes 1 (on) or 0 (off).
//   kRadioOn / kRadioOff    switch the radio
//   kRadioReject            rejects a ringing call: the call status becomes ready
//   kRadioPublishRssiDb     publishes the signal strength as "RSSIdB" under HKCU
//                           "Software\Halden\phone"; ERROR_NOT_READY while off
//   kRadioTimeRequest       publishes the network time there ("CurTimeYear",
//                           "CurTimeMonth", "CurTimeDay", "CurTimeHour",
//                           "CurTimeMin", "CurTimeSec", the offset from UTC in hours
//                           as "CurTimeGMT") and then sets "CurTimeNoti" to 1; the
//                           time is the clock's local time. ERROR_NOT_READY while
//                           off. A radio made silent publishes nothing.
inline constexpr DWORD kRadioOff = 0x0C;
inline constexpr DWORD kRadioOn = 0x0E;
inline constexpr DWORD kRadioGetPower = 0x39;
inline constexpr DWORD kRadioReject = 0x45;
inline constexpr DWORD kRadioTimeRequest = 0x46;
inline constexpr DWORD kRadioPublishRssiDb = 0x50;

inline constexpr const char16_t* kPhoneRegistryKey = u"Software\\Halden\\phone";

bool PhoneRadioPower();
void SetPhoneRadioPower(bool on);
// The signal strength the radio measures, in dB (published by kRadioPublishRssiDb).
void SetPhoneRadioRssiDb(int rssi_db);
// A silent radio takes the time request and never publishes.
void SetPhoneRadioTimeSilent(bool silent);

// Camera flash: one control with a 4-byte input value (ERROR_INVALID_PARAMETER when
// shorter); the value is kept.
inline constexpr DWORD kFlashControl = 0x80012240;
DWORD CameraFlashValue();

// TV-out controls, without input or output: kTvStart starts the output, kTvStop
// stops it, the option pairs choose one of two settings each.
inline constexpr DWORD kTvOptionOneOn = 0x99000044;
inline constexpr DWORD kTvOptionOneOff = 0x99000048;
inline constexpr DWORD kTvStart = 0x9900004C;
inline constexpr DWORD kTvStop = 0x99000050;
inline constexpr DWORD kTvOptionTwoOn = 0x99000054;
inline constexpr DWORD kTvOptionTwoOff = 0x99000058;
bool TvOutStarted();

// Fits the three devices to the device root, as a P6060 has them.
void FitP6060StreamDevices();

// Registers the openers of the three devices (done once when the layer loads).
void RegisterStreamDevices();

}  // namespace platform::devices
