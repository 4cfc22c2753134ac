// A registry watch on a window delivers its message on the window's thread.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/registry/registry.h"
#include "platform/registry/registry_notifications.h"
#include "platform/registry/shell_registry.h"
#include "platform/base/time.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/tests/test_support.h"
#include "platform/window/window_api.h"

namespace platform::window::test {
namespace {

// The window lives on a UI thread while the test thread writes the registry value and polls for
// the result, so the notification has to pass through another thread's message queue.
constexpr UINT kChanged = WM_USER + 77;

TEST(RegistryBridge, ValueChangePostsToTheWatchingWindow) {
  platform::testing::TempDeviceRoot root;
  // Atomic because the handler writes it on the UI thread while the test thread reads it. Declared
  // before ui, so it outlives that thread.
  std::atomic<LPARAM> seen{-1};
  HWND window = nullptr;
  UiThread ui([&] {
    window = CreateTestWindow(u"watcher", [&](HWND, UINT message, WPARAM, LPARAM lparam) -> LRESULT {
      if (message == kChanged) {
        seen = lparam;
        return 0;
      }
      return kDefault;
    });
  });
  HREGNOTIFY watch = nullptr;
  ASSERT_EQ(RegistryNotifyWindow(HKEY_CURRENT_USER, u"Software\\Test", u"Status", window, kChanged,
                                 0, nullptr, &watch),
            S_OK);
  ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Test", u"Status", 2), S_OK);
  // Waits at most 500 rounds of 10 ms, about 5 seconds, and stops early once the new value 2
  // arrives as lParam.
  for (int i = 0; i < 500 && seen.load() != 2; ++i) Sleep(10);
  EXPECT_EQ(seen.load(), 2);
  EXPECT_EQ(RegistryCloseNotification(watch), S_OK);
}

}  // namespace
}  // namespace platform::window::test
