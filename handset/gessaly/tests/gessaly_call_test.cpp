// Call control and CCallState against the simulated phone radio, phone driver block,
// phone library and key input.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "handset/gessaly/tests/gessaly_fixture.h"
#include "platform/base/device_root.h"
#include "platform/base/sync.h"
#include "platform/base/waitable.h"
#include "platform/devices/call_state.h"
#include "platform/devices/device_state.h"
#include "platform/devices/handset_phone.h"
#include "platform/devices/handset_streams.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace gessaly_test {
namespace {

using platform::devices::kBlockCallStatus;
using platform::devices::kPhoneRadioDevice;
using platform::devices::OpenDriverViewCount;
using platform::devices::WriteDriverBlockU32;

// The call functions are driven through simulated devices, and their effects are read back from
// the radio's control log, the list of placed calls, the keys a window receives, a named event and
// the registry. Most tests share one number, the call status in the driver block: tests and the
// CCallState members write it, DexaGetCallStatus reads it, and the answer and hang-up functions
// decide by it. Several tests then remove a device or break a library to check the fallback
// result.
TEST_F(GessalyTest, PhonePowerFollowsTheRadio) {
  auto get_power = Bind<int (*)()>("DexaGetPhonePowerStatus");
  auto set_power = Bind<void (*)(int)>("DexaSetPhonePowerStatus");
  set_power(1);
  EXPECT_TRUE(platform::devices::PhoneRadioPower());
  EXPECT_EQ(get_power(), 1);
  EXPECT_TRUE(Traced("[DexaLib] DexaGetPhonePowerStatus...(1) ! \r\n"));
  set_power(2);  // anything but 1 is off
  EXPECT_FALSE(platform::devices::PhoneRadioPower());
  EXPECT_EQ(get_power(), 0);
  EXPECT_TRUE(Traced("[DexaLib] DexaSetPhonePowerStatus... \r\n"));

  // The earlier calls used the radio, so the log is emptied first. Only then does an empty log at
  // the end show that nothing reached the missing device.
  platform::devices::ClearControlLog(kPhoneRadioDevice);
  platform::devices::SetDevicePresent(kPhoneRadioDevice, false);
  // 255 stands apart from the 0 and 1 of a radio that answers.
  EXPECT_EQ(get_power(), 255);
  EXPECT_TRUE(Traced("[DexaLib] DexaGetPhonePowerStatus...(255) ! \r\n"));
  set_power(1);
  EXPECT_TRUE(platform::devices::ControlLog(kPhoneRadioDevice).empty());
}

TEST_F(GessalyTest, CallStatusComesFromTheDriverBlock) {
  auto status = Bind<int (*)()>("DexaGetCallStatus");
  WriteDriverBlockU32(kBlockCallStatus, 3);
  EXPECT_EQ(status(), 3);
  EXPECT_TRUE(Traced("[DexaLib] DexaGetCallStatus... \r\n"));
  WriteDriverBlockU32(kBlockCallStatus, 7);
  EXPECT_EQ(status(), 7);
  // Each status call must close the view of the block it opened, or the count would grow with
  // every call.
  EXPECT_EQ(OpenDriverViewCount(), 0u);

  platform::devices::SetDevicePresent(platform::devices::kPhoneDriver, false);
  // A missing driver gives 0 and not the 7 read before.
  EXPECT_EQ(status(), 0);
}

TEST_F(GessalyTest, CallStatusIsZeroWhenThePlatformLibraryCannotLoad) {
  // Builds a directory with a six-byte file under the platform library's name. It is no valid
  // shared object, so loading it fails.
  std::string file = platform::DeviceRoot() + "/modules";
  ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
  int fd = open((file + "/Varnix.so").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "broken", 6), 6);
  close(fd);
  // The fixture has already loaded the library under test, so the broken path affects only what is
  // loaded from here on.
  setenv(platform::kModulePathVariable, file.c_str(), 1);
  // A working library would return this 3, which makes the 0 below a sign of the failed load.
  WriteDriverBlockU32(kBlockCallStatus, 3);
  EXPECT_EQ(Bind<int (*)()>("DexaGetCallStatus")(), 0);
  // The variable belongs to the whole process and would otherwise spoil library loading in later
  // tests.
  unsetenv(platform::kModulePathVariable);
  EXPECT_TRUE(Traced("VARNIXLIB :: e :: VARNIX.DLL Load Failed\r\n"));
}

// A shown top-level window in the foreground that keeps the keys it gets (a hidden
// window takes none).
class KeyWindow {
 public:
  KeyWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &KeyWindow::Procedure;
    window_class.lpszClassName = u"GessalyKeyWindow";
    // The class name is the same for every KeyWindow and the result is not checked: under the
    // Win32 rules a repeated registration fails and the first one goes on serving.
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, u"GessalyKeyWindow", u"keys", WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    SetForegroundWindow(window_);
    SetFocus(window_);
    // The list is shared by all instances, so keys from an earlier window must be dropped here.
    keys_.clear();
  }
  ~KeyWindow() { DestroyWindow(window_); }

  // The keys handled so far, as "down:0x73" and "up:0x73".
  std::vector<std::string> Drain() {
    // Takes the messages of all windows of this thread and stops when the queue is empty, without
    // waiting. The list is returned but not cleared, so a second call repeats the earlier keys.
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return keys_;
  }

 private:
  // A window procedure gets no object pointer, so it is static and collects into a static list.
  // Only one KeyWindow should therefore be in use at a time.
  static LRESULT Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    char text[32];
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
      std::snprintf(text, sizeof(text), "%s:0x%x", message == WM_KEYDOWN ? "down" : "up",
                    static_cast<unsigned>(wparam));
      keys_.push_back(text);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
  static inline std::vector<std::string> keys_;
};

// Status 2 can only be accepted, 3 and 4 can only be ended, and 1 and 5 allow neither. A
// successful call sends one key press and release: 0x72 to accept, 0x73 to end.
TEST_F(GessalyTest, TalkAndEndKeysFollowTheCallStatus) {
  struct Case {
    DWORD status;
    int end;
    int accept;
    std::vector<std::string> keys;
  };
  const Case kCases[] = {
      {1, 0, 0, {}},
      {2, 0, 1, {"down:0x72", "up:0x72"}},
      {3, 1, 0, {"down:0x73", "up:0x73"}},
      {4, 1, 0, {"down:0x73", "up:0x73"}},
      {5, 0, 0, {}},
  };
  auto end = Bind<int (*)()>("DexaCallEnd");
  auto accept = Bind<int (*)()>("DexaCallAccept");
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.status);
    // Created before the calls, because the keys go to the window in the foreground.
    KeyWindow window;
    WriteDriverBlockU32(kBlockCallStatus, row.status);
    EXPECT_EQ(end(), row.end);
    EXPECT_EQ(accept(), row.accept);
    // Both functions ran in each row, so this also shows that the one answering 0 sent no key.
    EXPECT_EQ(window.Drain(), row.keys);
  }
  EXPECT_TRUE(Traced("[DexaLib] DexaCallEnd... \r\n"));
  EXPECT_TRUE(Traced("[DexaLib] DexaCallAccept... \r\n"));
}

TEST_F(GessalyTest, RejectSendsTheRejectControl) {
  auto reject = Bind<int (*)()>("DexaCallReject");
  WriteDriverBlockU32(kBlockCallStatus, 2);
  EXPECT_EQ(reject(), 1);
  auto log = platform::devices::ControlLog(kPhoneRadioDevice);
  // Stops the test before log[0] is read from an empty log.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].code, 0x45u);
  // Rejecting moves the status from 2 to 1.
  EXPECT_EQ(platform::devices::ReadDriverBlockU32(kBlockCallStatus), 1u);
  platform::devices::SetDevicePresent(kPhoneRadioDevice, false);
  EXPECT_EQ(reject(), 0);
  EXPECT_TRUE(Traced("[DexaLib] DexaCallReject... \r\n"));
}

TEST_F(GessalyTest, MakeCallPlacesTheNumberCutTo79Characters) {
  auto make_call = Bind<int (*)(const char*)>("DexaMakeCall");
  EXPECT_EQ(make_call("0101234567"), 1);
  std::string long_number(100, '5');
  // Marks both sides of the cut. Index 78 holds the 79th character, the last one kept, and index
  // 79 the first one dropped, so the result is 78 fives and a 7.
  long_number[78] = '7';
  long_number[79] = '9';
  EXPECT_EQ(make_call(long_number.c_str()), 1);
  EXPECT_EQ(make_call(""), 0);  // the phone library refuses an empty destination
  EXPECT_EQ(make_call(nullptr), 0);
  std::vector<std::u16string> calls = platform::devices::PlacedCalls();
  // The empty and the null number must leave no entry, so only the first two calls count.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], u"0101234567");
  EXPECT_EQ(calls[1], std::u16string(78, u'5') + u"7");
  EXPECT_TRUE(Traced("[DexaLib] DexaMakeCall... \r\n"));
}

TEST_F(GessalyTest, MuteRingStoresTheValueAndPulsesOnlyWhenMuting) {
  auto mute = Bind<int (*)(int)>("DexaSetMuteRing");
  DWORD stored = 99;
  EXPECT_EQ(mute(0), 1);
  ASSERT_TRUE(
      GetNumber(HKEY_LOCAL_MACHINE, u"System\\State\\Hardware\\Dexa", u"NoBell_InManner", &stored));
  EXPECT_EQ(stored, 0u);

  // A thread waiting on the event is released by a pulse.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, u"Evt_MutedBell");
  // Manual reset and not signalled at first. A plain set would leave it signalled, which the check
  // with zero timeout below would catch.
  ASSERT_NE(event, nullptr);
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) woke = true;
  });
  // A pulse releases only threads that are already waiting and is then lost. The waiter may not
  // have reached its wait yet, so muting is repeated until it wakes.
  for (int attempt = 0; attempt < 10000 && !woke; ++attempt) {
    EXPECT_EQ(mute(5), 1);
    std::this_thread::yield();
  }
  waiter.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // pulsed, not set
  CloseHandle(event);
  ASSERT_TRUE(
      GetNumber(HKEY_LOCAL_MACHINE, u"System\\State\\Hardware\\Dexa", u"NoBell_InManner", &stored));
  // The argument is stored as given and not reduced to 1.
  EXPECT_EQ(stored, 5u);
}

TEST_F(GessalyTest, CallStateMembersPublishTheirState) {
  using Member = void (*)(CCallState*);
  const struct {
    const char* name;
    DWORD state;
  } kMembers[] = {
      {"_ZN10CCallState8SetReadyEv", 1},        {"_ZN10CCallState10SetRingingEv", 2},
      {"_ZN10CCallState10SetTalkingEv", 3},     {"_ZN10CCallState13SetConnectingEv", 4},
      {"_ZN10CCallState14SetCallWaitingEv", 5}, {"_ZN10CCallState13SetAutoanswerEv", 7},
      {"_ZN10CCallState10SetUnknownEv", 0},
  };
  CCallState state;
  for (const auto& member : kMembers) {
    SCOPED_TRACE(member.name);
    // 99 belongs to none of the members, so each expected status, including the 0 of SetUnknown,
    // must come from the call.
    WriteDriverBlockU32(kBlockCallStatus, 99);
    // The member is called as a plain function with the object as its first argument, which is how
    // these C++ exports receive it.
    Bind<Member>(member.name)(&state);
    EXPECT_EQ(state.state(), member.state);
    EXPECT_EQ(Bind<int (*)()>("DexaGetCallStatus")(), static_cast<int>(member.state));
  }
  CCallState copy;
  // The loop ends in state 0. Moving to 3 first lets the copied value be told from that one.
  state.SetTalking();
  using Assign = CCallState& (*)(CCallState*, const CCallState&);
  EXPECT_EQ(&Bind<Assign>("_ZN10CCallStateaSERKS_")(&copy, state), &copy);
  EXPECT_EQ(copy.state(), 3u);
}

}  // namespace
}  // namespace gessaly_test
