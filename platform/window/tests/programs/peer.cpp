// A second process for the window tests: opens a top-level window "PeerWindow" with
// a child window "PeerChild", introduces both to the test's window "WindowTestHost"
// and answers pings, copied data and broadcasts until told to quit.
#include <cstdio>
#include <vector>

#include "platform/window/window_api.h"

namespace {

// Both windows share PeerProc, which answers pings, broadcasts and copied data with posts, so
// those replies do not wait for the host to handle them. main registers the message names, creates
// the windows, looks up the host and introduces itself, then runs the loop that feeds PeerProc.
// The host window must already exist by then, because the search is made only once.
HWND g_host = nullptr;
UINT g_hello = 0;
UINT g_ping = 0;
UINT g_pong = 0;
UINT g_active = 0;
constexpr UINT kQuit = WM_USER + 9;

LRESULT PeerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Registered ids are known only at run time, so they are compared with ifs, not switch cases.
  // wParam names the window to answer; an lParam of 41 comes back as 42.
  if (message == g_ping) {
    PostMessageW(reinterpret_cast<HWND>(wparam), g_pong, reinterpret_cast<WPARAM>(hwnd), lparam + 1);
    return 0;
  }
  if (message == g_active) {
    // The reply goes to the host found at start-up, since this message's wParam is not read as a
    // reply window.
    PostMessageW(g_host, g_pong, reinterpret_cast<WPARAM>(hwnd), 77);
    return 0;
  }
  if (message == WM_COPYDATA) {
    auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    std::vector<BYTE> reversed;
    if (record->cbData > 0) {
      const auto* bytes = static_cast<const BYTE*>(record->lpData);
      reversed.assign(bytes, bytes + record->cbData);
      std::vector<BYTE> copy(reversed.rbegin(), reversed.rend());
      reversed.swap(copy);
    }
    // Bytes 1, 2, 3 with dwData 5 are answered as 3, 2, 1 with dwData 6, and the procedure returns
    // 3. An empty record gets a null pointer and size 0.
    COPYDATASTRUCT answer{record->dwData + 1, static_cast<DWORD>(reversed.size()),
                          reversed.empty() ? nullptr : reversed.data()};
    PostMessageW(reinterpret_cast<HWND>(wparam), WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd),
                 reinterpret_cast<LPARAM>(&answer));
    return static_cast<LRESULT>(record->cbData);
  }
  if (message == kQuit) {
    PostQuitMessage(static_cast<int>(wparam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

int main() {
  // Registration precedes window creation because an id still at 0 would match message 0 in
  // PeerProc.
  g_hello = RegisterWindowMessageW(u"Window Test Hello");
  g_ping = RegisterWindowMessageW(u"window test ping");  // names compare without case
  g_pong = RegisterWindowMessageW(u"Window Test Pong");
  g_active = RegisterWindowMessageW(u"QX Softphone Active Notification");
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = PeerProc;
  window_class.lpszClassName = u"PeerClass";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, u"PeerClass", u"PeerWindow", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 240, 320,
                                nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"PeerClass", u"PeerChild", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20,
                               window, nullptr, nullptr, nullptr);
  g_host = FindWindowW(nullptr, u"WindowTestHost");
  if (window == nullptr || g_host == nullptr) {
    std::fprintf(stderr, "peer: no window (%p) or no host (%p)\n", static_cast<void*>(window),
                 static_cast<void*>(g_host));
    return 2;
  }
  PostMessageW(g_host, g_hello, reinterpret_cast<WPARAM>(window), static_cast<LPARAM>(g_ping));
  PostMessageW(g_host, RegisterWindowMessageW(u"Window Test Child"), reinterpret_cast<WPARAM>(child),
               0);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DestroyWindow(window);
  // After WM_QUIT, wParam still holds the code that kQuit passed to PostQuitMessage.
  return static_cast<int>(message.wParam);
}
