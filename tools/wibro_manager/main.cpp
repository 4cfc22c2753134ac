// Trevasso_CE: stands in for the handset's WiBro connection manager. It shows the
// window the device-services library commands (class "WCE_Vemra", title
// "Trevasso"), publishes its handle as "TVCHandle" under HKLM
// "SOFTWARE\Halden\Trevasso" once ready, connects by itself when "AutoConnect" is 1,
// and switches the radio on (copy-data number 0x402) or off (0x405) by publishing
// "PowerState" under "System\State\WiBro" and "NetworkConnected". Each command it
// gets is logged as a control of the device u"Trevasso" (platform/devices). It ends
// on WM_CLOSE, clearing "TVCHandle".
#include "platform/base/handles.h"
#include "platform/devices/device_state.h"
#include "platform/devices/wibro_manager.h"
#include "platform/registry/registry.h"
#include "platform/registry/shell_registry.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace {

using platform::devices::kWiBroManagerKey;
using platform::devices::kWiBroRadioKey;
constexpr const char16_t* kManagerKey = kWiBroManagerKey;
constexpr const char16_t* kRadioKey = kWiBroRadioKey;
constexpr ULONG_PTR kPowerOn = platform::devices::kWiBroPowerOnCommand;
constexpr ULONG_PTR kPowerOff = platform::devices::kWiBroPowerOffCommand;

void Publish(bool on) {
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", on ? 1 : 0);
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kManagerKey, u"NetworkConnected", on ? 1 : 0);
}

LRESULT Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COPYDATA: {
      const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (data == nullptr) return FALSE;
      platform::devices::LogControl(u"Trevasso", static_cast<DWORD>(data->dwData), 0);
      if (data->dwData == kPowerOn || data->dwData == kPowerOff) {
        Publish(data->dwData == kPowerOn);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      RegistrySetDWORD(HKEY_LOCAL_MACHINE, kManagerKey, u"TVCHandle", 0);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int main() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &Procedure;
  window_class.lpszClassName = u"WCE_Vemra";
  if (RegisterClassW(&window_class) == 0) return 1;
  HWND window = CreateWindowExW(0, u"WCE_Vemra", u"Trevasso", 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
  if (window == nullptr) return 1;
  DWORD auto_connect = 0;
  if (SUCCEEDED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kManagerKey, u"AutoConnect", &auto_connect)) &&
      auto_connect == 1) {
    Publish(true);
  }
  RegistrySetDWORD(HKEY_LOCAL_MACHINE, kManagerKey, u"TVCHandle", platform::HandleId(window));
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
