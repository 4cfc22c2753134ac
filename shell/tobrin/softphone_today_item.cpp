// CSoftphoneTodayItem: Softphone's state, the WLAN bars, and the two taps.
#include "shell/tobrin/softphone_today_item.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/cstring.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/gdi/gdi.h"
#include "platform/net/adapters.h"
#include "platform/registry/registry.h"
#include "platform/shell/process.h"
#include "platform/window/window_api.h"
#include "shell/tobrin/tobrin.h"
#include "shell/tobrin/tobrin_pictures.h"

namespace {

// Paints the item's two text lines and WLAN bars, and answers taps on it. The constructor seeds
// the link state from the registry; after that the timer refreshes signal_level_ from the driver,
// and OnPaint draws the kept values without asking the driver. A tap inside the bars rectangle
// gathers SSID, address and a fresh reading for a message box, and a tap elsewhere builds a
// program path and starts it. Failed lookups come back as empty strings or kNoReading, so callers
// test for those values.
constexpr int kTextX = 30;
constexpr int kSecondLineY = 15;
// Characters the second line's text buffer holds, terminator included.
constexpr size_t kLineBufferChars = 50;
constexpr int kCellWidth = 30;
constexpr int kCellHeight = 15;
constexpr int kBarsX = 205;
constexpr int kBarsY = 7;
constexpr COLORREF kBarsKey = RGB(0, 255, 0);
// "InstallDir" is read into at most this many bytes.
constexpr DWORD kInstallDirBytes = 520;
// The separator is part of the name, so the folder is joined to it with nothing between.
constexpr char16_t kProgramName[] = u"\\Softphone.exe";

// Each byte is widened before its shift, so a top byte of 0x80 or more never lands in the sign bit
// of an int. Bytes 02 00 00 00 give 2.
uint32_t Le32(const BYTE* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Draws one line at (x, y) in a rectangle as large as the text.
void DrawLine(HDC hdc, int x, int y, const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
  RECT box{x, y, x + size.cx, y + size.cy};
  DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &box,
            DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

CSoftphoneTodayItem::CSoftphoneTodayItem(HINSTANCE module, LPCWSTR class_name,
                                         LPCWSTR window_name)
    : CTodayItem(module, class_name, window_name) {
  link_state_ = 0;
  missed_calls_ = 0;
  // Writes nothing when the shared key is missing.
  PublishWindow(0, MissingKey::kLeave);
  // May be null when the load fails; OnPaint then leaves the bars out and the destructor has
  // nothing to delete.
  signal_bitmap_ = LoadBitmapW(module, MAKEINTRESOURCE(tobrin::IDB_TOBRIN_SIGNAL));
  signal_level_ = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, tobrin::kSharedKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    BYTE bytes[4] = {};
    DWORD size = sizeof(bytes);
    DWORD type = 0;
    // A value of another type or size is ignored and the link state stays 0, which paints as
    // UnRegister.
    if (RegQueryValueExW(key, tobrin::kPhoneStatusValue, nullptr, &type, bytes, &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(bytes)) {
      link_state_ = static_cast<int>(Le32(bytes));
    }
    RegCloseKey(key);
  }
}

CSoftphoneTodayItem::~CSoftphoneTodayItem() {
  // A host that frees the module without destroying the windows first must not
  // keep a window whose procedure is gone.
  DestroyItemWindows();
  // Has to follow the window destruction, because a class with living windows cannot be
  // unregistered.
  UnregisterItemClass();
  if (signal_bitmap_ != nullptr) DeleteObject(signal_bitmap_);
  PublishWindow(0, MissingKey::kLeave);
}

// Each band includes its lower edge: -96 gives 2, -95 gives 3, -56 gives 6 and -55 gives 7. The
// range test comes first, or -200 would fall into level 2 and 0 into level 7.
int CSoftphoneTodayItem::LevelForRssi(long rssi) {
  if (rssi <= -200 || rssi >= 0) return 1;
  if (rssi < -95) return 2;
  if (rssi < -85) return 3;
  if (rssi < -75) return 4;
  if (rssi < -65) return 5;
  if (rssi < -55) return 6;
  return 7;
}

// Level 0 means no bound or no connected adapter, and level 1 also covers a connected adapter
// whose RSSI query failed. In both cases the reading stays kNoReading.
int CSoftphoneTodayItem::UpdateSignalLevel(long* reading) {
  WCHAR adapter[kWlanAdapterNameChars] = {};
  long value = kNoReading;
  int level = 0;
  if (wlan_.QueryBinding(adapter) && wlan_.IsMediaConnected(adapter)) {
    long rssi = 0;
    if (wlan_.QueryRssi(adapter, &rssi)) {
      level = LevelForRssi(rssi);
      value = rssi;
    } else {
      level = 1;
    }
  }
  signal_level_ = level;
  if (reading != nullptr) *reading = value;
  return level;
}

// Only stores the new level; this method asks for no repaint itself.
void CSoftphoneTodayItem::OnTodayTimer(UINT_PTR /*timer_id*/) { UpdateSignalLevel(nullptr); }

void CSoftphoneTodayItem::OnPaint(HDC hdc) {
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, text_colour_);
  // State 2 alone counts as online; state 1 paints the same as 0.
  const bool online = link_state_ == 2;
  HGDIOBJ previous = SelectObject(hdc, bold_font_);
  DrawLine(hdc, kTextX, 0, online ? u"QX Softphone (Online)" : u"QX Softphone (UnRegister)");
  SelectObject(hdc, normal_font_);
  CString second;
  // Missed calls show only while online, so a count of 3 in state 1 still gives the default line.
  if (online && missed_calls_ > 0) {
    second.Format(u"AbsenceCall : [ %d ] ", missed_calls_);
  } else {
    second = u"Halden Corvane Softphone";
  }
  std::u16string line(static_cast<LPCWSTR>(second));
  // Leaves room for the terminator: at most 49 characters are drawn. The longest count line, with
  // 2147483647 in it, has 29.
  if (line.size() > kLineBufferChars - 1) line.resize(kLineBufferChars - 1);
  DrawLine(hdc, kTextX, kSecondLineY, line);
  // The caller's font goes back into the device context, so the item's fonts are not left selected
  // there.
  if (previous != nullptr) SelectObject(hdc, previous);
  if (signal_bitmap_ != nullptr) {
    // The level picks a cell by its x offset, so it is clamped to the eight cells from 0 to 7;
    // level 7 starts at x 210.
    const int level = signal_level_ < 0 ? 0 : (signal_level_ > 7 ? 7 : signal_level_);
    TransparentImage(hdc, kBarsX, kBarsY, kCellWidth, kCellHeight, signal_bitmap_,
                     level * kCellWidth, 0, kCellWidth, kCellHeight, kBarsKey);
  }
}

void CSoftphoneTodayItem::OnLButtonUp(UINT /*keys*/, POINT point) {
  // All four edges belong to the bars, unlike the usual RECT rule that leaves out right and
  // bottom.
  const RECT& bars = tobrin::kBarsTapRect;
  if (point.x >= bars.left && point.x <= bars.right && point.y >= bars.top &&
      point.y <= bars.bottom) {
    ShowWlanStatus();
  } else {
    StartSoftphone();
  }
}

std::u16string CSoftphoneTodayItem::QuerySsid() {
  WCHAR adapter[kWlanAdapterNameChars] = {};
  if (!wlan_.QueryBinding(adapter)) return {};
  BYTE record[kWlanSsidRecordSize] = {};
  if (!wlan_.QuerySsid(adapter, record)) return {};
  // The length word comes from the driver: never trusted past the record's 32 bytes.
  size_t length = Le32(record);
  if (length > static_cast<size_t>(kWlanSsidMaxLength)) length = kWlanSsidMaxLength;
  const char* bytes = reinterpret_cast<const char*>(record + 4);
  // A NUL inside the claimed length ends the name early; without one the clamped length stands. A
  // claim of 500 bytes is thus cut to 32 at most.
  const void* terminator = std::memchr(bytes, 0, length);
  if (terminator != nullptr) length = static_cast<size_t>(static_cast<const char*>(terminator) - bytes);
  return platform::AnsiToWide(std::string_view(bytes, length));
}

std::u16string CSoftphoneTodayItem::LocalAddress() {
  // The first call passes no buffer and only learns the size; a result other than
  // ERROR_BUFFER_OVERFLOW means there is nothing to list.
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return {};
  // The extra element rounds the division up, so the buffer is never smaller than the size asked
  // for.
  std::vector<IP_ADAPTER_INFO> buffer(size / sizeof(IP_ADAPTER_INFO) + 1);
  ULONG capacity = static_cast<ULONG>(buffer.size() * sizeof(IP_ADAPTER_INFO));
  if (GetAdaptersInfo(buffer.data(), &capacity) != ERROR_SUCCESS) return {};
  std::u16string answer;
  for (const IP_ADAPTER_INFO* adapter = buffer.data(); adapter != nullptr; adapter = adapter->Next) {
    const UINT length = adapter->AddressLength < static_cast<UINT>(MAX_ADAPTER_ADDRESS_LENGTH)
                            ? adapter->AddressLength
                            : static_cast<UINT>(MAX_ADAPTER_ADDRESS_LENGTH);
    bool all_zero = true;
    for (UINT i = 0; i < length; ++i) all_zero = all_zero && adapter->Address[i] == 0;
    // An adapter with an address length of 0 is skipped here too, since the loop leaves all_zero
    // true.
    if (all_zero) continue;
    const char* text = adapter->IpAddressList.IpAddress.String;
    const size_t chars = strnlen(text, sizeof(adapter->IpAddressList.IpAddress.String));
    if (chars > 0 && text[0] > '0') answer = platform::AnsiToWide(std::string_view(text, chars));
  }
  return answer;
}

void CSoftphoneTodayItem::ShowWlanStatus() {
  const std::u16string ssid = QuerySsid();
  long reading = kNoReading;
  // Also replaces the level kept for painting, so the next paint agrees with the box.
  UpdateSignalLevel(&reading);
  const std::u16string address = LocalAddress();
  CString text;
  text.Format(u"SSID:\n[%s]\n\nLocal IPAddress:\n[%s]\n\nWLAN Status:[%d]", ssid.c_str(),
              address.c_str(), static_cast<int>(reading));
  MessageBoxW(hwnd_, text, u"WLAN status", MB_ICONINFORMATION);
}

std::u16string CSoftphoneTodayItem::SoftphonePath() {
  std::u16string folder = tobrin::kDefaultInstallDir;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tobrin::kInstallKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    BYTE bytes[kInstallDirBytes] = {};
    DWORD size = sizeof(bytes);
    DWORD type = 0;
    const LONG result =
        RegQueryValueExW(key, tobrin::kInstallDirValue, nullptr, &type, bytes, &size);
    // Closed before the result is looked at, so the early return leaks no key.
    RegCloseKey(key);
    // A folder that does not fit the value's bytes makes no path.
    if (result == ERROR_MORE_DATA) return {};
    if (result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      std::u16string value;
      // Joins two bytes into one character, low byte first, and drops an odd last byte. It stops
      // at the first NUL or at the end of the data, so a missing terminator does no harm.
      for (DWORD i = 0; i + 1 < size && i + 1 < kInstallDirBytes; i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        value.push_back(c);
      }
      // A key without a folder in it leaves the default folder.
      if (!value.empty()) folder = value;
    }
  }
  std::u16string path = folder + kProgramName;
  // MAX_PATH counts the terminator. The program name takes 14 characters, so a folder of 245 fits
  // and one of 246 gives an empty path.
  if (path.size() >= MAX_PATH) return {};
  return path;
}

BOOL CSoftphoneTodayItem::StartSoftphone() {
  const std::u16string path = SoftphonePath();
  PROCESS_INFORMATION info{};
  // An empty path skips the process call and takes the same failure box.
  if (path.empty() || !CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, nullptr, &info)) {
    MessageBoxW(hwnd_, u"Failed CreateProcess Softphone.", u"Corvane Softphone",
                MB_ICONINFORMATION);
    return FALSE;
  }
  // Closing the handles does not end the program; it only gives up this side's hold on it.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return TRUE;
}
