// The handset's power status and its notification LEDs (the vibrator is one of
// them). The power status is the host's battery (/sys/class/power_supply) unless a
// test or device root simulates one; with neither, the line is on and the battery
// unknown. LED settings are kept in the device root so that tests read them back.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

constexpr BYTE AC_LINE_OFFLINE = 0;
constexpr BYTE AC_LINE_ONLINE = 1;
constexpr BYTE AC_LINE_UNKNOWN = 0xFF;
constexpr BYTE BATTERY_PERCENTAGE_UNKNOWN = 0xFF;

// The 56-byte power record the handset fills (fields the programs read first).
struct SYSTEM_POWER_STATUS_EX2 {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
  DWORD BatteryVoltage;
  DWORD BatteryCurrent;
  DWORD BatteryAverageCurrent;
  DWORD BatteryAverageInterval;
  DWORD BatterymAHourConsumed;
  DWORD BatteryTemperature;
  DWORD BackupBatteryVoltage;
  BYTE BatteryChemistry;
  BYTE Reserved4[3];
};
static_assert(sizeof(SYSTEM_POWER_STATUS_EX2) == 56);

// Fills status (length bytes, at most the record) and returns the bytes written;
// 0 for a null status or a length of 0. update is accepted for the handset's shape:
// every call reads afresh.
DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL update);

// One LED's settings as the LED service takes them; times in microseconds.
struct NLED_SETTINGS_INFO {
  UINT LedNum;
  INT OffOnBlink;  // 0 off, 1 on, 2 blink
  LONG TotalCycleTime;
  LONG OnTime;
  LONG OffTime;
  INT MetaCycleOn;
  INT MetaCycleOff;
};
constexpr UINT NLED_SETTINGS_INFO_ID = 2;

// Sets an LED (device_id NLED_SETTINGS_INFO_ID, info an NLED_SETTINGS_INFO). FALSE
// with ERROR_INVALID_PARAMETER for another id, a null info or an LED number of 32 or
// more.
BOOL NLedSetDevice(UINT device_id, void* info);

// Resets the system's idle timer, so the device does not go to sleep for idleness.
// Thread-safe.
void SystemIdleTimerReset();

namespace platform::devices {

// How many times SystemIdleTimerReset was called in this process.
int IdleTimerResets();

inline constexpr UINT kMaxLeds = 32;

// The settings last given to LED number led (all 0 when never set or out of range).
NLED_SETTINGS_INFO LedSettings(UINT led);

// Simulates the power supply: the line state and the battery percentage (0-100, or
// 255 unknown). UseHostPower goes back to the host's facts.
void SimulatePower(bool ac_online, BYTE battery_percent);
void UseHostPower();

}  // namespace platform::devices
