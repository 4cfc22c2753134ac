// Registry change notifications within one process and from a second process, and
// two processes writing the same registry at once.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/device_root.h"
#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/base/waitable.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_notifications.h"
#include "platform/registry/shell_registry.h"
#include "platform/testing/temp_device_root.h"

// posix_spawn takes the environment as an argument, and passing this one starts the writer program
// with the environment of the test process.
extern char** environ;

namespace {

// This is an upper limit for a report that does not come. A passing test goes on as soon as the
// report arrives.
constexpr auto kPatience = std::chrono::seconds(20);

struct Delivery {
  DWORD user_data;
  bool deleted;
  DWORD number;  // the value's number when it has four bytes
};

// Collects what the watcher thread delivers, for the test thread to wait on.
class Inbox {
 public:
  // The callback is a plain function whose one caller-supplied argument is a DWORD, so it reaches
  // the running test's inbox through this pointer. It must be set while any watch that uses
  // Callback is open.
  static Inbox* current;

  static void Callback(HREGNOTIFY, DWORD user_data, BYTE* const data, const UINT size) {
    // A null data pointer is how a deletion is reported. The number stays 0 for a deletion and for
    // data that is not four bytes long.
    Delivery delivery{user_data, data == nullptr, 0};
    if (data != nullptr && size == 4) {
      delivery.number =
          data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
    }
    current->Push(delivery);
  }

  void Push(const Delivery& delivery) {
    std::lock_guard<std::mutex> lock(mutex_);
    deliveries_.push_back(delivery);
    arrived_.notify_all();
  }

  // The predicate is tested before waiting, so a delivery that came earlier is taken at once, and
  // a spurious wake-up is not mistaken for one. A time-out gives nullopt, which lets the test fail
  // instead of hanging.
  std::optional<Delivery> Next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, kPatience, [&] { return !deliveries_.empty(); })) {
      return std::nullopt;
    }
    Delivery delivery = deliveries_.front();
    deliveries_.pop_front();
    return delivery;
  }

  size_t Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deliveries_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Delivery> deliveries_;
};
Inbox* Inbox::current = nullptr;

class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // root_ is a member and so has been built by now: the registry is closed with this test's own
    // device root already in place.
    platform::CloseRegistry();
    Inbox::current = &inbox_;
  }
  void TearDown() override {
    // A watch left open by a test is caught here. The count is checked before current is cleared,
    // because a callback arriving after that would go through a null pointer.
    EXPECT_EQ(platform::OpenRegistryNotificationCount(), 0u);
    Inbox::current = nullptr;
    platform::CloseRegistry();
  }

  // A failed ASSERT in a helper returns from the helper and not from the test. The failure is
  // recorded, but the calling test goes on.
  static void SetStatus(DWORD value) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", value),
              S_OK);
  }

  // Runs the writer program with the given arguments; its exit status.
  static int RunWriter(const std::vector<std::string>& args) {
    pid_t pid = SpawnWriter(args);
    if (pid <= 0) return -1;
    return Wait(pid);
  }

  static pid_t SpawnWriter(const std::vector<std::string>& args) {
    std::string program = platform::ProgramFolder() + "/platform_registry_writer";
    std::vector<char*> argv;
    argv.push_back(program.data());
    // posix_spawn wants pointers to non-const characters, and args is const. The copies live until
    // the call has returned and are not resized after their pointers are taken.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number directly, so anything other than 0 is a failure.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    // A writer ended by a signal has no exit status and gives -1, which cannot be confused with an
    // exit status, since those run from 0 to 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  platform::testing::TempDeviceRoot root_;
  Inbox inbox_;
};

TEST_F(NotificationTest, MaskedWatchReportsOnlyItsBitWithTheWholeValue) {
  // The value is written before the watch opens, so the watch starts from a masked bit of 0.
  SetStatus(0);
  HREGNOTIFY incoming = nullptr;
  NOTIFICATIONCONDITION condition{REG_CT_ANYCHANGE, 0x10000, {}};
  condition.TargetValue.dw = 0;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status",
                                   &Inbox::Callback, 1, &condition, &incoming),
            S_OK);

  // Each step waits for its report before the next write. Writes that leave the
  // masked bit alone are followed by one that changes it: the first report seen
  // must be that one.
  SetStatus(0x20000);  // other bit only
  // 0x20000 AND 0x10000 is 0, as before, while 0x30000 AND 0x10000 is 0x10000. If the watcher
  // reads just once after both writes, it still sees the bit go from 0 to 1, so the result does
  // not depend on timing.
  SetStatus(0x30000);  // incoming bit set
  std::optional<Delivery> got = inbox_.Next();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->user_data, 1u);
  // The mask decides whether to report, but the data delivered is the whole value, including the
  // bits outside the mask.
  EXPECT_EQ(got->number, 0x30000u);

  SetStatus(0x20010000);  // bit stays set, others change
  // The masked bit was 1 at the last report and is still 1 in 0x20010000, so the next report must
  // carry this value.
  SetStatus(0x20000000);  // bit cleared
  got = inbox_.Next();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->number, 0x20000000u);

  EXPECT_EQ(RegistryCloseNotification(incoming), S_OK);
  EXPECT_EQ(RegistryCloseNotification(incoming), E_INVALIDARG);
  // No callback can run once the watch is closed, so the count is final here and an extra report
  // would show.
  EXPECT_EQ(inbox_.Pending(), 0u);
}

TEST_F(NotificationTest, ComparisonAndDeletion) {
  HREGNOTIFY equal = nullptr;
  // Just the low byte takes part: 4 AND 0xFF is 4 and is not reported, while 0x105 AND 0xFF is 5
  // and is.
  NOTIFICATIONCONDITION is_five{REG_CT_EQUAL, 0xFF, {}};
  is_five.TargetValue.dw = 5;
  // The key does not exist yet, which is allowed below a predefined root.
  ASSERT_EQ(RegistryNotifyCallback(HKEY_CURRENT_USER, u"Software\\Halden\\phone", u"Level",
                                   &Inbox::Callback, 2, &is_five, &equal),
            S_OK);
  HREGNOTIFY any = nullptr;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_CURRENT_USER, u"Software\\Halden\\phone", u"Other",
                                   &Inbox::Callback, 3, nullptr, &any),
            S_OK);

  auto set = [](const char16_t* name, DWORD value) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Halden\\phone", name, value), S_OK);
  };
  set(u"Level", 4);      // the key and value appear; 4 is not 5
  set(u"Level", 0x105);  // masked: 5
  std::optional<Delivery> got = inbox_.Next();
  ASSERT_TRUE(got.has_value());
  // Both watches deliver to the same inbox, so the user data, 2 or 3, tells which one reported.
  EXPECT_EQ(got->user_data, 2u);
  EXPECT_EQ(got->number, 0x105u);

  set(u"Other", 1);
  got = inbox_.Next();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->user_data, 3u);
  EXPECT_FALSE(got->deleted);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Halden\\phone", 0, 0, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValue(key, u"Other"), ERROR_SUCCESS);
  RegCloseKey(key);
  got = inbox_.Next();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->user_data, 3u);
  // This watch was opened with a null condition, which reports every change, deletion included.
  EXPECT_TRUE(got->deleted);

  EXPECT_EQ(RegistryCloseNotification(equal), S_OK);
  EXPECT_EQ(RegistryCloseNotification(any), S_OK);
}

// A callback that closes its own watch.
HREGNOTIFY g_self_closing = nullptr;
void CloseSelf(HREGNOTIFY handle, DWORD user_data, BYTE* const data, const UINT size) {
  EXPECT_EQ(handle, g_self_closing);
  // The watch is closed before the delivery is pushed. When the test thread receives it, the close
  // has already happened, so the second close in the test is certain to find the handle gone.
  EXPECT_EQ(RegistryCloseNotification(handle), S_OK);
  Inbox::Callback(handle, user_data, data, size);
}

TEST_F(NotificationTest, CallbackMayCloseItsOwnWatch) {
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status",
                                   &CloseSelf, 4, nullptr, &g_self_closing),
            S_OK);
  // g_self_closing was filled in when the watch opened, before this first change, so the callback
  // compares against a handle that is already set.
  SetStatus(1);
  ASSERT_TRUE(inbox_.Next().has_value());
  EXPECT_EQ(RegistryCloseNotification(g_self_closing), E_INVALIDARG);
}

TEST_F(NotificationTest, WatchOnAnOpenKeyOutlivesTheCallersHandle) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn", 0, nullptr, 0, 0, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  HREGNOTIFY handle = nullptr;
  // Nothing has created TVOUT below the key. With an open key as the starting point a missing
  // subkey is an error, unlike below a predefined root.
  EXPECT_EQ(RegistryNotifyCallback(key, u"TVOUT", u"JackIn", &Inbox::Callback, 5, nullptr, &handle),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(RegistryNotifyCallback(key, nullptr, u"JackIn", &Inbox::Callback, 5, nullptr, &handle),
            S_OK);
  // The caller's handle is gone before the value changes, so the report can come just through the
  // handle the watch keeps. The write below reaches the same key by its path from the root.
  RegCloseKey(key);
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn", u"JackIn", 4), S_OK);
  std::optional<Delivery> got = inbox_.Next();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->number, 4u);
  EXPECT_EQ(RegistryCloseNotification(handle), S_OK);
}

struct Post {
  HWND window;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
// RecordPost is called from the watcher thread while the test thread reads the list, so both take
// this mutex.
std::mutex g_posts_mutex;
std::condition_variable g_posted;
std::vector<Post> g_posts;
BOOL RecordPost(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  std::lock_guard<std::mutex> lock(g_posts_mutex);
  g_posts.push_back(Post{window, message, wparam, lparam});
  g_posted.notify_all();
  return TRUE;
}

TEST_F(NotificationTest, WindowWatchPostsThroughTheInstalledPoster) {
  // This handle belongs to no real window. RecordPost merely stores it, and the test checks that
  // it arrives unchanged.
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x40000010));
  HREGNOTIFY handle = nullptr;
  platform::SetRegistryMessagePoster(nullptr);
  EXPECT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", window,
                                 0x8001, 9, nullptr, &handle),
            E_FAIL);
  platform::SetRegistryMessagePoster(&RecordPost);
  ASSERT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", window,
                                 0x8001, 9, nullptr, &handle),
            S_OK);
  SetStatus(0x20000000);
  {
    // The lock is released before the watch is closed. Otherwise a delivery waiting for it in
    // RecordPost could hold up the close, and the two threads would wait for each other.
    std::unique_lock<std::mutex> lock(g_posts_mutex);
    ASSERT_TRUE(g_posted.wait_for(lock, kPatience, [] { return !g_posts.empty(); }));
    EXPECT_EQ(g_posts[0].window, window);
    EXPECT_EQ(g_posts[0].message, 0x8001u);
    EXPECT_EQ(g_posts[0].wparam, 9u);
    EXPECT_EQ(g_posts[0].lparam, 0x20000000);
    g_posts.clear();
  }
  EXPECT_EQ(RegistryCloseNotification(handle), S_OK);
  // The poster is shared by the whole process, so it is taken out again for the tests that follow.
  platform::SetRegistryMessagePoster(nullptr);
}

TEST_F(NotificationTest, ChangeFromAnotherProcessIsSeenAndNotified) {
  HREGNOTIFY slide = nullptr;
  NOTIFICATIONCONDITION condition{REG_CT_ANYCHANGE, 0xFFFF, {}};
  condition.TargetValue.dw = 0;
  ASSERT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, u"System\\State\\Hardware\\Dexa", u"Slide",
                                   &Inbox::Callback, 6, &condition, &slide),
            S_OK);
  // The writer spells the key and the value in another case than the watch does, so this also
  // shows that names match without case across processes. RunWriter waits for the exit, so the
  // write is done when it returns.
  ASSERT_EQ(RunWriter({"dword", "HKLM", "system\\state\\hardware\\dexa", "SLIDE", "2"}), 0);
  std::optional<Delivery> got = inbox_.Next();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->user_data, 6u);
  EXPECT_EQ(got->number, 2u);

  DWORD value = 0;
  EXPECT_EQ(
      RegistryGetDWORD(HKEY_LOCAL_MACHINE, u"System\\State\\Hardware\\Dexa", u"Slide", &value),
      S_OK);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(RegistryCloseNotification(slide), S_OK);
}

TEST_F(NotificationTest, EventIsSetByAChangeFromAnotherProcess) {
  // The second argument makes the event reset itself after a successful wait, and the third starts
  // it unset.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  HREGNOTIFY handle = nullptr;
  ASSERT_EQ(platform::RegistryNotifyEvent(HKEY_CURRENT_USER, u"Software\\Halden\\phone",
                                          u"RSSILevel", event, nullptr, &handle),
            S_OK);
  // Opening the watch must not count as a change. A time-out of 0 just looks at the event's state.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  ASSERT_EQ(RunWriter({"dword", "HKCU", "Software\\Halden\\phone", "RSSILevel", "3"}), 0);
  EXPECT_EQ(WaitForSingleObject(event, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(RegistryCloseNotification(handle), S_OK);
  EXPECT_TRUE(CloseHandle(event));

  // The variable still holds the old handle value. The call must fail without opening a watch, or
  // the count in TearDown would not be 0.
  EXPECT_EQ(
      platform::RegistryNotifyEvent(HKEY_CURRENT_USER, u"Software", u"X", event, nullptr, &handle),
      E_INVALIDARG);  // the event is closed
}

// The number of reports here depends on timing, so they are not collected.
void CountDelivery(HREGNOTIFY, DWORD, BYTE* const, const UINT) {}

TEST_F(NotificationTest, WatchesOpenAndCloseFromManyThreadsWhileValuesChange) {
  // Watches come and go on several threads while values change, so the watcher
  // thread is stopped and started again under load; closing must never return
  // while its callback runs, and nothing may be left open.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. Each
    // thread uses a value name of its own, Value0 to Value3, below one shared key. A failed ASSERT
    // ends just its own thread's work.
    threads.emplace_back([t] {
      std::u16string name = u"Value" + std::u16string(1, static_cast<char16_t>(u'0' + t));
      for (int i = 0; i < 15; ++i) {
        HREGNOTIFY handle = nullptr;
        ASSERT_EQ(RegistryNotifyCallback(HKEY_CURRENT_USER, u"Software\\Load", name.c_str(),
                                         &CountDelivery, static_cast<DWORD>(t), nullptr, &handle),
                  S_OK);
        ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Load", name.c_str(),
                                   static_cast<DWORD>(i)),
                  S_OK);
        ASSERT_EQ(RegistryCloseNotification(handle), S_OK);
      }
    });
  }
  // All threads must have closed their watches before TearDown counts the open ones.
  for (std::thread& thread : threads) thread.join();
}

TEST_F(NotificationTest, TwoWritingProcessesLoseNoWrite) {
  constexpr int kEach = 150;
  // The prefixes a, b and c keep the three writers' names apart, so a missing value means a lost
  // write. The second writer spells the key in lower case, yet all three must end up in one key
  // although they may race to create it.
  pid_t first = SpawnWriter({"many", "Software\\Shared", "a", std::to_string(kEach)});
  pid_t second = SpawnWriter({"many", "software\\shared", "b", std::to_string(kEach)});
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  // This process writes at the same time.
  for (int i = 0; i < kEach; ++i) {
    // The last digit of i and a letter for its tens give each i its own name: 0 becomes c0A and
    // 149 becomes c9O.
    std::u16string name = u"c" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                          std::u16string(1, static_cast<char16_t>(u'A' + i / 10));
    ASSERT_EQ(RegistrySetDWORD(HKEY_CURRENT_USER, u"Software\\Shared", name.c_str(), i), S_OK);
  }
  EXPECT_EQ(Wait(first), 0);
  EXPECT_EQ(Wait(second), 0);

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Shared", 0, 0, &key), ERROR_SUCCESS);
  DWORD values = 0;
  DWORD subkeys = 0;
  ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                            nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // Three writers of 150 values each must leave 450 in the one key. Had the key been created
  // twice, the values would be split and the count would fall short.
  EXPECT_EQ(values, 3u * kEach);
  EXPECT_EQ(subkeys, 0u);
  RegCloseKey(key);
  DWORD last = 0;
  EXPECT_EQ(RegistryGetDWORD(HKEY_CURRENT_USER, u"Software\\Shared", u"b149", &last), S_OK);
  EXPECT_EQ(last, 149u);
}

}  // namespace
