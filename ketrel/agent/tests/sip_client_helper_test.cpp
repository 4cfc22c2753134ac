// The client helper's hidden window: events posted to it reach the handler of
// their type and are freed; a 200 to REGISTER arms the refresh timer, which
// re-registers on the manual clock.
#include "ketrel/agent/sip_client_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/sip_event_receiver.h"
#include "ketrel/agent/sip_param.h"
#include "ketrel/agent/tests/transactions_test_support.h"
#include "ketrel/message/sip_contact.h"
#include "platform/base/time.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/window_api.h"

namespace {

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

  void setAppHandle(HWND window) override { app_window = window; }
  int ClientSessionInitialize() override { return 1; }
  int ClientSessionDestroy() override { return 1; }
  bool IsRegAutoRefresh() override { return auto_refresh; }
  void SetRegAutoRefresh(bool on) override { auto_refresh = on; }
  int GetRefreshMargin() override { return 30; }
  CSipParam* GetStoredRegister() override { return stored_register ? &kept : nullptr; }
  void SetRefreshing(bool on) override { refreshing = on; }
  int SIPRegister(const WCHAR* from_address, const WCHAR* to_address, const WCHAR* dest_host,
                  int expires, const WCHAR* contact, CString* call_id) override {
    std::string call = "SIPRegister " + ketrel_test::Narrow(from_address) + " " +
                       ketrel_test::Narrow(to_address) + " " + ketrel_test::Narrow(dest_host) +
                       " " + std::to_string(expires) + " " +
                       (contact != nullptr ? ketrel_test::Narrow(contact) : "(own)") +
                       (refreshing ? " refreshing" : "") + (call_id != nullptr ? " id" : "");
    calls.push_back(call);
    return 1;
  }

  std::vector<std::string> calls;
  int incoming_result = 0;
  HWND app_window = nullptr;
  bool auto_refresh = false;
  bool refreshing = false;
  bool stored_register = true;
  CSipParam kept;
  CSipParam* refreshed_param = nullptr;
};

class ClientHelperTest : public ::testing::Test {
 protected:
  ClientHelperTest() {
    platform::SetClockForTesting(&clock_);
    helper_.kept.method = SIP_METHOD_REGISTER;
    helper_.kept.fromAddress = u"alice@atlanta.com";
    helper_.kept.toAddress = u"alice@atlanta.com";
    helper_.kept.destHost = u"192.0.2.7";
    helper_.kept.expires = 3600;
  }
  ~ClientHelperTest() override {
    helper_.SIPSessionDestroy();
    platform::SetClockForTesting(nullptr);
  }

  HWND Window() { return helper_.GetReceiver()->GetSafeHwnd(); }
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

  platform::testing::TempDeviceRoot root_;
  platform::ManualClock clock_;
  RecordingHelper helper_;
};

TEST_F(ClientHelperTest, SessionStartCreatesTheHiddenReceiverWindowAsEventWindow) {
  EXPECT_EQ(helper_.SIPSessionInitialize(), 1);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(helper_.app_window, Window());
  WCHAR title[32] = {};
  GetWindowTextW(Window(), title, 32);
  EXPECT_EQ(CString(title), CString(u"SipEventReceiver"));
  EXPECT_FALSE(IsWindowVisible(Window()));
  const HWND first = Window();
  EXPECT_EQ(helper_.SIPSessionInitialize(), 1);  // the window exists already
  EXPECT_EQ(Window(), first);
}

TEST_F(ClientHelperTest, EachEventTypeReachesItsHandlerAfterTheIncomingHook) {
  ASSERT_EQ(helper_.SIPSessionInitialize(), 1);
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
    helper_.calls.clear();
    Deliver(row.type);
    std::vector<std::string> expected{"incoming " + std::to_string(row.type)};
    if (row.handler != nullptr) expected.push_back(row.handler);
    EXPECT_EQ(helper_.calls, expected) << "type " << row.type;
  }
}

TEST_F(ClientHelperTest, NonZeroIncomingHookStopsTheDispatch) {
  ASSERT_EQ(helper_.SIPSessionInitialize(), 1);
  helper_.incoming_result = 1;
  Deliver(SIP_EVENT_RESPONSE_INFO);
  EXPECT_EQ(helper_.calls, (std::vector<std::string>{"incoming 38"}));
}

TEST_F(ClientHelperTest, ReceiverWithoutOwnerFreesTheRecordAndMakesNoWindow) {
  CSipEventReceiver receiver(nullptr);
  EXPECT_FALSE(receiver.Create());
  auto* record = new SIP_EVENT_MESSAGE();
  record->eventId = new CString(u"x");
  EXPECT_EQ(receiver.OnSipEvent(20, reinterpret_cast<LPARAM>(record)), -1);
}

TEST_F(ClientHelperTest, RegisterOkArmsTheRefreshTimerAtExpiryLessMargin) {
  struct Row {
    int expires;
    uint64_t seconds;
  };
  const Row rows[] = {{3600, 3570}, {40, 30}, {61, 31}, {10, 30}};
  ASSERT_EQ(helper_.SIPSessionInitialize(), 1);
  helper_.SIPSetRegAutoRefresh(true);
  EXPECT_TRUE(helper_.SIPGetRegAutoRefresh());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expires);
    helper_.kept.expires = row.expires;
    Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);
    EXPECT_EQ(helper_.GetReceiver()->GetRefreshTimerId(), TIMER_REG_REFRESH);
    helper_.calls.clear();
    clock_.Advance(row.seconds * 1000 - 1);
    Pump();
    EXPECT_TRUE(helper_.calls.empty());
    clock_.Advance(1);
    Pump();
    EXPECT_EQ(helper_.calls,
              (std::vector<std::string>{"SIPRegister alice@atlanta.com alice@atlanta.com 192.0.2.7 " +
                                            std::to_string(row.expires) + " (own) refreshing",
                                        "OnSipRegAutoRefresh 1"}));
    EXPECT_FALSE(helper_.refreshing);
    EXPECT_EQ(helper_.refreshed_param, &helper_.kept);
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
  ASSERT_EQ(helper_.SIPSessionInitialize(), 1);
  helper_.SIPSetRegAutoRefresh(true);
  helper_.kept.expires = 3600;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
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
    helper_.calls.clear();
    clock_.Advance(row.seconds * 1000 - 1);
    Pump();
    EXPECT_TRUE(helper_.calls.empty());
    clock_.Advance(1);
    Pump();
    ASSERT_FALSE(helper_.calls.empty());
    EXPECT_EQ(helper_.calls[0].rfind("SIPRegister ", 0), 0u);
  }
}

TEST_F(ClientHelperTest, RefreshUsesTheKeptContactWhenTheRecordHasOne) {
  ASSERT_EQ(helper_.SIPSessionInitialize(), 1);
  helper_.auto_refresh = true;
  helper_.kept.hasContact = true;
  helper_.kept.contact = u"<sip:alice@192.0.2.1;transport=tcp>";
  helper_.kept.expires = 100;
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);
  helper_.calls.clear();
  clock_.Advance(70000);
  Pump();
  ASSERT_FALSE(helper_.calls.empty());
  EXPECT_EQ(helper_.calls[0],
            "SIPRegister alice@atlanta.com alice@atlanta.com 192.0.2.7 100 "
            "<sip:alice@192.0.2.1;transport=tcp> refreshing");
}

TEST_F(ClientHelperTest, NoTimerWithoutAutoRefreshContactOrSuccess) {
  ASSERT_EQ(helper_.SIPSessionInitialize(), 1);
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);  // auto-refresh off
  EXPECT_EQ(helper_.GetReceiver()->GetRefreshTimerId(), 0u);
  helper_.auto_refresh = true;
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, false);  // no contact
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 401, true);   // not a success
  EXPECT_EQ(helper_.GetReceiver()->GetRefreshTimerId(), 0u);
  helper_.stored_register = false;
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);  // nothing kept to refresh
  EXPECT_EQ(helper_.GetReceiver()->GetRefreshTimerId(), 0u);
}

TEST_F(ClientHelperTest, TickFindingAutoRefreshOffStopsTheTimer) {
  ASSERT_EQ(helper_.SIPSessionInitialize(), 1);
  helper_.auto_refresh = true;
  Deliver(SIP_EVENT_RESPONSE_REGISTER, 200, true);
  ASSERT_EQ(helper_.GetReceiver()->GetRefreshTimerId(), TIMER_REG_REFRESH);
  helper_.auto_refresh = false;
  helper_.calls.clear();
  clock_.Advance(3570000);
  Pump();
  EXPECT_TRUE(helper_.calls.empty());
  EXPECT_EQ(helper_.GetReceiver()->GetRefreshTimerId(), 0u);
  helper_.auto_refresh = true;
  clock_.Advance(3570000);
  Pump();
  EXPECT_TRUE(helper_.calls.empty());  // the timer is gone until the next 200
}

}  // namespace
