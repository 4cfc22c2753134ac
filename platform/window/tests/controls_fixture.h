// The fixture of the control tests: a parent window that records the notifications
// its controls send (WM_COMMAND codes, WM_NOTIFY codes, scroll codes).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/temp_device_root.h"
#include "platform/window/tests/test_support.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace platform::window {

struct Notice {
  UINT message;
  int id;
  UINT code;
  int item = -1;
};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = test::CreateTestWindow(u"parent", [this](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      if (message == WM_COMMAND && lparam != 0) {
        notices_.push_back(Notice{message, LOWORD(wparam), HIWORD(wparam)});
        return 0;
      }
      if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        int item = -1;
        if (header->code == LVN_ITEMCHANGED || header->code == NM_CLICK || header->code == NM_DBLCLK ||
            header->code == LVN_ITEMACTIVATE) {
          item = reinterpret_cast<NMLISTVIEW*>(lparam)->iItem;
        }
        notices_.push_back(Notice{message, static_cast<int>(header->idFrom), header->code, item});
        return 0;
      }
      if (message == WM_HSCROLL || message == WM_VSCROLL) {
        notices_.push_back(Notice{message, GetDlgCtrlID(reinterpret_cast<HWND>(lparam)), LOWORD(wparam), HIWORD(wparam)});
        return 0;
      }
      return test::kDefault;
    });
    ASSERT_NE(parent_, nullptr);
  }
  void TearDown() override { DestroyWindow(parent_); }

  HWND Make(const char16_t* class_name, DWORD style, int id, const char16_t* text = u"") {
    return CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 100, parent_,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }
  // A person taps row `row` of a list (rows of 16 pixels from `first_row_y` in its
  // client area), which gives it the focus, then presses the keys.
  void TapRowThenPress(HWND list, int first_row_y, int row, const std::vector<UINT>& keys) {
    ShowWindow(parent_, SW_SHOW);
    SetForegroundWindow(parent_);
    RECT place{};
    GetWindowRect(list, &place);
    Tap(POINT{place.left + 20, place.top + first_row_y + row * 16 + 8});
    for (UINT key : keys) TapKey(key);
    FlushWindow(parent_);
  }
  std::vector<UINT> Codes(int id) const {
    std::vector<UINT> codes;
    for (const Notice& notice : notices_) {
      if (notice.id == id) codes.push_back(notice.code);
    }
    return codes;
  }

  platform::testing::TempDeviceRoot root_;
  HWND parent_ = nullptr;
  std::vector<Notice> notices_;
};

}  // namespace platform::window
