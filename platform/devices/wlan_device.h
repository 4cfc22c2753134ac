// The user-mode network I/O driver "UIO1:", asked for the WLAN adapter's binding,
// connection state, SSID and signal strength with DeviceIoControl. A test (or a
// device root) may simulate the adapter; otherwise the answers are the host's own
// facts: the first interface of /proc/net/wireless, its operational state and its
// signal level. A host without a wireless interface (a desktop) offers its first
// interface that is up and carries a route (the loopback aside) as the adapter,
// connected with a good signal (kWiredRssiDbm) and named as the interface; with none
// (the network is down) there is no adapter. The SSID is a wireless interface's ESSID
// (empty when the kernel gives none); a wired interface, which has no network name,
// gives its own name, so that what a person reads names the network in use.
//
// Records (little-endian 32-bit words) travel in one buffer of kUioBufferSize bytes,
// passed as the input buffer with its whole size; the driver writes its answer into
// that buffer and never past the size it was given.
//   binding query (kIoctlUioQueryBinding): index at 0 (0: the first binding); the
//     driver fills the name offset (4) and the name length in bytes (8) and puts the
//     adapter's UTF-16 name (without terminator) at that offset; description offset
//     and length (12, 16) are 0. FALSE with ERROR_NO_MORE_ITEMS when there is no
//     such binding.
//   object query (kIoctlUioQueryOid): object id at 0, the offset of the adapter's
//     NUL-terminated UTF-16 name inside the buffer at 4 (a pointer does not fit a
//     32-bit field on this host), data from 8: connection status (0 connected, 1
//     disconnected), RSSI (signed dBm; ERROR_NOT_READY while disconnected) or SSID
//     (length word and 32 bytes). ERROR_INVALID_PARAMETER for another adapter name
//     or a name that runs past the buffer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace platform::devices {

inline constexpr const char16_t* kWlanDevice = u"UIO1:";
inline constexpr DWORD kIoctlUioQueryBinding = 0x0012080C;
inline constexpr DWORD kIoctlUioQueryOid = 0x00120804;
inline constexpr DWORD kOidConnectStatus = 0x00010114;
inline constexpr DWORD kOidSsid = 0x0D010102;
inline constexpr DWORD kOidRssi = 0x0D010206;
inline constexpr DWORD kUioBufferSize = 1024;
inline constexpr DWORD kUioBindingRecordSize = 20;
inline constexpr DWORD kUioDataOffset = 8;
inline constexpr size_t kWlanSsidMax = 32;
inline constexpr size_t kWlanNameMax = 32;  // characters of a simulated adapter name
inline constexpr int32_t kWiredRssiDbm = -50;  // the signal a wired interface reports

struct SimulatedWlan {
  std::u16string adapter;  // empty: no adapter bound
  bool connected = true;
  int32_t rssi_dbm = -60;
  std::string ssid;  // at most kWlanSsidMax bytes are kept
  // The SSID length the driver reports; -1 reports ssid.size(). Lets a test play a
  // driver that claims more than it holds.
  int64_t reported_ssid_length = -1;
};

// Simulates the adapter in the device root (every process of the device sees it).
void SimulateWlan(const SimulatedWlan& wlan);
// Back to the host's facts.
void UseHostWlan();
// Reads the host's facts under root (its proc/net and sys/class/net) instead of "/";
// empty restores "/". Call while no other thread queries the driver.
void SetHostRootForTesting(const std::string& root);

// Registers the opener of "UIO1:" (done once when the layer loads).
void RegisterWlanDevice();

}  // namespace platform::devices
