// Shared pieces of the call-log and message tests: a device root whose folder
// plays the program's folder, and screen services that record notices, answer
// contact lookups from a table and script the contact-add dialog.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/styles.h"
#include "softphone/screens/log_screen_services.h"

namespace log_test {

// The ANSI handset path of the test's device root, used as the program's folder.
inline std::string FolderOf(const platform::testing::TempDeviceRoot& root) {
  return platform::WideToAnsi(platform::HandsetPath(root.path()));
}

struct Notice {
  std::u16string text;
  int timeout_ms = 0;
  HWND owner = nullptr;
};

struct Contact {
  std::string name;
  int kind = 4;
};

class RecordingServices : public LogScreenServices {
 public:
  RecordingServices() { SetLogScreenServices(this); }
  ~RecordingServices() override { SetLogScreenServices(nullptr); }

  bool FindByNum(const char* number, std::string* name, int* kind) override {
    ++(lookup_depth > 0 ? finds_in_batch : finds_alone);
    auto found = contacts.find(number);
    if (found == contacts.end()) {
      *kind = 4;
      return true;
    }
    *name = found->second.name;
    *kind = found->second.kind;
    return true;
  }
  int AddContact(const std::u16string& title, const std::string& number, bool* saved) override {
    add_titles.push_back(title);
    added_numbers.push_back(number);
    *saved = add_saves;
    return add_answer;
  }
  int ShowNotice(HWND owner, CWnd*, const WCHAR* text, int timeout_ms, int, BYTE) override {
    notices.push_back(Notice{text != nullptr ? std::u16string(text) : std::u16string(), timeout_ms, owner});
    return text != nullptr ? 1 : 0;
  }
  void RaiseInputPanel(HWND window) override { input_panel_raised.push_back(window); }
  void KeyBeep() override { ++beeps; }
  // A fill's lookups share one opening of the contacts.
  void BeginLookups() override {
    if (lookup_depth++ == 0) ++batches;
  }
  void EndLookups() override { --lookup_depth; }

  std::map<std::string, Contact> contacts;
  std::vector<std::u16string> add_titles;
  std::vector<std::string> added_numbers;
  int add_answer = IDOK;
  bool add_saves = true;
  std::vector<Notice> notices;
  std::vector<HWND> input_panel_raised;
  int beeps = 0;
  int lookup_depth = 0;
  int batches = 0;
  int finds_in_batch = 0;
  int finds_alone = 0;
};

}  // namespace log_test

// ---- Dialogs: Havrin as the resource library, a modal dialog on a thread of its
// own, finding its window and painting it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/base/modules.h"
#include "platform/base/threads.h"
#include "platform/gdi/screen.h"
#include "platform/testing/png_reader.h"
#include "platform/window/framework.h"
#include "platform/window/window_testing.h"

namespace log_test {

// Havrin made the resource library for the life of the object.
class HavrinResources {
 public:
  HavrinResources() {
    previous_ = AfxGetResourceHandle();
    module_ = LoadLibraryW(u"Havrin.dll");
    if (module_ != nullptr) AfxSetResourceHandle(module_);
  }
  ~HavrinResources() {
    AfxSetResourceHandle(previous_);
    if (module_ != nullptr) FreeLibrary(module_);
  }
  bool Loaded() const { return module_ != nullptr; }

 private:
  HINSTANCE previous_ = nullptr;
  HMODULE module_ = nullptr;
};

// Paints the window and its children as the screen shows them.
inline void PaintAll(HWND window) {
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    PaintAll(child);
  }
}

inline constexpr UINT kPaintRequest = WM_APP + 0x3A1;
inline constexpr UINT kRunRequest = WM_APP + 0x3A2;

inline LRESULT HelperProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kPaintRequest) {
    PaintAll(reinterpret_cast<HWND>(wparam));
    return 1;
  }
  if (message == kRunRequest) {
    (*reinterpret_cast<const std::function<void()>*>(wparam))();
    return 1;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Runs work (which opens modal dialogs) on a thread of its own, as the keyset
// window's thread would.
class DialogThread {
 public:
  ~DialogThread() { Join(); }
  // Runs work; a thread that ran before is joined first.
  void Run(std::function<void()> work) {
    Join();
    id_.store(0);
    done_.store(false);
    thread_ = std::thread([this, work = std::move(work)] {
      static const bool registered = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &HelperProc;
        window_class.lpszClassName = u"LogTestHelper";
        return RegisterClassW(&window_class) != 0;
      }();
      (void)registered;
      helper_.store(CreateWindowExW(0, u"LogTestHelper", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    nullptr, nullptr));
      id_.store(GetCurrentThreadId());
      work();
      DestroyWindow(helper_.load());
      done_.store(true);
    });
    while (id_.load() == 0) std::this_thread::yield();
  }
  // Paints window and its children on this thread, as its own loop would, and
  // returns when they are drawn.
  void Paint(HWND window) const {
    SendMessageW(helper_.load(), kPaintRequest, reinterpret_cast<WPARAM>(window), 0);
  }
  // Runs work on this thread while its dialogs are open, as the keyset window's
  // handlers would (a call ending, a message arriving), and returns after it.
  void Call(const std::function<void()>& work) const {
    SendMessageW(helper_.load(), kRunRequest, reinterpret_cast<WPARAM>(&work), 0);
  }
  // Waits for the work to end. A dialog still open 10 s on would hang the test:
  // that is a failure, and the thread's loop is ended with a quit.
  void Join() {
    if (!thread_.joinable()) return;
    for (int i = 0; i < 1000 && !done_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done_.load()) {
      ADD_FAILURE() << "the dialog is still open after the test finished";
      PostThreadMessageW(id_.load(), WM_QUIT, 0, 0);
    }
    thread_.join();
  }
  bool Done() const { return done_.load(); }
  DWORD Id() const { return id_.load(); }

 private:
  std::thread thread_;
  std::atomic<DWORD> id_{0};
  std::atomic<bool> done_{false};
  std::atomic<HWND> helper_{nullptr};
};

struct FindContext {
  DWORD thread_id;
  int control_id;
  HWND except;
  HWND found;
};

inline BOOL FindDialogProc(HWND window, LPARAM param) {
  auto* context = reinterpret_cast<FindContext*>(param);
  if (window == context->except || !IsWindowVisible(window)) return TRUE;
  if (GetWindowThreadProcessId(window, nullptr) != context->thread_id) return TRUE;
  if (GetDlgItem(window, context->control_id) == nullptr) return TRUE;
  context->found = window;
  return FALSE;
}

// The visible dialog of the thread that has control_id (other than except), once
// its thread has opened it; null when none appears within 10 s.
inline HWND WaitForDialog(const DialogThread& thread, int control_id, HWND except = nullptr) {
  for (int i = 0; i < 2000; ++i) {
    FindContext context{thread.Id(), control_id, except, nullptr};
    EnumWindows(&FindDialogProc, reinterpret_cast<LPARAM>(&context));
    if (context.found != nullptr) {
      platform::window::FlushWindow(context.found);
      return context.found;
    }
    if (thread.Done()) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return nullptr;
}

// A command or button tap whose handler opens a modal dialog: posted, so the
// caller goes on while the dialog runs (SendCommand would wait for it to close).
inline void PostCommand(HWND dialog, UINT command_id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(command_id, 0), 0);
}

}  // namespace log_test
