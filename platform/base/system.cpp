// Version, debug output and process id.
#include "platform/base/system.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/utf.h"

namespace platform {
namespace {

// Answers the version, debug-output and process-id calls, the first two from one process-wide
// state behind a single lock. The setters replace a value under that lock and the readers copy it
// out, so later changes do not disturb a call in progress. Debug text goes to the installed sink
// or else, if the environment variable allows it, to stderr as UTF-8. The state is created on
// first use and never deleted, so it can still be used during process exit.
struct SystemState {
  std::mutex lock;
  SystemVersion version;                  // guarded by lock
  std::shared_ptr<DebugOutputSink> sink;  // guarded by lock
};

SystemState& State() {
  static SystemState* state = new SystemState;
  return *state;
}

}  // namespace

void SetSystemVersion(const SystemVersion& version) {
  std::lock_guard<std::mutex> guard(State().lock);
  State().version = version;
}

SystemVersion GetSystemVersion() {
  std::lock_guard<std::mutex> guard(State().lock);
  return State().version;
}

void SetDebugOutputSinkForTesting(DebugOutputSink sink) {
  std::lock_guard<std::mutex> guard(State().lock);
  // An empty function is stored as null, so OutputDebugString needs only one test for an installed
  // sink.
  State().sink = sink ? std::make_shared<DebugOutputSink>(std::move(sink)) : nullptr;
}

}  // namespace platform

BOOL GetVersionEx(LPOSVERSIONINFOW info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::SystemVersion version = platform::GetSystemVersion();
  info->dwMajorVersion = version.major;
  info->dwMinorVersion = version.minor;
  info->dwBuildNumber = version.build;
  info->dwPlatformId = version.platform_id;
  for (WCHAR& c : info->szCSDVersion) c = 0;
  return TRUE;
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) { return GetVersionEx(info); }

void OutputDebugString(LPCWSTR text) {
  if (text == nullptr) return;
  std::shared_ptr<platform::DebugOutputSink> sink;
  {
    std::lock_guard<std::mutex> guard(platform::State().lock);
    // The copied pointer keeps the sink alive if it is replaced during the call, and lets the sink
    // itself write debug output without deadlock.
    sink = platform::State().sink;
  }
  if (sink != nullptr) {
    (*sink)(std::u16string_view(text));
    return;
  }
  const char* wanted = std::getenv(platform::kDebugOutputVariable);
  if (wanted == nullptr || *wanted == '\0' || std::string(wanted) == "0") return;
  std::string utf8 = platform::ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

void OutputDebugStringW(LPCWSTR text) { OutputDebugString(text); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
