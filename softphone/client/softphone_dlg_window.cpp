// The keyset window's hold on the platform while it runs: the battery idle
// time-out, the talking-sleep time-out, the tray icon, the window icons, the
// hardware keys, the paint that re-takes them, and the program's version.
#include <cstring>

#include "platform/base/files.h"
#include "platform/devices/system_parameters.h"
#include "platform/resource/resource.h"
#include "platform/shell/shell.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/hardware_keys.h"
#include "softphone/client/program_resources.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"

namespace {

constexpr const char* kTalkingSleepKey = "SOFTWARE\\Halden\\TalkingSleep";
constexpr const char* kTalkingSleepKeyP2080 = "SOFTWARE\\Halden\\RadioControl\\TalkingSleep";

// Gates both registry accessors below. On other models a read gives 0 and a write reports failure,
// so taking the time-out changes nothing there.
bool KnownHandset() {
  return g_nHandsetModel == kHandsetModelP2080 || g_nHandsetModel == kHandsetModelP2040 || g_nHandsetModel == kHandsetModelP6060;
}

const char* TalkingSleepKey() { return g_nHandsetModel == kHandsetModelP2080 ? kTalkingSleepKeyP2080 : kTalkingSleepKey; }

DWORD PackVersion(const WORD parts[4]) {
  return ((static_cast<DWORD>(parts[0]) * 10 + parts[1]) * 10 + parts[2]) * 10 + parts[3];
}

}  // namespace

void CSoftphoneDlg::LoadWindowIcons() {
  RegisterProgramResources();
  const LPCWSTR name = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(kProgramIconId));
  m_hLargeIcon = m_hResModule != nullptr ? LoadIconW(m_hResModule, name) : nullptr;
  // Falls back to the program's own icon when there is no resource module or it lacks this one.
  if (m_hLargeIcon == nullptr) m_hLargeIcon = LoadIconW(GetModuleHandleW(nullptr), name);
  m_hSmallIcon = platform::IconHandleFor(GetModuleHandleW(nullptr), kProgramIconId, false, 16, 16);
}

// Pair each call with a restore: a second take in between would read back the 0 set here and save
// that as the old time-out.
void CSoftphoneDlg::TakeBatteryIdleTimeout() {
  DWORD timeout = 0;
  if (SystemParametersInfoW(SPI_GETBATTERYIDLETIMEOUT, 0, &timeout, 0)) m_dwSavedBatteryTimeout = timeout;
  // Zero keeps the device from suspending on battery while idle.
  SystemParametersInfoW(SPI_SETBATTERYIDLETIMEOUT, 0, nullptr, 0);
  battery_timeout_taken_ = true;
}

void CSoftphoneDlg::RestoreBatteryIdleTimeout() {
  // Without a take before it, a restore would write a value that was never read from the system.
  if (!battery_timeout_taken_) return;
  SystemParametersInfoW(SPI_SETBATTERYIDLETIMEOUT, m_dwSavedBatteryTimeout, nullptr, 0);
  battery_timeout_taken_ = false;
}

// Returns 0 for an unknown handset, a failed read or a value that is not four bytes long, so
// callers cannot tell these from a stored 0.
DWORD CSoftphoneDlg::GetTalkingSleep() {
  if (!KnownHandset()) return 0;
  DWORD type = REG_DWORD;
  DWORD value = 0;
  DWORD size = sizeof(value);
  BYTE bytes[4] = {};
  if (!RegReadValue(HKEY_LOCAL_MACHINE, TalkingSleepKey(), &type, "Timeout", bytes, &size) || size != 4) return 0;
  // The lowest byte comes first: 60000 (0xEA60) is stored as 60 EA 00 00.
  value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
          static_cast<DWORD>(bytes[3]) << 24;
  return value;
}

BOOL CSoftphoneDlg::SetTalkingSleep(DWORD value) {
  if (!KnownHandset()) return 0;
  const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                         static_cast<BYTE>(value >> 24)};
  return RegWriteValue(HKEY_LOCAL_MACHINE, TalkingSleepKey(), "Timeout", REG_DWORD, bytes, 4);
}

void CSoftphoneDlg::TakeTalkingSleep() {
  saved_talking_sleep_ = GetTalkingSleep();
  // A 0 may mean that nothing was read, so it is left alone; all ones is already the wanted value.
  if (saved_talking_sleep_ != 0 && saved_talking_sleep_ != 0xFFFFFFFFu) SetTalkingSleep(0xFFFFFFFFu);
}

void CSoftphoneDlg::RestoreTalkingSleep() {
  // Writes the saved value back only while all ones still stands, so a time-out changed in the
  // meantime survives.
  if (GetTalkingSleep() == 0xFFFFFFFFu) SetTalkingSleep(saved_talking_sleep_);
}

void CSoftphoneDlg::ShowTrayIcon(BOOL add) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = m_hWnd;
  // Window and ID together identify the icon, so removal must use the same pair as the add.
  data.uID = kProgramIconId;
  if (!add) {
    Shell_NotifyIconW(NIM_DELETE, &data);
    return;
  }
  // The shell may still be drawing the window that just appeared.
  WaitWithMessages(500);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = WM_TRAY_NOTIFY;
  data.hIcon = m_hSmallIcon;
  const char16_t tip[] = u"QX Softphone";
  std::memcpy(data.szTip, tip, sizeof(tip));
  Shell_NotifyIconW(NIM_ADD, &data);
}

BOOL CSoftphoneDlg::GetVersionInfo(DWORD* fileVersion, DWORD* productVersion, WCHAR* pathOut) {
  WCHAR path[512] = {};
  GetModuleFileNameW(nullptr, path, 512);
  // Copies the whole buffer, so pathOut needs room for 512 characters. It is filled even when the
  // version lookup then fails.
  if (pathOut != nullptr) std::memcpy(pathOut, path, sizeof(path));
  RegisterProgramResources();
  const platform::VersionResource* version = platform::FindVersionResource(GetModuleHandleW(nullptr));
  if (version == nullptr) return FALSE;
  if (fileVersion != nullptr) *fileVersion = PackVersion(version->file_version);
  if (productVersion != nullptr) *productVersion = PackVersion(version->product_version);
  return TRUE;
}

void CSoftphoneDlg::TakeHardwareKeys() {
  // Every paint comes through here; the flag keeps acquire and release calls paired one to one.
  if (!window_keys_held_) {
    AcquireHardwareKeys();
    window_keys_held_ = true;
  }
  m_bKeysTaken = TRUE;
}

void CSoftphoneDlg::GiveBackHardwareKeys() {
  if (window_keys_held_) {
    ReleaseHardwareKeys();
    window_keys_held_ = false;
  }
  m_bKeysTaken = FALSE;
}

LRESULT CSoftphoneDlg::OnPaintMessage(WPARAM wparam, LPARAM lparam) {
  TakeHardwareKeys();
  SetImeMode(3);
  if (IsWindowEnabled()) return CSkinDlg::WindowProc(WM_PAINT, wparam, lparam);
  // A disabled window draws nothing, but the begin and end pair still validates its update region;
  // otherwise WM_PAINT would keep coming.
  PAINTSTRUCT paint;
  ::BeginPaint(m_hWnd, &paint);
  ::EndPaint(m_hWnd, &paint);
  return 0;
}
