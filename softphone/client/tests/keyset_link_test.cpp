// The keyset window against the telephone-system simulator over loopback: login
// and its frames, the download acknowledgements, the link test and the return to
// registration, frames from another address, the display, and the option records
// across a restart of the window. Timers run on a manual clock that the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/registry/registry.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/message_box.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"
#include "softphone/client/dialog_launcher.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/option_records.h"
#include "softphone/client/registry_values.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/tests/keyset_window_fixture.h"
#include "softphone/client/udp_socket.h"
#include "softphone/screens/msg_log_store.h"
#include "tools/keyset_simulator/keyset_simulator.h"

namespace {

using keyset_sim::KeysetSimulator;
using keyset_sim::ReceivedFrame;
using std::chrono::milliseconds;
using std::chrono::seconds;
namespace fs = std::filesystem;

constexpr uint8_t kWide = keyset_sim::kClassWide;

class KeysetLinkTest : public keyset_test::KeysetWindowTest {
 protected:
  void SetUp() override { StartDeviceAndSimulator(keyset_sim::SimulatorOptions{}); }
  void TearDown() override { StopDeviceAndSimulator(); }

  // Moves the manual clock in steps, giving the window thread time to see each.
  void Advance(uint64_t ms) {
    for (uint64_t done = 0; done < ms; done += 500) {
      clock_.Advance(500);
      std::this_thread::sleep_for(milliseconds(5));
      platform::window::Flush(window_thread_.thread_id());
    }
  }

  bool WaitFor(size_t from, uint8_t id, ReceivedFrame* found = nullptr) {
    return simulator_->WaitForFrame(
        from, [id](const ReceivedFrame& f) { return IsWide(f, id); }, seconds(10), found);
  }

  // Opens the window and waits for its login and first link test, with the
  // link-test timer started before the clock moves.
  void OpenLoggedIn() {
    OpenWindow();
    ASSERT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
    ASSERT_TRUE(WaitFor(0, keyset_sim::kWideLinkTest));
    platform::window::Flush(window_thread_.thread_id());
  }

  // The system counts a login as its soft list goes out: the phone logs in once it
  // has taken that list. Waits (real time, bounded) for the phone's side.
  bool WaitForPhoneLoggedIn() {
    return WaitUntil([this] { return LinkState() == LINK_LOGGED_IN; });
  }

  // Waits (moving the clock) until the window shows line1.
  bool WaitForLine1(const std::u16string& line1) {
    for (int i = 0; i < 400; ++i) {
      const std::u16string shown = Read<std::u16string>(
          [this](CSoftphoneDlg*) { return face_.Line(1); });
      if (shown == line1) return true;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
  }
};

TEST_F(KeysetLinkTest, LoginSendsTheFramesInOrderAndPublishesTheState) {
  OpenWindow();
  ASSERT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
  ReceivedFrame link_test;
  ASSERT_TRUE(WaitFor(0, keyset_sim::kWideLinkTest, &link_test));
  EXPECT_TRUE(link_test.media_path);  // first test: odd tick, idle, not listening
  EXPECT_EQ(link_test.from_address, PhoneAddress());  // from the phone's voice port
  EXPECT_EQ(link_test.from_port, 9000);

  // Phone start, initial request, then one acknowledgement per download item.
  std::vector<std::pair<uint8_t, int>> sent;
  for (const ReceivedFrame& f : simulator_->Received()) {
    if (f.frame.message_class != kWide) continue;
    sent.emplace_back(f.frame.id, f.frame.id == keyset_sim::kWideRecvSuccess ? f.frame.At(13) : -1);
    if (f.frame.id == keyset_sim::kWideLinkTest) break;
  }
  // The data base goes back with the phone's language and enbloc dialling before the
  // first link test.
  const std::vector<std::pair<uint8_t, int>> expected = {
      {1, -1}, {2, -1}, {28, 9},  {28, 17}, {28, 19},
      {28, 14}, {28, 24}, {28, 18}, {6, -1}, {54, -1}};
  EXPECT_EQ(sent, expected);

  const std::vector<ReceivedFrame> received = simulator_->Received();
  const ReceivedFrame& start = received.front();
  ASSERT_TRUE(IsWide(start, keyset_sim::kWidePhoneStart));
  for (const ReceivedFrame& f : received) {
    if (!IsWide(f, keyset_sim::kWidePhoneDb0)) continue;
    ASSERT_EQ(f.frame.payload.size(), 200u);
    EXPECT_EQ(f.frame.At(12 + phone_db::kLanguage), kLanguageEnglish);
    EXPECT_EQ(f.frame.At(12 + phone_db::kDialMode), 0);
  }
  ASSERT_EQ(start.frame.payload.size(), 72u - 12u);
  EXPECT_EQ(start.frame.At(12), 0x02);
  EXPECT_EQ(start.frame.At(13), 0x03);
  EXPECT_EQ(start.frame.At(14), 127);
  EXPECT_EQ(start.frame.At(17), 2);
  EXPECT_EQ(std::string(start.frame.payload.begin() + 18, start.frame.payload.begin() + 34),
            "1001            ");
  EXPECT_EQ(std::string(start.frame.payload.begin() + 34, start.frame.payload.begin() + 42),
            "1234    ");
  EXPECT_EQ(start.frame.At(54), 'H');
  EXPECT_EQ(start.frame.At(55), 1);
  EXPECT_EQ(start.from_port, 6000);
  // From the phone's own address, which the frame names, with the adapter's MAC and
  // the password in its two further places.
  EXPECT_EQ(start.from_address, PhoneAddress());
  BYTE own[4] = {};
  SystemBytes(own);
  own[3] = 1;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(start.frame.At(18 + i), own[i]) << i;
  BYTE mac[6] = {};
  char gateway[16] = {};
  char ip[16] = {};
  GetLocalAddress(mac, gateway, ip);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(start.frame.At(22 + i), mac[i]) << i;
  EXPECT_EQ(std::string(start.frame.payload.begin() + 44, start.frame.payload.begin() + 52), "1234    ");
  EXPECT_EQ(std::string(start.frame.payload.begin() + 52, start.frame.payload.begin() + 60), "1234    ");
  // Every link test carries the same MAC.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(link_test.frame.At(14 + i), mac[i]) << i;
  EXPECT_EQ(link_test.frame.At(12), 1);
  EXPECT_EQ(link_test.frame.At(13), 1);

  Advance(600);
  EXPECT_EQ(LinkState(), LINK_LOGGED_IN);
  DWORD status = 0;
  DWORD size = sizeof(status);
  DWORD type = 0;
  ASSERT_TRUE(RegReadValue(HKEY_CURRENT_USER, kSharedKey, &type, "PhoneStatus", &status, &size));
  EXPECT_EQ(status, 2u);
  // The download is kept: station name and programmable keys.
  EXPECT_EQ(Read<std::u16string>([](CSoftphoneDlg* d) { return std::u16string(d->m_strName.GetString()); }),
            u"SIM 1001");
  EXPECT_EQ(Read<size_t>([](CSoftphoneDlg* d) { return d->m_progKeys.size(); }), 4u);
}

TEST_F(KeysetLinkTest, PhoneTypeSettingMakesThePhoneStartAnOType) {
  const int saved = g_nPhoneType;
  g_nPhoneType = 1;
  OpenWindow();
  ReceivedFrame start;
  const bool sent = WaitFor(0, keyset_sim::kWidePhoneStart, &start);
  CloseWindow();
  g_nPhoneType = saved;
  ASSERT_TRUE(sent);
  EXPECT_EQ(start.frame.At(54), 'O');
}

TEST_F(KeysetLinkTest, LinkTestEveryFiveSecondsThenRegistrationAfterSixMisses) {
  OpenWindow();
  ASSERT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
  ASSERT_TRUE(WaitFor(0, keyset_sim::kWideLinkTest));
  // The login's handler has started the link-test timer before the clock moves.
  platform::window::Flush(window_thread_.thread_id());

  // Answered link tests keep the link; the second goes on the signalling port.
  // (Datagrams of the two ports may be recorded out of order, so the test looks
  // for a signalling-port test rather than taking the next one.)
  size_t mark = simulator_->ReceivedCount();
  Advance(5000);
  EXPECT_TRUE(simulator_->WaitForFrame(
      mark,
      [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideLinkTest) && !f.media_path; },
      seconds(10)));
  Advance(500);
  EXPECT_EQ(LinkState(), LINK_LOGGED_IN);

  // Silence: five missed tests are tolerated, the sixth returns to registration.
  simulator_->SetSilent(true);
  mark = simulator_->ReceivedCount();
  Advance(5000 * 5);
  EXPECT_EQ(LinkState(), LINK_LOGGED_IN);
  EXPECT_FALSE(simulator_->WaitForFrame(
      mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWidePhoneStart); },
      milliseconds(50)));
  Advance(5000);
  ASSERT_TRUE(WaitFor(mark, keyset_sim::kWidePhoneStart));
  EXPECT_EQ(LinkState(), LINK_OUT_OF_SERVICE);

  // The system answers again: a new login follows at the next registration tick.
  simulator_->SetSilent(false);
  for (int i = 0; i < 10 && !simulator_->WaitForLogin(2, milliseconds(200)); ++i) Advance(5000);
  ASSERT_TRUE(simulator_->WaitForLogin(2, seconds(10)));
  EXPECT_TRUE(WaitForPhoneLoggedIn());
}

// A flood of frames that the window thread cannot keep up with never holds the
// link test back: frames yield to due timers.
TEST_F(KeysetLinkTest, LinkTestGoesOutOnTimeUnderAFloodOfFrames) {
  ASSERT_NO_FATAL_FAILURE(OpenLoggedIn());

  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    while (flooding.load()) simulator_->SendTone(22);
  });
  auto backlog = [this] {
    return Read<uint64_t>([](CSoftphoneDlg* d) -> uint64_t { return d->m_pUdpSocket->DroppedBacklog(); });
  };
  // The receive thread has more frames than the window takes: its queue is full.
  for (int i = 0; i < 1000 && backlog() == 0; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_GT(backlog(), 0u);
  for (int round = 0; round < 2; ++round) {
    const size_t mark = simulator_->ReceivedCount();
    clock_.Advance(5000);
    EXPECT_TRUE(WaitFor(mark, keyset_sim::kWideLinkTest)) << "round " << round;
  }
  const uint64_t dropped = backlog();
  flooding = false;
  flood.join();
  EXPECT_GT(dropped, 0u);  // the flood lasted through both tests
  EXPECT_EQ(LinkState(), LINK_LOGGED_IN);
}

// Received messages cost the window far more than their frames: a flood of them
// leaves a bounded backlog, and the link test due after it is not held back by it.
TEST_F(KeysetLinkTest, AFloodOfMessagesLeavesABoundedBacklog) {
  ASSERT_NO_FATAL_FAILURE(OpenLoggedIn());

  std::vector<uint8_t> sms = {0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0x20, 0x02};  // message 1 from 2002
  sms.resize(sms.size() + 80, ' ');
  sms[10] = 'H';
  sms[11] = 'I';
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeSmsRecv, sms));
  const int waiting = Read<int>([](CSoftphoneDlg* d) { return d->received_messages_waiting_; });
  EXPECT_LE(waiting, CSoftphoneDlg::kMaxReceivedMessagesWaiting);
  const size_t mark = simulator_->ReceivedCount();
  clock_.Advance(5000);
  EXPECT_TRUE(simulator_->WaitForFrame(
      mark, [](const ReceivedFrame& f) { return IsWide(f, keyset_sim::kWideLinkTest); }, seconds(5)));
  EXPECT_EQ(LinkState(), LINK_LOGGED_IN);
}

// A system delivers what it queued while the phone was away as a burst: every
// text is stored as its frame is handled, however many wait to be shown. The
// window thread is held while the burst arrives, so that all of it waits in the
// window's queue at once. The store keeps the newest kMsgRecvLimit.
TEST_F(KeysetLinkTest, EveryTextOfABurstIsStored) {
  ASSERT_NO_FATAL_FAILURE(OpenLoggedIn());
  auto text_of = [](int burst, int i) { return "BURST" + std::to_string(burst) + "-" + std::to_string(i); };
  for (int burst : {40, 60}) {
    const fs::path folder = fs::path(root_.path()) / ("burst" + std::to_string(burst));
    fs::create_directories(folder);
    const std::string store_folder = platform::WideToAnsi(platform::HandsetPath(folder.string()));
    auto store = std::make_unique<CMsgLogStore>(store_folder);
    OnWindow([&](CSoftphoneDlg* d) {
      d->SetMsgLogSink(store.get());
      d->m_tagLocalOption.bytes[local_option::kMessageAlarmOn] = 0;  // stored and flagged only
    });
    std::atomic<bool> sent{false};
    std::thread system([&] {
      for (int i = 0; i < burst; ++i) {
        std::vector<uint8_t> sms = {0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0x20, 0x02};  // from 2002
        const std::string text = text_of(burst, i);
        sms.insert(sms.end(), text.begin(), text.end());
        sms.resize(10 + 80, ' ');
        simulator_->SendLarge(keyset_sim::kLargeSmsRecv, sms);
      }
      sent = true;
    });
    OnWindow([&](CSoftphoneDlg*) {
      while (!sent.load()) std::this_thread::sleep_for(milliseconds(1));
      std::this_thread::sleep_for(milliseconds(100));  // the receive thread posts what came
    });
    system.join();
    const std::string newest = text_of(burst, burst - 1);
    EXPECT_TRUE(WaitUntil([&] {
      return Read<bool>([&](CSoftphoneDlg*) {
        MsgLogRecord* last = nullptr;
        return store->RecvCount() > 0 && store->GetRecvMsg(store->RecvCount() - 1, &last) == 1 &&
               last->Text() == newest;
      });
    })) << burst;
    OnWindow([](CSoftphoneDlg* d) { d->SetMsgLogSink(nullptr); });
    store.reset();

    // The file holds the newest kMsgRecvLimit texts of the burst, in order.
    CMsgLogStore stored(store_folder);
    std::vector<std::string> texts;
    for (int i = 0; i < stored.RecvCount(); ++i) {
      MsgLogRecord* record = nullptr;
      if (stored.GetRecvMsg(i, &record) == 1) texts.push_back(record->Text());
    }
    std::vector<std::string> expected;
    for (int i = burst - kMsgRecvLimit; i < burst; ++i) expected.push_back(text_of(burst, i));
    EXPECT_EQ(texts, expected) << burst;
  }
}

// Stands in for the received-message dialog: a modal loop over the thread's queue
// until it is empty; records how deeply such dialogs were nested.
class NestingLauncher : public DialogLauncher {
 public:
  int ShowReceivedMessage(CSoftphoneDlg*, const std::string& text, const std::string&,
                          const std::string&, const std::string&) override {
    most = std::max(most, ++depth);
    shown.push_back(text);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    --depth;
    return IDOK;
  }
  int depth = 0;
  int most = 0;
  std::vector<std::string> shown;
};

// Messages arriving while one is shown wait for its dialog to close (the newest
// replacing a waiting one) instead of each opening a dialog inside the last.
TEST_F(KeysetLinkTest, ReceivedMessagesShowOneDialogAtATime) {
  OpenWindow();
  ASSERT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
  NestingLauncher launcher;
  OnWindow([&](CSoftphoneDlg* d) {
    d->SetDialogLauncher(&launcher);
    d->m_tagLocalOption.bytes[local_option::kMessageAlarmOn] = 1;
    d->m_tagLocalOption.bytes[local_option::kMessageAlarmMode] = 2;  // no sound
  });
  // Fewer than may wait at once: none is dropped.
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> sms = {0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0x20, 0x02};  // from 2002
    const std::string text = "MSG" + std::to_string(10 + i);
    sms.insert(sms.end(), text.begin(), text.end());
    sms.resize(10 + 80, ' ');
    ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeSmsRecv, sms));
  }
  // The read runs on the window thread, inside the launcher's loop while a dialog
  // is shown: the last one must also be closed (depth 0) before the launcher goes.
  ASSERT_TRUE(WaitUntil([&] {
    return Read<bool>([&](CSoftphoneDlg*) {
      return launcher.depth == 0 && !launcher.shown.empty() && launcher.shown.back() == "MSG29";
    });
  }));
  OnWindow([&](CSoftphoneDlg* d) { d->SetDialogLauncher(nullptr); });
  EXPECT_EQ(launcher.most, 1);
  EXPECT_EQ(launcher.shown.front(), "MSG10");
}

TEST_F(KeysetLinkTest, RecoversFromATelephoneSystemRestart) {
  OpenWindow();
  ASSERT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
  simulator_->Restart();
  for (int i = 0; i < 20 && !simulator_->WaitForLogin(2, milliseconds(200)); ++i) Advance(5000);
  ASSERT_TRUE(simulator_->WaitForLogin(2, seconds(10)));
  EXPECT_TRUE(WaitForPhoneLoggedIn());
}

TEST_F(KeysetLinkTest, DisplayShowsWhatTheSystemWritesFromAnyPortAndIgnoresOtherAddresses) {
  OpenWindow();
  ASSERT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
  ASSERT_TRUE(WaitFor(0, keyset_sim::kWideLinkTest));

  // The display frame from another address is dropped; from the system's address
  // it is shown whichever port it leaves from.
  auto foreign = [this] {
    return Read<uint64_t>([](CSoftphoneDlg* d) -> uint64_t { return d->m_pUdpSocket->DroppedForeign(); });
  };
  const uint64_t foreign_before = foreign();
  const std::vector<uint8_t> forged = {0, 1, 8, 5, 'F', 'O', 'R', 'G', 'E', 0};
  ASSERT_TRUE(simulator_->SendFromAddress(
      Address(3), keyset_sim::EncodeFrame(keyset_sim::kClassNormal, 19, forged)));
  const std::vector<uint8_t> other_port = {0, 1, 8, 10, 'O', 'T', 'H', 'E', 'R', ' ', 'P', 'O', 'R', 'T', 0};
  ASSERT_TRUE(simulator_->SendFromAddress(
      SystemAddress(), keyset_sim::EncodeFrame(keyset_sim::kClassNormal, 19, other_port)));
  ASSERT_TRUE(WaitForLine1(u"OTHER PORT"));
  ASSERT_TRUE(simulator_->SendDisplay("HELLO 1001", "LINE TWO"));
  ASSERT_TRUE(WaitForLine1(u"HELLO 1001"));
  EXPECT_EQ(foreign() - foreign_before, 1u);
  EXPECT_EQ(Read<std::u16string>(
                [this](CSoftphoneDlg*) { return face_.Line(2); }),
            u"LINE TWO");

  // Lamps arrive too.
  ASSERT_TRUE(simulator_->SendLamp(2, 7));
  for (int i = 0; i < 200 && Read<int>([](CSoftphoneDlg* d) { return int(d->m_byLamps[2]); }) != 7; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) { return int(d->m_byLamps[2]); }), 7);

  // An error answer becomes a timed notice on the window thread; an unknown code
  // reads as the feature refusal.
  ASSERT_TRUE(simulator_->SendLarge(keyset_sim::kLargeErrorResp, {0, 12}));
  std::u16string notice;
  for (int i = 0; i < 200 && notice.empty(); ++i) {
    const std::vector<std::u16string> notices = face_.Notices();
    if (!notices.empty()) notice = notices.back();
    if (notice.empty()) std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(notice, u"Can't use this feature!");
  Advance(2500);  // the notice closes after 2000 ms
}

TEST_F(KeysetLinkTest, OptionRecordsAreSavedAtCloseAndLoadedAtTheNextStart) {
  OpenWindow();
  ASSERT_TRUE(simulator_->WaitForLogin(1, seconds(20)));
  OnWindow([](CSoftphoneDlg* d) { d->m_tagLocalOption.bytes[local_option::kRingVolume] = 77; });
  CloseWindow();

  LocalOption stored{};
  DWORD size = kLocalOptionSize;
  DWORD type = 0;
  ASSERT_TRUE(RegReadValue(HKEY_CURRENT_USER, kOptionKey, &type, "LocalOption", stored.bytes, &size));
  EXPECT_EQ(stored.bytes[local_option::kRingVolume], 77);
  DWORD status = 9;
  size = sizeof(status);
  ASSERT_TRUE(RegReadValue(HKEY_CURRENT_USER, kSharedKey, &type, "PhoneStatus", &status, &size));
  EXPECT_EQ(status, 0u);

  OpenWindow();
  EXPECT_EQ(Read<int>([](CSoftphoneDlg* d) {
              return int(d->m_tagLocalOption.bytes[local_option::kRingVolume]);
            }),
            77);
  EXPECT_EQ(Read<std::string>([](CSoftphoneDlg* d) { return std::string(d->m_szStation); }), "1001");
  ASSERT_TRUE(simulator_->WaitForLogin(2, seconds(20)));
}

}  // namespace
