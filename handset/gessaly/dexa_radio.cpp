// WiBro radio state and switching through the connection manager, the camera flash
// and TV-out.
#include <cstring>

#include "handset/gessaly/dexa_lib.h"
#include "handset/gessaly/gessaly.h"
#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/base/waitable.h"
#include "platform/devices/device_io.h"
#include "platform/registry/registry.h"
#include "platform/registry/shell_registry.h"
#include "platform/shell/process.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace gessaly {
namespace {

constexpr ULONG_PTR kManagerPowerOn = 0x402;
constexpr ULONG_PTR kManagerPowerOff = 0x405;
constexpr DWORD kFlashControl = 0x80012240;

// How long the switches wait for a started connection manager to publish its
// handle: polled every 100 ms, given up when the manager ends or after this long.
constexpr DWORD kManagerPollMs = 100;
constexpr int kManagerPolls = 300;

// The TV-out output was started by this process (plain zero-initialised data).
int g_tv_out_started;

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

// Starts the connection manager and waits until it publishes its handle.
void StartManager() {
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(u"\\Windows\\Trevasso_CE.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, nullptr, &info)) {
    return;
  }
  for (int poll = 0; poll < kManagerPolls; ++poll) {
    if (ReadOrZero(ReadManager, u"TVCHandle") != 0) break;
    // The wait on the process doubles as the poll interval and ends early when the
    // manager has gone.
    if (WaitForSingleObject(info.hProcess, kManagerPollMs) == WAIT_OBJECT_0) break;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

void SendManagerCommand(ULONG_PTR command) {
  HWND manager = FindWindowW(u"WCE_Vemra", u"Trevasso");
  if (manager == nullptr) return;
  COPYDATASTRUCT data{};
  data.dwData = command;
  data.cbData = 0;
  data.lpData = nullptr;
  SendMessageW(manager, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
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
  HANDLE flash = OpenStream(u"MFD1:");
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

int DexaSetWiBroPowerOn() {
  DWORD power = ReadOrZero(ReadWiBro, u"PowerState");
  DWORD handle = ReadOrZero(ReadManager, u"TVCHandle");
  if (power != 0) return 1;
  bool started = false;
  if (handle == 0) {
    StartManager();
    started = true;
  }
  // A manager that connects by itself when it starts needs no command.
  if (ReadOrZero(ReadManager, u"AutoConnect") == 1 && started) return 1;
  SendManagerCommand(kManagerPowerOn);
  return 1;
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
    StartManager();
  }
  SendManagerCommand(kManagerPowerOff);
  return 1;
}

int DexaGetWiBroRSSILevel() {
  DWORD step = 0;
  if (!ReadWiBro(u"SignalStep", &step)) return kDexaFailure;
  return static_cast<int>(step);
}

int DexaSetTVRotation(int on, unsigned options) {
  HANDLE tv = OpenStream(u"TVO1:");
  if (tv == INVALID_HANDLE_VALUE) return 0;
  BOOL result = FALSE;
  if (on == 1) {
    SendTvControl(tv, (options & 2) != 0 ? 0x99000054 : 0x99000058);
    result = SendTvControl(tv, (options & 1) != 0 ? 0x99000044 : 0x99000048);
    if (g_tv_out_started == 0) {
      result = SendTvControl(tv, 0x9900004C);
      g_tv_out_started = 1;
    }
  } else {
    result = SendTvControl(tv, 0x99000050);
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
