// WiBro state and switching (with the connection manager stand-in started as a real
// process), the camera flash and TV-out.
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "handset/gessaly/tests/gessaly_fixture.h"
#include "platform/base/device_root.h"
#include "platform/base/time.h"
#include "platform/devices/device_state.h"
#include "platform/devices/handset_streams.h"
#include "platform/window/messages.h"
#include "platform/window/window_api.h"

namespace gessaly_test {
namespace {

// Exercises the WiBro status readers and power switches, the camera flash and TV-out, using
// registry values as input and the recorded device controls as evidence of what was sent. The
// power switches act on the published PowerState: where there is work to do, they start the
// manager process if it is not running and send it a command. WiBroTest ends such a process after
// each test, since it outlives the call that started it. The remaining tests use the plain fixture
// and compare control logs, the last one from several threads at once.
constexpr const char16_t* kRadioKey = u"system\\state\\wibro";
constexpr const char16_t* kManagerKey = u"SOFTWARE\\Halden\\Trevasso";
constexpr const char16_t* kManagerLog = u"Trevasso";

// The preset 0xDEAD comes back when the read stores nothing, which lets a test tell a missing
// value from a published 0.
DWORD Number(HKEY root, const char16_t* key, const char16_t* name) {
  DWORD value = 0xDEAD;
  RegistryGetDWORD(root, key, name, &value);
  return value;
}

// Adds the manager's command log to the fixture, and a tear-down that waits until a started
// manager process has really ended, so that it cannot write into the next test's registry.
class WiBroTest : public GessalyTest {
 protected:
  void TearDown() override {
    // The manager keeps running after the library started it; end it here and wait
    // for the process itself, which still writes the registry as its window goes.
    if (HWND manager = FindWindowW(u"WCE_Vemra", u"Trevasso"); manager != nullptr) {
      DWORD process = 0;
      GetWindowThreadProcessId(manager, &process);
      // The process descriptor is taken before the close message goes out. Afterwards the process
      // could already be gone, and its id free for another process. It also allows waiting for a
      // process that is not a child of the test.
      const int ended = process != 0 ? static_cast<int>(syscall(SYS_pidfd_open, process, 0)) : -1;
      PostMessageW(manager, WM_CLOSE, 0, 0);
      EXPECT_GE(ended, 0) << "the manager's process";
      if (ended >= 0) {
        // A process descriptor becomes readable when its process ends; the wait is limited to 20
        // seconds so a stuck manager fails the test instead of hanging it.
        pollfd wait{ended, POLLIN, 0};
        EXPECT_EQ(poll(&wait, 1, 20000), 1) << "the manager did not end";
        close(ended);
      }
    }
    GessalyTest::TearDown();
  }

  // Returns the codes in the order they were sent. The log is not cleared here, so a later call in
  // the same test includes the earlier commands.
  std::vector<DWORD> Commands() {
    std::vector<DWORD> codes;
    for (const auto& record : platform::devices::ControlLog(kManagerLog)) {
      codes.push_back(record.code);
    }
    return codes;
  }
};

TEST_F(WiBroTest, PowerStatusFromThePublishedValues) {
  auto status = Bind<int (*)()>("DexaGetWiBroPowerStatus");
  EXPECT_EQ(status(), -256);  // nothing published
  struct Case {
    DWORD power;
    DWORD connected;  // 0xFFFF: missing
    DWORD idle;
    DWORD user_disconnect;
    int result;
  };
  // Power 0, 3 and 4 answer 0 whatever else is set. With power 1 the connection decides: 0 gives
  // 1, missing gives -256, and nonzero gives 3, or 2 when idle is 1. With 2 and 9 the connection
  // does not matter, and user_disconnect decides: 0 gives 1, and 1 gives 0.
  const Case kCases[] = {
      {0, 1, 1, 1, 0}, {3, 1, 1, 1, 0},      {4, 1, 1, 1, 0},         {1, 0, 1, 1, 1},
      {1, 7, 0, 1, 3}, {1, 7, 1, 1, 2},      {1, 0xFFFF, 1, 1, -256}, {2, 1, 1, 0, 1},
      {2, 1, 1, 1, 0}, {9, 0xFFFF, 0, 0, 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(::testing::Message() << row.power << "/" << row.connected << "/" << row.idle << "/"
                                      << row.user_disconnect);
    // Drops the NetworkConnected of the row before, which would otherwise still be there for a row
    // that wants it missing. The radio values need no such step, as each row overwrites them.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kManagerKey);
    SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", row.power);
    if (row.connected != 0xFFFF) {
      SetNumber(HKEY_LOCAL_MACHINE, kManagerKey, u"NetworkConnected", row.connected);
    }
    SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"WiBroModemIDLE", row.idle);
    SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"UserDisconnect", row.user_disconnect);
    EXPECT_EQ(status(), row.result);
  }
}

TEST_F(WiBroTest, SignalReadersHandBackTheirValues) {
  auto rssi = Bind<int (*)()>("DexaGetWiBroRSSI");
  auto level = Bind<int (*)()>("DexaGetWiBroRSSILevel");
  EXPECT_EQ(rssi(), -256);
  EXPECT_EQ(level(), -256);
  // The registry holds it as the DWORD 4294967225, which must come back as the int -71; -256 is
  // kept for a missing value.
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"Rssi", static_cast<DWORD>(-71));
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"SignalStep", 4);
  EXPECT_EQ(rssi(), -71);
  EXPECT_EQ(level(), 4);
}

TEST_F(WiBroTest, SwitchesDoNothingInTheStateAsked) {
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 1);
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOn")(), 1);
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 0);
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOff")(), 1);
  // No command and no manager window: when the state already matches, the switch answers 1 without
  // starting the process.
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(FindWindowW(u"WCE_Vemra", u"Trevasso"), nullptr);
}

TEST_F(WiBroTest, SwitchingOnStartsTheManagerAndCommandsIt) {
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 0);
  // With AutoConnect at 0 the manager does not connect by itself, so the switch has to send 0x402.
  SetNumber(HKEY_LOCAL_MACHINE, kManagerKey, u"AutoConnect", 0);
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOn")(), 1);
  EXPECT_NE(Number(HKEY_LOCAL_MACHINE, kManagerKey, u"TVCHandle"), 0u);
  EXPECT_EQ(Commands(), std::vector<DWORD>{0x402});
  EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState"), 1u);

  // The running manager is commanded directly.
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOff")(), 1);
  EXPECT_EQ(Commands(), (std::vector<DWORD>{0x402, 0x405}));
  EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState"), 0u);
}

TEST_F(WiBroTest, AManagerThatConnectsByItselfGetsNoCommand) {
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 0);
  SetNumber(HKEY_LOCAL_MACHINE, kManagerKey, u"AutoConnect", 1);
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOn")(), 1);
  EXPECT_NE(Number(HKEY_LOCAL_MACHINE, kManagerKey, u"TVCHandle"), 0u);
  // The only difference from the test before is AutoConnect at 1: the power still comes on, but
  // through the manager's own start, and a command would be a second request.
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState"), 1u);
}

TEST_F(WiBroTest, SwitchingOffKeepsAStartingManagerFromConnecting) {
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 1);
  SetNumber(HKEY_LOCAL_MACHINE, kManagerKey, u"AutoConnect", 1);
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOff")(), 1);
  // No manager runs yet, so switching off has to start one. AutoConnect must end up at 0, or the
  // fresh manager would connect while it is being told to switch off.
  EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, kManagerKey, u"AutoConnect"), 0u);
  EXPECT_EQ(Commands(), std::vector<DWORD>{0x405});
  EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState"), 0u);
}

// A manager that cannot start, or ends without publishing its handle, is not waited
// for, and the switch reports the failure.
TEST_F(WiBroTest, SwitchingOnDoesNotWaitForAManagerThatIsNotThere) {
  const std::string program = platform::DeviceRoot() + "/Windows/Trevasso_CE";
  const struct {
    // The first file is not executable, so the start itself fails. The second runs and exits at
    // once, without publishing TVCHandle.
    const char* text;
    mode_t mode;
  } kManagers[] = {{"not a program", 0644}, {"#!/bin/sh\nexit 0\n", 0755}};
  for (const auto& manager : kManagers) {
    SCOPED_TRACE(manager.text);
    // The temporary stream closes the file within this statement. That matters for the script,
    // because the system refuses to execute a file that is still open for writing.
    std::ofstream(program) << manager.text;
    // Rewriting an existing file keeps its mode, so the second round would stay at 0644 without
    // this call.
    ASSERT_EQ(chmod(program.c_str(), manager.mode), 0);
    SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 0);
    SetNumber(HKEY_LOCAL_MACHINE, kManagerKey, u"AutoConnect", 0);
    EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOn")(), -256);
    // 0xDEAD is the marker from Number, so the value does not exist.
    EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, kManagerKey, u"TVCHandle"), 0xDEADu);
    EXPECT_TRUE(Commands().empty());
    // Power has to read as on here, or the off switch would find nothing to do and answer 1.
    SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 1);
    EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOff")(), -256);
    EXPECT_TRUE(Commands().empty());
  }
}

// A manager that says it runs (its handle is published) but has no window: the
// command cannot be sent, which the switches report.
TEST_F(WiBroTest, SwitchesWithoutTheManagersWindowAnswerFailure) {
  // Any published handle makes the manager count as running, so the switches do not start one and
  // go straight to looking for its window.
  SetNumber(HKEY_LOCAL_MACHINE, kManagerKey, u"TVCHandle", 0x1234);
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 0);
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOn")(), -256);
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 1);
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOff")(), -256);
  EXPECT_TRUE(Commands().empty());
  // Nothing to do is still done.
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 3);
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOn")(), 1);
  SetNumber(HKEY_LOCAL_MACHINE, kRadioKey, u"PowerState", 0);
  EXPECT_EQ(Bind<int (*)()>("DexaSetWiBroPowerOff")(), 1);
}

TEST_F(GessalyTest, CamFlashSendsTheValue) {
  auto flash = Bind<int (*)(int)>("DexaSetCamFlash");
  EXPECT_EQ(flash(3), 1);
  EXPECT_EQ(platform::devices::CameraFlashValue(), 3u);
  auto log = platform::devices::ControlLog(platform::devices::kCameraFlashDevice);
  ASSERT_EQ(log.size(), 1u);
  // The log holds exactly one control, with the caller's 3 passed through unchanged.
  EXPECT_EQ(log[0], (platform::devices::ControlRecord{0x80012240, 3}));
  platform::devices::SetDevicePresent(platform::devices::kCameraFlashDevice, false);
  EXPECT_EQ(flash(1), 0);
}

TEST_F(GessalyTest, TvOutStartsOnceAndResendsItsOptions) {
  auto rotate = Bind<int (*)(int, unsigned)>("DexaSetTVRotation");
  // Reads the codes and then clears the log, so each comparison below sees only what was sent
  // since the one before.
  auto controls = [] {
    std::vector<DWORD> codes;
    for (const auto& record : platform::devices::ControlLog(platform::devices::kTvOutDevice)) {
      codes.push_back(record.code);
    }
    platform::devices::ClearControlLog(platform::devices::kTvOutDevice);
    return codes;
  };
  EXPECT_EQ(rotate(1, 3), 1);
  // Option value 3 sends 0x99000054 and 0x99000044, and 0 sends 0x99000058 and 0x99000048 instead.
  // 0x9900004C follows only when the output is not started yet, so the repeated call sends two
  // codes and the call after switching off sends three again.
  EXPECT_EQ(controls(), (std::vector<DWORD>{0x99000054, 0x99000044, 0x9900004C}));
  EXPECT_TRUE(platform::devices::TvOutStarted());
  EXPECT_EQ(rotate(1, 3), 1);
  EXPECT_EQ(controls(), (std::vector<DWORD>{0x99000054, 0x99000044}));
  EXPECT_EQ(rotate(0, 3), 1);
  EXPECT_EQ(controls(), (std::vector<DWORD>{0x99000050}));
  EXPECT_FALSE(platform::devices::TvOutStarted());
  EXPECT_EQ(rotate(1, 0), 1);
  EXPECT_EQ(controls(), (std::vector<DWORD>{0x99000058, 0x99000048, 0x9900004C}));

  // Without the device nothing is sent and the started flag stays.
  platform::devices::SetDevicePresent(platform::devices::kTvOutDevice, false);
  EXPECT_EQ(rotate(0, 0), 0);
  platform::devices::SetDevicePresent(platform::devices::kTvOutDevice, true);
  EXPECT_EQ(rotate(1, 0), 1);
  // No 0x9900004C here: the failed switch-off left the output marked as started, so only the
  // options are sent again.
  EXPECT_EQ(controls(), (std::vector<DWORD>{0x99000058, 0x99000048}));
}

TEST_F(GessalyTest, TvStateFollowsTheJack) {
  auto state = Bind<int (*)()>("DexaGetTVState");
  EXPECT_EQ(state(), 0);
  const struct {
    DWORD jack;
    // The values are compared whole, not as bits: 1 and 4 count as plugged in, but 5, which has
    // both bits set, does not.
    int result;
  } kCases[] = {{1, 1}, {4, 1}, {2, 0}, {0, 0}, {5, 0}};
  for (const auto& row : kCases) {
    SetNumber(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\TVOUT", u"JackIn", row.jack);
    EXPECT_EQ(state(), row.result) << row.jack;
  }
}

}  // namespace
}  // namespace gessaly_test

namespace gessaly_test {
namespace {

// Threads switching TV-out on at once from a fresh load: the output is started
// once, and every call sends its two option controls.
TEST_F(GessalyTest, TvOutStartsOnceWhenThreadsSwitchItOnTogether) {
  // Bound once before the threads start; each thread gets its own copy of the pointer, so the race
  // is confined to the call itself.
  auto rotate = Bind<int (*)(int, unsigned)>("DexaSetTVRotation");
  platform::devices::ClearControlLog(platform::devices::kTvOutDevice);
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([rotate] { rotate(1, 3); });
  // All threads are joined before the log is read, so the counts are final.
  for (std::thread& thread : threads) thread.join();
  int starts = 0;
  int options = 0;
  for (const auto& record : platform::devices::ControlLog(platform::devices::kTvOutDevice)) {
    if (record.code == platform::devices::kTvStart) ++starts;
    // Each call sends this code once, so six threads must give six, while the start above may
    // appear only once among them.
    if (record.code == platform::devices::kTvOptionOneOn) ++options;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(options, kThreads);
  EXPECT_TRUE(platform::devices::TvOutStarted());
}

}  // namespace
}  // namespace gessaly_test
