// The application object of the keyset client and the start-up helpers beside it:
// the single instance, "Softphone.txt", platform and handset model, the resource
// library by language, and the conversions and local-address helpers used
// throughout the client.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/window/framework.h"
#include "softphone/client/handset_model.h"

class CSoftphoneDlg;

// Start-up globals: written on the window thread before the keyset window exists,
// only read afterwards.
extern char g_szInstallDir[255];
extern int g_nPlatformCode;  // 0 CE 3, 1 CE 4, 2 CE 5, 4 other
extern int g_nHandsetModel;  // kHandsetModelP2080, ...P2040, ...P6060 or ...Other
extern int g_nPhoneType;     // "phonetype"
extern BOOL g_bDebugLog;     // "DebugLevel" present and non-zero
extern WCHAR g_szDebugIp[32];
// The installation's default login password ("DefaultPassword", "8057" when
// absent): four ASCII characters and a terminator.
extern char g_szDefaultPassword[5];

// Registry location of the option records.
inline constexpr const char* kOptionKey = "Software\\Halden Digital\\CORVANE\\Option";
inline constexpr const char* kSharedKey = "Software\\Halden Digital\\CORVANE\\Shared";

class CSoftphoneApp : public CWinApp {
 public:
  // Fills g_szInstallDir from the program's folder and registers the two window
  // messages.
  CSoftphoneApp();
  ~CSoftphoneApp() override;

  BOOL InitApplication() override;
  // Runs the keyset window modally; always FALSE, so the program ends after it.
  BOOL InitInstance() override;
  int ExitInstance() override;
  // Reads "phonetype", "DebugLevel", "DebugIp" and "DefaultPassword" of
  // "<install>\Softphone.txt" into the globals; absent keys keep their defaults.
  void ReadConfigFile();

  UINT m_nActiveMsg = 0;
  UINT m_nContactsMsg = 0;
  // The resource library chosen at start-up (tests read it).
  std::u16string m_strResourceLibrary;

 private:
  HANDLE m_hMutex = nullptr;
  HMODULE m_hResource = nullptr;
};

// The keyset window while it exists (from any thread), else NULL.
CSoftphoneDlg* GetMainDlg();
// Sets the keyset window GetMainDlg returns (the application at start-up, tests).
void SetMainDlg(CSoftphoneDlg* dialog);

// Zero-fills dstSize bytes, then converts src with its terminator to the ANSI code
// page. Returns the bytes written with the terminator; 0 when src is null or does
// not fit (dst is then all zero, so it is always terminated).
int WideToAnsi(const WCHAR* src, char* dst, int dstSize);
// Zero-fills dstChars characters, then converts src with its terminator. Returns
// the characters written, 0 when it does not fit (dst is then all zero).
int AnsiToWide(const char* src, WCHAR* dst, int dstChars);
// The value of key in the settings file at path (format: key=value a line, keys
// compared without regard to case, the first matching line wins). FALSE when the
// file cannot be opened or the key is absent; a line without "=" matches nothing.
// out receives at most outChars - 1 characters and a terminator.
BOOL GetConfigValue(const char* key, WCHAR* out, int outChars, const char* path);
// The program's path and folder (without a trailing "\"; "\" when the path has no
// backslash), each cut to maxChars - 1 characters.
void GetModuleFolder(WCHAR* pathOut, WCHAR* folderOut, int maxChars);
// "Windows CE %d.%d [build:%d]" and code 0/1/2/4, or "Other Windows Version" and 4.
// REQUIRES: textOut holds 64 characters.
void GetPlatformVersion(WCHAR* textOut, DWORD* build, int* code);
// The platform's OEM information text (empty until set). REQUIRES: out holds 128.
void GetOemInfo(WCHAR* out);
// Sets the OEM text the platform reports (start-up on Linux: SOFTPHONE_OEM_INFO;
// tests). Call before start-up.
void SetOemInfo(const std::u16string& text);
void CheckFlatformVersion();
BOOL CheckPDADeviceName();
// MAC, gateway and IPv4 address of the first adapter with a hardware address and
// an address above "0"; all three from that one adapter (the gateway from the
// first adapter that has one when it has none). TRUE when the list could be read;
// the outputs are untouched when no adapter fits. Text buffers hold 16 bytes.
BOOL GetLocalAddress(BYTE mac[6], char* gatewayText, char* ipText);
// A phone address of its own (dotted IPv4 text; empty or null: none). When set, it
// is the address GetLocalAddress reports, and the keyset link, its one-shot
// senders and the voice engine bind to it instead of every address, so that phones
// and telephone systems on one host's loopback never share ports. Tests; call
// before the keyset window opens.
void SetLocalAddressForTesting(const char* ipText);
// The address set above; empty when none.
std::string LocalAddressForTesting();
// Writes the screen rectangles of dlg's children (16 bytes each) to
// "<install>\<name>.dll".
void DumpWindowRects(CWnd* dlg, const char* name);

// The resource library's file name for a language byte: 1 "Havrin.dll",
// 2 "Lumbrel.dll", 4 "Dorsick.dll", anything else "Pelvane.dll".
const WCHAR* ResourceLibraryName(BYTE language);
// Loads the library of the language; when it is not delivered, falls back to
// "Havrin.dll" (the only library shipped). NULL when none loads.
HMODULE LoadResourceLibrary(BYTE language, std::u16string* loaded_name);
// The language of the interface a resource module carries: the language byte whose
// library it is (by file name, whatever its extension), 0 (English) for any other
// module or null.
BYTE ResourceLibraryLanguage(HMODULE module);
// The language byte of the system locale (LANG): ko 1, it 2, de 4, else 0.
BYTE SystemLanguageByte();
