// The client helper, a client with a hidden window of its own: events posted
// to it reach the handler of their type and are freed; a 200 to REGISTER arms
// the refresh timer, which re-registers on the manual clock to a loopback
// registrar written in the test.
#include "ketrel/agent/sip_client_helper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/sip_event_receiver.h"
#include "ketrel/agent/sip_param.h"
#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/tests/client_test_support.h"
#include "ketrel/message/sip_contact.h"
#include "platform/base/time.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/window_api.h"

namespace {

using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;
// A helper whose client half is recorded; every handler notes its name.
class RecordingHelper : public CSipClientHelper {
 public:
  int OnSipIncomingEvent(int event_type, SIP_EVENT_MESSAGE* /*record*/) override {
    calls.push_back("incoming " + std::to_string(event_type));
    return incoming_result;
  }
  void OnSipInviteSuccess(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipInviteSuccess"); }
  void OnSipInviteReject(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipInviteReject"); }
  void OnSipInviteInfo(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipInviteInfo"); }
  void OnSipInviteAck(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipInviteAck"); }
  void OnSipRequestCancel(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipRequestCancel"); }
  void OnSipRequestInvite(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipRequestInvite"); }
  void OnSipRequestBye(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipRequestBye"); }
  void OnSipRequestOptions(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipRequestOptions"); }
  void OnSipRequestRegister(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipRequestRegister"); }
  void OnSipResponseBye(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipResponseBye"); }
  void OnSipResponseOptions(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipResponseOptions"); }
  void OnSipResponseCancel(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipResponseCancel"); }
  void OnSipResponseRegister(SIP_EVENT_MESSAGE*) override {
    calls.push_back("OnSipResponseRegister");
  }
  void OnSipReceivedMessage(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipReceivedMessage"); }
  void OnSipReceivedNotify(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipReceivedNotify"); }
  void OnSipReceivedInfo(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipReceivedInfo"); }
  void OnSipResponseInfo(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipResponseInfo"); }
  void OnSipReceivedError(SIP_EVENT_MESSAGE*) override { calls.push_back("OnSipReceivedError"); }
  void OnSipReceivedProvisional(SIP_EVENT_MESSAGE*) override {
    calls.push_back("OnSipReceivedProvisional");
  }
  void OnSipRegAutoRefresh(CSipParam* param, int result) override {
    calls.push_back("OnSipRegAutoRefresh " + std::to_string(result));
    refreshed_param = param;
  }

  std::vector<std::string> calls;
  int incoming_result = 0;
  CSipParam* refreshed_param = nullptr;
};

class ClientHelperTest : public ::testing::Test {
 protected:
  ClientHelperTest() {
    // Every worker of the running client waits for the test's clock.
    platform::SetClockForTesting(&clock_);
    helper_ = std::make_unique<RecordingHelper>();
    helper_->setLoggingEnv(u"\\logs", 5, 2);
    helper_->setLocalAddr(OwnLoopbackWide());
    helper_->SIPSetRecvPort(client_test::FreePort());
    helper_->SIPSetPeerRecvPort(registrar_.port());
  }
  ~ClientHelperTest() override {
    // The timer worker waits for the clock: it moves on while the client stops.
    std::atomic<bool> finished{false};
    std::thread stopper([&] {
      helper_->SIPSessionDestroy();
      finished = true;
    });
    while (!finished) {
      clock_.Advance(5);
      sched_yield();
    }
    stopper.join();
    helper_.reset();  // on the window's thread: it frees what still waits there
    platform::SetClockForTesting(nullptr);
  }

  HWND Window() { return helper_->GetReceiver()->GetSafeHwnd(); }
  // The kept REGISTER record, as a REGISTER with auto-refresh on leaves it.
  CSipParam* Keep(int expires) {
    CSipParam* kept = helper_->GetSipConfig()->PrepareAutoRefresh();
    kept->fromAddress = u"alice@" + OwnLoopbackWide();
    kept->toAddress = u"alice@" + OwnLoopbackWide();
    kept->destHost = OwnLoopbackWide();
    kept->hasContact = false;
    kept->expires = expires;
    return kept;
  }
  // Posts an event as the library does and lets the window handle it.
  void Deliver(int type, int status = 0, bool with_contact = false) {
    auto* record = new SIP_EVENT_MESSAGE();
    record->status = status;
    if (with_contact) {
      record->contact = new SipContact(CString(u"<sip:alice@192.0.2.1>"));
      record->mask |= SIP_EVENT_FIELD_CONTACT;
    }
    record->eventId = new CString(u"owned by the record");
    ASSERT_TRUE(PostMessageW(Window(), WM_SIP_EVENT, static_cast<WPARAM>(type),
                             reinterpret_cast<LPARAM>(record)));
    Pump();
  }
  void Pump() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // The registrar's 200 to `request`; returns once the client took it, so that
  // the next REGISTER is not held back.
  void AnswerRegister(const std::string& request) {
    using client_test::HeaderValue;
    ASSERT_TRUE(registrar_.Reply("SIP/2.0 200 OK\r\nVia: " + HeaderValue(request, "Via") +
                                 "\r\nFrom: " + HeaderValue(request, "From") + "\r\nTo: " +
                                 HeaderValue(request, "To") + ";tag=r1\r\nCall-ID: " +
                                 HeaderValue(request, "Call-ID") + "\r\nCSeq: " +
                                 HeaderValue(request, "CSeq") + "\r\nContent-Length: 0\r\n\r\n"));
    // The answer's event reaches the window (guarded wait).
    auto answered = [&] {
      return std::find(helper_->calls.begin(), helper_->calls.end(), "OnSipResponseRegister") !=
             helper_->calls.end();
    };
    for (int round = 0; round < 20000 && !answered(); ++round) {
      usleep(1000);
      Pump();
    }
    EXPECT_TRUE(answered());
    EXPECT_FALSE(
        helper_->GetSipConfig()->IsRegisterPending(&helper_->GetCore()->GetTransactionTable()));
    helper_->calls.clear();
  }
  // Moves the clock on and lets the window see its timers.
  void Advance(uint64_t ms) {
    clock_.Advance(ms);
    Pump();
  }

  platform::testing::TempDeviceRoot root_;
  platform::ManualClock clock_{platform::ManualClock::SleepMode::kWaitForAdvance};
  client_test::RawUdpPeer registrar_;
  std::unique_ptr<RecordingHelper> helper_;
};

TEST_F(ClientHelperTest, SessionStartCreatesTheHiddenReceiverWindowAsEventWindow) {
  EXPECT_FALSE(helper_->isBaseClass());
  EXPECT_EQ(helper_->GetCore()->GetEventWindow(), nullptr);  // a client without a window
  EXPECT_EQ(helper_->SIPSessionInitialize(), 1);
  EXPECT_TRUE(helper_->IsRunning());
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(helper_->GetCore()->GetEventWindow(), Window());
  WCHAR title[32] = {};
  GetWindowTextW(Window(), title, 32);
  EXPECT_EQ(CString(title), CString(u"SipEventReceiver"));
  EXPECT_FALSE(IsWindowVisible(Window()));
  const HWND first = Window();
  EXPECT_EQ(helper_->SIPSessionInitialize(), 1);  // the window exists already
  EXPECT_EQ(Window(), first);
}

TEST_F(ClientHelperTest, EachEventTypeReachesItsHandlerAfterTheIncomingHook) {
  ASSERT_EQ(helper_->SIPSessionInitialize(), 1);
  struct Row {
    int type;
    const char* handler;  // null: only the incoming hook sees it
  };
  const Row rows[] = {
      {6, "OnSipInviteSuccess"},     {7, "OnSipInviteReject"},     {8, "OnSipInviteInfo"},
      {11, "OnSipInviteAck"},        {18, "OnSipRequestCancel"},   {20, "OnSipRequestInvite"},
      {21, "OnSipRequestBye"},       {22, "OnSipRequestOptions"},  {23, "OnSipRequestRegister"},
      {30, "OnSipResponseBye"},      {31, "OnSipResponseOptions"}, {32, "OnSipResponseCancel"},
      {33, "OnSipResponseRegister"}, {34, "OnSipReceivedMessage"}, {35, "OnSipReceivedNotify"},
      {36, "OnSipReceivedInfo"},     {37, nullptr},                {38, "OnSipResponseInfo"},
      {39, nullptr},                 {40, "OnSipReceivedError"},   {41, "OnSipReceivedProvisional"},
      {50, nullptr},                 {51, nullptr},                {52, nullptr},
      {53, nullptr},                 {54, nullptr},                {55, nullptr},
      {9, nullptr},
  };
  for (const Row& row : rows) {
    helper_->calls.clear();
    Deliver(row.type);
    std::vector<std::string> expected{"incoming " + std::to_string(row.type)};
    if (row.handler != nullptr) expected.push_back(row.handler);
    EXPECT_EQ(helper_->calls, expected) << "type " << row.type;
  }
}

TEST_F(ClientHelperTest, NonZeroIncomingHookStopsTheDispatch) {
  ASSERT_EQ(helper_->SIPSessionInitialize(), 1);
  helper_->incoming_result = 1;
  Deliver(SIP_EVENT_RESPONSE_INFO);
  EXPECT_EQ(helper_->calls, (std::vector<std::string>{"incoming 38"}));
}

TEST_F(ClientHelperTest, ReceiverWithoutOwnerFreesTheRecordAndMakesNoWindow) {
  CSipEventReceiver receiver(nullptr);
  EXPECT_FALSE(receiver.Create());
  auto* record = new SIP_EVENT_MESSAGE();
  record->eventId = new CString(u"x");
  EXPECT_EQ(receiver.OnSipEvent(20, reinterpret_cast<LPARAM>(record)), -1);
}

// The re-REGISTER the timer sent, as the registrar saw it.
std::string Refreshed(client_test::RawUdpPeer& registrar) { return registrar.Receive(); }

TEST_F(ClientHelperTest, RegisterOkArmsTheRefreshTimerAtExpiryLessMargin) {
  struct Row {
    int expires;
    uint64_t seconds;
  };
  const Row rows[] = {{3600, 3570}, {40, 30}, {61, 31}, {10, 30}};
  ASSERT_EQ(helper_->SIPSessionInitialize(), 1);
  helper_->SIPSetRegAutoRefresh(true);
  EXPECT_TRUE(helper_->SIPGetRegAutoRefresh());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expires);
    CSipParam* kept = Keep(row.expires);
    Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);
    EXPECT_EQ(helper_->GetReceiver()->GetRefreshTimerId(), TIMER_REG_REFRESH);
    helper_->calls.clear();
    Advance(row.seconds * 1000 - 1);
    EXPECT_TRUE(helper_->calls.empty());
    EXPECT_TRUE(registrar_.NothingWaiting());
    Advance(1);
    EXPECT_EQ(helper_->calls, (std::vector<std::string>{"OnSipRegAutoRefresh 1"}));
    EXPECT_EQ(helper_->refreshed_param, kept);
    EXPECT_FALSE(helper_->GetSipConfig()->IsRefreshing());
    const std::string request = Refreshed(registrar_);
    EXPECT_EQ(client_test::FirstLine(request).rfind("REGISTER sip:" + OwnLoopback(), 0), 0u);
    EXPECT_EQ(client_test::HeaderValue(request, "Expires"), std::to_string(row.expires));
    EXPECT_NE(client_test::HeaderValue(request, "From").find("alice@" + OwnLoopback()),
              std::string::npos);
    AnswerRegister(request);
    Pump();
  }
}

TEST_F(ClientHelperTest, RefreshComesBeforeTheSmallerOfTheAskedAndTheGrantedExpiry) {
  struct Row {
    const char* name;
    const WCHAR* contact;
    int expires_header;  // -1: none
    uint64_t seconds;
  };
  const Row rows[] = {
      {"Contact grants less", u"<sip:alice@192.0.2.1>;expires=120", -1, 90},
      {"Expires grants less", u"<sip:alice@192.0.2.1>", 600, 570},
      {"smallest of both", u"<sip:alice@192.0.2.1>;expires=300", 200, 170},
      {"granted more than asked", u"<sip:alice@192.0.2.1>;expires=7200", 9000, 3570},
  };
  ASSERT_EQ(helper_->SIPSessionInitialize(), 1);
  helper_->SIPSetRegAutoRefresh(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Keep(3600);
    auto* record = new SIP_EVENT_MESSAGE();
    record->status = 200;
    record->contact = new SipContact(CString(row.contact));
    record->mask |= SIP_EVENT_FIELD_CONTACT;
    if (row.expires_header >= 0) {
      record->expires = static_cast<unsigned int>(row.expires_header);
      record->mask |= SIP_EVENT_FIELD_EXPIRES;
    }
    ASSERT_TRUE(PostMessageW(Window(), WM_SIP_EVENT, SIP_EVENT_RESPONSE_REGISTER,
                             reinterpret_cast<LPARAM>(record)));
    Pump();
    helper_->calls.clear();
    Advance(row.seconds * 1000 - 1);
    EXPECT_TRUE(helper_->calls.empty());
    Advance(1);
    ASSERT_FALSE(helper_->calls.empty());
    EXPECT_EQ(helper_->calls[0].rfind("OnSipRegAutoRefresh", 0), 0u);
    const std::string request = Refreshed(registrar_);
    EXPECT_EQ(client_test::HeaderValue(request, "Expires"), "3600");  // asks as before
    AnswerRegister(request);
  }
}

TEST_F(ClientHelperTest, RefreshUsesTheKeptContactWhenTheRecordHasOne) {
  ASSERT_EQ(helper_->SIPSessionInitialize(), 1);
  helper_->SIPSetRegAutoRefresh(true);
  CSipParam* kept = Keep(100);
  kept->hasContact = true;
  kept->contact = u"<sip:alice@192.0.2.1;transport=tcp>";
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);
  Advance(70000);
  const std::string request = Refreshed(registrar_);
  EXPECT_EQ(client_test::HeaderValue(request, "Contact"), "<sip:alice@192.0.2.1;transport=tcp>");
  EXPECT_EQ(client_test::HeaderValue(request, "Expires"), "100");
}

TEST_F(ClientHelperTest, NoTimerWithoutAutoRefreshContactOrSuccess) {
  ASSERT_EQ(helper_->SIPSessionInitialize(), 1);
  Keep(3600);
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);  // auto-refresh off
  EXPECT_EQ(helper_->GetReceiver()->GetRefreshTimerId(), 0u);
  helper_->SIPSetRegAutoRefresh(true);
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, false);  // no contact
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 401, true);   // not a success
  EXPECT_EQ(helper_->GetReceiver()->GetRefreshTimerId(), 0u);
  Keep(0);
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);  // nothing to refresh
  EXPECT_EQ(helper_->GetReceiver()->GetRefreshTimerId(), 0u);
}

TEST_F(ClientHelperTest, TickFindingAutoRefreshOffStopsTheTimer) {
  ASSERT_EQ(helper_->SIPSessionInitialize(), 1);
  helper_->SIPSetRegAutoRefresh(true);
  Keep(3600);
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);
  ASSERT_EQ(helper_->GetReceiver()->GetRefreshTimerId(), TIMER_REG_REFRESH);
  helper_->SIPSetRegAutoRefresh(false);
  helper_->calls.clear();
  Advance(3570000);
  EXPECT_TRUE(helper_->calls.empty());
  EXPECT_EQ(helper_->GetReceiver()->GetRefreshTimerId(), 0u);
  helper_->SIPSetRegAutoRefresh(true);
  Advance(3570000);
  EXPECT_TRUE(helper_->calls.empty());  // the timer is gone until the next 200
  EXPECT_TRUE(registrar_.NothingWaiting());
}

// A registrar that grants less than was asked: the helper's own refresh reaches
// it before the granted time runs out, in the same registration.
TEST_F(ClientHelperTest, AutomaticRefreshReachesARealRegistrarBeforeTheGrantedExpiry) {
  if (!client_test::SippInstalled()) GTEST_SKIP() << "sipp (sip-tester) is not installed";
  // The registrar on this process's own address, at a port that no socket bound
  // to port 0 elsewhere can take before sipp binds it.
  const std::string registrar = ketrel_test::OwnLoopback();
  const int sipp_port = ketrel_test::FreePortOn(registrar);
  ASSERT_NE(sipp_port, 0);
  ASSERT_TRUE(helper_->SIPSetPeerRecvPort(sipp_port));
  client_test::Sipp sipp({"-sf", client_test::Scenario("uas_register_refresh.xml"), "-t", "u1",
                          "-m", "1", "-i", registrar, "-p", std::to_string(sipp_port),
                          "-timeout", "30s", "-timeout_error", "-nostdin", "-nd"});
  ASSERT_TRUE(sipp.started());
  ASSERT_EQ(helper_->SIPSessionInitialize(), 1);
  helper_->SIPSetRegAutoRefresh(true);
  // sipp listens once it has started; the REGISTER is repeated until then.
  const CString aor = client_test::Wide("alice@" + registrar);
  ASSERT_EQ(
      helper_->SIPRegister(aor, aor, client_test::Wide(registrar), 3600, nullptr, nullptr), 1);
  for (int round = 0; round < 20000 && helper_->GetReceiver()->GetRefreshTimerId() == 0; ++round) {
    clock_.Advance(5);  // the repeats of the REGISTER, should sipp start late
    Pump();
    usleep(1000);
  }
  ASSERT_EQ(helper_->GetReceiver()->GetRefreshTimerId(), TIMER_REG_REFRESH);
  helper_->calls.clear();
  Advance(60000);  // 90 s granted less the 30 s margin
  // The refresh goes out; on a slow machine the registrar's answer to it may already
  // have come back within the advance.
  ASSERT_FALSE(helper_->calls.empty());
  EXPECT_EQ(helper_->calls.front(), "OnSipRegAutoRefresh 1");
  const std::vector<std::string> after(helper_->calls.begin() + 1, helper_->calls.end());
  EXPECT_TRUE(after.empty() ||
              after == (std::vector<std::string>{"incoming 33", "OnSipResponseRegister"}))
      << ::testing::PrintToString(helper_->calls);
  EXPECT_EQ(sipp.Wait(), 0);
}

}  // namespace
