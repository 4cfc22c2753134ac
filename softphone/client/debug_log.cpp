// Debug log datagrams and message-dispatching waits.
#include "softphone/client/debug_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/format.h"
#include "platform/base/time.h"
#include "platform/window/cwnd.h"
#include "platform/window/win_app.h"
#include "platform/window/window_api.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/udp_socket.h"

namespace {

constexpr size_t kMessageBufferSize = 4096;

void SendDebugLine(const char* message) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char line[kMessageBufferSize + 32];
  const std::string text =
      platform::FormatNarrowString("[%02d:%02d:%02d:%03d]%s", now.wHour, now.wMinute, now.wSecond,
                                   static_cast<int>(GetTickCount() & 0xFF), message);
  const size_t length = text.size() < sizeof(line) - 1 ? text.size() : sizeof(line) - 1;
  std::memcpy(line, text.data(), length);
  line[length] = '\0';

  char address[20] = {};
  WideToAnsi(g_szDebugIp, address, sizeof(address));
  if (address[0] == '\0') return;
  CUdpSocket::SendOnce(reinterpret_cast<const BYTE*>(line), static_cast<int>(length), address,
                       kDebugLogPort, 0);
}

}  // namespace

void DebugLog(const char* fmt, ...) {
  if (!g_bDebugLog || fmt == nullptr) return;
  char message[kMessageBufferSize] = {};
  va_list args;
  va_start(args, fmt);
  platform::FormatNarrowV(message, sizeof(message), fmt, args);
  va_end(args);
  SendDebugLine(message);
}

void DebugLogW(const WCHAR* fmt, ...) {
  if (!g_bDebugLog || fmt == nullptr) return;
  WCHAR wide[kMessageBufferSize] = {};
  va_list args;
  va_start(args, fmt);
  platform::FormatWideV(wide, kMessageBufferSize, fmt, args);
  va_end(args);
  char message[kMessageBufferSize] = {};
  if (WideToAnsi(wide, message, sizeof(message)) == 0) {
    // Too long for the buffer in the ANSI code page: send what fits.
    const std::string cut = platform::WideToAnsi(wide);
    std::strncpy(message, cut.c_str(), sizeof(message) - 1);
    message[sizeof(message) - 1] = '\0';
  }
  SendDebugLine(message);
}

LRESULT PumpOneMessage() {
  MSG message{};
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return 0;
  if (message.message == WM_QUIT) {
    // The quit belongs to the loop that owns the thread: give it back.
    PostQuitMessage(static_cast<int>(message.wParam));
    return 0;
  }
  // As the thread's own loop: a key reaches the window's key handler and its dialog's
  // navigation before translation.
  CWinThread* thread = AfxGetThread();
  if (thread != nullptr ? thread->PreTranslateMessage(&message) != FALSE
                        : CWnd::WalkPreTranslateTree(nullptr, &message) != FALSE) {
    return 0;
  }
  TranslateMessage(&message);
  return DispatchMessageW(&message);
}

DWORD WaitWithMessages(DWORD ms) {
  const DWORD start = GetTickCount();
  DWORD elapsed = 0;
  while ((elapsed = GetElapsedTicks(start)) < ms) {
    MSG peek{};
    if (PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE)) {
      if (peek.message == WM_QUIT) {
        Sleep(1);  // the quit stays queued for the owning loop
      } else {
        PumpOneMessage();
      }
    } else {
      // Wakes for the next message rather than after a fixed sleep, so a message
      // posted meanwhile (a tap, a frame) is handled at once.
      platform::window::WaitMessageFor(ms - elapsed);
    }
  }
  return elapsed;
}

DWORD WaitWithoutInput(DWORD ms) {
  const DWORD start = GetTickCount();
  DWORD elapsed = 0;
  while ((elapsed = GetElapsedTicks(start)) < ms) {
    MSG none{};
    // A look that removes nothing handles the messages sent to the thread.
    PeekMessageW(&none, nullptr, WM_NULL, WM_NULL, PM_NOREMOVE);
    // Queued messages stay, so waiting for one would return at once: poll.
    Sleep(std::min<DWORD>(ms - elapsed, 5));
  }
  return elapsed;
}
