// System-wide parameters a program reads and changes: the idle time-out on battery
// after which the handset suspends. Kept in the device's registry
// (HKEY_CURRENT_USER "ControlPanel\Power" "BattPowerOff", seconds), so that every
// process and a test see the same value. Thread-safe.
#pragma once

#include "platform/base/types.h"

constexpr UINT SPI_SETBATTERYIDLETIMEOUT = 251;
constexpr UINT SPI_GETBATTERYIDLETIMEOUT = 252;

// The battery idle time-out in seconds when none was ever set.
inline constexpr DWORD kDefaultBatteryIdleTimeout = 180;

// SPI_GETBATTERYIDLETIMEOUT: *(DWORD*)pvParam receives the time-out (seconds, 0:
// never suspend). SPI_SETBATTERYIDLETIMEOUT: uiParam is the new time-out. FALSE
// with ERROR_INVALID_PARAMETER for another action or a null pvParam on reading.
BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni);
inline BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni) {
  return SystemParametersInfoW(uiAction, uiParam, pvParam, fWinIni);
}
