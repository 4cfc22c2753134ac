// Helpers for the window tests: a thread with a message loop, and a window class
// whose procedure a test supplies.
#pragma once

#include <functional>
#include <future>
#include <thread>

#include "platform/window/window_api.h"

namespace platform::window::test {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A window class "TestWindow" whose windows call the handler given at creation
// (through CREATESTRUCT) and fall back to DefWindowProc when it returns -12345.
inline constexpr LRESULT kDefault = -12345;
HWND CreateTestWindow(const char16_t* title, Handler handler, HWND parent = nullptr,
                      DWORD style = WS_OVERLAPPED | WS_VISIBLE);

// Runs `setup` on a new thread, then that thread's message loop until WM_QUIT.
// The destructor posts a quit and joins.
class UiThread {
 public:
  explicit UiThread(std::function<void()> setup);
  ~UiThread();
  DWORD id() const { return id_; }
  // Runs fn on the UI thread (through a sent message) and returns when it is done.
  void Run(std::function<void()> fn);
  // The exit code of WM_QUIT once the loop has ended.
  int Join();

 private:
  std::thread thread_;
  DWORD id_ = 0;
  HWND runner_ = nullptr;
  int exit_code_ = 0;
  bool joined_ = false;
};

}  // namespace platform::window::test
