// The simulated handset devices keep their state in small files of fixed size in
// the device root's "devices" folder, so that every process of the device (and a
// test) sees the same hardware. This file holds the helpers they share: whole
// read-modify-write updates under a file lock, little-endian fields, presence
// markers and a log of the controls each device was sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform::devices {

// "<device root>/devices", created on first use. Any thread.
std::string DeviceStateFolder();

// The state file `name` as `size` bytes: bytes the file lacks (a missing, short or
// cut file) read as 0, bytes past `size` are ignored. Taken under a shared lock, so
// a concurrent update is seen whole or not at all. Any thread.
std::vector<uint8_t> ReadState(const std::string& name, size_t size);

// Reads the state as ReadState does, lets `change` edit the bytes and writes them
// back, all under an exclusive lock of the file. False when the file cannot be
// created or written (the state is then unchanged). Any thread, any process.
bool UpdateState(const std::string& name, size_t size,
                 const std::function<void(std::vector<uint8_t>& bytes)>& change);

// Little-endian fields inside a state (the offset must leave room for the field).
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t offset);
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
uint16_t GetU16(const std::vector<uint8_t>& bytes, size_t offset);
void PutU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value);

// Whether a simulated device (a stream device name such as u"RCD1:", or another
// part of the handset such as u"PhoneDriver") is fitted. What SetDevicePresent
// said last holds (a marker in the device root); before that, `by_default`.
bool IsDevicePresent(const std::u16string& name, bool by_default = true);
void SetDevicePresent(const std::u16string& name, bool present);

// One control as a simulated device received it: the code and, when the input had
// four bytes or more, its first 32-bit number (else 0).
struct ControlRecord {
  DWORD code;
  DWORD input;
  bool operator==(const ControlRecord&) const = default;
};

// Appends to / reads the control log of device `name`. The log keeps the latest
// controls only (it starts afresh past kMaxLoggedControls). Any thread.
inline constexpr size_t kMaxLoggedControls = 4096;
void LogControl(const std::u16string& name, DWORD code, DWORD input);
std::vector<ControlRecord> ControlLog(const std::u16string& name);
void ClearControlLog(const std::u16string& name);

}  // namespace platform::devices
