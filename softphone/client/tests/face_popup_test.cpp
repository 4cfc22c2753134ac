// The timed notice run modally on the face's thread: it holds the hardware keys
// while open, gives back only its own hold, and a tap closes it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/resource/resource.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/framework.h"
#include "platform/window/window_testing.h"
#include "softphone/client/hardware_keys.h"
#include "softphone/client/popup_message.h"
#include "softphone/client/popup_msg_dlg.h"

namespace {

const platform::DialogTemplate kNoticeTemplates[] = {
    {.id = kPopupTemplateId, .caption = "notice", .cx = 150, .cy = 90, .style = WS_POPUP | WS_VISIBLE}};
const platform::ResourceTable kNoticeResources{.dialogs = kNoticeTemplates};

TEST(PopupModalTest, TapClosesTheNoticeAndTheWindowKeepsItsKeys) {
  platform::testing::TempDeviceRoot root;
  platform::RegisterResourceTable(AfxGetResourceHandle(), &kNoticeResources);
  AcquireHardwareKeys();  // the keyset window's hold
  int holds_while_open = -1;
  std::atomic<bool> done{false};
  std::thread person([&] {
    HWND notice = platform::window::WaitForWindow(u"notice", nullptr, 10000);
    if (notice == nullptr) {
      ADD_FAILURE() << "no notice window";
      done = true;
      return;
    }
    holds_while_open = HardwareKeyHolds();
    RECT where;
    ::GetWindowRect(notice, &where);
    EXPECT_EQ(where.left, 5);
    EXPECT_EQ(where.top, 80);
    platform::window::Tap(POINT{where.left + 20, where.top + 20});
    done = true;
  });
  // A long time-out: only the tap ends it.
  EXPECT_EQ(ShowPopupMessage(nullptr, nullptr, u"Line one\nLine two", 600000, 3, 1), 1);
  // The tap waits until this thread has handled its input; keep handling it.
  MSG message;
  while (!done.load()) {
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    std::this_thread::yield();
  }
  person.join();
  EXPECT_EQ(holds_while_open, 2);
  EXPECT_EQ(HardwareKeyHolds(), 1);
  ReleaseHardwareKeys();
  platform::RegisterResourceTable(AfxGetResourceHandle(), nullptr);
}

}  // namespace
