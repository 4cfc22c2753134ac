/*
 * Answers the handset's power queries and keeps its LED settings and idle-timer resets. A power
 * query first reads the mode word of the "power" state: non-zero takes the simulated line and
 * percentage from the same state, zero goes to the host's supply folder. SimulatePower and
 * UseHostPower switch that mode for later queries. LED settings go the same way through the "leds"
 * state, where NLedSetDevice writes a fixed slot per LED and LedSettings reads it back. The
 * idle-reset count is the exception: it lives in this process's memory and not in the device root.
 */
#include "platform/devices/power_led.h"

#include <atomic>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/devices/device_state.h"

namespace {

using platform::devices::GetU32;
using platform::devices::PutU32;

// "power": mode (0 host, 1 simulated), line on, percent. "leds": 7 words per LED.
constexpr const char* kPowerFile = "power";
constexpr size_t kPowerFileSize = 12;
constexpr const char* kLedFile = "leds";
constexpr size_t kLedWords = 7;
// 32 LEDs of 7 four-byte words make 896 bytes, 28 for each LED.
constexpr size_t kLedFileSize = platform::devices::kMaxLeds * kLedWords * 4;

// A missing file and text that is no number both give the fallback. The stream's state decides,
// not the value, because a failed extraction may set value to 0.
int ReadNumber(const std::filesystem::path& path, int fallback) {
  std::ifstream in(path);
  int value = 0;
  return (in >> value) ? value : fallback;
}

// Stops at white space, so the line end in the file is not part of the word. A missing file gives
// an empty string, which matches none of the supply types.
std::string ReadWord(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string word;
  in >> word;
  return word;
}

// The host's supplies: any "Mains"/"USB" supply online puts the line on; the first
// "Battery" gives the percentage.
void HostPower(BYTE* line, BYTE* percent) {
  *line = AC_LINE_ONLINE;
  *percent = BATTERY_PERCENTAGE_UNKNOWN;
  std::error_code error;
  const std::filesystem::path root("/sys/class/power_supply");
  // With the error code passed in, a host without this folder gives false instead of an exception,
  // and the defaults set above stand.
  if (!std::filesystem::is_directory(root, error)) return;
  bool any_mains = false;
  bool mains_online = false;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    const std::string type = ReadWord(entry.path() / "type");
    // The percentage doubles as the "not found yet" mark: a battery without a usable capacity
    // leaves it unknown, and the next one is tried.
    if (type == "Battery" && *percent == BATTERY_PERCENTAGE_UNKNOWN) {
      // The fallback of -1 fails the range check below, so an unreadable capacity does not pass
      // for an empty battery.
      const int capacity = ReadNumber(entry.path() / "capacity", -1);
      if (capacity >= 0 && capacity <= 100) *percent = static_cast<BYTE>(capacity);
    } else if (type == "Mains" || type == "USB") {
      any_mains = true;
      if (ReadNumber(entry.path() / "online", 0) == 1) mains_online = true;
    }
  }
  // The line is reported off only when a battery was read as well. Mains offline with a battery at
  // 57 gives offline; the same supply without a battery keeps the line online.
  if (any_mains && *percent != BATTERY_PERCENTAGE_UNKNOWN) {
    *line = mains_online ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
  }
}

}  // namespace

DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL /*update*/) {
  if (status == nullptr || length == 0) return 0;
  // Zeroed first, so the fields not set below reach the caller as 0.
  SYSTEM_POWER_STATUS_EX2 record{};
  const std::vector<uint8_t> state = platform::devices::ReadState(kPowerFile, kPowerFileSize);
  // A state never written reads as zeros, so the host is the source by default.
  if (GetU32(state, 0) != 0) {
    record.ACLineStatus = GetU32(state, 4) != 0 ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
    record.BatteryLifePercent = static_cast<BYTE>(GetU32(state, 8));
  } else {
    HostPower(&record.ACLineStatus, &record.BatteryLifePercent);
  }
  // All bits set stands for an unknown time.
  record.BatteryLifeTime = 0xFFFFFFFF;
  record.BatteryFullLifeTime = 0xFFFFFFFF;
  record.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
  // A short length gets the start of the record: length 4 copies the line status, battery flag,
  // percentage and first reserved byte, and returns 4.
  const DWORD written = length < sizeof(record) ? length : static_cast<DWORD>(sizeof(record));
  std::memcpy(status, &record, written);
  return written;
}

BOOL NLedSetDevice(UINT device_id, void* info) {
  if (device_id != NLED_SETTINGS_INFO_ID || info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  NLED_SETTINGS_INFO settings{};
  // info must point to a whole NLED_SETTINGS_INFO; the call carries no size to check it by.
  std::memcpy(&settings, info, sizeof(settings));
  // Must come before the offset is worked out: number 31 starts at 868 and ends at 896, the end of
  // the state, and 32 would start past it.
  if (settings.LedNum >= platform::devices::kMaxLeds) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint32_t words[kLedWords] = {
      settings.LedNum,
      static_cast<uint32_t>(settings.OffOnBlink),
      static_cast<uint32_t>(settings.TotalCycleTime),
      static_cast<uint32_t>(settings.OnTime),
      static_cast<uint32_t>(settings.OffTime),
      static_cast<uint32_t>(settings.MetaCycleOn),
      static_cast<uint32_t>(settings.MetaCycleOff)};
  // LED 2 starts at 2 * 7 * 4 = 56.
  const size_t at = settings.LedNum * kLedWords * 4;
  const bool stored = platform::devices::UpdateState(kLedFile, kLedFileSize, [&](std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < kLedWords; ++i) PutU32(bytes, at + i * 4, words[i]);
  });
  if (!stored) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

namespace platform::devices {

NLED_SETTINGS_INFO LedSettings(UINT led) {
  NLED_SETTINGS_INFO settings{};
  if (led >= kMaxLeds) return settings;
  const std::vector<uint8_t> state = ReadState(kLedFile, kLedFileSize);
  const size_t at = led * kLedWords * 4;
  // Taken from the argument and not from the state, so an LED never set carries its own number
  // while its other fields read 0.
  settings.LedNum = led;
  settings.OffOnBlink = static_cast<INT>(GetU32(state, at + 4));
  // Going through int32_t keeps the sign of a negative time if LONG is wider than 32 bits.
  settings.TotalCycleTime = static_cast<LONG>(static_cast<int32_t>(GetU32(state, at + 8)));
  settings.OnTime = static_cast<LONG>(static_cast<int32_t>(GetU32(state, at + 12)));
  settings.OffTime = static_cast<LONG>(static_cast<int32_t>(GetU32(state, at + 16)));
  settings.MetaCycleOn = static_cast<INT>(GetU32(state, at + 20));
  settings.MetaCycleOff = static_cast<INT>(GetU32(state, at + 24));
  return settings;
}

void SimulatePower(bool ac_online, BYTE battery_percent) {
  // Mode, line and percentage change in one update, so they are stored together.
  UpdateState(kPowerFile, kPowerFileSize, [&](std::vector<uint8_t>& bytes) {
    PutU32(bytes, 0, 1);
    PutU32(bytes, 4, ac_online ? 1 : 0);
    PutU32(bytes, 8, battery_percent);
  });
}

void UseHostPower() {
  // Only the mode is cleared; the simulated line and percentage stay in the state but are no
  // longer read.
  UpdateState(kPowerFile, kPowerFileSize, [](std::vector<uint8_t>& bytes) { PutU32(bytes, 0, 0); });
}

}  // namespace platform::devices

namespace {
// Atomic because resets may come from several threads at once.
std::atomic<int> g_idle_resets{0};
}  // namespace

void SystemIdleTimerReset() { g_idle_resets.fetch_add(1); }

int platform::devices::IdleTimerResets() { return g_idle_resets.load(); }
