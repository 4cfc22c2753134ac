// The client against a real peer (sipp) over loopback UDP and TCP: registering
// with a Digest challenge, a call placed and one received, a ringing call
// cancelled, OPTIONS and MESSAGE both ways; with the events the application's
// window receives in each.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <string>

#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/tests/client_test_support.h"
#include "ketrel/message/sdp_body.h"
#include "ketrel/message/sip_authentication.h"
#include "platform/base/errors.h"
#include "platform/testing/temp_device_root.h"

namespace client_test {
namespace {

// An offer only: no media is sent to its address.
constexpr char kSdp[] =
    "v=0\r\no=alice 2890844526 2890844526 IN IP4 127.0.0.1\r\ns=-\r\n"
    "c=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio 49170 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

// One client and sipp on free ports of a loopback address of the test's own,
// and the client's event window; the parameter is sipp's transport ("u1" UDP,
// "t1" TCP).
class ClientSippTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!SippInstalled()) GTEST_SKIP() << "sipp (sip-tester) is not installed";
    port_ = ketrel_test::FreePortOn(address_);
    sipp_port_ = ketrel_test::FreePortOn(address_);
    ASSERT_NE(port_, 0);
    ASSERT_NE(sipp_port_, 0);
    client_ = std::make_unique<CSipClient>(window_.handle());
    client_->setLoggingEnv(u"\\logs", 5, 2);
    ASSERT_TRUE(client_->setLocalAddr(host_));
    ASSERT_TRUE(client_->SIPSetRecvPort(port_));
    ASSERT_TRUE(client_->SIPSetPeerRecvPort(sipp_port_));
    client_->SIPSetClientTransportType(Tcp() ? SIP_TRANSPORT_TCP : SIP_TRANSPORT_UDP);
    ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  }

  void TearDown() override {
    if (client_ != nullptr) client_->SIPSessionDestroy();
    client_.reset();
    // The library's log tells what went over the wire when a test fails.
    if (HasFailure()) std::cerr << ReadLogs(root_.path() + "/logs") << std::endl;
  }

  bool Tcp() const { return std::string(GetParam()) == "t1"; }

  std::vector<std::string> Arguments(const std::string& scenario) {
    return SippArguments(scenario, address_, port_, GetParam(), sipp_port_);
  }

  // Waits for the event of `type` with `status`, passing over earlier ones of
  // that type with another status (a 100 before the 180). The caller frees the
  // record; null when none came.
  SIP_EVENT_MESSAGE* WaitForStatus(int type, int status) {
    while (SIP_EVENT_MESSAGE* record = window_.WaitFor(type)) {
      if (record->status == status) return record;
      CSipClient::SIPFreeEventMessage(type, record);
    }
    std::string seen;
    for (int each : window_.Seen()) seen += " " + std::to_string(each);
    ADD_FAILURE() << "no event " << type << " with status " << status << "; seen:" << seen;
    return nullptr;
  }

  // The text `user`@address.
  CString At(const std::string& user) const { return Wide(user + "@" + address_); }

  // Whether sipp has bound its address and port (UDP) or listens on them
  // (TCP), as the kernel's socket tables say.
  bool SippBound() const {
    char local_hex[16];
    snprintf(local_hex, sizeof(local_hex), "%08X:%04X", LocalAddressHex(), sipp_port_);
    std::ifstream table(Tcp() ? "/proc/net/tcp" : "/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (local == local_hex && (!Tcp() || state == "0A")) return true;
    }
    return false;
  }

  // The address as the kernel's socket tables write it (host byte order of
  // the bytes in network order).
  unsigned LocalAddressHex() const {
    in_addr address{};
    inet_pton(AF_INET, address_.c_str(), &address);
    return address.s_addr;
  }

  // INVITE to bob at sipp once sipp has bound its port (an INVITE before that is
  // lost and only its retransmission would reach sipp), sent again while sipp's
  // TCP side does not accept yet; 1 once sent. `call_id` (when given) gets the
  // call's Call-ID.
  int InviteBob(CSdpBody* sdp, CString* call_id = nullptr) {
    for (int i = 0; i < 2000 && !SippBound(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int sent = 0;
    for (int attempt = 0; attempt < 200 && sent == 0; ++attempt) {
      sent = client_->SIPInviteCall(At("bob"), u"Bob", host_, sdp, 0, call_id);
      if (sent == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sent;
  }

  bool Expect(int type, int status) {
    SIP_EVENT_MESSAGE* record = WaitForStatus(type, status);
    CSipClient::SIPFreeEventMessage(type, record);
    return record != nullptr;
  }

  const std::string address_ = ketrel_test::OwnLoopback();
  const CString host_ = Wide(address_);
  platform::testing::TempDeviceRoot root_;
  EventWindow window_;
  std::unique_ptr<CSipClient> client_;
  int port_ = 0;
  int sipp_port_ = 0;
};

TEST_P(ClientSippTest, RegistersAfterADigestChallenge) {
  Sipp sipp(Arguments("uas_register_digest.xml"));
  ASSERT_TRUE(sipp.started());
  CString call_id;
  // sipp's TCP side listens once it runs; a first REGISTER that finds no
  // listener is simply sent again.
  int sent = 0;
  for (int attempt = 0; attempt < 200 && sent == 0; ++attempt) {
    sent = client_->SIPRegister(At("alice"), At("alice"), host_, 3600,
                                nullptr, &call_id);
    if (sent == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sent, 1);
  SIP_EVENT_MESSAGE* challenge = window_.WaitFor(SIP_EVENT_RESPONSE_REGISTER);
  ASSERT_NE(challenge, nullptr);
  EXPECT_EQ(challenge->status, 401);
  EXPECT_EQ(Narrow(challenge->callId), Narrow(call_id));
  ASSERT_NE(challenge->authentication, nullptr);
  EXPECT_EQ(Narrow(challenge->authentication->realm), "loopback.test");
  CString uri;
  uri.Format(u"sip:%s:%d", static_cast<const WCHAR*>(host_), sipp_port_);
  const CString credentials = challenge->authentication->credentials(
      u"alice", u"secret", u"REGISTER", uri, nullptr, nullptr);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_REGISTER, challenge);
  ASSERT_FALSE(credentials.IsEmpty());

  client_->SIPAppendHeader(u"Authorization", credentials, SIP_METHOD_REGISTER);
  CString second_call_id;
  ASSERT_EQ(client_->SIPRegister(At("alice"), At("alice"), host_, 3600,
                                 nullptr, &second_call_id),
            1);
  EXPECT_EQ(Narrow(second_call_id), Narrow(call_id));
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_REGISTER, 200));
  EXPECT_EQ(sipp.Wait(), 0);
}

TEST_P(ClientSippTest, PlacesACallThatIsAnsweredAndEndsIt) {
  Sipp sipp(Arguments("uas_call.xml"));
  ASSERT_TRUE(sipp.started());
  CSdpBody sdp(Wide(kSdp));
  CString call_id;
  ASSERT_EQ(InviteBob(&sdp, &call_id), 1);
  ASSERT_TRUE(Expect(SIP_EVENT_INVITE_INFO, 180));
  SIP_EVENT_MESSAGE* answered = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
  ASSERT_NE(answered, nullptr);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(Narrow(answered->callId), Narrow(call_id));
  EXPECT_TRUE(answered->isValid(SIP_EVENT_FIELD_SDP));
  ASSERT_TRUE(answered->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  const CString dialog_key = answered->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, answered);

  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_BYE, 200));
  EXPECT_EQ(sipp.Wait(), 0);
}

// Datagrams lost on the way (a relay loses the first INVITE and the first
// 200): the client repeats its INVITE until sipp takes one, sipp repeats its
// 200 until the ACK, and the call still ends with BYE.
TEST_P(ClientSippTest, PlacesACallOverALossyWay) {
  if (Tcp()) GTEST_SKIP() << "a stream loses nothing";
  UdpRelay lossy(address_, port_, sipp_port_, "INVITE ", "SIP/2.0 200 ");
  ASSERT_NE(lossy.port(), 0);
  client_->SIPSessionDestroy();
  ASSERT_TRUE(client_->SIPSetPeerRecvPort(lossy.port()));
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  Sipp sipp(Arguments("uas_call.xml"));
  ASSERT_TRUE(sipp.started());
  CSdpBody sdp(Wide(kSdp));
  ASSERT_EQ(InviteBob(&sdp), 1);
  SIP_EVENT_MESSAGE* answered = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
  ASSERT_NE(answered, nullptr);
  EXPECT_EQ(answered->status, 200);
  ASSERT_TRUE(answered->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  const CString dialog_key = answered->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, answered);
  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_BYE, 200));
  EXPECT_EQ(sipp.Wait(), 0);

  auto count = [](const std::vector<std::string>& texts, const std::string& start) {
    int n = 0;
    for (const std::string& text : texts) n += text.rfind(start, 0) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_GE(count(lossy.FromClientAll(), "INVITE "), 2);
  EXPECT_GE(count(lossy.FromPeerAll(), "SIP/2.0 200 "), 2);
}

TEST_P(ClientSippTest, AnswersACallAndSeesItsAckAndBye) {
  Sipp sipp(Arguments("uac_call.xml"));
  ASSERT_TRUE(sipp.started());
  SIP_EVENT_MESSAGE* invite = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
  ASSERT_NE(invite, nullptr);
  EXPECT_EQ(invite->status, 0);
  EXPECT_TRUE(invite->isRequest);
  EXPECT_TRUE(invite->isValid(SIP_EVENT_FIELD_SDP));
  const CString key = invite->transactionId;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, invite);

  CSdpBody sdp(Wide(kSdp));
  ASSERT_EQ(client_->SIPResponseCall(key, 200, &sdp), 1);
  SIP_EVENT_MESSAGE* ack = window_.WaitFor(SIP_EVENT_INVITE_ACK);
  ASSERT_NE(ack, nullptr);
  EXPECT_EQ(ack->method, SIP_METHOD_ACK);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_ACK, ack);
  SIP_EVENT_MESSAGE* bye = window_.WaitFor(SIP_EVENT_REQUEST_BYE);
  ASSERT_NE(bye, nullptr);
  EXPECT_TRUE(bye->isRequest);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_BYE, bye);
  EXPECT_EQ(sipp.Wait(), 0);
}

TEST_P(ClientSippTest, CancelsARingingCall) {
  Sipp sipp(Arguments("uas_cancel.xml"));
  ASSERT_TRUE(sipp.started());
  CString call_id;
  int sent = 0;
  for (int attempt = 0; attempt < 200 && sent == 0; ++attempt) {
    sent = client_->SIPInviteCall(At("bob"), nullptr, host_, nullptr, 0, &call_id);
    if (sent == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sent, 1);
  const CString key = call_id + u"c1";
  ASSERT_TRUE(Expect(SIP_EVENT_INVITE_INFO, 180));
  EXPECT_EQ(client_->SIPGetTransactionState(key), TRANSACTION_STATE_PROCEEDING);

  ASSERT_EQ(client_->SIPCancelCall(key), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_CANCEL, 200));
  // The 487 that ends the INVITE is acknowledged by the library and posts no
  // event of its own; sipp ends once it has the ACK.
  EXPECT_EQ(sipp.Wait(), 0);
  EXPECT_TRUE(CSipClient::isEndTransactionState(client_->SIPGetTransactionState(key)));
  // A cancelled INVITE cannot be cancelled again.
  EXPECT_EQ(client_->SIPCancelCall(key), 0);
}

TEST_P(ClientSippTest, SendsOptionsAndMessage) {
  // The application asks to see the 2xx of its MESSAGE too.
  client_->SIPSessionDestroy();
  client_->SIPSetAutoAction(0x0FFFFFFF & ~0x20);
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  // Each request has a Call-ID of its own: one sipp run per request.
  auto sipp = std::make_unique<Sipp>(Arguments("uas_options.xml"));
  ASSERT_TRUE(sipp->started());
  CString options_id;
  int sent = 0;
  for (int attempt = 0; attempt < 200 && sent == 0; ++attempt) {
    sent = client_->SIPRequestOPTIONS(At("bob"), nullptr, host_, &options_id);
    if (sent == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sent, 1);
  SIP_EVENT_MESSAGE* options = window_.WaitFor(SIP_EVENT_RESPONSE_OPTIONS);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->status, 200);
  EXPECT_EQ(Narrow(options->callId), Narrow(options_id));
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_OPTIONS, options);
  EXPECT_EQ(sipp->Wait(), 0);

  sipp = std::make_unique<Sipp>(Arguments("uas_message.xml"));
  ASSERT_TRUE(sipp->started());
  CString message_id;
  sent = 0;
  for (int attempt = 0; attempt < 200 && sent == 0; ++attempt) {
    sent = client_->SIPSendMessage(At("bob"), nullptr, host_, nullptr,
                                   u"hello from the client", &message_id);
    if (sent == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sent, 1);
  SIP_EVENT_MESSAGE* answer = WaitForStatus(SIP_EVENT_RESPONSE_MESSAGE, 200);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(Narrow(answer->callId), Narrow(message_id));
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_MESSAGE, answer);
  EXPECT_EQ(sipp->Wait(), 0);
}

TEST_P(ClientSippTest, AnswersOptionsAndReceivesMessage) {
  // The application answers OPTIONS itself.
  client_->SIPSessionDestroy();
  client_->SIPSetAutoAction(0x0FFFFFFF & ~0x1);
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  Sipp sipp(Arguments("uac_options_message.xml"));
  ASSERT_TRUE(sipp.started());
  SIP_EVENT_MESSAGE* options = window_.WaitFor(SIP_EVENT_REQUEST_OPTIONS);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->status, 0);
  const CString key = options->transactionId;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_OPTIONS, options);
  CSdpBody sdp(Wide(kSdp));
  ASSERT_EQ(client_->SIPResponseOPTIONS(key, &sdp), 1);

  SIP_EVENT_MESSAGE* message = window_.WaitFor(SIP_EVENT_RECEIVED_MESSAGE);
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(message->isValid(SIP_EVENT_FIELD_TEXT));
  EXPECT_NE(Narrow(*static_cast<CString*>(message->body)).find("hello from sipp"),
            std::string::npos);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RECEIVED_MESSAGE, message);
  EXPECT_EQ(sipp.Wait(), 0);
}

// The callee's 200 carries a Record-Route naming a proxy (the test's relay)
// with a quoted display name holding a comma: the ACK, a re-INVITE, its ACK and the BYE all go to the proxy, each with the
// Route, the callee's Contact as Request-URI (the new one its answer to the
// re-INVITE names) and the next CSeq (sipp checks each on its side; the
// relay's record is checked here).
TEST_P(ClientSippTest, RequestsInsideACallGoThroughTheRecordRoutingProxy) {
  if (Tcp()) GTEST_SKIP() << "the relay is a datagram proxy";
  UdpRelay proxy(address_, port_, sipp_port_);
  ASSERT_NE(proxy.port(), 0);
  std::vector<std::string> arguments = Arguments("uas_reinvite_routed.xml");
  arguments.insert(arguments.end(), {"-key", "proxy_port", std::to_string(proxy.port())});
  Sipp sipp(arguments);
  ASSERT_TRUE(sipp.started());
  CSdpBody sdp(Wide(kSdp));
  ASSERT_EQ(InviteBob(&sdp), 1);
  SIP_EVENT_MESSAGE* answered = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
  ASSERT_NE(answered, nullptr);
  ASSERT_TRUE(answered->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  const CString dialog_key = answered->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, answered);

  ASSERT_EQ(client_->SIPUpdateCall(dialog_key, &sdp, 0), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_INVITE_SUCCESS, 200));
  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_BYE, 200));
  EXPECT_EQ(sipp.Wait(), 0);

  const std::string route =
      "\"record, route\" <sip:" + address_ + ":" + std::to_string(proxy.port()) + ";lr>";
  const std::string target = "sip:callee@" + address_ + ":" + std::to_string(sipp_port_);
  const std::string moved = "sip:moved@" + address_ + ":" + std::to_string(sipp_port_);
  std::vector<std::string> seen;
  for (const std::string& text : proxy.FromClient()) {
    const std::string line = FirstLine(text);
    // Repeated ACKs (sipp repeats its 200 until one arrives) count once.
    if (!seen.empty() && seen.back() == line) continue;
    seen.push_back(line);
    EXPECT_EQ(HeaderValue(text, "Route"), route) << line;
  }
  const std::vector<std::string> expected = {
      "ACK " + target + " SIP/2.0", "INVITE " + target + " SIP/2.0", "ACK " + moved + " SIP/2.0",
      "BYE " + moved + " SIP/2.0"};
  EXPECT_EQ(seen, expected);
}

// The caller's INVITE carries a Record-Route: this side answers it and a
// re-INVITE in the dialog (sipp checks the CSeq and the unchanged To tag),
// and its BYE goes through the proxy with the Route and the Contact of the
// re-INVITE as Request-URI.
TEST_P(ClientSippTest, AnsweredCallAndItsReInviteEndThroughTheRecordRoutingProxy) {
  if (Tcp()) GTEST_SKIP() << "the relay is a datagram proxy";
  UdpRelay proxy(address_, port_, sipp_port_);
  ASSERT_NE(proxy.port(), 0);
  std::vector<std::string> arguments = Arguments("uac_reinvite_routed.xml");
  arguments.insert(arguments.end(), {"-key", "proxy_port", std::to_string(proxy.port())});
  Sipp sipp(arguments);
  ASSERT_TRUE(sipp.started());
  CSdpBody sdp(Wide(kSdp));
  CString dialog_key;
  for (int round = 0; round < 2; ++round) {
    SIP_EVENT_MESSAGE* invite = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
    ASSERT_NE(invite, nullptr) << round;
    const CString key = invite->transactionId;
    CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, invite);
    ASSERT_EQ(client_->SIPResponseCall(key, 200, &sdp), 1) << round;
    SIP_EVENT_MESSAGE* ack = window_.WaitFor(SIP_EVENT_INVITE_ACK);
    ASSERT_NE(ack, nullptr) << round;
    ASSERT_TRUE(ack->isValid(SIP_EVENT_FIELD_DIALOG_KEY)) << round;
    dialog_key = ack->tag;
    CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_ACK, ack);
  }
  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_BYE, 200));
  EXPECT_EQ(sipp.Wait(), 0);
  // A BYE that follows sipp's ACK at once can find sipp not yet waiting for it;
  // its retransmission (the same datagram) counts once.
  std::vector<std::string> relayed;
  for (const std::string& text : proxy.FromClient()) {
    if (relayed.empty() || relayed.back() != text) relayed.push_back(text);
  }
  ASSERT_EQ(relayed.size(), 1u);
  EXPECT_EQ(FirstLine(relayed[0]),
            "BYE sip:moved@" + address_ + ":" + std::to_string(sipp_port_) + " SIP/2.0");
  EXPECT_EQ(HeaderValue(relayed[0], "Route"),
            "<sip:" + address_ + ":" + std::to_string(proxy.port()) + ";lr>");
}

// Crossing re-INVITEs (RFC 3261 14): the peer's re-INVITE that arrives while
// this side's waits for its answer is answered 491 by the library (sipp checks
// it and acknowledges it) and reaches the application only as answered; this
// side's re-INVITE then completes.
TEST_P(ClientSippTest, APeersReInviteCrossingOursIsAnswered491) {
  // A slow build must not repeat the re-INVITE while sipp holds it.
  client_->SIPSetRetransmitEnv(4000, 32000);
  Sipp sipp(Arguments("uas_reinvite_glare.xml"));
  ASSERT_TRUE(sipp.started());
  CSdpBody sdp(Wide(kSdp));
  ASSERT_EQ(InviteBob(&sdp), 1);
  SIP_EVENT_MESSAGE* answered = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
  ASSERT_NE(answered, nullptr);
  ASSERT_TRUE(answered->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  const CString dialog_key = answered->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, answered);

  ASSERT_EQ(client_->SIPUpdateCall(dialog_key, &sdp, 0), 1);
  SIP_EVENT_MESSAGE* crossing = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
  ASSERT_NE(crossing, nullptr);
  EXPECT_EQ(crossing->status, 1);  // answered by the library: nothing to answer
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, crossing);
  EXPECT_TRUE(Expect(SIP_EVENT_INVITE_SUCCESS, 200));
  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_BYE, 200));
  EXPECT_EQ(sipp.Wait(), 0);
}

// The other way round: while the peer's re-INVITE waits for the
// application's answer, the application's own re-INVITE is refused (0, last
// error ERROR_BUSY) and nothing leaves; once the peer's is answered and
// acknowledged, the application's goes out and completes (sipp checks that
// it comes only then).
TEST_P(ClientSippTest, NoReInviteLeavesWhileThePeersWaitsForItsAnswer) {
  client_->SIPSetRetransmitEnv(4000, 32000);
  Sipp sipp(Arguments("uac_reinvite_pending.xml"));
  ASSERT_TRUE(sipp.started());
  CSdpBody sdp(Wide(kSdp));
  CString dialog_key;
  for (int round = 0; round < 2; ++round) {
    SIP_EVENT_MESSAGE* invite = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
    ASSERT_NE(invite, nullptr) << round;
    EXPECT_EQ(invite->status, 0) << round;
    const CString key = invite->transactionId;
    CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, invite);
    if (round == 1) {
      SetLastError(0);
      EXPECT_EQ(client_->SIPUpdateCall(dialog_key, &sdp, 0), 0);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    }
    ASSERT_EQ(client_->SIPResponseCall(key, 200, &sdp), 1) << round;
    SIP_EVENT_MESSAGE* ack = window_.WaitFor(SIP_EVENT_INVITE_ACK);
    ASSERT_NE(ack, nullptr) << round;
    ASSERT_TRUE(ack->isValid(SIP_EVENT_FIELD_DIALOG_KEY)) << round;
    dialog_key = ack->tag;
    CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_ACK, ack);
  }
  ASSERT_EQ(client_->SIPUpdateCall(dialog_key, &sdp, 0), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_INVITE_SUCCESS, 200));
  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_BYE, 200));
  EXPECT_EQ(sipp.Wait(), 0);
}

// Two 200s with different To tags answer one INVITE (a fork; the second once
// the first is acknowledged): each makes its own dialog, reported with its own
// key, and each is acknowledged with its own ACK (sipp checks the tags); each
// dialog then ends with its own BYE.
TEST_P(ClientSippTest, EachBranchOfAForkedAnswerHasItsOwnDialogAndAck) {
  // A slow build must not repeat the INVITE before sipp's 100 is taken.
  client_->SIPSetRetransmitEnv(4000, 32000);
  Sipp sipp(Arguments("uas_call_forked.xml"));
  ASSERT_TRUE(sipp.started());
  ASSERT_EQ(InviteBob(nullptr), 1);
  std::vector<CString> keys;
  for (int branch = 0; branch < 2; ++branch) {
    SIP_EVENT_MESSAGE* answered = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
    ASSERT_NE(answered, nullptr) << branch;
    ASSERT_TRUE(answered->isValid(SIP_EVENT_FIELD_DIALOG_KEY)) << branch;
    keys.push_back(answered->tag);
    CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, answered);
  }
  EXPECT_NE(Narrow(keys[0]), Narrow(keys[1]));
  for (const CString& key : keys) {
    ASSERT_EQ(client_->SIPTerminateCall(key), 1);
    EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_BYE, 200));
  }
  EXPECT_EQ(sipp.Wait(), 0);
}

// A BYE sent while an INFO waits for its answer takes the next CSeq number
// (sipp checks 2 INFO and 3 BYE); the INFO's answer, coming after the BYE's,
// still reaches the application.
TEST_P(ClientSippTest, AByeWhileAnInfoWaitsEndsTheCallAndTheInfosAnswerStillArrives) {
  ASSERT_TRUE(client_->SIPSetAutoAction(0x0FFFFFFF & ~0x10));  // INFO answers as events
  Sipp sipp(Arguments("uas_bye_while_info.xml"));
  ASSERT_TRUE(sipp.started());
  ASSERT_EQ(InviteBob(nullptr), 1);
  SIP_EVENT_MESSAGE* answered = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
  ASSERT_NE(answered, nullptr);
  const CString dialog_key = answered->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, answered);
  ASSERT_EQ(client_->SIPSendInfo(dialog_key, u"text/plain", u"1"), 1);
  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_BYE, 200));
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_INFO, 200));
  EXPECT_EQ(sipp.Wait(), 0);
}

// Proxies send header blocks of several KiB: such a request reaches the
// application and its answer carries a To tag and the request's branch
// (checked by the scenario).
TEST_P(ClientSippTest, ARequestWithAHeaderBlockOverOneKiBIsAnswered) {
  Sipp sipp(Arguments("uac_large_headers.xml"));
  ASSERT_TRUE(sipp.started());
  SIP_EVENT_MESSAGE* message = window_.WaitFor(SIP_EVENT_RECEIVED_MESSAGE);
  ASSERT_NE(message, nullptr);
  ASSERT_TRUE(message->isValid(SIP_EVENT_FIELD_TEXT));
  EXPECT_NE(Narrow(*static_cast<CString*>(message->body)).find("hello over a long header block"),
            std::string::npos);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RECEIVED_MESSAGE, message);
  EXPECT_EQ(sipp.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, ClientSippTest, ::testing::Values("u1", "t1"));

// The callee's 200 to the INVITE crosses this side's CANCEL.
class CrossedCancelSippTest : public ClientSippTest {
 protected:
  // Rings bob, cancels the ringing call and sees the call end: sipp checks the
  // ACK of its 2xx and then a BYE in the dialog (CSeq 2), which it answers.
  void CancelAndSeeTheAnsweredCallEnd(const std::string& scenario) {
    Sipp sipp(Arguments(scenario));
    ASSERT_TRUE(sipp.started());
    CString call_id;
    ASSERT_EQ(InviteBob(nullptr, &call_id), 1);
    const CString key = call_id + u"c1";
    ASSERT_TRUE(Expect(SIP_EVENT_INVITE_INFO, 180));
    ASSERT_EQ(client_->SIPCancelCall(key), 1);
    SIP_EVENT_MESSAGE* ended = WaitForStatus(SIP_EVENT_RESPONSE_BYE, 200);
    ASSERT_NE(ended, nullptr);
    EXPECT_TRUE(ended->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
    EXPECT_EQ(Narrow(ended->callId), Narrow(call_id));
    const CString dialog_key = ended->tag;
    CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_BYE, ended);
    EXPECT_EQ(sipp.Wait(), 0);
    // The call the application cancelled is never reported as answered, and
    // its dialog is gone.
    window_.Pump();
    for (int type : window_.Seen()) EXPECT_NE(type, SIP_EVENT_INVITE_SUCCESS);
    EXPECT_EQ(client_->SIPTerminateCall(dialog_key), 0);
  }
};

TEST_P(CrossedCancelSippTest, AnAnswerAfterTheCancelsAnswerIsAcknowledgedAndEndedWithBye) {
  CancelAndSeeTheAnsweredCallEnd("uas_cancel_crossed_after.xml");
}

TEST_P(CrossedCancelSippTest, AnAnswerAheadOfTheCancelsAnswerIsAcknowledgedAndEndedWithBye) {
  CancelAndSeeTheAnsweredCallEnd("uas_cancel_crossed_before.xml");
}

// A cancelled re-INVITE that the callee answered anyway: the answer is
// acknowledged and the call it belongs to goes on (no BYE of the library's)
// until the application ends it.
TEST_P(CrossedCancelSippTest, AnAnsweredReInviteAcrossItsCancelLeavesTheCallUp) {
  Sipp sipp(Arguments("uas_reinvite_cancel_crossed.xml"));
  ASSERT_TRUE(sipp.started());
  CString call_id;
  ASSERT_EQ(InviteBob(nullptr, &call_id), 1);
  SIP_EVENT_MESSAGE* answered = WaitForStatus(SIP_EVENT_INVITE_SUCCESS, 200);
  ASSERT_NE(answered, nullptr);
  const CString dialog_key = answered->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, answered);
  ASSERT_EQ(client_->SIPUpdateCall(dialog_key, nullptr, 0), 1);
  ASSERT_TRUE(Expect(SIP_EVENT_INVITE_INFO, 180));
  ASSERT_EQ(client_->SIPCancelCall(call_id + u"c2"), 1);
  // sipp's OPTIONS comes once it has the re-INVITE's ACK.
  ASSERT_TRUE(Expect(SIP_EVENT_REQUEST_OPTIONS, 200));
  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  EXPECT_TRUE(Expect(SIP_EVENT_RESPONSE_BYE, 200));
  EXPECT_EQ(sipp.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, CrossedCancelSippTest, ::testing::Values("u1", "t1"));

class AnswerHeadersSippTest : public ClientSippTest {};

// sipp's requests carry headers of its own; sipp checks that the library's
// answers (OPTIONS, MESSAGE, the INVITE's 180) and the application's 486 give
// none of them back, and that the 180 keeps the Record-Route.
TEST_P(AnswerHeadersSippTest, AnswersCarryOnlyTheRequestHeadersTheyNeed) {
  Sipp sipp(Arguments("uac_answers_carry_only_their_headers.xml"));
  ASSERT_TRUE(sipp.started());
  SIP_EVENT_MESSAGE* invite = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
  ASSERT_NE(invite, nullptr);
  const CString key = invite->transactionId;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, invite);
  ASSERT_EQ(client_->SIPResponseCall(key, 486, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(sipp.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, AnswerHeadersSippTest, ::testing::Values("u1", "t1"));

}  // namespace
}  // namespace client_test
