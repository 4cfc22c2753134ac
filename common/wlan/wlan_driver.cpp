/*
 * Asks the WLAN device about its adapters and copies the answers into the caller's buffers. The
 * connection, SSID and signal readers go through QueryObject, which sends the request and gets the
 * answer in one buffer, the answer's data starting at byte 8. Each query opens a device handle of
 * its own and closes it again, so queries need no earlier Open and leave handle_ alone.
 */
#include "common/wlan/wlan_driver.h"

#include <cstring>

#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/devices/device_io.h"
#include "platform/devices/wlan_device.h"
#include "platform/window/window_api.h"

namespace {

using platform::devices::kUioBufferSize;

// Turns the failure value into null, so callers test for null only; the caller closes the handle.
HANDLE OpenUio() {
  HANDLE device = CreateFileW(platform::devices::kWlanDevice, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  return device == INVALID_HANDLE_VALUE ? nullptr : device;
}

}  // namespace

BOOL CWlanDriver::Open(DWORD share_mode, DWORD creation_disposition, DWORD flags) {
  // A second Open keeps the first handle and ignores its own arguments until Close.
  if (handle_ != nullptr) return TRUE;
  HANDLE device = CreateFileW(platform::devices::kWlanDevice, GENERIC_READ | GENERIC_WRITE,
                              share_mode, nullptr, creation_disposition, flags, nullptr);
  if (device == INVALID_HANDLE_VALUE || device == nullptr) {
    MessageBoxW(nullptr, u"ERROR : OpenDriver", nullptr, MB_OK);
    return FALSE;
  }
  handle_ = device;
  return TRUE;
}

void CWlanDriver::Close() {
  if (handle_ == nullptr) return;
  CloseHandle(handle_);
  handle_ = nullptr;
}

BOOL CWlanDriver::QueryBinding(WCHAR* name_out) {
  if (name_out == nullptr) return FALSE;
  HANDLE device = OpenUio();
  if (device == nullptr) return FALSE;
  BYTE buffer[kUioBufferSize] = {};
  const BOOL done = DeviceIoControl(device, platform::devices::kIoctlUioQueryBinding, buffer,
                                    kUioBufferSize, nullptr, 0, nullptr, nullptr);
  CloseHandle(device);
  if (!done) return FALSE;
  // The answer gives the name's place as a byte offset from the buffer's start and a length in
  // bytes.
  uint32_t offset = 0;
  uint32_t length = 0;
  std::memcpy(&offset, buffer + 4, 4);
  std::memcpy(&length, buffer + 8, 4);
  // Added in 64 bits: in 32 bits an offset of 0xFFFFFFFF and a length of 2 would wrap to 1 and
  // pass.
  if (static_cast<uint64_t>(offset) + length > kUioBufferSize) return FALSE;
  size_t chars = length / 2;
  // A longer name is cut, leaving room for the terminator, so name_out must hold
  // kWlanAdapterNameChars characters.
  if (chars > static_cast<size_t>(kWlanAdapterNameChars - 1)) chars = kWlanAdapterNameChars - 1;
  std::memcpy(name_out, buffer + offset, chars * 2);
  name_out[chars] = 0;
  return TRUE;
}

// The buffer must hold kUioBufferSize bytes, as it is both input and output of the call.
BOOL CWlanDriver::QueryObject(LPCWSTR adapter, DWORD object_id, BYTE* buffer) {
  if (adapter == nullptr) return FALSE;
  // The adapter's name travels inside the buffer, after the largest answer.
  constexpr uint32_t kNameAt = 64;
  size_t chars = 0;
  while (adapter[chars] != 0 && chars < kWlanAdapterNameChars - 1) ++chars;
  // The loop stopped at the limit before the name's end: such a name is refused, not cut.
  if (adapter[chars] != 0) return FALSE;
  std::memcpy(buffer, &object_id, 4);
  std::memcpy(buffer + 4, &kNameAt, 4);
  std::memcpy(buffer + kNameAt, adapter, (chars + 1) * 2);
  HANDLE device = OpenUio();
  if (device == nullptr) return FALSE;
  const BOOL done = DeviceIoControl(device, platform::devices::kIoctlUioQueryOid, buffer,
                                    kUioBufferSize, buffer, kUioBufferSize, nullptr, nullptr);
  CloseHandle(device);
  return done ? TRUE : FALSE;
}

BOOL CWlanDriver::IsMediaConnected(LPCWSTR adapter) {
  BYTE buffer[kUioBufferSize] = {};
  if (!QueryObject(adapter, platform::devices::kOidConnectStatus, buffer)) return FALSE;
  uint32_t status = 0;
  std::memcpy(&status, buffer + 8, 4);
  // Only status 1 counts as disconnected; a failed query returns FALSE too.
  return status != 1 ? TRUE : FALSE;
}

BOOL CWlanDriver::QuerySsid(LPCWSTR adapter, BYTE* ssid_out) {
  if (ssid_out == nullptr) return FALSE;
  BYTE buffer[kUioBufferSize] = {};
  if (!QueryObject(adapter, platform::devices::kOidSsid, buffer)) return FALSE;
  uint32_t length = 0;
  std::memcpy(&length, buffer + 8, 4);
  if (length > kWlanSsidMaxLength) length = kWlanSsidMaxLength;
  std::memcpy(ssid_out, &length, 4);
  // Copies the full field whatever the length, so ssid_out needs 4 + kWlanSsidMaxLength bytes and
  // only the first length bytes of the name count.
  std::memcpy(ssid_out + 4, buffer + 12, kWlanSsidMaxLength);
  return TRUE;
}

BOOL CWlanDriver::QueryRssi(LPCWSTR adapter, long* rssi) {
  if (rssi == nullptr) return FALSE;
  BYTE buffer[kUioBufferSize] = {};
  if (!QueryObject(adapter, platform::devices::kOidRssi, buffer)) return FALSE;
  // Signed, so that -55 stays -55 where long has 64 bits.
  int32_t value = 0;
  std::memcpy(&value, buffer + 8, 4);
  *rssi = value;
  return TRUE;
}
