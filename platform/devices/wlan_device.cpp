/*
 * Answers the driver's binding and object queries from facts gathered anew for each request. The
 * mode word of the state file picks the source: 0 reads the host's /proc and /sys, anything else
 * takes the simulated record that SimulateWlan writes and UseHostWlan clears. Both sources end up
 * as one WlanFacts, against which WlanDevice checks the request before it writes the answer over
 * the input buffer. Handles come from the opener that RegisterWlanDevice installs.
 */
#include "platform/devices/wlan_device.h"

#include <linux/wireless.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/devices/device_io.h"
#include "platform/devices/device_state.h"

namespace platform::devices {
namespace {

// State file: mode (0 host, 1 simulated), connected, RSSI, reported SSID length,
// 32 bytes of SSID, name length in characters, 32 UTF-16 characters of name.
constexpr const char* kWlanFile = "wlan";
// Byte offsets into the state file. With both maxima at 32, the SSID fills bytes 16 to 47, the
// name length sits at 48, the name starts at 52 and the file is 116 bytes long. Readers and
// writers share these, so moving one changes the meaning of files already stored.
constexpr size_t kModeAt = 0;
constexpr size_t kConnectedAt = 4;
constexpr size_t kRssiAt = 8;
constexpr size_t kSsidLengthAt = 12;
constexpr size_t kSsidAt = 16;
constexpr size_t kNameLengthAt = kSsidAt + kWlanSsidMax;
constexpr size_t kNameAt = kNameLengthAt + 4;
constexpr size_t kWlanFileSize = kNameAt + kWlanNameMax * 2;

// The adapter as a query sees it, from either source. An empty adapter name means that none is
// bound. A simulated ssid_length may be larger than the 32 bytes that ssid holds, so it must not
// be used as a copy size.
struct WlanFacts {
  std::u16string adapter;
  bool connected = false;
  int32_t rssi_dbm = 0;
  uint32_t ssid_length = 0;
  uint8_t ssid[kWlanSsidMax] = {};
};

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Put in front of each absolute path below, so an empty root gives the real "/proc" and "/sys".
std::string& HostRoot() {
  static std::string root;
  return root;
}

// An interface name from a kernel table, fit for a path under /sys/class/net.
bool UsableName(const std::string& name) {
  // The name becomes one path component, so a slash or a dot name, which would lead to another
  // directory, is refused.
  return !name.empty() && name.size() <= kWlanNameMax && name != "." && name != ".." &&
         name.find('/') == std::string::npos;
}

// A hexadecimal flag word from a kernel table; 0 when unreadable.
unsigned long HexWord(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 16); }

// The first interface but the loopback that is up (IFF_UP in its flags) and carries
// a route that is up (RTF_UP in /proc/net/route); empty when none.
std::string RoutedInterface() {
  constexpr unsigned long kRouteUp = 0x1;      // RTF_UP
  constexpr unsigned long kInterfaceUp = 0x1;  // IFF_UP
  std::ifstream routes(HostRoot() + "/proc/net/route");
  std::string line;
  if (!std::getline(routes, line)) return std::string();  // the header
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string name;
    std::string destination;
    std::string gateway;
    std::string flags;
    // Only the first four columns matter. A row "eth0 00000000 0102A8C0 0003" has flags 0x0003,
    // whose lowest bit marks the route as up.
    if (!(fields >> name >> destination >> gateway >> flags)) continue;
    if (name == "lo" || !UsableName(name) || (HexWord(flags) & kRouteUp) == 0) continue;
    // The flags file holds a word such as "0x1003"; strtoul in base 16 accepts the prefix. An
    // interface that is down or unreadable only moves the search on to the next route.
    std::ifstream interface_flags(HostRoot() + "/sys/class/net/" + name + "/flags");
    std::string word;
    if (!(interface_flags >> word) || (HexWord(word) & kInterfaceUp) == 0) continue;
    return name;
  }
  return std::string();
}

void SetSsid(WlanFacts& facts, const std::string& ssid) {
  // Longer names are cut to 32 bytes; after a shorter one the rest of the array keeps its zeros.
  const size_t kept = std::min(ssid.size(), kWlanSsidMax);
  facts.ssid_length = static_cast<uint32_t>(kept);
  std::memcpy(facts.ssid, ssid.data(), kept);
}

// The ESSID of a wireless interface (the kernel's wireless extensions); empty when it
// gives none, and for a played host tree, whose interfaces the kernel does not know.
std::string InterfaceEssid(const std::string& name) {
  // IFNAMSIZ counts the terminating NUL, so a longer name would not fit ifr_name. The zeroed
  // request supplies the NUL after the copy.
  if (!HostRoot().empty() || name.size() >= IFNAMSIZ) return std::string();
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string();
  char essid[IW_ESSID_MAX_SIZE + 1] = {};
  iwreq request{};
  std::memcpy(request.ifr_name, name.c_str(), name.size());
  request.u.essid.pointer = essid;
  request.u.essid.length = IW_ESSID_MAX_SIZE;
  const bool answered = ioctl(fd, SIOCGIWESSID, &request) == 0;
  close(fd);
  if (!answered) return std::string();
  // The kernel has replaced length with its own count. It is capped to the buffer, and the text
  // ends at the first zero byte within it.
  const size_t length = std::min<size_t>(request.u.essid.length, IW_ESSID_MAX_SIZE);
  return std::string(essid, strnlen(essid, length));
}

// The first interface of /proc/net/wireless ("name: status link level noise ..."),
// connected when /sys/class/net/<name>/operstate says "up"; without one, a routed
// interface with a good signal.
WlanFacts HostFacts() {
  WlanFacts facts;
  std::ifstream wireless(HostRoot() + "/proc/net/wireless");
  std::string line;
  // Skips the two header lines. If the file cannot be opened, the read below fails as well and the
  // routed interface is used.
  for (int skip = 0; skip < 2 && std::getline(wireless, line); ++skip) {
  }
  if (!std::getline(wireless, line)) {
    const std::string wired = RoutedInterface();
    if (wired.empty()) return facts;
    facts.adapter.assign(wired.begin(), wired.end());
    facts.connected = true;
    facts.rssi_dbm = kWiredRssiDbm;
    SetSsid(facts, wired);
    return facts;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return facts;
  const std::string name = Trim(line.substr(0, colon)).substr(0, kWlanNameMax);
  if (!UsableName(name)) return facts;
  facts.adapter.assign(name.begin(), name.end());
  // The kernel may print a dot after these numbers, as in "0000 55. -60.". Read as an integer,
  // link would leave its dot behind and the read of level would fail; as doubles they give a level
  // of -60.
  std::istringstream fields(line.substr(colon + 1));
  std::string status;
  double link = 0;
  double level = 0;
  if (fields >> status >> link >> level) facts.rssi_dbm = static_cast<int32_t>(level);
  std::ifstream operstate(HostRoot() + "/sys/class/net/" + name + "/operstate");
  std::string state;
  facts.connected = static_cast<bool>(operstate >> state) && state == "up";
  SetSsid(facts, InterfaceEssid(name));
  return facts;
}

WlanFacts CurrentFacts() {
  const std::vector<uint8_t> state = ReadState(kWlanFile, kWlanFileSize);
  if (GetU32(state, kModeAt) == 0) return HostFacts();
  WlanFacts facts;
  // Capped so that a larger count in the file cannot carry the loop past the name field.
  const uint32_t name_length = std::min<uint32_t>(GetU32(state, kNameLengthAt), kWlanNameMax);
  for (uint32_t i = 0; i < name_length; ++i) {
    facts.adapter.push_back(static_cast<char16_t>(GetU16(state, kNameAt + i * 2)));
  }
  facts.connected = GetU32(state, kConnectedAt) != 0;
  facts.rssi_dbm = static_cast<int32_t>(GetU32(state, kRssiAt));
  // Taken over uncapped, so a simulated driver can claim 100 bytes while 32 are copied.
  facts.ssid_length = GetU32(state, kSsidLengthAt);
  std::memcpy(facts.ssid, state.data() + kSsidAt, kWlanSsidMax);
  return facts;
}

constexpr DWORD kErrorNotReady = 21;  // ERROR_NOT_READY

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Holds no state of its own: each request calls CurrentFacts, so a handle already open sees a
// changed simulation at its next request.
class WlanDevice : public StreamDevice {
 public:
  BOOL IoControl(DWORD code, const void* in, DWORD in_size, void* /*out*/, DWORD /*out_size*/,
                 DWORD* returned) override {
    // Set before any check, so a refused request reports 0 bytes.
    if (returned != nullptr) *returned = 0;
    DWORD first = 0;
    if (in != nullptr && in_size >= 4) std::memcpy(&first, in, 4);
    LogControl(kWlanDevice, code, first);
    // The answer goes into the input buffer, which must be writable and large
    // enough for the record.
    auto* buffer = static_cast<uint8_t*>(const_cast<void*>(in));
    if (buffer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    const WlanFacts facts = CurrentFacts();
    if (code == kIoctlUioQueryBinding) {
      if (in_size < kUioBindingRecordSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
      // There is one binding at most, so any index but 0 ends the caller's enumeration.
      if (first != 0 || facts.adapter.empty()) return Fail(ERROR_NO_MORE_ITEMS);
      const DWORD name_bytes = static_cast<DWORD>(facts.adapter.size() * 2);
      if (kUioBindingRecordSize + name_bytes > in_size) return Fail(ERROR_INSUFFICIENT_BUFFER);
      // Written from byte 4, leaving the index in place. For "WLAN1" the name offset is 20 and the
      // length 10 bytes, so the buffer needs at least 30 bytes and 30 is returned.
      const uint32_t words[4] = {kUioBindingRecordSize, name_bytes, 0, 0};
      std::memcpy(buffer + 4, words, sizeof(words));
      std::memcpy(buffer + kUioBindingRecordSize, facts.adapter.data(), name_bytes);
      if (returned != nullptr) *returned = kUioBindingRecordSize + name_bytes;
      return TRUE;
    }
    if (code != kIoctlUioQueryOid) return Fail(ERROR_NOT_SUPPORTED);
    // 8 + 4 + 32 = 44 bytes, asked of each object query, even one whose answer is a single word.
    constexpr DWORD kSsidRecordEnd = kUioDataOffset + 4 + kWlanSsidMax;
    if (in_size < kSsidRecordEnd) return Fail(ERROR_INSUFFICIENT_BUFFER);
    uint32_t name_offset = 0;
    std::memcpy(&name_offset, buffer + 4, 4);
    std::u16string name;
    bool terminated = false;
    // The 64-bit position keeps at + 2 from wrapping for offsets near the 32-bit limit. The size
    // test lets a name of 32 characters still reach its terminator, while a longer one stops
    // unterminated.
    for (uint64_t at = name_offset; at + 2 <= in_size && name.size() <= kWlanNameMax; at += 2) {
      char16_t c = 0;
      std::memcpy(&c, buffer + at, 2);
      if (c == 0) {
        terminated = true;
        break;
      }
      name.push_back(c);
    }
    if (name_offset < kUioDataOffset || !terminated || facts.adapter.empty() ||
        name != facts.adapter) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    // The caller's name may itself start at byte 8, so the answer can overwrite it. The comparison
    // therefore comes first, and a caller that reuses the buffer has to put the name in again.
    uint8_t* data = buffer + kUioDataOffset;
    switch (first) {
      case kOidConnectStatus: {
        const uint32_t status = facts.connected ? 0 : 1;
        std::memcpy(data, &status, 4);
        if (returned != nullptr) *returned = kUioDataOffset + 4;
        return TRUE;
      }
      // The one object that needs a connection; status and SSID are answered while disconnected
      // too.
      case kOidRssi:
        if (!facts.connected) return Fail(kErrorNotReady);
        std::memcpy(data, &facts.rssi_dbm, 4);
        if (returned != nullptr) *returned = kUioDataOffset + 4;
        return TRUE;
      case kOidSsid:
        std::memcpy(data, &facts.ssid_length, 4);
        std::memcpy(data + 4, facts.ssid, kWlanSsidMax);
        if (returned != nullptr) *returned = kSsidRecordEnd;
        return TRUE;
      default:
        return Fail(ERROR_NOT_SUPPORTED);
    }
  }
};

}  // namespace

void SimulateWlan(const SimulatedWlan& wlan) {
  UpdateState(kWlanFile, kWlanFileSize, [&](std::vector<uint8_t>& bytes) {
    // Cleared first, so a shorter name or SSID leaves nothing of the previous one behind.
    std::fill(bytes.begin(), bytes.end(), 0);
    PutU32(bytes, kModeAt, 1);
    PutU32(bytes, kConnectedAt, wlan.connected ? 1 : 0);
    PutU32(bytes, kRssiAt, static_cast<uint32_t>(wlan.rssi_dbm));
    const size_t kept = std::min(wlan.ssid.size(), kWlanSsidMax);
    // A negative value reports what was kept: 32 for an SSID of 40 bytes. Other values are stored
    // as given, even above 32.
    const int64_t reported =
        wlan.reported_ssid_length < 0 ? static_cast<int64_t>(kept) : wlan.reported_ssid_length;
    PutU32(bytes, kSsidLengthAt, static_cast<uint32_t>(reported));
    std::memcpy(bytes.data() + kSsidAt, wlan.ssid.data(), kept);
    const size_t name_length = std::min(wlan.adapter.size(), kWlanNameMax);
    PutU32(bytes, kNameLengthAt, static_cast<uint32_t>(name_length));
    for (size_t i = 0; i < name_length; ++i) {
      PutU16(bytes, kNameAt + i * 2, static_cast<uint16_t>(wlan.adapter[i]));
    }
  });
}

void UseHostWlan() {
  // Zeroing the record sets the mode word to 0, which CurrentFacts reads as the host.
  UpdateState(kWlanFile, kWlanFileSize,
              [](std::vector<uint8_t>& bytes) { std::fill(bytes.begin(), bytes.end(), 0); });
}

void SetHostRootForTesting(const std::string& root) { HostRoot() = root; }

void RegisterWlanDevice() {
  RegisterDeviceOpener(kWlanDevice, [](DWORD) -> std::shared_ptr<KernelObject> {
    // Checked at each open, not at registration, so presence is decided when a program asks for
    // the device.
    if (!IsDevicePresent(kWlanDevice, true)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    return std::make_shared<WlanDevice>();
  });
}

}  // namespace platform::devices
