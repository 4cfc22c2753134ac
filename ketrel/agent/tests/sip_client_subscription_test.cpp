// Subscriptions on the wire with raw peers on loopback: the subscriber's dialog
// takes its route set from the SUBSCRIBE's 2xx, so refreshes and the
// unsubscribe go through the proxy that record-routed it; a subscription this
// side serves that is left to expire (on the test's clock) is ended with a
// terminating NOTIFY, the application is told, and the dialog is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/tests/client_test_support.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "platform/testing/temp_device_root.h"

namespace client_test {
namespace {

// The next datagram `peer` receives whose first line starts with `start`
// (others, such as repeats, are passed over); "" when none comes.
std::string NextStarting(RawUdpPeer& peer, const std::string& start) {
  for (;;) {
    const std::string text = peer.Receive();
    if (text.empty() || text.rfind(start, 0) == 0) return text;
  }
}

// The answer `code` to `request` from a peer on `port` (its Contact), sent
// back to the request's sender; the To gets "peer1" as tag when it has none.
void Answer(RawUdpPeer& peer, const std::string& request, int code,
            const std::string& extra = "") {
  std::string to = HeaderValue(request, "To");
  if (to.find(";tag=") == std::string::npos) to += ";tag=peer1";
  peer.Reply("SIP/2.0 " + std::to_string(code) + " Answer\r\nVia: " +
             HeaderValue(request, "Via") + "\r\nFrom: " + HeaderValue(request, "From") +
             "\r\nTo: " + to + "\r\nCall-ID: " + HeaderValue(request, "Call-ID") +
             "\r\nCSeq: " + HeaderValue(request, "CSeq") + "\r\nContact: <sip:peer@" +
             OwnLoopback() + ":" + std::to_string(peer.port()) + ">\r\n" + extra +
             "Content-Length: 0\r\n\r\n");
}

class SubscriptionTest : public ::testing::Test {
 protected:
  void TearDown() override { clock_.Stop(client_); }

  void Start() {
    client_ = std::make_unique<CSipClient>(window_.handle());
    client_->setLoggingEnv(u"\\logs", 5, 2);
    ASSERT_TRUE(client_->setLocalAddr(Wide(OwnLoopback())));
    ASSERT_TRUE(client_->SIPSetRecvPort(FreePort()));
    ASSERT_TRUE(client_->SIPSetPeerRecvPort(peer_.port()));
    ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
    ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  }

  ClientClock clock_;
  platform::testing::TempDeviceRoot root_;
  EventWindow window_;
  RawUdpPeer peer_;
  std::unique_ptr<CSipClient> client_;
};

// The notifier's proxy record-routes the SUBSCRIBE only: its 2xx carries the
// Record-Route, the NOTIFY that follows comes straight from the notifier
// without one. The refresh and the unsubscribe go to the proxy, with its
// Route and the notifier's Contact as Request-URI; nothing reaches the
// notifier directly.
TEST_F(SubscriptionTest, RefreshAndUnsubscribeFollowTheRouteSetOfThe2xx) {
  RawUdpPeer proxy;
  ASSERT_NO_FATAL_FAILURE(Start());
  const CString target = Wide("sip:bob@" + OwnLoopback());
  ASSERT_EQ(client_->SIPSubscribe(target, u"<" + target + u">", SIP_EVENT_TYPE_PRESENCE, 60,
                                  Wide(OwnLoopback()), nullptr, nullptr, nullptr),
            1);
  const std::string subscribe = NextStarting(peer_, "SUBSCRIBE ");
  ASSERT_FALSE(subscribe.empty());
  const std::string route = "<sip:" + OwnLoopback() + ":" + std::to_string(proxy.port()) + ";lr>";
  Answer(peer_, subscribe, 200, "Record-Route: " + route + "\r\nExpires: 60\r\n");
  SIP_EVENT_MESSAGE* accepted = window_.WaitFor(SIP_EVENT_RESPONSE_SUBSCRIBE);
  ASSERT_NE(accepted, nullptr);
  EXPECT_EQ(accepted->status, 200);
  ASSERT_TRUE(accepted->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  const CString dialog_key = accepted->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_SUBSCRIBE, accepted);

  const std::string from = HeaderValue(subscribe, "From");
  peer_.SendTo(client_->SIPGetRecvPort(),
               "NOTIFY sip:alice@" + OwnLoopback() + " SIP/2.0\r\nVia: SIP/2.0/UDP " +
                   OwnLoopback() + ":" + std::to_string(peer_.port()) +
                   ";branch=z9hG4bKnotify1\r\nMax-Forwards: 70\r\nFrom: <sip:bob@" +
                   OwnLoopback() + ">;tag=peer1\r\nTo: " + from +
                   "\r\nCall-ID: " + HeaderValue(subscribe, "Call-ID") +
                   "\r\nCSeq: 1 NOTIFY\r\nEvent: presence\r\n"
                   "Subscription-State: active;expires=60\r\nContact: <sip:peer@" +
                   OwnLoopback() + ":" + std::to_string(peer_.port()) +
                   ">\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(FirstLine(NextStarting(peer_, "SIP/2.0 ")), "SIP/2.0 200 OK");

  const std::string contact = "sip:peer@" + OwnLoopback() + ":" + std::to_string(peer_.port());
  for (const int expires : {60, 0}) {
    SCOPED_TRACE(expires);
    ASSERT_EQ(client_->SIPSubscribe(dialog_key, SIP_EVENT_TYPE_PRESENCE, expires, nullptr, nullptr,
                                    nullptr),
              1);
    const std::string request = NextStarting(proxy, "SUBSCRIBE ");
    ASSERT_FALSE(request.empty());
    EXPECT_EQ(FirstLine(request), "SUBSCRIBE " + contact + " SIP/2.0");
    EXPECT_EQ(HeaderValue(request, "Route"), route);
    EXPECT_EQ(HeaderValue(request, "Expires"), std::to_string(expires));
    Answer(proxy, request, 200, "Expires: " + std::to_string(expires) + "\r\n");
  }
  EXPECT_TRUE(peer_.NothingWaiting());
}

// A subscription this side serves and nobody refreshes ends when its time is
// up: the terminating NOTIFY (reason "timeout") goes to the subscriber, the
// application gets event 40 with 408 and the dialog key, and a SUBSCRIBE
// that still names the dialog is answered 481 without reaching the
// application.
TEST_F(SubscriptionTest, AServedSubscriptionLeftToExpireIsEndedAndItsDialogIsGone) {
  clock_.Install();
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string head = "SUBSCRIBE sip:alice@" + OwnLoopback() + " SIP/2.0\r\nVia: SIP/2.0/UDP " +
                           OwnLoopback() + ":" + std::to_string(peer_.port()) + ";branch=z9hG4bKsub";
  const std::string rest = "\r\nMax-Forwards: 70\r\nFrom: <sip:bob@" + OwnLoopback() +
                           ">;tag=peer1\r\nCall-ID: expiring-1\r\nEvent: presence\r\nContact: <sip:bob@" +
                           OwnLoopback() + ":" + std::to_string(peer_.port()) + ">\r\n";
  peer_.SendTo(client_->SIPGetRecvPort(), head + "1" + rest + "To: <sip:alice@" + OwnLoopback() +
                                              ">\r\nCSeq: 1 SUBSCRIBE\r\nExpires: 60\r\n"
                                              "Content-Length: 0\r\n\r\n");
  SIP_EVENT_MESSAGE* request = window_.WaitFor(SIP_EVENT_REQUEST_SUBSCRIBE);
  ASSERT_NE(request, nullptr);
  const CString transaction = request->transactionId;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_SUBSCRIBE, request);
  CString dialog_key;
  ASSERT_EQ(client_->SIPResponseSUBSCRIBE(transaction, 200, 60, dialog_key, nullptr, nullptr,
                                          nullptr),
            1);
  const std::string accepted = NextStarting(peer_, "SIP/2.0 200 ");
  ASSERT_FALSE(accepted.empty());
  const std::string to = HeaderValue(accepted, "To");
  ASSERT_EQ(client_->SIPNotifyEvent(dialog_key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_ACTIVE,
                                    SIP_EVENT_REASON_UNKNOWN, 60, nullptr, u"text/plain", u"open"),
            1);
  const std::string notify = NextStarting(peer_, "NOTIFY ");
  EXPECT_EQ(HeaderValue(notify, "Subscription-State"), "active;expires=60");
  Answer(peer_, notify, 200);
  SIP_EVENT_MESSAGE* answered = window_.WaitFor(SIP_EVENT_RESPONSE_NOTIFY);
  ASSERT_NE(answered, nullptr);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_NOTIFY, answered);

  // Nothing ends before the time is up (60 s and the grace of 5 s).
  clock_.Advance(60000);
  EXPECT_TRUE(peer_.NothingWaiting());
  clock_.Advance(6000);
  const std::string ended = NextStarting(peer_, "NOTIFY ");
  ASSERT_FALSE(ended.empty());
  EXPECT_EQ(HeaderValue(ended, "Subscription-State"), "terminated;reason=timeout");
  EXPECT_EQ(HeaderValue(ended, "Call-ID"), "expiring-1");
  Answer(peer_, ended, 200);
  SIP_EVENT_MESSAGE* told = window_.WaitFor(SIP_EVENT_ERROR);
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->status, 408);
  ASSERT_TRUE(told->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  EXPECT_EQ(told->tag, dialog_key);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_ERROR, told);

  peer_.SendTo(client_->SIPGetRecvPort(), head + "2" + rest + "To: " + to +
                                              "\r\nCSeq: 2 SUBSCRIBE\r\nExpires: 60\r\n"
                                              "Content-Length: 0\r\n\r\n");
  const std::string refused = NextStarting(peer_, "SIP/2.0 ");
  EXPECT_EQ(refused.rfind("SIP/2.0 481 ", 0), 0u) << refused;
  EXPECT_EQ(HeaderValue(refused, "CSeq"), "2 SUBSCRIBE");
  window_.Pump();
  const std::vector<int>& seen = window_.Seen();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), SIP_EVENT_REQUEST_SUBSCRIBE), 1);
}

}  // namespace
}  // namespace client_test
