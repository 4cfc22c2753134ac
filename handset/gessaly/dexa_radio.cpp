// WiBro radio state and switching through the connection manager, the camera flash
// and TV-out.
#include <cstring>
#include <mutex>

#include "handset/gessaly/dexa_lib.h"
#include "handset/gessaly/gessaly.h"
#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/base/waitable.h"
#include "platform/devices/device_io.h"
#include "platform/devices/handset_streams.h"
#include "platform/devices/wibro_manager.h"
#include "platform/registry/registry.h"
#include "platform/registry/shell_registry.h"
#include "platform/shell/process.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace gessaly {
namespace {

using platform::devices::kFlashControl;
using platform::devices::kTvOptionOneOff;
using platform::devices::kTvOptionOneOn;
using platform::devices::kTvOptionTwoOff;
using platform::devices::kTvOptionTwoOn;
using platform::devices::kTvStart;
using platform::devices::kTvStop;
using platform::devices::kWiBroPowerOffCommand;
using platform::devices::kWiBroPowerOnCommand;

// How long the switches wait for a started connection manager to publish its
// handle: polled every 100 ms, given up when the manager ends or after this long.
constexpr DWORD kManagerPollMs = 100;
constexpr int kManagerPolls = 300;

// The TV-out output was started by this process (plain zero-initialised data),
// guarded by g_tv_out_lock, which DexaSetTVRotation holds for its whole run so
// that two threads never both send the start control.
int g_tv_out_started;
constinit std::mutex g_tv_out_lock;

bool ReadWiBro(LPCWSTR name, DWORD* value) {
  return SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kWiBroStateKey, name, value));
}

bool ReadManager(LPCWSTR name, DWORD* value) {
  return SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kTrevassoKey, name, value));
}

DWORD ReadOrZero(bool (*reader)(LPCWSTR, DWORD*), LPCWSTR name) {
  DWORD value = 0;
  return reader(name, &value) ? value : 0;
}

// Starts the connection manager and waits until it publishes its handle. False
// when it cannot be started or never publishes one (it ended, or the wait ran out).
bool StartManager() {
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(platform::devices::kWiBroManagerProgram, nullptr, nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, nullptr, &info)) {
    return false;
  }
  bool ready = false;
  for (int poll = 0; poll < kManagerPolls; ++poll) {
    if (ReadOrZero(ReadManager, u"TVCHandle") != 0) {
      ready = true;
      break;
    }
    // The wait on the process doubles as the poll interval and ends early when the
    // manager has gone.
    if (WaitForSingleObject(info.hProcess, kManagerPollMs) == WAIT_OBJECT_0) break;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return ready;
}

// False when the manager's window is not there (nothing is sent).
bool SendManagerCommand(ULONG_PTR command) {
  HWND manager =
      FindWindowW(platform::devices::kWiBroManagerClass, platform::devices::kWiBroManagerTitle);
  if (manager == nullptr) return false;
  COPYDATASTRUCT data{};
  data.dwData = command;
  data.cbData = 0;
  data.lpData = nullptr;
  SendMessageW(manager, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  return true;
}

HANDLE OpenStream(LPCWSTR name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

BOOL SendTvControl(HANDLE tv, DWORD code) {
  DWORD returned = 0;
  return DeviceIoControl(tv, code, nullptr, 0, nullptr, 0, &returned, nullptr);
}

}  // namespace
}  // namespace gessaly

using namespace gessaly;

extern "C" {

int DexaSetCamFlash(int value) {
  HANDLE flash = OpenStream(platform::devices::kCameraFlashDevice);
  if (flash == INVALID_HANDLE_VALUE) return 0;
  DWORD input = static_cast<DWORD>(value);
  DWORD returned = 0;
  BOOL result =
      DeviceIoControl(flash, kFlashControl, &input, sizeof(input), nullptr, 0, &returned, nullptr);
  CloseHandle(flash);
  return result;
}

int DexaGetWiBroRSSI() {
  DWORD rssi = 0;
  if (!ReadWiBro(u"Rssi", &rssi)) return kDexaFailure;
  return static_cast<int>(rssi);
}

int DexaGetWiBroPowerStatus() {
  DWORD power = 0;
  if (!ReadWiBro(u"PowerState", &power)) return kDexaFailure;
  if (power == 0 || power == 3 || power == 4) return 0;
  if (power == 1) {
    DWORD connected = 0;
    if (!ReadManager(u"NetworkConnected", &connected)) return kDexaFailure;
    if (connected == 0) return 1;
    DWORD idle = 0;
    if (!ReadWiBro(u"WiBroModemIDLE", &idle)) return kDexaFailure;
    return idle == 1 ? 2 : 3;
  }
  DWORD user_disconnect = 0;
  if (!ReadWiBro(u"UserDisconnect", &user_disconnect)) return kDexaFailure;
  return user_disconnect == 0 ? 1 : 0;
}

// The switches answer 1 when the radio is already so, when a started manager
// connects by itself, or when the command reached the manager's window;
// kDexaFailure when the manager could not be started or its window is not there.
int DexaSetWiBroPowerOn() {
  DWORD power = ReadOrZero(ReadWiBro, u"PowerState");
  DWORD handle = ReadOrZero(ReadManager, u"TVCHandle");
  if (power != 0) return 1;
  bool started = false;
  if (handle == 0) {
    if (!StartManager()) return kDexaFailure;
    started = true;
  }
  // A manager that connects by itself when it starts needs no command.
  if (ReadOrZero(ReadManager, u"AutoConnect") == 1 && started) return 1;
  return SendManagerCommand(kWiBroPowerOnCommand) ? 1 : kDexaFailure;
}

int DexaSetWiBroPowerOff() {
  DWORD power = ReadOrZero(ReadWiBro, u"PowerState");
  DWORD handle = ReadOrZero(ReadManager, u"TVCHandle");
  if (power != 1) return 1;
  if (handle == 0) {
    // Keeps the manager from connecting as it starts.
    if (ReadOrZero(ReadManager, u"AutoConnect") == 1) {
      RegistrySetDWORD(HKEY_LOCAL_MACHINE, kTrevassoKey, u"AutoConnect", 0);
    }
    if (!StartManager()) return kDexaFailure;
  }
  return SendManagerCommand(kWiBroPowerOffCommand) ? 1 : kDexaFailure;
}

int DexaGetWiBroRSSILevel() {
  DWORD step = 0;
  if (!ReadWiBro(u"SignalStep", &step)) return kDexaFailure;
  return static_cast<int>(step);
}

int DexaSetTVRotation(int on, unsigned options) {
  std::lock_guard<std::mutex> guard(g_tv_out_lock);
  HANDLE tv = OpenStream(platform::devices::kTvOutDevice);
  if (tv == INVALID_HANDLE_VALUE) return 0;
  BOOL result = FALSE;
  if (on == 1) {
    SendTvControl(tv, (options & 2) != 0 ? kTvOptionTwoOn : kTvOptionTwoOff);
    result = SendTvControl(tv, (options & 1) != 0 ? kTvOptionOneOn : kTvOptionOneOff);
    if (g_tv_out_started == 0) {
      result = SendTvControl(tv, kTvStart);
      g_tv_out_started = 1;
    }
  } else {
    result = SendTvControl(tv, kTvStop);
    g_tv_out_started = 0;
  }
  CloseHandle(tv);
  return result;
}

int DexaGetTVState() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTvOutKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD jack = 0;
  DWORD size = sizeof(jack);
  LONG read =
      RegQueryValueExW(key, u"JackIn", nullptr, nullptr, reinterpret_cast<LPBYTE>(&jack), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return 0;
  return jack == 1 || jack == 4 ? 1 : 0;
}

}  // extern "C"
