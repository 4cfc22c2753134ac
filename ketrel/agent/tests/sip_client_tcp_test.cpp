// The client over TCP, seen from the peer's side: the Contacts tell the peer
// the transport, and a connect the peer never answers neither holds the caller
// nor outlives the request's time-out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/tests/client_test_support.h"
#include "platform/base/time.h"
#include "platform/testing/temp_device_root.h"

namespace client_test {
namespace {

// This suite's own loopback addresses.
const std::string kClientAddress = ketrel_test::OwnLoopback(1);
const std::string kPeerAddress = ketrel_test::OwnLoopback(2);
const std::string kSilentAddress = ketrel_test::OwnLoopback(3);

// `prefix` followed by `address` and `suffix`, appended in place: g++ 12 at -O2
// misreads the temporaries of a + b + c as copies out of bounds.
std::string Joined(const char* prefix, const std::string& address, const char* suffix = "") {
  std::string text = prefix;
  text += address;
  text += suffix;
  return text;
}

class ClientTcpTest : public ::testing::Test {
 protected:
  void TearDown() override { clock_.Stop(client_); }

  // Every worker of the client started after this waits for the test's clock.
  void UseManualClock() { clock_.Install(); }

  // A client on kClientAddress sending over TCP to peer_port.
  void Start(int peer_port) {
    port_ = ketrel_test::FreePortOn(kClientAddress);
    ASSERT_NE(port_, 0);
    client_ = std::make_unique<CSipClient>(window_.handle());
    client_->setLoggingEnv(u"\\logs", 5, 2);
    ASSERT_TRUE(client_->setLocalAddr(Wide(kClientAddress).GetString()));
    ASSERT_TRUE(client_->SIPSetRecvPort(port_));
    ASSERT_TRUE(client_->SIPSetPeerRecvPort(peer_port));
    ASSERT_TRUE(client_->SIPSetClientTransportType(SIP_TRANSPORT_TCP));
    ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  }

  ClientClock clock_;
  platform::testing::TempDeviceRoot root_;
  EventWindow window_;
  std::unique_ptr<CSipClient> client_;
  int port_ = 0;
};

// Over TCP every Contact this side writes carries transport=tcp, so that the
// registrar and the callee reach it over TCP too.
TEST_F(ClientTcpTest, EveryContactNamesTheTcpTransport) {
  RawTcpPeer peer(kPeerAddress);
  ASSERT_NE(peer.port(), 0);
  ASSERT_NO_FATAL_FAILURE(Start(peer.port()));
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  const CString peer_host = Wide(kPeerAddress);
  const CString target = Wide(Joined("bob@", kPeerAddress));
  const CString target_uri = Wide(Joined("sip:bob@", kPeerAddress));
  const CString target_name = Wide(Joined("<sip:bob@", kPeerAddress, ">"));
  struct Row {
    const char* method;
    std::function<int()> send;
  };
  const Row rows[] = {
      {"REGISTER",
       [&] { return client_->SIPRegister(target, target, peer_host, 60, nullptr, nullptr); }},
      {"INVITE",
       [&] { return client_->SIPInviteCall(target, nullptr, peer_host, nullptr, 0, nullptr); }},
      {"SUBSCRIBE",
       [&] {
         return client_->SIPSubscribe(target_uri, target_name, SIP_EVENT_TYPE_PRESENCE, 60,
                                      peer_host, nullptr, nullptr, nullptr);
       }},
  };
  const std::string own = std::string(kClientAddress) + ":" + std::to_string(port_);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    ASSERT_EQ(row.send(), 1);
    const std::string request = peer.Receive();
    ASSERT_EQ(FirstLine(request).rfind(std::string(row.method) + " ", 0), 0u) << request;
    const std::string contact = HeaderValue(request, "Contact");
    EXPECT_NE(contact.find("sip:"), std::string::npos) << contact;
    EXPECT_NE(contact.find(own + ";transport=tcp>"), std::string::npos) << contact;
    EXPECT_NE(HeaderValue(request, "Via").find("SIP/2.0/TCP"), std::string::npos) << request;
  }
}

// A listener that never accepts, with a backlog of 0 that one waiting
// connection fills: the kernel drops every further SYN, as a black-holed
// address does. The request returns at once and ends as any unanswered
// request does, with its 408 event at T2 on the client's clock.
TEST_F(ClientTcpTest, AConnectNeverAnsweredHoldsNoCallerAndTimesOutAtT2) {
  const int listener = ketrel_test::BindLoopback(SOCK_STREAM, 0, kSilentAddress);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(listen(listener, 0), 0);
  const int port = ketrel_test::BoundPort(listener);
  const int filler = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in silent{};
  silent.sin_family = AF_INET;
  silent.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(inet_pton(AF_INET, kSilentAddress.c_str(), &silent.sin_addr), 1);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&silent), sizeof(silent)), 0);

  UseManualClock();
  ASSERT_NO_FATAL_FAILURE(Start(port));
  const DWORD t2 = 32000;
  const CString target = Wide(Joined("alice@", kSilentAddress));
  const CString host = Wide(kSilentAddress);
  auto sent = std::async(std::launch::async, [&] {
    return client_->SIPRegister(target, target, host, 60, nullptr, nullptr);
  });
  // The guard only stops a hang: a connect that waited would take minutes.
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(sent.get(), 1);

  for (DWORD moved = 0; moved < t2; moved += 500) {
    clock_.get()->Advance(500);
    sched_yield();
  }
  SIP_EVENT_MESSAGE* timeout = window_.WaitFor(SIP_EVENT_RESPONSE_REGISTER);
  ASSERT_NE(timeout, nullptr);
  EXPECT_EQ(timeout->status, 408);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_REGISTER, timeout);
  close(filler);
  close(listener);
}

}  // namespace
}  // namespace client_test
