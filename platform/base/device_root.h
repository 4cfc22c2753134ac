// The device root: one host folder that plays the handset's file system and state
// (registry database, "\Windows" folder, contacts, run folder for sockets between
// processes). The environment variable SOFTPHONE_DEVICE_ROOT names it; without it a
// person's own runs use ~/.softphone-device.
#pragma once

#include <string>

namespace platform {

inline constexpr const char* kDeviceRootVariable = "SOFTPHONE_DEVICE_ROOT";

// The device root as an absolute host path without a trailing slash. The folder and
// its "Windows" and "run" subfolders are created by the first call that finds the
// root named so; later calls for the same root touch no file. Thread-safe; the value
// is read from the environment on every call so a test may change it between cases.
std::string DeviceRoot();

// Whether `name`, an entry of the device root, is the layer's own bookkeeping (the
// "run" folder of sockets and counters, the "devices" folder of simulated device
// state) rather than a part of the handset's file system. Listings of the root
// leave these out.
bool IsDeviceRootBookkeeping(const std::string& name);

// The host folder of the running program (the handset's install folder), from
// /proc/self/exe, without a trailing slash.
std::string ProgramFolder();

}  // namespace platform
