// SUBSCRIBE and REFER from a real peer (sipp, Debian package sip-tester) over
// loopback UDP: the application answers, then notifies in the dialog its
// answer made, and sipp checks that NOTIFY and answers it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "platform/base/utf.h"
#include "platform/net/winsock.h"
#include "platform/testing/data_path.h"
#include "platform/testing/temp_device_root.h"

namespace {

using ketrel_test::FreePortOn;
using ketrel_test::Sipp;

// One request to be played by sipp, with what the test needs to find it again in the client and to
// answer it.
struct Case {
  const char* scenario;
  // Call-ID and format must agree: "refer-%u" becomes "refer-1" for the single call that -m 1
  // allows.
  const char* call_id_format;  // sipp's Call-ID of call 1 is this with %u as 1
  const char* call_id;
  SIP_EVENT_TYPE event;
};

class SipClientSippEventsTest : public ::testing::TestWithParam<Case> {};

// The client has no event window here, so the test finds the request by polling its transaction
// state under a key worked out beforehand.
TEST_P(SipClientSippEventsTest, AnswerThenNotifyInTheNewDialog) {
  if (!ketrel_test::SippInstalled()) GTEST_SKIP() << "sipp (sip-tester) is not installed";
  const Case& c = GetParam();
  platform::testing::TempDeviceRoot root;
  const std::string address = ketrel_test::OwnLoopback();
  CSipClient client(nullptr);
  client.setLocalAddr(platform::CStringFromUtf8(address));
  client.SIPSetRecvPort(FreePortOn(address));
  // Clearing all the automatic actions leaves the request for the test to answer below.
  client.SIPSetAutoAction(0);
  ASSERT_TRUE(client.SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  ASSERT_TRUE(client.SIPAppendSupportedEvent(SIP_EVENT_TYPE_REFER, 60, 3600, nullptr));
  ASSERT_EQ(client.SIPSessionInitialize(), 1);

  const std::string scenario =
      platform::testing::DataPath(KETREL_PRESENCE_TEST_DATA, c.scenario);
  // With -timeout_error a run that passes 20 s ends in failure, so a missing or wrong NOTIFY shows
  // up in sipp.Wait().
  Sipp sipp({address + ":" + std::to_string(client.SIPGetRecvPort()), "-sf", scenario, "-m", "1",
             "-i", address, "-p", std::to_string(FreePortOn(address)), "-timeout", "20s",
             "-timeout_error", "-cid_str", c.call_id_format});
  ASSERT_TRUE(sipp.started());
  // A received request's transaction key is its Call-ID plus "s1", for example "subscribe-1s1"; it
  // can be predicted only because -cid_str fixes the Call-ID.
  const CString key = platform::CStringFromUtf8(std::string(c.call_id) + "s1");
  // State 0 means that no such transaction exists yet; 1000 rounds of 10 ms give up after about 10
  // s, before sipp's own timeout.
  for (int round = 0; round < 1000 && client.SIPGetTransactionState(key) == 0; ++round) {
    usleep(10000);  // guarded wait for the request's arrival
  }
  ASSERT_NE(client.SIPGetTransactionState(key), 0);
  CString dialog_key;
  if (c.event == SIP_EVENT_TYPE_PRESENCE) {
    // The answer creates the dialog and fills dialog_key, which the NOTIFY needs, so the two calls
    // can't change places.
    ASSERT_EQ(client.SIPResponseSUBSCRIBE(key, 200, 600, dialog_key, nullptr, nullptr, nullptr), 1);
  } else {
    ASSERT_EQ(client.SIPResponseREFER(key, 202, dialog_key, nullptr, nullptr), 1);
  }
  ASSERT_FALSE(dialog_key.IsEmpty());
  // A result of 1 covers only the client's side; whether the NOTIFY was right is told by sipp's
  // exit code.
  EXPECT_EQ(client.SIPNotifyEvent(dialog_key, c.event, SIP_EVENT_STATE_ACTIVE,
                                  SIP_EVENT_REASON_UNKNOWN, 600, nullptr, u"message/sipfrag",
                                  u"SIP/2.0 100 Trying"),
            1);
  EXPECT_EQ(sipp.Wait(), 0);
  // The session stays up until sipp has exited, so that sipp's answer to the NOTIFY still finds
  // it.
  client.SIPSessionDestroy();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SipClientSippEventsTest,
    ::testing::Values(Case{"uac_subscribe.xml", "subscribe-%u", "subscribe-1", SIP_EVENT_TYPE_PRESENCE},
                      Case{"uac_refer.xml", "refer-%u", "refer-1", SIP_EVENT_TYPE_REFER}));

TEST(SipClientSippPublishTest, PublishRefreshReachesARealPeer) {
  if (!ketrel_test::SippInstalled()) GTEST_SKIP() << "sipp (sip-tester) is not installed";
  platform::testing::TempDeviceRoot root;
  const std::string address = ketrel_test::OwnLoopback();
  const CString host = platform::CStringFromUtf8(address);
  // Picked before sipp starts because both sides need it: the client as its peer's port, sipp as
  // its listening port.
  const int sipp_port = FreePortOn(address);
  CSipClient client(nullptr);
  client.setLocalAddr(host);
  client.SIPSetRecvPort(FreePortOn(address));
  client.SIPSetPeerRecvPort(sipp_port);
  ASSERT_TRUE(client.SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  ASSERT_EQ(client.SIPSessionInitialize(), 1);
  Sipp sipp({"-sf", platform::testing::DataPath(KETREL_PRESENCE_TEST_DATA, "uas_publish.xml"), "-m", "1", "-i",
             address, "-p", std::to_string(sipp_port), "-timeout", "20s", "-timeout_error"});
  ASSERT_TRUE(sipp.started());
  // sipp listens once it has started; the PUBLISH is retransmitted until then.
  const CString bob = platform::CStringFromUtf8("sip:bob@" + address);
  // The "etag-1" argument names an earlier publication, which makes this PUBLISH a refresh.
  ASSERT_EQ(client.SIPPublish(bob, u"<" + bob + u">", SIP_EVENT_TYPE_PRESENCE, 60, u"etag-1",
                              host, nullptr, nullptr),
            1);
  EXPECT_EQ(sipp.Wait(), 0);
  client.SIPSessionDestroy();
}

}  // namespace
