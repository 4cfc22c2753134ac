// Small system calls: the system version the handset reports, debug output and the
// process id.
#pragma once

#include <functional>
#include <string_view>

#include "platform/base/types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr DWORD VER_PLATFORM_WIN32_CE = 3;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
using OSVERSIONINFO = OSVERSIONINFOW;
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
using LPOSVERSIONINFO = OSVERSIONINFOW*;

namespace platform {

// The version GetVersionEx reports. Default: Windows CE 5.0, build 1400.
struct SystemVersion {
  DWORD major = 5;
  DWORD minor = 0;
  DWORD build = 1400;
  DWORD platform_id = VER_PLATFORM_WIN32_CE;
};

// Sets the version the process reports from now on (tests try other handsets).
// Thread-safe.
void SetSystemVersion(const SystemVersion& version);
SystemVersion GetSystemVersion();

// The variable that, set to anything but "" or "0", sends debug output to stderr.
inline constexpr const char* kDebugOutputVariable = "SOFTPHONE_DEBUG_OUTPUT";

// Receives every debug output text in place of stderr while installed (null
// removes it). The sink runs on the thread that writes, with no layer lock held.
using DebugOutputSink = std::function<void(std::u16string_view text)>;
void SetDebugOutputSinkForTesting(DebugOutputSink sink);

}  // namespace platform

// Fills the version fields and an empty service-pack text; the size field is left as
// the caller set it. FALSE with ERROR_INVALID_PARAMETER for null.
BOOL GetVersionEx(LPOSVERSIONINFOW info);
BOOL GetVersionExW(LPOSVERSIONINFOW info);

// Writes text to the debug output: the test sink when installed, else stderr (as
// UTF-8) when SOFTPHONE_DEBUG_OUTPUT is set, else nowhere. Any thread.
void OutputDebugString(LPCWSTR text);
void OutputDebugStringW(LPCWSTR text);

DWORD GetCurrentProcessId();
