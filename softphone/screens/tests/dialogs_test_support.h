// The one fixture of the screens' dialog tests: the resource library loaded as the
// program loads it, in a device root of the test's own; a modal dialog driven by a
// person on a second thread (RunWithPerson) or run on a thread of its own while
// the test acts (DialogThread), either way failing a test that leaves it open;
// finding dialogs and timed notices on the screen and reading their pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "platform/base/modules.h"
#include "platform/base/threads.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/command_bar.h"
#include "platform/window/framework.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace dialogs_test {

struct DialogSearch {
  int control_id;
  HWND found;
};

inline BOOL FindDialogWithControl(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<DialogSearch*>(param);
  if (IsWindowVisible(window) && GetDlgItem(window, search->control_id) != nullptr) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A visible top-level window holding control_id (a dialog that opened), after its
// thread has finished opening it; null when none came within 10 s.
inline HWND WaitForDialog(int control_id) {
  for (int i = 0; i < 2000; ++i) {
    DialogSearch search{control_id, nullptr};
    EnumWindows(FindDialogWithControl, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      platform::window::FlushWindow(search.found);
      return search.found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return nullptr;
}

// Waits until the screen has not changed over a few rounds of the window's queue
// (its thread paints once the queue is empty).
inline void WaitForQuiet(HWND window) {
  int quiet_rounds = 0;
  for (int i = 0; i < 2000 && quiet_rounds < 4; ++i) {
    const uint64_t before = platform::ScreenChangeCount();
    platform::window::FlushWindow(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    quiet_rounds = platform::ScreenChangeCount() == before ? quiet_rounds + 1 : 0;
  }
}

inline BOOL FindNotice(HWND window, LPARAM param) {
  // The timed notice: a box at its fixed place and size over everything. A notice
  // with an owner is kept among its owner's windows.
  RECT where{};
  GetWindowRect(window, &where);
  if (IsWindowVisible(window) && where.left == 5 && where.top == 80 && where.right == 235 &&
      where.bottom == 220) {
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
  }
  EnumChildWindows(window, FindNotice, param);
  return *reinterpret_cast<HWND*>(param) == nullptr ? TRUE : FALSE;
}

// Runs action (a tap or command that shows a timed notice) on a thread of its own,
// since a sent message returns only after its handler, which waits for the notice;
// closes the notice and returns its text (see CloseNotice).
std::u16string CloseNotice(platform::TextRecorder& recorder);
inline std::u16string NoticeAfter(const std::function<void()>& action,
                                  platform::TextRecorder& recorder) {
  std::thread acting(action);
  std::u16string text = CloseNotice(recorder);
  acting.join();
  return text;
}

// Waits for the timed notice, returns the text it drew (lines joined with "\n") and
// closes it with a tap. Empty when no notice came within 10 s.
inline std::u16string CloseNotice(platform::TextRecorder& recorder) {
  HWND notice = nullptr;
  for (int i = 0; i < 2000 && notice == nullptr; ++i) {
    EnumWindows(FindNotice, reinterpret_cast<LPARAM>(&notice));
    if (notice == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (notice == nullptr) return u"";
  std::u16string text;
  for (int i = 0; i < 2000 && text.empty(); ++i) {
    platform::window::FlushWindow(notice);
    for (const platform::TextRecord& record : recorder.Records()) {
      if (record.hwnd == notice) text = record.text;
    }
    if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Every line is drawn once the screen is quiet.
  WaitForQuiet(notice);
  text.clear();
  for (const platform::TextRecord& record : recorder.Records()) {
    if (record.hwnd != notice) continue;
    if (!text.empty()) text += u"\n";
    text += record.text;
  }
  RECT where{};
  GetWindowRect(notice, &where);
  platform::window::Tap(POINT{where.left + 20, where.top + 20});
  platform::window::WaitForWindowGone(notice, 10000);
  recorder.Clear();
  return text;
}

// Text without blanks and line breaks, to compare a notice's drawn lines with its
// string however the notice broke them.
inline std::u16string Squeeze(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c != u' ' && c != u'\n' && c != u'\r') out.push_back(c);
  }
  return out;
}

// Repaints the dialog and all its controls and waits until each of control_ids
// drew text and the screen is quiet again; false when one did not draw within 10 s.
inline bool RepaintAndWait(platform::TextRecorder& recorder, HWND dialog,
                           std::initializer_list<int> control_ids) {
  InvalidateRect(dialog, nullptr, TRUE);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    InvalidateRect(child, nullptr, TRUE);
  }
  for (int id : control_ids) {
    HWND control = GetDlgItem(dialog, id);
    bool drawn = false;
    for (int i = 0; i < 2000 && !drawn; ++i) {
      for (const platform::TextRecord& record : recorder.Records()) {
        if (record.hwnd == control) drawn = true;
      }
      if (!drawn) {
        platform::window::FlushWindow(dialog);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    if (!drawn) return false;
  }
  WaitForQuiet(dialog);
  return true;
}

// The window's pixels as they stand on the screen, read back from a PNG file.
// REQUIRES: the window has painted (RepaintAndWait).
inline bool Snapshot(HWND window, const std::string& path, platform::testing::Png* png) {
  return platform::SaveWindowPng(window, path) && platform::testing::ReadPng(path, png);
}

// Pixels of pure blue (the title colour) inside the window-relative rectangle.
inline int BluePixels(const platform::testing::Png& png, const RECT& area) {
  int count = 0;
  for (int y = area.top; y < area.bottom && y < png.height; ++y) {
    for (int x = area.left; x < area.right && x < png.width; ++x) {
      if (png.At(x, y) == RGB(0, 0, 255)) ++count;
    }
  }
  return count;
}

// Repaints `control` until the recorder saw it draw text; false when it did not in
// 10 s. The repaint is asked again now and then, as one asked while the control is
// in the middle of painting may be taken by that paint.
inline bool WaitForDrawn(platform::TextRecorder& recorder, HWND top, HWND control) {
  for (int i = 0; i < 2000; ++i) {
    if (i % 20 == 0) InvalidateRect(control, nullptr, TRUE);
    for (const platform::TextRecord& record : recorder.Records()) {
      if (record.hwnd == control) return true;
    }
    platform::window::FlushWindow(top);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct BarSearch {
  HWND dialog;
  CCeCommandBar* bar;
};

inline BOOL FindShownBar(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<BarSearch*>(param);
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != search->dialog) return TRUE;
  search->bar = dynamic_cast<CCeCommandBar*>(CWnd::FromHandlePermanent(window));
  return search->bar != nullptr ? FALSE : TRUE;
}

// Taps, where a person sees it, the button of the dialog's command bar that sends
// `command`; false when the dialog shows no bar with such a button.
inline bool TapBarButton(HWND dialog, UINT command) {
  BarSearch search{dialog, nullptr};
  EnumWindows(FindShownBar, reinterpret_cast<LPARAM>(&search));
  if (search.bar == nullptr) return false;
  RECT bar{};
  GetWindowRect(search.bar->m_hWnd, &bar);
  for (int i = 0; i < search.bar->GetButtonCount(); ++i) {
    if (search.bar->GetButtonCommand(i) != command) continue;
    const RECT button = search.bar->GetButtonRect(i);
    platform::window::Tap(POINT{bar.left + (button.left + button.right) / 2,
                                bar.top + (button.top + button.bottom) / 2});
    return true;
  }
  return false;
}

// A window's rectangle relative to the top-level window `top`.
inline RECT RectIn(HWND top, HWND window) {
  RECT outer{};
  RECT inner{};
  GetWindowRect(top, &outer);
  GetWindowRect(window, &inner);
  return RECT{inner.left - outer.left, inner.top - outer.top, inner.right - outer.left,
              inner.bottom - outer.top};
}

// Pixels of exactly `colour` inside the rectangle.
inline int PixelsOf(const platform::testing::Png& png, const RECT& area, COLORREF colour) {
  int count = 0;
  for (int y = std::max<LONG>(area.top, 0); y < area.bottom && y < png.height; ++y) {
    for (int x = std::max<LONG>(area.left, 0); x < area.right && x < png.width; ++x) {
      if (png.At(x, y) == colour) ++count;
    }
  }
  return count;
}

// A control's rectangle relative to its top-level window.
inline RECT ControlRect(HWND dialog, int control_id) {
  RECT window{};
  RECT control{};
  GetWindowRect(dialog, &window);
  GetWindowRect(GetDlgItem(dialog, control_id), &control);
  return RECT{control.left - window.left, control.top - window.top, control.right - window.left,
              control.bottom - window.top};
}

inline constexpr UINT kRunOnThread = WM_APP + 0x3B1;

inline LRESULT RunnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunOnThread) {
    (*reinterpret_cast<const std::function<void()>*>(wparam))();
    return 1;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"Havrin.dll");
    ASSERT_NE(module_, nullptr) << "Havrin.so is not beside the test program";
    AfxSetResourceHandle(module_);
    static const bool registered = [] {
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = &RunnerProc;
      window_class.lpszClassName = u"DialogTestRunner";
      return RegisterClassW(&window_class) != 0;
    }();
    (void)registered;
    runner_ = CreateWindowExW(0, u"DialogTestRunner", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
  }
  void TearDown() override {
    if (runner_ != nullptr) DestroyWindow(runner_);
    AfxSetResourceHandle(nullptr);
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // From the person's thread: runs work on the test's thread while its dialog is
  // open, as the keyset window's handlers would (a call ending, a message
  // arriving), and returns after it.
  void OnDialogThread(const std::function<void()>& work) {
    SendMessageW(runner_, kRunOnThread, reinterpret_cast<WPARAM>(&work), 0);
  }

  // Runs `run` (which runs a modal dialog) on this thread while `person` drives
  // it from a second thread; returns run's result. A person who gives up posts a
  // quit, so a dialog left open cannot hang the test.
  int RunWithPerson(const std::function<int()>& run, const std::function<void()>& person) {
    test_thread_ = GetCurrentThreadId();
    std::atomic<bool> done{false};
    std::atomic<bool> run_ended{false};
    std::thread helper([&] {
      person();
      // A dialog the person left open would hang the test: end its loop.
      for (int i = 0; i < 1000 && !run_ended.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!run_ended.load()) {
        ADD_FAILURE() << "the dialog is still open after the person finished";
        GiveUp();
      }
      done = true;
    });
    const int result = run();
    run_ended = true;
    // The dialog may end before the person is done (or be modeless): keep this
    // thread's queue served as the program's loop does, windows' key handling first.
    MSG message;
    while (!done.load()) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (CWnd::WalkPreTranslateTree(nullptr, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      std::this_thread::yield();
    }
    helper.join();
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return result;
  }

  // The person could not find what they look for: ends the modal loop of the
  // test's thread with a quit (the dialog's run then gives -1).
  void GiveUp() { PostThreadMessageW(test_thread_, WM_QUIT, 0, 0); }

  platform::testing::TempDeviceRoot root_;
  platform::MessageBoxScript boxes_;
  HMODULE module_ = nullptr;
  DWORD test_thread_ = 0;
  HWND runner_ = nullptr;
};

}  // namespace dialogs_test

namespace dialogs_test {

// A modal dialog run on a thread of its own while the test's thread acts as the
// person (the other way round from DialogTest::RunWithPerson).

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

}  // namespace dialogs_test
