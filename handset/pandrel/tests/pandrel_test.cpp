// Pandrel loaded by name: registry changes of the slide and the phone status reach a
// window as the P2040's registered messages, posted from the notification thread.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/modules.h"
#include "platform/base/sync.h"
#include "platform/base/time.h"
#include "platform/base/waitable.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_notifications.h"
#include "platform/registry/shell_registry.h"
#include "platform/base/device_root.h"
#include "platform/testing/elf_exports.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/styles.h"
#include "platform/window/window_api.h"

namespace {

constexpr const char16_t* kSlideKey = u"System\\State\\Hardware\\Dexa";
constexpr const char16_t* kPhoneKey = u"System\\State\\Phone";
constexpr const char16_t* kProbeKey = u"Software\\PandrelTest";
constexpr DWORD kPatienceMs = 20000;

const char* const kNames[] = {
    "P2040_EVT_SLIDING_UP_STATE",    "P2040_EVT_SLIDING_DOWN_STATE",
    "P2040_EVT_SLIDING_UP_INIT",     "P2040_EVT_SLIDING_DOWN_INIT",
    "P2040_EVT_CDMA_INCOMING_STATE", "P2040_EVT_CDMA_CALLING_STATE",
    "P2040_EVT_CDMA_TALKING_STATE",  "P2040_EVT_CDMA_DISCONNECT_STATE",
};

// The messages one window of the test thread got, by name (each receiver keeps
// its own list, so a message is counted for the window it reached).
class Receiver {
 public:
  Receiver() {
    for (const char* name : kNames) {
      std::u16string wide(name, name + std::char_traits<char>::length(name));
      names_[RegisterWindowMessageW(wide.c_str())] = name;
    }
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &Receiver::Procedure;
    window_class.lpszClassName = u"PandrelReceiver";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, u"PandrelReceiver", u"receiver", 0, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    receivers_[window_] = this;
  }
  ~Receiver() {
    receivers_.erase(window_);
    DestroyWindow(window_);
  }

  HWND window() const { return window_; }

  // Handles messages until `count` P2040 messages have come (or the patience ends)
  // and hands them over.
  std::vector<std::string> Take(size_t count) {
    DWORD start = GetTickCount();
    MSG message{};
    while (got_.size() < count && GetTickCount() - start < kPatienceMs) {
      if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
      } else {
        Sleep(2);
      }
    }
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::vector<std::string> taken = got_;
    got_.clear();
    return taken;
  }

 private:
  static LRESULT Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto found = names_.find(message);
    auto receiver = receivers_.find(window);
    if (found != names_.end() && receiver != receivers_.end()) {
      EXPECT_EQ(wparam, 0u);
      EXPECT_EQ(lparam, 0);
      receiver->second->got_.push_back(found->second);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
  std::vector<std::string> got_;
  static inline std::map<UINT, std::string> names_;
  static inline std::map<HWND, Receiver*> receivers_;
};

class PandrelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSlide(0);
    SetStatus(0);
    module_ = LoadLibraryW(u"Pandrel.dll");
    ASSERT_NE(module_, nullptr);
    register_ =
        reinterpret_cast<int (*)(HWND)>(GetProcAddress(module_, "DEXA2040_RODIDODOZA_REGISTER"));
    close_ = reinterpret_cast<int (*)()>(GetProcAddress(module_, "DEXA2040_RODIDODOZA_CLOSE"));
    ASSERT_NE(register_, nullptr);
    ASSERT_NE(close_, nullptr);
  }
  void TearDown() override {
    for (HREGNOTIFY watch : probes_) RegistryCloseNotification(watch);
    if (probe_ != nullptr) CloseHandle(probe_);
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // A watch of a value of the test's own, made after the broker's watches. The
  // notification thread evaluates watches one pass at a time, in the order they
  // were made, and reads each value as it comes to it; so once two changes of the
  // probe value have been reported one after the other, a whole pass has run that
  // began after every earlier change, and the broker's callbacks of it are done.
  void Probe() {
    probe_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(probe_, nullptr);
    HREGNOTIFY watch = nullptr;
    ASSERT_EQ(platform::RegistryNotifyEvent(HKEY_LOCAL_MACHINE, kProbeKey, u"Prime", probe_,
                                            nullptr, &watch),
              S_OK);
    probes_.push_back(watch);
  }

  void Settle() {
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kProbeKey, u"Prime", ++prime_), S_OK);
      ASSERT_EQ(WaitForSingleObject(probe_, kPatienceMs), WAIT_OBJECT_0);
    }
  }

  // A value and the message it posts (null: none).
  struct Change {
    DWORD value;
    const char* message;
  };

  // Makes the change, lets the notification thread see it through, and takes what
  // was posted.
  void Expect(Receiver& receiver, void (*set)(DWORD), const Change& change) {
    SCOPED_TRACE(::testing::Message() << std::hex << change.value);
    set(change.value);
    Settle();
    std::vector<std::string> expected;
    if (change.message != nullptr) expected.push_back(change.message);
    EXPECT_EQ(receiver.Take(expected.size()), expected);
  }

  static void SetSlide(DWORD value) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kSlideKey, u"Slide", value), S_OK);
  }
  static void SetStatus(DWORD value) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kPhoneKey, u"Status", value), S_OK);
  }

  platform::testing::TempDeviceRoot root_;
  HMODULE module_ = nullptr;
  HANDLE probe_ = nullptr;
  DWORD prime_ = 0;
  std::vector<HREGNOTIFY> probes_;
  int (*register_)(HWND) = nullptr;
  int (*close_)() = nullptr;
};

TEST_F(PandrelTest, ExportsAreFoundByOrdinalToo) {
  EXPECT_EQ(GetProcAddress(module_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))),
            reinterpret_cast<FARPROC>(register_));
  EXPECT_EQ(GetProcAddress(module_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(2))),
            reinterpret_cast<FARPROC>(close_));
}

TEST_F(PandrelTest, ExportsExactlyItsOwnList) {
  const std::optional<std::vector<std::string>> exports =
      platform::testing::DynamicExports(platform::ProgramFolder() + "/Pandrel.so");
  ASSERT_TRUE(exports.has_value());
  EXPECT_EQ(*exports, (std::vector<std::string>{"DEXA2040_RODIDODOZA_CLOSE",
                                                "DEXA2040_RODIDODOZA_REGISTER",
                                                "platform_ordinal_table"}));
}

TEST_F(PandrelTest, NullWindowIsRefusedAndWatchesNothing) {
  EXPECT_EQ(register_(nullptr), -1);
  EXPECT_EQ(platform::OpenRegistryNotificationCount(), 0u);
}

TEST_F(PandrelTest, SlideValuesPickTheirMessage) {
  Receiver receiver;
  ASSERT_EQ(register_(receiver.window()), 0);
  EXPECT_EQ(platform::OpenRegistryNotificationCount(), 4u);
  Probe();
  // 0x10001 is compared whole, 0x10000 has no low word, 3 is no slide value: none
  // of them posts.
  const Change kChanges[] = {
      {1, "P2040_EVT_SLIDING_UP_STATE"},
      {2, "P2040_EVT_SLIDING_DOWN_STATE"},
      {4, "P2040_EVT_SLIDING_UP_INIT"},
      {8, "P2040_EVT_SLIDING_DOWN_INIT"},
      {0x10001, nullptr},
      {0x10000, nullptr},
      {3, nullptr},
      {1, "P2040_EVT_SLIDING_UP_STATE"},
  };
  for (const Change& change : kChanges) Expect(receiver, &SetSlide, change);
  EXPECT_EQ(close_(), 0);
}

TEST_F(PandrelTest, PhoneStatusBitsGiveTheCallMessages) {
  Receiver receiver;
  ASSERT_EQ(register_(receiver.window()), 0);
  Probe();
  // An incoming or calling watch that sees its bit go while the talking bit is set
  // stays silent: the call went on to talking, which the talking watch reports.
  const Change kChanges[] = {
      {0x10000, "P2040_EVT_CDMA_INCOMING_STATE"},
      {0x20000000, "P2040_EVT_CDMA_TALKING_STATE"},
      {0, "P2040_EVT_CDMA_DISCONNECT_STATE"},
      {0x20000, "P2040_EVT_CDMA_CALLING_STATE"},
      {0, "P2040_EVT_CDMA_DISCONNECT_STATE"},
      {0x10000, "P2040_EVT_CDMA_INCOMING_STATE"},
      {0, "P2040_EVT_CDMA_DISCONNECT_STATE"},
      {0x20000, "P2040_EVT_CDMA_CALLING_STATE"},
      {0x20000000, "P2040_EVT_CDMA_TALKING_STATE"},
      {0x20000080, nullptr},  // no watched bit changes
      {0, "P2040_EVT_CDMA_DISCONNECT_STATE"},
  };
  for (const Change& change : kChanges) Expect(receiver, &SetStatus, change);
}

TEST_F(PandrelTest, RegisteringAgainMovesTheTargetWithoutMoreWatches) {
  Receiver first;
  Receiver second;
  ASSERT_EQ(register_(first.window()), 0);
  ASSERT_EQ(register_(second.window()), 0);
  EXPECT_EQ(platform::OpenRegistryNotificationCount(), 4u);
  Probe();
  SetSlide(2);
  Settle();
  // Every message goes to the second window; the first one, which stood there
  // before, gets none.
  EXPECT_EQ(second.Take(1), std::vector<std::string>{"P2040_EVT_SLIDING_DOWN_STATE"});
  EXPECT_EQ(first.Take(0), std::vector<std::string>{});
  SetStatus(0x10000);
  Settle();
  EXPECT_EQ(second.Take(1), std::vector<std::string>{"P2040_EVT_CDMA_INCOMING_STATE"});
  EXPECT_EQ(first.Take(0), std::vector<std::string>{});
}

TEST_F(PandrelTest, ClosingStopsTheWatchesOnceAndUnloadingAfterIsSafe) {
  Receiver receiver;
  ASSERT_EQ(register_(receiver.window()), 0);
  EXPECT_EQ(close_(), 0);
  EXPECT_EQ(platform::OpenRegistryNotificationCount(), 0u);
  EXPECT_EQ(close_(), 0);
  Probe();
  SetSlide(1);
  SetStatus(0x20000);
  SetStatus(0);
  Settle();
  EXPECT_EQ(platform::OpenRegistryNotificationCount(), 1u);  // the probe's own watch
  // Nothing more is posted once closed.
  EXPECT_EQ(receiver.Take(0), std::vector<std::string>{});
  RegistryCloseNotification(probes_.back());
  probes_.pop_back();

  // Registered again and unloaded without closing: the unload closes the watches.
  ASSERT_EQ(register_(receiver.window()), 0);
  EXPECT_EQ(platform::OpenRegistryNotificationCount(), 4u);
  FreeLibrary(module_);
  module_ = nullptr;
  EXPECT_EQ(platform::OpenRegistryNotificationCount(), 0u);
}

}  // namespace
