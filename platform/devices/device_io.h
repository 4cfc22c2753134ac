// Device controls in the handset's shape: DeviceIoControl on a stream device opened
// with CreateFile ("RCD1:"), and KernelIoControl for the kernel's own controls.
// Stream devices are kernel objects registered with platform::RegisterDeviceOpener;
// CloseHandle closes them.
#pragma once

#include <cstdint>

#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"

namespace platform::devices {

// A stream device behind a handle. IoControl answers as DeviceIoControl does: TRUE
// when the control was done, FALSE with the thread's last error set otherwise; it
// reads at most in_size bytes of `in` and writes at most out_size bytes of `out`,
// and sets *returned (when given) to the bytes it wrote.
class StreamDevice : public KernelObject {
 public:
  virtual BOOL IoControl(DWORD code, const void* in, DWORD in_size, void* out, DWORD out_size,
                         DWORD* returned) = 0;
};

// The kernel control that hands out the device identifier: 16 bytes. A test makes
// it fail with SetDevicePresent(kDeviceIdControl, false).
inline constexpr DWORD kIoctlGetDeviceId = 0x01010054;
inline constexpr DWORD kDeviceIdSize = 16;
inline constexpr const char16_t* kDeviceIdControl = u"DeviceIdControl";

// The device identifier KernelIoControl answers: the 16 bytes of the file
// "devices/device_id" in the device root when a test has put one there, else the
// host's machine id (/etc/machine-id, 32 hex digits), else 16 zero bytes.
void SetDeviceIdForTesting(const uint8_t (&id)[kDeviceIdSize]);

}  // namespace platform::devices

// Sends a control to a stream device. FALSE with ERROR_INVALID_HANDLE for a handle
// that is not a stream device's; otherwise the device's answer (see StreamDevice).
// Overlapped input and output is not supported (must be null). Any thread.
BOOL DeviceIoControl(HANDLE device, DWORD io_control_code, LPVOID in_buffer, DWORD in_size,
                     LPVOID out_buffer, DWORD out_size, LPDWORD bytes_returned,
                     LPOVERLAPPED overlapped);

// The kernel's controls. kIoctlGetDeviceId writes the 16-byte identifier to the
// output (FALSE with ERROR_INSUFFICIENT_BUFFER for a null or smaller output); any
// other code (and kIoctlGetDeviceId while kDeviceIdControl is taken out) is FALSE
// with ERROR_NOT_SUPPORTED. *bytes_returned (when given) gets
// the bytes written. Any thread.
BOOL KernelIoControl(DWORD io_control_code, LPVOID in_buffer, DWORD in_size, LPVOID out_buffer,
                     DWORD out_size, LPDWORD bytes_returned);
