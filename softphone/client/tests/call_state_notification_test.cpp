// The cellular call-state notification and the WLAN poll's memory, without a
// window: the talking-sleep copy read afresh at every notification, the one-second
// wait before the cellular alarm during a keyset call, and an RSSI of 0 remembered.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/base/time.h"
#include "platform/devices/wlan_device.h"
#include "platform/shell/shell_state.h"
#include "platform/testing/temp_device_root.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"

namespace {

constexpr CLSID kClsid = {0xCA777AF7, 0x3CDE, 0x4C16, {0xA7, 0xCD, 0x81, 0xF6, 0x29, 0xAB, 0xA6, 0xB8}};

class CallStateNotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockForTesting(&clock_);
    saved_model_ = g_nHandsetModel;
    g_nHandsetModel = 1;  // P2040
    platform::shell::ResetShellState();
    dialog_ = std::make_unique<CSoftphoneDlg>(nullptr);
    dialog_->m_nLinkState = LINK_LOGGED_IN;
  }
  void TearDown() override {
    dialog_.reset();
    platform::shell::ResetShellState();
    g_nHandsetModel = saved_model_;
    platform::SetClockForTesting(nullptr);
  }

  platform::ManualClock clock_{platform::ManualClock::SleepMode::kAdvance};
  platform::testing::TempDeviceRoot root_;
  std::unique_ptr<CSoftphoneDlg> dialog_;
  int saved_model_ = 0;
};

TEST_F(CallStateNotificationTest, EveryNotificationReadsTheTalkingSleepAgain) {
  ASSERT_TRUE(dialog_->SetTalkingSleep(60000));
  dialog_->OnCellularCallState(1);
  EXPECT_EQ(dialog_->m_dwTalkingSleepCopy, 60000u);
  ASSERT_TRUE(dialog_->SetTalkingSleep(0xFFFFFFFFu));
  dialog_->OnCellularCallState(7);
  EXPECT_EQ(dialog_->m_dwTalkingSleepCopy, 0xFFFFFFFFu);
}

TEST_F(CallStateNotificationTest, CellularAlarmWaitsASecondDuringAKeysetCall) {
  const struct {
    int call_state;
    bool waits;
  } cases[] = {{CALL_STATE_CONNECT, true}, {CALL_STATE_DIALING, true}, {7, true}, {CALL_STATE_IDLE, false},
               {CALL_STATE_RINGING, false}};
  for (const auto& c : cases) {
    dialog_->m_nCallState = c.call_state;
    const DWORD before = GetTickCount();
    dialog_->OnCellularCallState(2);
    const DWORD waited = GetTickCount() - before;
    EXPECT_EQ(dialog_->m_nCellCallState, 2);
    if (c.waits) {
      EXPECT_GE(waited, 1000u) << c.call_state;
    } else {
      EXPECT_LT(waited, 1000u) << c.call_state;
    }
  }
}

TEST_F(CallStateNotificationTest, RssiOfZeroIsRememberedAsTheLastReading) {
  // A weak reading, then 0 dBm, then a good one after more than ten polls: the
  // reading before the good one is 0, not weak, so no notice comes.
  dialog_->m_tagLocalOption.bytes[local_option::kWlanAlertLevel] = static_cast<BYTE>(static_cast<signed char>(-85));
  dialog_->m_tagLocalOption.bytes[local_option::kWeakWlanWarning] = 1;
  platform::devices::SimulateWlan({u"WLAN1", true, -90, "Office", -1});
  for (int i = 0; i < 10; ++i) dialog_->UpdateWlanLevel();
  platform::devices::SimulateWlan({u"WLAN1", true, 0, "Office", -1});
  EXPECT_EQ(dialog_->UpdateWlanLevel(), 1);
  EXPECT_EQ(dialog_->m_nWlanLastReading, 0);
  platform::devices::SimulateWlan({u"WLAN1", true, -40, "Office", -1});
  EXPECT_EQ(dialog_->UpdateWlanLevel(), 6);
  EXPECT_FALSE(platform::shell::FindNotification(kClsid, CSoftphoneDlg::kBubbleWeakWlan).has_value());
  // A disconnected adapter reads nothing and keeps the last reading.
  platform::devices::SimulateWlan({u"WLAN1", false, -95, "Office", -1});
  EXPECT_EQ(dialog_->UpdateWlanLevel(), 1);
  EXPECT_EQ(dialog_->m_nWlanLastReading, -40);
}

}  // namespace
