// Shared by the tests of the contact screens: the resource library loaded as the
// program loads it, in a device root of the test's own; a person on a second thread
// who drives a modal dialog while the test's thread runs it; finding a dialog by one
// of its controls and reading its pixels back.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/base/modules.h"
#include "platform/base/threads.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/framework.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace contact_test {

struct Search {
  int control_id;
  HWND found;
};

inline BOOL FindWithControl(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (IsWindowVisible(window) && GetDlgItem(window, search->control_id) != nullptr) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A visible top-level window holding control_id, once its thread has opened it;
// null when none came within 10 s (real time: the dialog opens on another thread).
inline HWND WaitForDialog(int control_id) {
  for (int i = 0; i < 2000; ++i) {
    Search search{control_id, nullptr};
    EnumWindows(FindWithControl, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      platform::window::FlushWindow(search.found);
      return search.found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return nullptr;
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

class ContactDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"Havrin.dll");
    ASSERT_NE(module_, nullptr) << "Havrin.so is not beside the test program";
    AfxSetResourceHandle(module_);
  }
  void TearDown() override {
    AfxSetResourceHandle(nullptr);
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // Runs `run` (which runs a modal dialog) on this thread while `person` drives it
  // from a second thread; returns run's result. A person who gives up posts a quit,
  // so a dialog left open cannot hang the test.
  int RunWithPerson(const std::function<int()>& run, const std::function<void()>& person) {
    test_thread_ = GetCurrentThreadId();
    std::atomic<bool> done{false};
    std::thread helper([&] {
      person();
      done = true;
    });
    const int result = run();
    MSG message;
    while (!done.load()) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      std::this_thread::yield();
    }
    helper.join();
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return result;
  }

  void GiveUp() { PostThreadMessageW(test_thread_, WM_QUIT, 0, 0); }

  platform::testing::TempDeviceRoot root_;
  platform::MessageBoxScript boxes_;
  HMODULE module_ = nullptr;
  DWORD test_thread_ = 0;
};

}  // namespace contact_test
