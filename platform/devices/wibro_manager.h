// The handset's WiBro connection manager as the device-services library commands it:
// the program, its window, its registry values and its two commands. The stand-in
// program tools/wibro_manager and the library both use these names.
#pragma once

#include "platform/base/types.h"

namespace platform::devices {

// The program the library starts ("Trevasso_CE" beside the programs on the host).
inline constexpr const char16_t* kWiBroManagerProgram = u"\\Windows\\Trevasso_CE.exe";
// Its window, found by class and title.
inline constexpr const char16_t* kWiBroManagerClass = u"WCE_Vemra";
inline constexpr const char16_t* kWiBroManagerTitle = u"Trevasso";
// WM_COPYDATA numbers (no data): switch the radio on or off.
inline constexpr ULONG_PTR kWiBroPowerOnCommand = 0x402;
inline constexpr ULONG_PTR kWiBroPowerOffCommand = 0x405;
// Under HKEY_LOCAL_MACHINE: the manager's values ("TVCHandle" once ready,
// "AutoConnect", "NetworkConnected") and the radio's ("PowerState" and the rest).
inline constexpr const char16_t* kWiBroManagerKey = u"SOFTWARE\\Halden\\Trevasso";
inline constexpr const char16_t* kWiBroRadioKey = u"System\\State\\WiBro";

}  // namespace platform::devices
