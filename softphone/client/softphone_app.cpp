// Start-up of the keyset client: single instance, settings file, platform and
// handset model, resource library by language, the modal keyset window.
#include "softphone/client/softphone_app.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/errors.h"
#include "platform/base/files.h"
#include "platform/base/format.h"
#include "platform/base/modules.h"
#include "platform/base/sync.h"
#include "platform/base/system.h"
#include "platform/base/wide_string.h"
#include "platform/net/adapters.h"
#include "platform/net/winsock.h"
#include "platform/registry/registry.h"
#include "softphone/client/debug_log.h"
#include "softphone/client/option_records.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/screens_launcher.h"

// Starts the keyset client and holds its global settings and small text, network and language
// helpers. The constructor finds the install folder, InitApplication lets only one instance
// through, and InitInstance reads the settings, detects platform and handset, loads the language
// library and runs the modal dialog. The install folder must be known before ReadConfigFile and
// DumpWindowRects, which build their paths from it. The settings are plain globals without a lock,
// while the dialog pointer is atomic and the OEM text and local address are guarded by mutexes.
char g_szInstallDir[255] = "\\";
int g_nPlatformCode = 4;
int g_nHandsetModel = 5;
int g_nPhoneType = 0;
BOOL g_bDebugLog = FALSE;
WCHAR g_szDebugIp[32] = {};
// Room for exactly four characters and the terminator; ReadConfigFile accepts no other length.
char g_szDefaultPassword[5] = "8057";

namespace {

// Does not own the dialog; InitInstance does. It is null before and after the modal run, so users
// of GetMainDlg must check it.
std::atomic<CSoftphoneDlg*> g_main_dlg{nullptr};

// Built on first use, so the lock and the text below work even when called during static
// initialisation.
std::mutex& OemLock() {
  static std::mutex lock;
  return lock;
}
std::u16string& OemText() {
  static std::u16string text;
  return text;
}

constexpr const char* kBannerRow =
    "+++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++";

// The string of the resource module, or an empty text.
CString ResourceString(UINT id) {
  CString text;
  LoadStringInto(text, id);
  return text;
}

}  // namespace

CSoftphoneDlg* GetMainDlg() { return g_main_dlg.load(); }
void SetMainDlg(CSoftphoneDlg* dialog) { g_main_dlg.store(dialog); }

// All or nothing: returns the bytes written including the terminator, or 0 with dst zeroed. "AB"
// needs three bytes, so a buffer of two yields 0 and an empty text, not "A". An empty source is a
// success and returns 1.
int WideToAnsi(const WCHAR* src, char* dst, int dstSize) {
  if (dst == nullptr || dstSize <= 0) return 0;
  std::memset(dst, 0, static_cast<size_t>(dstSize));
  if (src == nullptr) return 0;
  const int written = WideCharToMultiByte(CP_ACP, 0, src, -1, dst, dstSize, nullptr, nullptr);
  if (written <= 0 || dst[written - 1] != '\0') {
    std::memset(dst, 0, static_cast<size_t>(dstSize));
    return 0;
  }
  return written;
}

// Counterpart of WideToAnsi with the same rules; dstChars counts characters, not bytes, hence the
// sizeof factors.
int AnsiToWide(const char* src, WCHAR* dst, int dstChars) {
  if (dst == nullptr || dstChars <= 0) return 0;
  std::memset(dst, 0, sizeof(WCHAR) * static_cast<size_t>(dstChars));
  if (src == nullptr) return 0;
  const int written = MultiByteToWideChar(CP_ACP, 0, src, -1, dst, dstChars);
  if (written <= 0 || dst[written - 1] != 0) {
    std::memset(dst, 0, sizeof(WCHAR) * static_cast<size_t>(dstChars));
    return 0;
  }
  return written;
}

// Looks for the first "key=value" line whose key matches, ignoring the case of A to Z. Blanks
// around the key count as part of it, so "phonetype =1" does not match "phonetype". When FALSE is
// returned, out is untouched and the caller's default stands.
BOOL GetConfigValue(const char* key, WCHAR* out, int outChars, const char* path) {
  if (key == nullptr || out == nullptr || outChars <= 0 || path == nullptr) return FALSE;
  FILE* file = _wfopen(platform::AnsiToWide(path).c_str(), u"r");
  if (file == nullptr) return FALSE;
  const std::u16string wanted = platform::AnsiToWide(key);
  char line[512];
  BOOL found = FALSE;
  while (!found && std::fgets(line, sizeof(line), file) != nullptr) {
    const char* cursor = line;
    while (*cursor == '=') ++cursor;
    const char* separator = std::strchr(cursor, '=');
    if (separator == nullptr) continue;  // no "=": the line has no value
    const std::u16string line_key =
        platform::AnsiToWide(std::string(cursor, static_cast<size_t>(separator - cursor)));
    if (line_key.size() != wanted.size()) continue;
    bool same = true;
    for (size_t i = 0; i < wanted.size() && same; ++i) {
      auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
      same = lower(line_key[i]) == lower(wanted[i]);
    }
    if (!same) continue;
    // A run of "=" counts as one separator, and a further "=" ends the value: "DebugLevel=1=note"
    // gives "1".
    const char* value = separator;
    while (*value == '=') ++value;
    const char* end = std::strchr(value, '=');
    std::string text = end ? std::string(value, static_cast<size_t>(end - value)) : value;
    // fgets leaves the line end in the text; without this trim "2\r\n" would be returned with its
    // line break.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '\t')) {
      text.pop_back();
    }
    const std::u16string wide = platform::AnsiToWide(text);
    // A value too long for out is shortened to outChars - 1 characters, which leaves room for the
    // terminator.
    const size_t count = wide.size() < static_cast<size_t>(outChars - 1)
                             ? wide.size()
                             : static_cast<size_t>(outChars - 1);
    std::memcpy(out, wide.data(), count * sizeof(WCHAR));
    out[count] = 0;
    found = TRUE;
  }
  std::fclose(file);
  return found;
}

// Gives the program's full path and its folder without the closing backslash: "\Phone\app.exe"
// yields "\Phone". Either output may be null; both are cut to the same maxChars, terminator
// included.
void GetModuleFolder(WCHAR* pathOut, WCHAR* folderOut, int maxChars) {
  if (maxChars <= 0) return;
  WCHAR path[260] = {};
  GetModuleFileNameW(nullptr, path, 260);
  std::u16string full(path);
  const size_t slash = full.rfind(u'\\');
  std::u16string folder = slash == std::u16string::npos ? u"\\" : full.substr(0, slash);
  auto copy = [maxChars](WCHAR* out, const std::u16string& text) {
    if (out == nullptr) return;
    const size_t count = text.size() < static_cast<size_t>(maxChars - 1)
                             ? text.size()
                             : static_cast<size_t>(maxChars - 1);
    std::memcpy(out, text.data(), count * sizeof(WCHAR));
    out[count] = 0;
  };
  copy(pathOut, full);
  copy(folderOut, folder);
}

// Any output may be null; textOut needs room for 64 characters. The code is 0, 1 or 2 for Windows
// CE major version 3, 4 or 5, and 4 for everything else.
void GetPlatformVersion(WCHAR* textOut, DWORD* build, int* code) {
  OSVERSIONINFOW info{};
  // The structure's size must be filled in before the call, or Windows rejects it.
  info.dwOSVersionInfoSize = sizeof(info);
  GetVersionExW(&info);
  std::u16string text;
  int result = 4;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_CE) {
    text = platform::FormatWideString(u"Windows CE %d.%d [build:%d]",
                                      static_cast<int>(info.dwMajorVersion),
                                      static_cast<int>(info.dwMinorVersion),
                                      static_cast<int>(info.dwBuildNumber));
    if (info.dwMajorVersion == 3) result = 0;
    if (info.dwMajorVersion == 4) result = 1;
    if (info.dwMajorVersion == 5) result = 2;
  } else {
    text = u"Other Windows Version";
  }
  if (textOut != nullptr) {
    const size_t count = text.size() < 63 ? text.size() : 63;
    std::memcpy(textOut, text.data(), count * sizeof(WCHAR));
    textOut[count] = 0;
  }
  if (build != nullptr) *build = info.dwBuildNumber;
  if (code != nullptr) *code = result;
}

void SetOemInfo(const std::u16string& text) {
  std::lock_guard<std::mutex> hold(OemLock());
  OemText() = text;
}

// out needs room for 128 characters; longer text is cut to 127 and the terminator.
void GetOemInfo(WCHAR* out) {
  if (out == nullptr) return;
  std::lock_guard<std::mutex> hold(OemLock());
  const std::u16string& text = OemText();
  const size_t count = text.size() < 127 ? text.size() : 127;
  std::memcpy(out, text.data(), count * sizeof(WCHAR));
  out[count] = 0;
}

void CheckFlatformVersion() {
  WCHAR text[64] = {};
  DWORD build = 0;
  GetPlatformVersion(text, &build, &g_nPlatformCode);
  char ansi[128] = {};
  WideToAnsi(text, ansi, sizeof(ansi));
  DebugLog("CheckFlatformVersion : Ver[%s]:Build[%d]", ansi, static_cast<int>(build));
}

// Searches the OEM text for a model name anywhere in it. SetOemInfo must have run before, since an
// empty text matches nothing and leaves model 5.
BOOL CheckPDADeviceName() {
  g_nHandsetModel = 5;
  WCHAR oem[128] = {};
  GetOemInfo(oem);
  DebugLogW(u"CheckPDADeviceName : [%s]", oem);
  const std::u16string text(oem);
  if (text.find(u"P2080") != std::u16string::npos) {
    g_nHandsetModel = 0;
  } else if (text.find(u"P2040") != std::u16string::npos) {
    g_nHandsetModel = 1;
  } else if (text.find(u"P6060") != std::u16string::npos) {
    g_nHandsetModel = 2;
  }
  return TRUE;
}

namespace {
std::mutex g_local_address_mutex;
std::string& LocalAddressText() {  // guarded by g_local_address_mutex
  // Allocated and never freed, so the text remains valid for threads still running while statics
  // are destroyed.
  static auto* text = new std::string();
  return *text;
}
}  // namespace

// Null or an empty text removes the override. 15 characters is the longest dotted IPv4 address, so
// GetLocalAddress never copies more than 16 bytes from here.
void SetLocalAddressForTesting(const char* ipText) {
  std::lock_guard<std::mutex> lock(g_local_address_mutex);
  LocalAddressText() = ipText != nullptr ? std::string(ipText).substr(0, 15) : std::string();
}

std::string LocalAddressForTesting() {
  std::lock_guard<std::mutex> lock(g_local_address_mutex);
  return LocalAddressText();
}

// Fills what it can find and leaves the rest untouched. TRUE also covers having no adapter or no
// usable address, so callers should preset their buffers. Both text buffers need 16 bytes, mac
// needs 6.
BOOL GetLocalAddress(BYTE mac[6], char* gatewayText, char* ipText) {
  const std::string own = LocalAddressForTesting();
  if (!own.empty() && ipText != nullptr) {
    std::memcpy(ipText, own.c_str(), own.size() + 1);
    ipText = nullptr;  // the adapters give the MAC and gateway only
  }
  ULONG size = 640;
  // The first call only asks for the size needed; 640 stands in when it gives no answer.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) size = 640;
  // The division rounds down, so one entry is added; capacity then tells the real size, never less
  // than asked for.
  std::vector<IP_ADAPTER_INFO> list(size / sizeof(IP_ADAPTER_INFO) + 1);
  ULONG capacity = static_cast<ULONG>(list.size() * sizeof(IP_ADAPTER_INFO));
  const DWORD result = GetAdaptersInfo(list.data(), &capacity);
  if (result == ERROR_NO_DATA) return TRUE;
  if (result != ERROR_SUCCESS) return FALSE;
  const IP_ADAPTER_INFO* chosen = nullptr;
  const IP_ADAPTER_INFO* gateway = nullptr;
  for (const IP_ADAPTER_INFO* adapter = list.data(); adapter != nullptr; adapter = adapter->Next) {
    bool zero_mac = true;
    for (int i = 0; i < 6; ++i) zero_mac = zero_mac && adapter->Address[i] == 0;
    // Adapters without a hardware address are passed over for the address and for the gateway
    // alike.
    if (zero_mac) continue;
    if (chosen == nullptr && adapter->IpAddressList.IpAddress.String[0] > '0') chosen = adapter;
    if (gateway == nullptr && adapter->GatewayList.IpAddress.String[0] > '0') gateway = adapter;
  }
  if (chosen == nullptr) return TRUE;
  // The chosen adapter's own gateway takes precedence; one found on another adapter serves only
  // when it has none.
  if (chosen->GatewayList.IpAddress.String[0] > '0') gateway = chosen;
  if (mac != nullptr) std::memcpy(mac, chosen->Address, 6);
  if (ipText != nullptr) {
    std::memcpy(ipText, chosen->IpAddressList.IpAddress.String, 15);
    ipText[15] = '\0';
  }
  if (gatewayText != nullptr && gateway != nullptr) {
    std::memcpy(gatewayText, gateway->GatewayList.IpAddress.String, 15);
    gatewayText[15] = '\0';
  }
  return TRUE;
}

// Writes 16 bytes for each direct child in z-order: left, top, right and bottom in screen
// coordinates. Each value is stored with its low byte first, whatever the processor: 258 becomes
// 2, 1, 0, 0.
void DumpWindowRects(CWnd* dlg, const char* name) {
  if (dlg == nullptr || dlg->GetSafeHwnd() == nullptr || name == nullptr) return;
  const std::string path = platform::FormatNarrowString("%s\\%s.dll", g_szInstallDir, name);
  FILE* file = _wfopen(platform::AnsiToWide(path).c_str(), u"wb");
  if (file == nullptr) return;
  for (HWND child = GetWindow(dlg->GetSafeHwnd(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect{};
    GetWindowRect(child, &rect);
    BYTE bytes[16];
    const LONG values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int i = 0; i < 4; ++i) {
      const DWORD v = static_cast<DWORD>(values[i]);
      for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<BYTE>(v >> (8 * b));
    }
    std::fwrite(bytes, 1, sizeof(bytes), file);
  }
  std::fclose(file);
}

const WCHAR* ResourceLibraryName(BYTE language) {
  switch (language) {
    case kLanguageKorean:
      return u"Havrin.dll";
    case kLanguageItalian:
      return u"Lumbrel.dll";
    case kLanguageGerman:
      return u"Dorsick.dll";
    default:
      return u"Pelvane.dll";
  }
}

// The caller owns the returned module and must free it. loaded_name receives the library really
// loaded, which after the fallback differs from the one for the language asked; it stays unchanged
// if both loads fail.
HMODULE LoadResourceLibrary(BYTE language, std::u16string* loaded_name) {
  const WCHAR* name = ResourceLibraryName(language);
  HMODULE module = LoadLibraryW(name);
  // If the Korean library was the one that failed, a second try would be pointless.
  if (module == nullptr && std::u16string(name) != u"Havrin.dll") {
    // Only the Korean library is delivered: use it rather than end.
    DebugLog("Resource library of language %d missing, using Havrin.dll", language);
    name = u"Havrin.dll";
    module = LoadLibraryW(name);
  }
  if (module != nullptr && loaded_name != nullptr) *loaded_name = name;
  return module;
}

// Works back from the module's file name to its language, which shows what was loaded after a
// fallback too. Folder, extension and case don't count: "\Phone\DORSICK.DLL" is German. Names not
// in the list, and failures, give English.
BYTE ResourceLibraryLanguage(HMODULE module) {
  if (module == nullptr) return kLanguageEnglish;
  WCHAR path[260] = {};
  if (GetModuleFileNameW(module, path, 260) == 0) return kLanguageEnglish;
  std::u16string name(path);
  const size_t slash = name.find_last_of(u"/\\");
  if (slash != std::u16string::npos) name.erase(0, slash + 1);
  name = name.substr(0, name.find(u'.'));
  for (const BYTE language : {kLanguageKorean, kLanguageItalian, kLanguageGerman}) {
    std::u16string library(ResourceLibraryName(language));
    library.resize(library.find(u'.'));
    if (_wcsicmp(name.c_str(), library.c_str()) == 0) return language;
  }
  return kLanguageEnglish;
}

BYTE SystemLanguageByte() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* variable : names) {
    const char* value = std::getenv(variable);
    // The first variable that is set and not empty decides alone: LC_ALL of "fr_FR" gives English
    // even when LANG is "ko_KR".
    if (value == nullptr || value[0] == '\0') continue;
    const std::string locale(value);
    if (locale.rfind("ko", 0) == 0) return kLanguageKorean;
    if (locale.rfind("it", 0) == 0) return kLanguageItalian;
    if (locale.rfind("de", 0) == 0) return kLanguageGerman;
    return kLanguageEnglish;
  }
  return kLanguageEnglish;
}

CSoftphoneApp::CSoftphoneApp() : CWinApp(nullptr) {
  WCHAR path[260] = {};
  WCHAR folder[260] = {};
  GetModuleFolder(path, folder, 260);
  // 0 means that the folder did not convert or fit; the root is used then, so the paths built
  // later still have a start.
  if (WideToAnsi(folder, g_szInstallDir, sizeof(g_szInstallDir)) == 0) {
    std::strcpy(g_szInstallDir, "\\");
  }
  // Windows gives the same number to every process that registers the same text, so a second
  // instance can address the first.
  m_nActiveMsg = RegisterWindowMessageW(u"QX Softphone Active Notification");
  m_nContactsMsg = RegisterWindowMessageW(u"QX Softphone Contacts Notification");
}

CSoftphoneApp::~CSoftphoneApp() {
  if (m_hMutex != nullptr) CloseHandle(m_hMutex);
}

BOOL CSoftphoneApp::InitApplication() {
  // The handle stays open until the destructor, because the name exists only as long as a handle
  // does. Ownership is not needed and is given up at once.
  m_hMutex = CreateMutexW(nullptr, TRUE, u"QX Softphone Mutex");
  // Must be read directly after CreateMutexW; any later call may overwrite it.
  const DWORD error = GetLastError();
  if (m_hMutex != nullptr) ReleaseMutex(m_hMutex);
  if (error != ERROR_ALREADY_EXISTS) return CWinApp::InitApplication();
  // Tells the running instance that another start was tried; returning FALSE then ends this one.
  PostMessageW(HWND_BROADCAST, m_nActiveMsg, 0, 0);
  WaitWithMessages(100);
  return FALSE;
}

void CSoftphoneApp::ReadConfigFile() {
  const std::string path = platform::FormatNarrowString("%s\\Softphone.txt", g_szInstallDir);
  WCHAR value[64] = {};
  // Each setting is put back to its default before the lookup, so a missing file or key never
  // leaves an older value.
  g_nPhoneType = 0;
  if (GetConfigValue("phonetype", value, 64, path.c_str())) {
    g_nPhoneType = std::atoi(platform::WideToAnsi(value).c_str());
  }
  g_bDebugLog = FALSE;
  if (GetConfigValue("DebugLevel", value, 64, path.c_str())) {
    // Any number but 0 turns the log on; text that is no number counts as 0.
    g_bDebugLog = std::atoi(platform::WideToAnsi(value).c_str()) != 0;
  }
  std::memset(g_szDebugIp, 0, sizeof(g_szDebugIp));
  GetConfigValue("DebugIp", g_szDebugIp, 32, path.c_str());
  std::strcpy(g_szDefaultPassword, "8057");
  if (GetConfigValue("DefaultPassword", value, 64, path.c_str())) {
    const std::string password = platform::WideToAnsi(value);
    if (password.size() == 4) std::strcpy(g_szDefaultPassword, password.c_str());
  }
}

BOOL CSoftphoneApp::InitInstance() {
  BeginWaitCursor();
  WSADATA data{};
  if (WSAStartup(0x0101, &data) != 0) {
    AfxMessageBox(ResourceString(103));
    return FALSE;
  }
  // Comes before the log calls below, so that the debug flag and address are already set for them.
  ReadConfigFile();
  CheckFlatformVersion();
  CheckPDADeviceName();
  DebugLogW(u"%S", kBannerRow);
  DebugLogW(u"+++++++++++++++++++++++++    START  SOFTPHOE    +++++++++++++++++++++++++++++++");
  DebugLogW(u"%S\r\n", kBannerRow);

  LocalOption option{};
  DWORD type = REG_BINARY;
  DWORD size = kLocalOptionSize;
  // The system's language is only the default; a stored option record replaces it when it can be
  // read.
  BYTE language = SystemLanguageByte();
  if (RegReadValue(HKEY_CURRENT_USER, kOptionKey, &type, "LocalOption", option.bytes, &size)) {
    language = option.bytes[local_option::kLanguage];
  }
  m_hResource = LoadResourceLibrary(language, &m_strResourceLibrary);
  if (m_hResource == nullptr) {
    MessageBoxW(nullptr, u"Resource Load Bad", u"", MB_OK);
    return FALSE;
  }
  // Has to precede the dialog, whose resources are looked up in this module.
  AfxSetResourceHandle(m_hResource);

  {
    // The stores and secondary dialogs; they outlive the window.
    ScreensLauncher screens;
    // Declared after screens, so it is destroyed first and the screens are still there while it
    // goes.
    auto dialog = std::make_unique<CSoftphoneDlg>(nullptr);
    screens.Install(dialog.get());
    m_pMainWnd = dialog.get();
    SetMainDlg(dialog.get());
    dialog->DoModal();
    // Both pointers are cleared while the dialog still exists; once the block ends they would
    // dangle.
    SetMainDlg(nullptr);
    m_pMainWnd = nullptr;
    // A language change swaps the library: the dialog holds the current one.
    m_hResource = dialog->m_hResModule;
  }
  AfxSetResourceHandle(nullptr);
  // Freed only after the dialog is gone and the handle is withdrawn, so nothing looks up resources
  // in an unloaded library.
  if (m_hResource != nullptr) FreeLibrary(m_hResource);
  m_hResource = nullptr;
  // FALSE even after a normal run: the modal dialog was the whole session, and the framework then
  // skips its own message loop and goes to ExitInstance.
  return FALSE;
}

int CSoftphoneApp::ExitInstance() {
  // Pairs with BeginWaitCursor at the start of InitInstance, for the early failure returns as
  // well.
  EndWaitCursor();
  return CWinApp::ExitInstance();
}
