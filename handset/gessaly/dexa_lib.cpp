// Gessaly's helpers. The library has no start-up or shut-down work of its own: what
// it keeps between calls is plain zero-initialised data.
#include "handset/gessaly/dexa_lib.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/audio/wave_out.h"
#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/base/modules.h"
#include "platform/base/sync.h"
#include "platform/base/system.h"
#include "platform/devices/device_io.h"
#include "platform/devices/handset_audio.h"
#include "platform/devices/handset_phone.h"
#include "platform/devices/handset_streams.h"
#include "platform/registry/registry.h"

namespace gessaly {

// Supplies the plumbing the exports share: debug traces, codec registers, the phone driver's
// block, radio controls, events and registry values. Handles, keys and libraries are opened and
// closed within each call. The exception is the view from AcquireDriverGlobal, which the caller
// reads with BlockU32 or BlockU16 and must give back through ReleaseDriverGlobal. Trace cuts its
// text to 511 characters and widens it byte by byte.
void Trace(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::u16string wide;
  for (const char* c = line; *c != 0; ++c) wide.push_back(static_cast<unsigned char>(*c));
  OutputDebugStringW(wide.c_str());
}

// Reads into a local first, so *value changes only on success; value must not be null.
bool ReadCodecRegister(UINT reg, WORD* value) {
  WORD read = 0;
  if (waveOutMessage(nullptr, platform::devices::kCodecRead, reg,
                     reinterpret_cast<DWORD_PTR>(&read)) != MMSYSERR_NOERROR) {
    return false;
  }
  *value = read;
  return true;
}

bool WriteCodecRegister(UINT reg, WORD value) {
  return waveOutMessage(nullptr, platform::devices::kCodecWrite, reg, value) !=
         MMSYSERR_NOTSUPPORTED;
}

// Answers null when the library or its export is missing, or when the export itself gives null.
// Callers read the view after the library reference taken here has been dropped.
const BYTE* AcquireDriverGlobal(DWORD_PTR argument) {
  HMODULE library = LoadLibraryW(u"Varnix.dll");
  if (library == nullptr) {
    Trace("VARNIXLIB :: e :: VARNIX.DLL Load Failed\r\n");
    return nullptr;
  }
  using GetDriverGlobal = void* (*)(DWORD_PTR);
  auto get = reinterpret_cast<GetDriverGlobal>(GetProcAddressW(library, u"DexaGetDriverGlobal"));
  void* view = get != nullptr ? get(argument) : nullptr;
  FreeLibrary(library);
  return static_cast<const BYTE*>(view);
}

void ReleaseDriverGlobal(const BYTE* view) {
  if (view == nullptr) return;
  // The view is one page; the page that holds it is released whole.
  uintptr_t page = reinterpret_cast<uintptr_t>(view) & ~static_cast<uintptr_t>(4095);
  // MEM_RELEASE requires the region's base address and a size of 0, hence the rounding down: a
  // view at 0x12345 releases 0x12000.
  VirtualFree(reinterpret_cast<LPVOID>(page), 0, MEM_RELEASE);
}

// Assembles the number low byte first, so the offset needs no alignment: 78 56 34 12 gives
// 0x12345678. The casts keep a top byte of 0x80 or more out of signed arithmetic.
uint32_t BlockU32(const BYTE* block, size_t offset) {
  return static_cast<uint32_t>(block[offset]) | (static_cast<uint32_t>(block[offset + 1]) << 8) |
         (static_cast<uint32_t>(block[offset + 2]) << 16) |
         (static_cast<uint32_t>(block[offset + 3]) << 24);
}

uint16_t BlockU16(const BYTE* block, size_t offset) {
  return static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8));
}

// True means the device was opened and the control issued; the control's own result goes to
// *control_result. Both pointers may be null, and neither target is written when the open fails.
bool SendRadioControl(DWORD code, BOOL* control_result, DWORD* output) {
  HANDLE radio = CreateFileW(platform::devices::kPhoneRadioDevice, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (radio == INVALID_HANDLE_VALUE) return false;
  BYTE input = 1;
  DWORD answer = 0;
  DWORD returned = 0;
  BOOL result =
      DeviceIoControl(radio, code, &input, 1, &answer, sizeof(answer), &returned, nullptr);
  CloseHandle(radio);
  if (control_result != nullptr) *control_result = result;
  if (output != nullptr) *output = answer;
  return true;
}

void PulseNamedEvent(LPCWSTR name) {
  // Opens the event if the name already exists. A pulse releases only threads waiting at that
  // moment and leaves the event unset.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name);
  if (event == nullptr) return;
  EventModify(event, EVENT_PULSE);
  CloseHandle(event);
}

// Opening goes through RegCreateKeyExW, so reading a missing key creates it. *value is written
// only when exactly four bytes were read.
bool RegGetDword(HKEY root, LPCWSTR key_path, LPCWSTR value_name, DWORD* value) {
  if (value == nullptr) return false;
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, key_path, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD number = 0;
  DWORD size = sizeof(number);
  DWORD type = 0;
  LONG read =
      RegQueryValueExW(key, value_name, nullptr, &type, reinterpret_cast<LPBYTE>(&number), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || size != sizeof(number)) return false;
  *value = number;
  return true;
}

bool RegSetDword(HKEY root, LPCWSTR key_path, LPCWSTR value_name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, key_path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  LONG written = RegSetValueExW(key, value_name, 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
  return written == ERROR_SUCCESS;
}

bool RegGetString(HKEY root, LPCWSTR key_path, LPCWSTR value_name, WCHAR* buffer, DWORD capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  HKEY key = nullptr;
  bool ok = false;
  if (RegCreateKeyExW(root, key_path, 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    // The capacity counts characters and the registry counts bytes, so 64 characters become 128.
    DWORD size = capacity * sizeof(WCHAR);
    ok = RegQueryValueExW(key, value_name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer),
                          &size) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  // Done on failure too, so the buffer has a terminator within its capacity whatever the query
  // left in it.
  buffer[capacity - 1] = 0;
  return ok;
}

}  // namespace gessaly
