// DeviceIoControl over the handle table, and the kernel's device-identifier control.
#include "platform/devices/device_io.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/errors.h"
#include "platform/devices/device_state.h"

namespace platform::devices {
namespace {

// Routes control calls to stream devices found in the handle table and answers the one kernel
// control supported here, the device id. DeviceIoControl evens out its arguments and passes them
// to the device's own IoControl. KernelIoControl checks the request and the buffer, then has
// DeviceId supply the bytes, from the saved state file first and from the host's machine id
// otherwise.
constexpr const char* kDeviceIdFile = "device_id";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The host's machine id, when it is the usual 32 hex digits.
bool HostMachineId(uint8_t (&id)[kDeviceIdSize]) {
  std::ifstream file("/etc/machine-id");
  std::string text;
  // Two digits make one byte, so a shorter line cannot fill the id; characters beyond the needed
  // digits are ignored.
  if (!std::getline(file, text) || text.size() < 2 * kDeviceIdSize) return false;
  for (size_t i = 0; i < kDeviceIdSize; ++i) {
    int high = HexDigit(text[2 * i]);
    int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // The first digit of a pair is the high half: "a3" gives 10 * 16 + 3 = 163.
    id[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

void DeviceId(uint8_t (&id)[kDeviceIdSize]) {
  std::memset(id, 0, sizeof(id));
  std::string path = DeviceStateFolder() + "/" + kDeviceIdFile;
  if (FILE* file = std::fopen(path.c_str(), "rb"); file != nullptr) {
    size_t got = std::fread(id, 1, kDeviceIdSize, file);
    std::fclose(file);
    if (got == kDeviceIdSize) return;
    // A file that is too short may have filled part of the id; clearing it keeps those bytes from
    // mixing with the machine id.
    std::memset(id, 0, sizeof(id));
  }
  HostMachineId(id);
}

}  // namespace

void SetDeviceIdForTesting(const uint8_t (&id)[kDeviceIdSize]) {
  UpdateState(kDeviceIdFile, kDeviceIdSize,
              [&](std::vector<uint8_t>& bytes) { std::memcpy(bytes.data(), id, kDeviceIdSize); });
}

}  // namespace platform::devices

BOOL DeviceIoControl(HANDLE device, DWORD io_control_code, LPVOID in_buffer, DWORD in_size,
                     LPVOID out_buffer, DWORD out_size, LPDWORD bytes_returned,
                     LPOVERLAPPED overlapped) {
  auto stream = platform::LookupHandleAs<platform::devices::StreamDevice>(device);
  if (stream == nullptr) return FALSE;
  if (overlapped != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // A null buffer goes to the device with size 0, whatever length the caller gave.
  if (in_buffer == nullptr) in_size = 0;
  if (out_buffer == nullptr) out_size = 0;
  if (bytes_returned != nullptr) *bytes_returned = 0;
  return stream->IoControl(io_control_code, in_buffer, in_size, out_buffer, out_size,
                           bytes_returned);
}

BOOL KernelIoControl(DWORD io_control_code, LPVOID /*in_buffer*/, DWORD /*in_size*/,
                     LPVOID out_buffer, DWORD out_size, LPDWORD bytes_returned) {
  // Cleared before the checks, so a refused call reports 0 bytes.
  if (bytes_returned != nullptr) *bytes_returned = 0;
  if (io_control_code != platform::devices::kIoctlGetDeviceId ||
      !platform::devices::IsDevicePresent(platform::devices::kDeviceIdControl)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (out_buffer == nullptr || out_size < platform::devices::kDeviceIdSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  uint8_t id[platform::devices::kDeviceIdSize];
  platform::devices::DeviceId(id);
  // Only the id's own size is copied; the rest of a larger buffer stays as it was.
  std::memcpy(out_buffer, id, sizeof(id));
  if (bytes_returned != nullptr) *bytes_returned = platform::devices::kDeviceIdSize;
  return TRUE;
}
