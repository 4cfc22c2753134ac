// Helpers for the window tests.
#include "platform/window/tests/test_support.h"

#include <memory>

namespace platform::window::test {
namespace {

// Routes the messages of each test window to a heap-allocated handler. CreateTestWindow passes the
// handler as the creation parameter, WM_NCCREATE stores it in the window's user data, and
// WM_NCDESTROY frees it. UiThread builds on this with a hidden runner window, through which other
// threads hand functions to its message loop.
LRESULT TestProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
  if (handler != nullptr && *handler) {
    LRESULT result = (*handler)(hwnd, message, wparam, lparam);
    if (result != kDefault) return result;
  }
  if (message == WM_NCDESTROY && handler != nullptr) {
    // The slot is cleared before the delete so that a later message finds null and goes straight
    // to DefWindowProcW.
    SetWindowLongPtrW(hwnd, GWL_USERDATA, 0);
    delete handler;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void EnsureClass() {
  // A function-local static runs its initializer once even when several threads create their first
  // window together; a second registration of the name would fail.
  static bool registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = TestProc;
    window_class.lpszClassName = u"TestWindow";
    return RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
}

}  // namespace

HWND CreateTestWindow(const char16_t* title, Handler handler, HWND parent, DWORD style) {
  EnsureClass();
  auto* owned = new Handler(std::move(handler));
  HWND hwnd = CreateWindowExW(0, u"TestWindow", title, style, 0, 0, 240, 320, parent, nullptr, nullptr, owned);
  if (hwnd == nullptr) delete owned;
  return hwnd;
}

UiThread::UiThread(std::function<void()> setup) {
  std::promise<std::pair<DWORD, HWND>> started;
  auto ready = started.get_future();
  thread_ = std::thread([this, setup, &started] {
    HWND runner = CreateTestWindow(u"runner", [](HWND, UINT message, WPARAM, LPARAM lparam) -> LRESULT {
      if (message == WM_APP + 77) {
        (*reinterpret_cast<std::function<void()>*>(lparam))();
        return 0;
      }
      return kDefault;
    }, HWND_MESSAGE, 0);
    DWORD id = GetWindowThreadProcessId(runner, nullptr);
    if (setup) setup();
    // Signalled after setup, so whatever setup created exists when the constructor returns. The
    // constructor blocks on this value before storing the thread id and runner.
    started.set_value({id, runner});
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    exit_code_ = static_cast<int>(message.wParam);
  });
  auto [id, runner] = ready.get();
  id_ = id;
  runner_ = runner;
}

UiThread::~UiThread() {
  if (!joined_) {
    PostThreadMessageW(id_, WM_QUIT, 0, 0);
    Join();
  }
}

void UiThread::Run(std::function<void()> fn) {
  // Passing the address of the local fn works because the send returns only after the runner's
  // handler has called it.
  SendMessageW(runner_, WM_APP + 77, 0, reinterpret_cast<LPARAM>(&fn));
}

// Posts no quit itself: unless something else ends the loop, this blocks. Joining first also makes
// exit_code_ readable here, and later calls return the stored code.
int UiThread::Join() {
  if (!joined_) {
    thread_.join();
    joined_ = true;
  }
  return exit_code_;
}

}  // namespace platform::window::test
