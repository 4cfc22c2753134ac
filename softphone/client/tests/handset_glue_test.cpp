// The keyset window's handset side without a window: WLAN and battery indicators
// and their bubbles on the simulated devices, audio route and gain per model, LED
// and vibrator, the incoming-call bubble, the registered messages and the handset
// libraries loaded from the build's program folder.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/audio/wave_out.h"
#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/base/time.h"
#include "platform/base/utf.h"
#include "platform/contacts/pocket_outlook.h"
#include "platform/devices/power_led.h"
#include "platform/devices/wlan_device.h"
#include "platform/shell/shell_state.h"
#include "platform/testing/temp_device_root.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/tests/debug_log_host.h"

namespace {

// Drives the handset side of a CSoftphoneDlg against simulated radio, power, LED, audio and shell
// devices. A typical test sets option bytes, simulates a reading, calls the dialog's update or
// notice method, and then looks at a member or at the notice in the shell. This class id, together
// with a bubble id, is the key by which those notices are found. Handset model and platform code
// are globals that choose the code path, so the fixture saves and restores them. Polling counters
// live in the dialog, so the number and order of update calls within a test matter.
constexpr CLSID kClsid = {0xCA777AF7, 0x3CDE, 0x4C16, {0xA7, 0xCD, 0x81, 0xF6, 0x29, 0xAB, 0xA6, 0xB8}};

// Unlike a fixture that builds its dialog as a member, this one leaves the pointer empty until
// SetUp, because the clock, model and shell state have to be in place before the constructor runs.
class HandsetGlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockForTesting(&clock_);
    saved_model_ = g_nHandsetModel;
    saved_platform_ = g_nPlatformCode;
    g_nHandsetModel = 0;
    platform::shell::ResetShellState();
    platform::audio::ClearDriverMessages();
    dialog_ = std::make_unique<CSoftphoneDlg>(nullptr);
    // Written straight into the member, so the tests start as logged in without a login exchange.
    // Those that need another link state overwrite it the same way.
    dialog_->m_nLinkState = LINK_LOGGED_IN;
  }
  void TearDown() override {
    // The dialog goes first, so anything its destructor does to the shell is wiped by the reset
    // that follows and cannot reach the next test.
    dialog_.reset();
    platform::shell::ResetShellState();
    g_nHandsetModel = saved_model_;
    g_nPlatformCode = saved_platform_;
    platform::SetClockForTesting(nullptr);
  }
  // Gives a reference into the raw option record, so tests can both preset a byte and see what the
  // dialog wrote back.
  BYTE& Option(size_t at) { return dialog_->m_tagLocalOption.bytes[at]; }
  static void Wlan(int rssi, bool connected = true) {
    platform::devices::SimulateWlan({u"WLAN1", connected, rssi, "Office", -1});
  }
  // Empty when no notice with this id is up, which is how the tests check that a bubble was held
  // back or removed.
  static std::optional<platform::shell::NotificationState> Bubble(DWORD id) {
    return platform::shell::FindNotification(kClsid, id);
  }

  platform::ManualClock clock_{platform::ManualClock::SleepMode::kAdvance};
  platform::testing::TempDeviceRoot root_;
  keyset::FaceRecorder face_;
  std::unique_ptr<CSoftphoneDlg> dialog_;
  int saved_model_ = 0;
  int saved_platform_ = 0;
};

// The rows sit on both sides of each threshold, and the threshold itself belongs to the higher
// level: -86 gives 2 and -85 gives 3. Readings of 0 and -200 are not taken as signal strengths and
// drop to 1.
TEST_F(HandsetGlueTest, WlanLevelFollowsTheRssi) {
  const struct {
    int rssi;
    int level;
  } cases[] = {{-86, 2}, {-85, 3}, {-71, 3}, {-70, 4}, {-66, 4}, {-65, 5},
               {-56, 5}, {-55, 6}, {-30, 6}, {0, 1},   {-200, 1}};
  for (const auto& c : cases) {
    Wlan(c.rssi);
    EXPECT_EQ(dialog_->UpdateWlanLevel(), c.level) << c.rssi;
    EXPECT_EQ(dialog_->m_nWlanLevel, c.level);
  }
  // Two different kinds of no signal: an adapter that is not connected gives 1, while an empty
  // adapter name gives 0 even though the reading says connected.
  Wlan(-60, false);
  EXPECT_EQ(dialog_->UpdateWlanLevel(), 1);
  platform::devices::SimulateWlan({u"", true, -60, "", -1});
  EXPECT_EQ(dialog_->UpdateWlanLevel(), 0);
}

// UpdateWlanLevel also repairs the stored alert level: -50 and -120 are out of range and become
// -85, while -75 is kept.
TEST_F(HandsetGlueTest, AlertLevelOutsideItsRangeIsRewritten) {
  for (int stored : {-50, -120}) {
    // The option is a signed number kept in an unsigned byte, so it passes through signed char
    // both ways. -120 is stored as 136, and reading that without the cast back would give a
    // positive level.
    Option(local_option::kWlanAlertLevel) = static_cast<BYTE>(static_cast<signed char>(stored));
    Wlan(-60);
    dialog_->UpdateWlanLevel();
    EXPECT_EQ(static_cast<signed char>(Option(local_option::kWlanAlertLevel)), -85) << stored;
  }
  Option(local_option::kWlanAlertLevel) = static_cast<BYTE>(static_cast<signed char>(-75));
  dialog_->UpdateWlanLevel();
  EXPECT_EQ(static_cast<signed char>(Option(local_option::kWlanAlertLevel)), -75);
}

TEST_F(HandsetGlueTest, WeakSignalNoticeComesAfterTenPollsBelowTheAlertLevel) {
  Option(local_option::kWlanAlertLevel) = static_cast<BYTE>(static_cast<signed char>(-85));
  Option(local_option::kWeakWlanWarning) = 1;
  Wlan(-90);
  // Ten weak polls are not yet enough. The notice comes on the eleventh call, so changing this
  // count moves the edge the test is about.
  for (int i = 0; i < 10; ++i) dialog_->UpdateWlanLevel();
  EXPECT_FALSE(Bubble(CSoftphoneDlg::kBubbleWeakWlan).has_value());
  // Now the previous reading is weak and more than ten polls have passed; the
  // current reading being strong does not matter.
  Wlan(-40);
  dialog_->UpdateWlanLevel();
  const auto bubble = Bubble(CSoftphoneDlg::kBubbleWeakWlan);
  ASSERT_TRUE(bubble.has_value());
  EXPECT_NE(bubble->html.find(u"무선랜 신호 세기가 너무 낮아 접속이 불안정합니다."), std::u16string::npos);
  EXPECT_EQ(bubble->duration_seconds, 10u);
  EXPECT_EQ(bubble->flags, 0u);
  EXPECT_EQ(dialog_->m_nWlanPollTick, 0);
}

// The counter at 0 after eleven polls shows that the limit was reached and handled. With the
// warning off only the bubble is left out, so the ticks do not pile up and fire at once when the
// option is switched on.
TEST_F(HandsetGlueTest, WeakSignalWithTheWarningOffStillResetsTheTicks) {
  Option(local_option::kWlanAlertLevel) = static_cast<BYTE>(static_cast<signed char>(-85));
  Option(local_option::kWeakWlanWarning) = 0;
  Wlan(-90);
  for (int i = 0; i < 11; ++i) dialog_->UpdateWlanLevel();
  EXPECT_FALSE(Bubble(CSoftphoneDlg::kBubbleWeakWlan).has_value());
  EXPECT_EQ(dialog_->m_nWlanPollTick, 0);
}

// On external power the icon is 22 at any charge. On battery the steps are at 25, 50 and 75. The
// value 255, which Windows uses for an unknown charge, gives the lowest icon and not the full one.
TEST_F(HandsetGlueTest, BatteryIndicatorByLineAndPercentage) {
  const struct {
    bool ac;
    BYTE percent;
    int icon;
  } cases[] = {{true, 10, 22}, {false, 0, 18},  {false, 24, 18}, {false, 25, 19},
               {false, 49, 19}, {false, 50, 20}, {false, 74, 20}, {false, 75, 21},
               {false, 100, 21}, {false, 255, 18}};
  for (const auto& c : cases) {
    platform::devices::SimulatePower(c.ac, c.percent);
    dialog_->UpdateBattery();
    EXPECT_EQ(dialog_->m_nBatteryIcon, c.icon) << int(c.percent);
  }
}

// 16 percent is just above the limit, and forty updates there leave the counter at 0. At 15
// percent each update counts: seventeen stay silent and the eighteenth shows the bubble with the
// charge in its text.
TEST_F(HandsetGlueTest, LowBatteryNoticeEveryEighteenTicksAtFifteenPercent) {
  Option(local_option::kLowBatteryWarning) = 1;
  platform::devices::SimulatePower(false, 16);
  for (int i = 0; i < 40; ++i) dialog_->UpdateBattery();
  EXPECT_EQ(dialog_->m_nBatteryLowTicks, 0);
  platform::devices::SimulatePower(false, 15);
  for (int i = 0; i < 17; ++i) dialog_->UpdateBattery();
  EXPECT_FALSE(Bubble(CSoftphoneDlg::kBubbleLowBattery).has_value());
  dialog_->UpdateBattery();
  const auto bubble = Bubble(CSoftphoneDlg::kBubbleLowBattery);
  ASSERT_TRUE(bubble.has_value());
  EXPECT_NE(bubble->html.find(u"[잔량: <b>15 %</b> ]"), std::u16string::npos);
  EXPECT_EQ(bubble->flags, static_cast<DWORD>(SHNF_CRITICAL));
  EXPECT_EQ(bubble->duration_seconds, 10u);
}

// Calls the notice directly, past the tick counter, so the call state is the only thing that
// differs between the two attempts.
TEST_F(HandsetGlueTest, LowBatteryNoticeHeldBackWhileACallRings) {
  Option(local_option::kLowBatteryWarning) = 1;
  platform::devices::SimulatePower(false, 10);
  dialog_->m_nCallState = CALL_STATE_RINGING;
  dialog_->ShowLowBatteryNotice();
  EXPECT_FALSE(Bubble(CSoftphoneDlg::kBubbleLowBattery).has_value());
  dialog_->m_nCallState = CALL_STATE_IDLE;
  dialog_->ShowLowBatteryNotice();
  EXPECT_TRUE(Bubble(CSoftphoneDlg::kBubbleLowBattery).has_value());
}

// The eleven digits are grouped 3-4-4 in the bubble, which belongs to the Korean interface. The
// last argument selects the text for the kind of caller, and 7 comes out as "UnKnown".
TEST_F(HandsetGlueTest, IncomingCallBubbleReplacesTheLowBatteryOne) {
  Option(local_option::kLowBatteryWarning) = 1;
  platform::devices::SimulatePower(false, 10);
  dialog_->ShowLowBatteryNotice();
  ASSERT_TRUE(Bubble(CSoftphoneDlg::kBubbleLowBattery).has_value());
  dialog_->ShowIncomingCallNotice(u"01012345678", u"KIM", 7);
  EXPECT_FALSE(Bubble(CSoftphoneDlg::kBubbleLowBattery).has_value());
  const auto bubble = Bubble(CSoftphoneDlg::kBubbleIncomingCall);
  ASSERT_TRUE(bubble.has_value());
  EXPECT_NE(bubble->html.find(u"<b>010-1234-5678</b>"), std::u16string::npos);
  EXPECT_NE(bubble->html.find(u"<b>KIM</b>"), std::u16string::npos);
  EXPECT_NE(bubble->html.find(u"&nbsp;&nbsp;&nbsp;UnKnown"), std::u16string::npos);
  EXPECT_EQ(bubble->duration_seconds, 60u);
  // The buttons are read back from the bubble's markup, in order. Their numbers are what the shell
  // has to tell them apart, so the order and values are both fixed here.
  EXPECT_EQ(platform::shell::NotificationButtons(bubble->html), (std::vector<int>{13, 8}));
  dialog_->RemoveNotices();
  EXPECT_TRUE(platform::shell::Notifications().empty());
}

// The bubbles speak the language of the interface loaded (the Korean library the
// window falls back to, or a program without one), not the options' language byte.
TEST_F(HandsetGlueTest, BubblesSpeakTheInterfaceLanguage) {
  const HMODULE korean = dialog_->m_hResModule;
  // The first two rows expect Korean texts only because this module is Korean, so the test stops
  // here if another library was loaded.
  ASSERT_EQ(ResourceLibraryLanguage(korean), kLanguageKorean);
  // The first and last rows set the language byte against the module, so a bubble that followed
  // the byte would fail in both. The last row also expects the number without hyphens.
  const struct {
    HMODULE resources;
    BYTE language_byte;
    const char16_t* incoming;
    const char16_t* number;
    const char16_t* battery;
    const char16_t* wlan;
  } rows[] = {
      {korean, kLanguageEnglish, u"전화가 수신되었습니다.", u"<b>010-1234-5678</b>", u"' 닫기 '",
       u"' 확인 '"},
      {korean, kLanguageKorean, u"전화가 수신되었습니다.", u"<b>010-1234-5678</b>", u"' 닫기 '",
       u"' 확인 '"},
      {GetModuleHandleW(nullptr), kLanguageKorean, u"Incoming Voip call....", u"<b>01012345678</b>",
       u"' Close '", u"' OK '"},
  };
  Option(local_option::kLowBatteryWarning) = 1;
  platform::devices::SimulatePower(false, 10);
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.language_byte));
    dialog_->m_hResModule = row.resources;
    Option(local_option::kLanguage) = row.language_byte;
    dialog_->ShowLowBatteryNotice();
    dialog_->ShowWlanNotice();
    // The incoming-call notice takes down the low-battery one raised just before. That is why the
    // battery text is checked in a second pass, after everything has been removed.
    dialog_->ShowIncomingCallNotice(u"01012345678", u"KIM", 0);
    const auto incoming = Bubble(CSoftphoneDlg::kBubbleIncomingCall);
    ASSERT_TRUE(incoming.has_value());
    EXPECT_NE(incoming->html.find(row.incoming), std::u16string::npos) << platform::ToUtf8(incoming->html);
    EXPECT_NE(incoming->html.find(row.number), std::u16string::npos);
    const auto wlan = Bubble(CSoftphoneDlg::kBubbleWeakWlan);
    ASSERT_TRUE(wlan.has_value());
    EXPECT_NE(wlan->html.find(row.wlan), std::u16string::npos);
    dialog_->RemoveNotices();
    dialog_->ShowLowBatteryNotice();
    const auto battery = Bubble(CSoftphoneDlg::kBubbleLowBattery);
    ASSERT_TRUE(battery.has_value());
    EXPECT_NE(battery->html.find(row.battery), std::u16string::npos);
    dialog_->RemoveNotices();
  }
  // Gives the dialog back the module it was built with before the fixture destroys it.
  dialog_->m_hResModule = korean;
}

TEST_F(HandsetGlueTest, SpeakerRouteAndGainByModel) {
  struct Case {
    int model;
    UINT message;
    DWORD_PTR on_value;
  };
  // The two models get the same request through different driver message numbers. The list is
  // cleared for each row, so exactly one message has to come from this call.
  for (const Case& c : {Case{0, 1037, 1}, Case{1, 1060, 1}}) {
    g_nHandsetModel = c.model;
    platform::audio::ClearDriverMessages();
    EXPECT_EQ(dialog_->SetSpeakerRoute(1), 0);
    const auto sent = platform::audio::DriverMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, c.message);
    EXPECT_EQ(sent[0].param1, c.on_value);
    EXPECT_EQ(Option(local_option::kSpeakerPath), 1);
  }
  g_nHandsetModel = 0;
  // Route 2 is refused with -1. The gain call returns the value it was given when the driver takes
  // it.
  EXPECT_EQ(dialog_->SetSpeakerRoute(2), -1);
  EXPECT_EQ(dialog_->SetDriverGain(9), 9);
  // Without the library bound, the route still returns 0 and is stored in the options, but the
  // gain calls have nothing to ask and return -1. Model 5 fails even for the route.
  g_nHandsetModel = 2;  // no Gessaly bound: only recorded
  EXPECT_EQ(dialog_->SetSpeakerRoute(0), 0);
  EXPECT_EQ(Option(local_option::kSpeakerPath), 0);
  EXPECT_EQ(dialog_->SetDriverGain(9), -1);
  EXPECT_EQ(dialog_->GetDriverGain(), -1);
  g_nHandsetModel = 5;
  EXPECT_EQ(dialog_->SetSpeakerRoute(1), -1);
}

// Each model has its vibrator on a different LED number: 5, 13 and 7. Times are in microseconds,
// so the second argument chooses between 0.2 and 1.5 seconds on, and the notification LED repeats
// every 4 seconds. An OffOnBlink of 2 means blinking and 0 means off.
TEST_F(HandsetGlueTest, VibratorAndLedPatternsByModel) {
  g_nHandsetModel = 0;
  dialog_->SetVibrator(TRUE, TRUE);
  NLED_SETTINGS_INFO led = platform::devices::LedSettings(5);
  EXPECT_EQ(led.OffOnBlink, 2);
  EXPECT_EQ(led.OnTime, 200000);
  dialog_->SetVibrator(TRUE, FALSE);
  EXPECT_EQ(platform::devices::LedSettings(5).OnTime, 1500000);
  dialog_->SetLed(TRUE);
  EXPECT_EQ(platform::devices::LedSettings(1).TotalCycleTime, 4000000);
  dialog_->SetLed(FALSE);
  EXPECT_EQ(platform::devices::LedSettings(1).OffOnBlink, 0);
  g_nHandsetModel = 1;
  dialog_->SetVibrator(TRUE);
  EXPECT_EQ(platform::devices::LedSettings(13).TotalCycleTime, -1);
  g_nHandsetModel = 2;
  dialog_->SetVibrator(TRUE);
  EXPECT_EQ(platform::devices::LedSettings(7).OnTime, 500000);
  dialog_->SetVibrator(FALSE);
  EXPECT_EQ(platform::devices::LedSettings(7).OffOnBlink, 0);
}

// The rows run on one dialog, and each expects the full state, including what its message must not
// touch. Call-state messages leave the last column at 3, and the later ones leave the cell state
// at 1 and change only the other two.
TEST_F(HandsetGlueTest, RegisteredMessagesDriveTheCellularState) {
  dialog_->m_nCallState = CALL_STATE_IDLE;
  const struct {
    UINT message;
    LPARAM lparam;
    int cell_state;
    BOOL cell_active;
    int p2040_state;
  } cases[] = {
      {dialog_->m_nCallStateMsg, 2, 2, FALSE, 3},
      {dialog_->m_nCallStateMsg, 3, 0, TRUE, 3},
      {dialog_->m_nCallStateMsg, 1, 1, FALSE, 3},
      {dialog_->m_nCallStateMsg, 9, 3, FALSE, 3},
      {dialog_->m_nCallStateMsg, 0, 1, FALSE, 3},
      {dialog_->m_nP2040Msg[5], 0, 1, FALSE, 1},
      {dialog_->m_nP2040Msg[6], 0, 1, TRUE, 2},
      {dialog_->m_nP2040Msg[7], 0, 1, FALSE, 3},
  };
  for (const auto& c : cases) {
    LRESULT result = 55;
    // False means the message was noted but not used up, so it still goes on to the normal
    // handling.
    EXPECT_FALSE(dialog_->HandleHandsetMessage(c.message, 0, c.lparam, &result));
    EXPECT_EQ(dialog_->m_nCellCallState, c.cell_state) << c.lparam;
    EXPECT_EQ(dialog_->m_bCellCallActive, c.cell_active);
    EXPECT_EQ(dialog_->m_nP2040CellState, c.p2040_state);
  }
  // Registering a window message gives 0 on failure, so a nonzero number shows it was registered.
  EXPECT_NE(dialog_->m_nP2040Msg[0], 0u);
  EXPECT_NE(dialog_->m_nContactsMsg, 0u);
  LRESULT result = 0;
  EXPECT_FALSE(dialog_->HandleHandsetMessage(WM_USER + 999, 0, 0, &result));
}

// Model 2 on platform code 1 binds this library and leaves the other unloaded. The first and last
// entries checked in the function table stand for the lookup having worked, and the route call
// then runs with the library present.
TEST_F(HandsetGlueTest, GessalyIsBoundOnTheP6060AndFreedAgain) {
  g_nHandsetModel = 2;
  g_nPlatformCode = 1;
  dialog_->LoadHandsetLibraries();
  ASSERT_NE(dialog_->m_hDexaModule, nullptr);
  EXPECT_EQ(dialog_->m_hBrokerModule, nullptr);
  EXPECT_EQ(platform::shell::InputMethod().set_calls, 0);  // not on the older platform
  EXPECT_NE(dialog_->m_pfnDexa[0], nullptr);
  EXPECT_NE(dialog_->m_pfnDexa[5], nullptr);
  EXPECT_EQ(dialog_->SetSpeakerRoute(1), 0);
  dialog_->FreeDexaLibrary();
  EXPECT_EQ(dialog_->m_hDexaModule, nullptr);
}

// Model 1 on platform code 2 takes the opposite branch. Loading here also sets the input method,
// to the same conversion word that SetImeMode gives for mode 3.
TEST_F(HandsetGlueTest, PandrelIsBoundOnAP2040WithTheNewerPlatform) {
  g_nHandsetModel = 1;
  g_nPlatformCode = 2;
  dialog_->LoadHandsetLibraries();
  EXPECT_NE(dialog_->m_hBrokerModule, nullptr);
  EXPECT_EQ(dialog_->m_hDexaModule, nullptr);
  EXPECT_EQ(platform::shell::InputMethod().conversion, 0x00030000u);
  dialog_->FreeBrokerLibrary();
  EXPECT_EQ(dialog_->m_hBrokerModule, nullptr);
}

}  // namespace

namespace {

TEST_F(HandsetGlueTest, SlideThreadsWakeOnTheirEventsAndAreJoined) {
  dialog_->StartSlideThreads();
  ASSERT_TRUE(dialog_->SlideThreadRunning(0));
  ASSERT_TRUE(dialog_->SlideThreadRunning(1));
  dialog_->StartSlideThreads();  // running threads are not started again
  // An event created under a name that already exists opens the existing one, so these handles
  // reach the objects the threads wait on. They are auto-reset: one SetEvent gives one wake.
  HANDLE open = CreateEventW(nullptr, FALSE, FALSE, u"Evt_SlideOpen");
  HANDLE close = CreateEventW(nullptr, FALSE, FALSE, u"Evt_SlideClose");
  ASSERT_NE(open, nullptr);
  keyset_test::DebugLogHost log;
  ASSERT_TRUE(log.ok());
  SetEvent(open);
  SetEvent(close);
  // Each wake is logged on its slide thread as it is handed on.
  int wakes = 0;
  // The slide threads run in real time, which the manual clock does not move, so this waits with
  // real sleeps, about 20 seconds at most. Count gives only the lines added since the last call,
  // hence the sum.
  for (int i = 0; i < 20000 && wakes < 2; ++i) {
    wakes += log.Count("[_P2080_SLIDE]");
    if (wakes < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  dialog_->StopSlideThreads();
  EXPECT_FALSE(dialog_->SlideThreadRunning(0));
  EXPECT_FALSE(dialog_->SlideThreadRunning(1));
  EXPECT_EQ(dialog_->m_hSlideEvents[0], nullptr);
  // The last lines are counted after the threads have been stopped, so a wake caused by the stop
  // itself would show up as a third.
  EXPECT_EQ(wakes + log.Count("[_P2080_SLIDE]"), 2);
  CloseHandle(open);
  CloseHandle(close);
}

// Runs without the fixture and so resets the shell state itself, before and after. Modes 2 and 9
// are unknown: they return 0 and must leave the word set by mode 4, which is why they stand last.
TEST(SetImeModeTest, ModesGiveTheirConversionWords) {
  platform::shell::ResetShellState();
  const struct {
    int mode;
    int result;
    DWORD conversion;
  } cases[] = {{0, 1, 0x1}, {1, 1, 0x10000}, {3, 1, 0x30000}, {4, 1, 0x40400}, {2, 0, 0x40400},
               {9, 0, 0x40400}};
  for (const auto& c : cases) {
    EXPECT_EQ(SetImeMode(c.mode), c.result) << c.mode;
    EXPECT_EQ(platform::shell::InputMethod().conversion, c.conversion) << c.mode;
  }
  platform::shell::ResetShellState();
}

// The bubble has to survive the first slide, made out of service, for the second to prove
// anything. Only the link state changes between the two calls.
TEST_F(HandsetGlueTest, SlideOpenRemovesTheIncomingCallBubbleOnlyWhileLoggedIn) {
  dialog_->ShowIncomingCallNotice(u"1001", u"", 0);
  dialog_->m_nLinkState = LINK_OUT_OF_SERVICE;
  dialog_->OnSlide(TRUE);
  EXPECT_TRUE(Bubble(CSoftphoneDlg::kBubbleIncomingCall).has_value());
  dialog_->m_nLinkState = LINK_LOGGED_IN;
  dialog_->OnSlide(TRUE);
  EXPECT_FALSE(Bubble(CSoftphoneDlg::kBubbleIncomingCall).has_value());
}

}  // namespace

namespace {

// Stands in for the dialogs the window would open. Closing also clears the open flag, so the
// window sees the conference gone on its next question, and the counter shows how often it was
// closed.
class ConferenceLauncher : public DialogLauncher {
 public:
  bool open = true;
  int closed = 0;
  bool ConferenceOpen(CSoftphoneDlg*) override { return open; }
  void CloseConference(CSoftphoneDlg*) override {
    ++closed;
    open = false;
  }
};

TEST_F(HandsetGlueTest, SlideDownCancelsAnOpenConferenceAndStopsThere) {
  ConferenceLauncher launcher;
  dialog_->SetDialogLauncher(&launcher);
  dialog_->m_nCallState = CALL_STATE_IDLE;
  // Preset to 9, so the 0 read afterwards must have been written by the handler. A true return
  // means the message was used up here.
  LRESULT result = 9;
  EXPECT_TRUE(dialog_->HandleHandsetMessage(dialog_->m_nP2040Msg[1], 0, 0, &result));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(launcher.closed, 1);
  // Nothing open any more: the message goes on to the framework.
  EXPECT_FALSE(dialog_->HandleHandsetMessage(dialog_->m_nP2040Msg[1], 0, 0, &result));
  // The conference is open again, but the link is not logged in, so the message passes through and
  // the counter stays at 1. It is still open when OnSlide(FALSE) runs below and closes it by the
  // other path.
  launcher.open = true;
  dialog_->m_nLinkState = LINK_INITIALISING;
  EXPECT_FALSE(dialog_->HandleHandsetMessage(dialog_->m_nP2040Msg[1], 0, 0, &result));
  EXPECT_EQ(launcher.closed, 1);
  dialog_->m_nLinkState = LINK_LOGGED_IN;
  dialog_->OnSlide(FALSE);
  EXPECT_EQ(launcher.closed, 2);
  // The launcher is a local and the dialog lives on until TearDown, so the pointer has to be taken
  // back before this function returns.
  dialog_->SetDialogLauncher(nullptr);
}

}  // namespace

namespace {

TEST_F(HandsetGlueTest, FindByNumGivesTheContactsNameAndKind) {
  {
    // The inner block ends the test's own session with the contacts before the dialog opens one
    // for its lookup. The item is filled in locally and reaches the folder with Save.
    platform::contacts::PocketOutlookApp app;
    ASSERT_TRUE(app.Logon(nullptr));
    auto folder = app.GetDefaultFolder(platform::contacts::olFolderContacts);
    platform::contacts::ContactItem item = folder->AddItem();
    item.last_name = u"Lee";
    item.first_name = u"Ann";
    item.mobile_telephone = u"01011112222";
    ASSERT_TRUE(folder->Save(&item));
  }
  // The name comes back as last name, then first name. The kind is 1 for this match on the mobile
  // number and 4 when no contact has the number, in which case the name is empty.
  EXPECT_EQ(CString(dialog_->FindByNum("01011112222")), CString(u"Lee Ann"));
  EXPECT_EQ(dialog_->m_nCallerKind, 1);
  EXPECT_EQ(dialog_->FindByNum("999").GetLength(), 0);
  EXPECT_EQ(dialog_->m_nCallerKind, 4);
}

}  // namespace

namespace {

TEST_F(HandsetGlueTest, FourDialledDigitsListTheMatchingContactNumbers) {
  {
    platform::contacts::PocketOutlookApp app;
    ASSERT_TRUE(app.Logon(nullptr));
    auto folder = app.GetDefaultFolder(platform::contacts::olFolderContacts);
    platform::contacts::ContactItem item = folder->AddItem();
    item.last_name = u"Lee";
    item.first_name = u"Ann";
    item.mobile_telephone = u"01011112222";
    ASSERT_TRUE(folder->Save(&item));
  }
  // Three digits are too few to search. The fourth makes "0101", which the saved number starts
  // with, and the list appears.
  for (int key : {'0', '1', '0'}) dialog_->DialBufferKey(key);
  EXPECT_FALSE(dialog_->m_bSearchListShown);
  dialog_->DialBufferKey('1');
  EXPECT_TRUE(dialog_->m_bSearchListShown);
  const std::vector<std::u16string> listed = face_.SearchList();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_NE(listed[0].find(u"[MOBILE]"), std::u16string::npos);
  // "01011" still matches the contact, yet the list is gone: it depends on exactly four digits
  // having been dialled, not on whether something is found.
  dialog_->DialBufferKey('1');
  EXPECT_FALSE(dialog_->m_bSearchListShown);
}

}  // namespace
