// SUBSCRIBE, NOTIFY, REFER and PUBLISH as a peer on real loopback UDP sees
// them: the peer is a plain socket in the test that reads each request and
// answers it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/agent/sip_dialog.h"
#include "ketrel/agent/sip_subscription_table.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "platform/base/cstring.h"
#include "platform/base/utf.h"
#include "platform/testing/temp_device_root.h"

namespace {

using ketrel_test::FreePort;
using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;

// The leading line break in the search keeps "To" from matching inside "Refer-To: " and passes
// over the start line. The first match counts, and letter case has to agree. The 4 is the line
// break plus ": ", so for "Via" the value starts 7 characters after the match. A missing header
// and an empty one both give "".
std::string HeaderValue(const std::string& text, const std::string& name) {
  size_t at = text.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return text.substr(at, text.find("\r\n", at) - at);
}

// The SIP peer: reads requests and answers them from its own port.
class UdpPeer {
 public:
  // port_ is read from the bound socket, so socket_ has to stay declared before it.
  UdpPeer()
      : socket_(ketrel_test::BindLoopback(SOCK_DGRAM, 0)), port_(ketrel_test::BoundPort(socket_)) {}
  ~UdpPeer() { close(socket_); }
  int port() const { return port_; }

  // The next datagram, or "" when none comes within a guard limit that only
  // protects against a hang.
  std::string Receive() {
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, 5000) != 1) return "";
    // Larger than any UDP payload over IPv4 (65507 bytes), so no request is cut off.
    char buffer[65536];
    // from_ takes the sender of this datagram and replaces the previous one. Answer sends there,
    // so a test has to receive before it answers.
    socklen_t length = sizeof(from_);
    ssize_t n = recvfrom(socket_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from_),
                         &length);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
  // Sends `text` to this side's port on loopback.
  void SendTo(int port, const std::string& text) {
    const sockaddr_in address = ketrel_test::OwnLoopbackTo(port);
    sendto(socket_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof(address));
  }
  // A timeout of 0 looks at the queue at this moment and does not wait for a datagram that is
  // still to come.
  bool NothingWaiting() {
    pollfd waiting{socket_, POLLIN, 0};
    return poll(&waiting, 1, 0) == 0;
  }
  // A response to `request` with its Via, From, To (tag added when absent),
  // Call-ID and CSeq.
  void Answer(const std::string& request, int code, const std::string& reason,
              const std::string& extra = "") {
    // Requests inside a dialog already carry the other side's tag, and a second one would make the
    // To header invalid. `extra` is pasted in as it stands, so it has to consist of complete
    // header lines, each with its line break.
    std::string to = HeaderValue(request, "To");
    if (to.find(";tag=") == std::string::npos) to += ";tag=peer1";
    std::string text =
        "SIP/2.0 " + std::to_string(code) + " " + reason +
        "\r\nVia: " + HeaderValue(request, "Via") + "\r\nFrom: " + HeaderValue(request, "From") +
        "\r\nTo: " + to + "\r\nCall-ID: " + HeaderValue(request, "Call-ID") +
        "\r\nCSeq: " + HeaderValue(request, "CSeq") + "\r\nContact: <sip:peer@" + OwnLoopback() +
        ":" + std::to_string(port_) + ">\r\n" + extra + "Content-Length: 0\r\n\r\n";
    sendto(socket_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from_),
           sizeof(from_));
  }

 private:
  int socket_;
  int port_;
  sockaddr_in from_{};
};

// Text without a line break is returned whole, since substr clamps the npos length. An empty
// datagram therefore fails a comparison instead of throwing.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

class SipClientEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = std::make_unique<CSipClient>(nullptr);
    // Address and ports are set before the session starts. The peer's port has to be given because
    // the tests' target URIs name none. peer_ is a member and is already bound by now.
    client_->setLocalAddr(OwnLoopbackWide());
    client_->SIPSetRecvPort(FreePort());
    client_->SIPSetPeerRecvPort(peer_.port());
    ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  }
  void TearDown() override {
    // The session ends while peer_ still exists, so anything sent on the way out still finds an
    // open socket.
    client_->SIPSessionDestroy();
    client_.reset();
  }

  // The dialog of a SUBSCRIBE that the peer sent and this side accepted, stored
  // as the server side ("local1" this side's tag, "peer1" the peer's); its
  // connection goes to the peer's port. Returns its key.
  CString AcceptSubscription() {
    const std::string port = std::to_string(peer_.port());
    const std::string text = "SUBSCRIBE sip:alice@" + OwnLoopback() +
                             " SIP/2.0\r\nVia: SIP/2.0/UDP " + OwnLoopback() + ":" + port +
                             ";branch=z9hG4bKsub1\r\nFrom: <sip:bob@" + OwnLoopback() + ":" + port +
                             ">;tag=peer1\r\nTo: <sip:alice@" + OwnLoopback() +
                             ">;tag=local1\r\nCall-ID: sub-1\r\n"
                             "CSeq: 7 SUBSCRIBE\r\nEvent: presence\r\nContact: <sip:bob@" +
                             OwnLoopback() + ":" + port + ">\r\nContent-Length: 0\r\n\r\n";
    // Nothing crosses the network here: the text is parsed and the dialog is put straight into the
    // table. That fixes both tags, which a real answer would choose itself, and it leaves no
    // subscription record behind.
    CSipMessage message;
    EXPECT_TRUE(message.Parse(platform::CStringFromUtf8(text)));
    auto* connection = new CSipUdpConnection(client_->GetServerSocket()->GetManager(),
                                             OwnLoopbackWide(), peer_.port());
    connection->Register();
    CSipDialogTable& dialogs = client_->GetCore()->GetDialogTable();
    // The dialog table is shared with the client, so its lock is held while the dialog is created
    // and released on return.
    CSipDialogTable::ScopedLock hold(dialogs);
    EXPECT_TRUE(dialogs.Create(u"sub-1", u"local1", u"peer1", false, &message, OwnLoopbackWide(),
                               platform::CStringFromUtf8(port), connection));
    // A dialog key is Call-ID, this side's tag and the peer's tag without separators: "sub-1",
    // "local1" and "peer1".
    return CString(u"sub-1local1peer1");
  }

  // Sends a request from the peer (Call-ID `call_id`, CSeq 1, no To tag, To
  // `to_uri`) and waits (guarded) for its server transaction; returns the
  // transaction key.
  CString ReceiveRequest(const std::string& method, const std::string& call_id,
                         const std::string& extra,
                         const std::string& to_uri = "sip:alice@" + OwnLoopback()) {
    const std::string port = std::to_string(peer_.port());
    peer_.SendTo(client_->SIPGetRecvPort(),
                 method + " sip:alice@" + OwnLoopback() + " SIP/2.0\r\nVia: SIP/2.0/UDP " +
                     OwnLoopback() + ":" + port + ";branch=z9hG4bK" + call_id +
                     "\r\nMax-Forwards: 70\r\nFrom: <sip:bob@" + OwnLoopback() + ":" + port +
                     ">;tag=peer1\r\nTo: <" + to_uri + ">\r\nCall-ID: " + call_id + "\r\nCSeq: 1 " +
                     method + "\r\nContact: <sip:bob@" + OwnLoopback() + ":" + port + ">\r\n" +
                     extra + "Content-Length: 0\r\n\r\n");
    // The key of a server transaction is the Call-ID, "s" and the CSeq number, so "in-sub" with
    // CSeq 1 becomes "in-subs1". Requests sent by this side have "c" in place of the "s".
    CString key = platform::CStringFromUtf8(call_id + "s1");
    // State 0 means that no such transaction exists yet. The wait ends after 500 rounds of 10 ms,
    // about 5 s, and the key is returned even then, so a caller that depends on the transaction
    // should check its state first.
    for (int round = 0; round < 500 && client_->SIPGetTransactionState(key) == 0; ++round) {
      usleep(10000);
    }
    return key;
  }

  platform::testing::TempDeviceRoot root_;
  UdpPeer peer_;
  std::unique_ptr<CSipClient> client_;
};

TEST_F(SipClientEventsTest, SubscribeWritesThePackageAndItsExpiry) {
  // Presence is not supported until it is appended.
  EXPECT_EQ(client_->SIPSubscribe(u"sip:bob@" + OwnLoopbackWide(),
                                  u"<sip:bob@" + OwnLoopbackWide() + u">", SIP_EVENT_TYPE_PRESENCE,
                                  -1, OwnLoopbackWide(), nullptr, nullptr, nullptr),
            0);
  // 60 and 3600 are the bounds of the package's expiry. Other tests see the lower one come back as
  // Min-Expires and the upper one used when no expiry is given.
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_USER3, 60, 3600, u"dialog"));
  struct Row {
    SIP_EVENT_TYPE event;
    int expires;
    const WCHAR* id;
    std::string event_line;
    std::string expires_line;
  };
  // An expiry of -1 takes the package's upper bound, 3600. The 0 is a real value, the one that
  // ends a subscription, and must go out as "0" instead of being replaced. An id is appended to
  // the event name as ";id=77".
  const Row rows[] = {
      {SIP_EVENT_TYPE_PRESENCE, -1, nullptr, "presence", "3600"},
      {SIP_EVENT_TYPE_PRESENCE, 0, u"77", "presence;id=77", "0"},
      {SIP_EVENT_TYPE_USER3, 120, nullptr, "undefine", "120"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.event_line);
    EXPECT_EQ(client_->SIPSubscribe(u"sip:bob@" + OwnLoopbackWide(),
                                    u"<sip:bob@" + OwnLoopbackWide() + u">", row.event, row.expires,
                                    OwnLoopbackWide(), row.id, nullptr, nullptr),
              1);
    std::string request = peer_.Receive();
    EXPECT_EQ(FirstLine(request), "SUBSCRIBE sip:bob@" + OwnLoopback() + " SIP/2.0");
    EXPECT_EQ(HeaderValue(request, "Event"), row.event_line);
    EXPECT_EQ(HeaderValue(request, "Expires"), row.expires_line);
    // Every row expects number 1: the calls start exchanges of their own and do not continue a
    // common count.
    EXPECT_EQ(HeaderValue(request, "CSeq"), "1 SUBSCRIBE");
    EXPECT_NE(HeaderValue(request, "Contact"), "");
    peer_.Answer(request, 200, "OK");
  }
}

TEST_F(SipClientEventsTest, NotifyKeepsTheSubscriptionUntilTerminated) {
  const CString key = AcceptSubscription();

  // Refusals: an active state needs a body, a terminated one a reason.
  EXPECT_EQ(client_->SIPNotifyEvent(key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_ACTIVE,
                                    SIP_EVENT_REASON_UNKNOWN, 600, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(client_->SIPNotifyEvent(key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_TERMINATED,
                                    SIP_EVENT_REASON_UNKNOWN, 0, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(client_->SIPNotifyEvent(key, SIP_EVENT_TYPE_PRESENCE,
                                    static_cast<SIP_EVENT_STATE>(9), SIP_EVENT_REASON_UNKNOWN, 0,
                                    nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(client_->SIPNotifyEvent(u"no-such-dialog", SIP_EVENT_TYPE_PRESENCE,
                                    SIP_EVENT_STATE_PENDING, SIP_EVENT_REASON_UNKNOWN, 600,
                                    nullptr, nullptr, nullptr),
            0);
  // Refused calls must neither send nor use up a sequence number. The first accepted NOTIFY below
  // is still expected to carry CSeq 1.
  EXPECT_TRUE(peer_.NothingWaiting());

  EXPECT_EQ(client_->SIPNotifyEvent(key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_PENDING,
                                    SIP_EVENT_REASON_UNKNOWN, 600, nullptr, nullptr, nullptr),
            1);
  // The dialog's CSeq moved on with the first NOTIFY: a second one goes out
  // before the first is answered, one number higher.
  EXPECT_EQ(client_->SIPNotifyEvent(key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_PENDING,
                                    SIP_EVENT_REASON_UNKNOWN, 600, nullptr, nullptr, nullptr),
            1);
  // The first datagram is taken as the first NOTIFY and the second as the second, so the checks
  // also hold the client to its order of sending.
  std::string notify = peer_.Receive();
  const std::string second = peer_.Receive();
  EXPECT_EQ(HeaderValue(second, "CSeq"), "2 NOTIFY");
  EXPECT_EQ(FirstLine(notify).substr(0, 7), "NOTIFY ");
  EXPECT_EQ(HeaderValue(notify, "Subscription-State"), "pending;expires=600");
  EXPECT_EQ(HeaderValue(notify, "Event"), "presence");
  // The request line takes the Contact of the SUBSCRIBE, port included, and not its From address.
  EXPECT_EQ(FirstLine(notify),
            "NOTIFY sip:bob@" + OwnLoopback() + ":" + std::to_string(peer_.port()) + " SIP/2.0");
  EXPECT_EQ(HeaderValue(notify, "Call-ID"), "sub-1");
  EXPECT_EQ(HeaderValue(notify, "CSeq"), "1 NOTIFY");
  // This side was the To of the SUBSCRIBE. In its own requests it becomes the From, so its tag
  // "local1" moves there.
  EXPECT_NE(HeaderValue(notify, "From").find(";tag=local1"), std::string::npos);
  // AcceptSubscription made no subscription record, so this one comes from the pending NOTIFYs.
  // They must leave it in place.
  EXPECT_TRUE(client_->GetSipConfig()->GetSubscriptionTable()->Exists(
      key, SIP_EVENT_TYPE_PRESENCE, u""));
  peer_.Answer(notify, 200, "OK");
  peer_.Answer(second, 200, "OK");
}

TEST_F(SipClientEventsTest, TerminatingNotifyEndsTheDialog) {
  const CString key = AcceptSubscription();
  // The active NOTIFY is needed for more than its own checks: it records the subscription that the
  // terminating one then ends. Without that record the dialog would stay, as the last test in this
  // file shows.
  ASSERT_EQ(client_->SIPNotifyEvent(key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_ACTIVE,
                                    SIP_EVENT_REASON_UNKNOWN, 600, nullptr,
                                    u"application/pidf+xml", u"<presence/>"),
            1);
  std::string active = peer_.Receive();
  EXPECT_EQ(HeaderValue(active, "Subscription-State"), "active;expires=600");
  EXPECT_EQ(HeaderValue(active, "Content-Type"), "application/pidf+xml");
  peer_.Answer(active, 200, "OK");
  // Wait for the answer to complete the NOTIFY before the next one.
  for (int round = 0; round < 500 && client_->SIPGetDialogState(key) < 4; ++round) usleep(10000);

  ASSERT_EQ(client_->SIPNotifyEvent(key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_TERMINATED,
                                    SIP_EVENT_REASON_TIMEOUT, 0, nullptr, nullptr, nullptr),
            1);
  std::string terminated = peer_.Receive();
  EXPECT_EQ(HeaderValue(terminated, "Subscription-State"), "terminated;reason=timeout");
  // The peer has not answered the terminating NOTIFY at this point: the dialog is gone as soon as
  // it is sent, and the lookup gives 0 for the unknown key.
  EXPECT_EQ(client_->SIPGetDialogState(key), 0);
  EXPECT_FALSE(client_->GetCore()->GetDialogTable().Contains(key));
}

TEST_F(SipClientEventsTest, AnsweredSubscribeMakesTheDialogItsNotifiesGoIn) {
  // The package has to be known to the client before the SUBSCRIBE for it arrives.
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  client_->SIPSetAutoAction(0);  // the application answers
  const CString key = ReceiveRequest("SUBSCRIBE", "in-sub", "Event: presence\r\nExpires: 600\r\n");
  ASSERT_NE(client_->SIPGetTransactionState(key), 0);
  // Filled with a marker so that a key written by the call can be told from one left alone.
  CString dialog_key(u"untouched");
  ASSERT_EQ(client_->SIPResponseSUBSCRIBE(key, 200, 600, dialog_key, nullptr, nullptr, nullptr),
            1);
  std::string answer = peer_.Receive();
  EXPECT_EQ(FirstLine(answer), "SIP/2.0 200 OK");
  EXPECT_EQ(HeaderValue(answer, "Expires"), "600");
  // The user part "alice" comes from the To address of the request. The port is the one this
  // client receives on, so later requests of the dialog reach it directly.
  EXPECT_EQ(HeaderValue(answer, "Contact"),
            "<sip:alice@" + OwnLoopback() + ":" + std::to_string(client_->SIPGetRecvPort()) + ">");
  std::string to = HeaderValue(answer, "To");
  ASSERT_NE(to.find(";tag="), std::string::npos);
  // This side's tag is chosen during the answer, so it is read from the To header: the 5 skips
  // ";tag=". The key is then "in-sub", that tag and "peer1", in the same order as in
  // AcceptSubscription.
  EXPECT_EQ(platform::ToUtf8(dialog_key), "in-sub" + to.substr(to.find(";tag=") + 5) + "peer1");
  // A second answer to the same request is not allowed.
  CString again(u"again");
  EXPECT_EQ(client_->SIPResponseSUBSCRIBE(key, 200, 600, again, nullptr, nullptr, nullptr), 0);
  // A refused answer must leave the caller's key variable as it was.
  EXPECT_EQ(platform::ToUtf8(again), "again");

  // The key returned by the answer is all the application needs to notify: the target, the tags
  // and the numbering come from the stored dialog.
  ASSERT_EQ(client_->SIPNotifyEvent(dialog_key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_ACTIVE,
                                    SIP_EVENT_REASON_UNKNOWN, 600, nullptr,
                                    u"application/pidf+xml", u"<presence/>"),
            1);
  std::string notify = peer_.Receive();
  EXPECT_EQ(FirstLine(notify),
            "NOTIFY sip:bob@" + OwnLoopback() + ":" + std::to_string(peer_.port()) + " SIP/2.0");
  EXPECT_EQ(HeaderValue(notify, "Call-ID"), "in-sub");
  // The subscriber's From, tag included, comes back as the To of the NOTIFY.
  EXPECT_EQ(HeaderValue(notify, "To"),
            "<sip:bob@" + OwnLoopback() + ":" + std::to_string(peer_.port()) + ">;tag=peer1");
}

// A SUBSCRIBE that came through a record-routing proxy: the subscription
// dialog's NOTIFY goes to the proxy with the route, addressed to the
// subscriber's Contact; nothing goes to the subscriber straight.
TEST_F(SipClientEventsTest, NotifiesOfARecordRoutedSubscriptionGoThroughTheProxy) {
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  client_->SIPSetAutoAction(0);  // the application answers
  // A second socket stands in for the proxy, so the port a datagram arrives on shows which way it
  // went.
  UdpPeer proxy;
  // The "lr" parameter marks a loose router: the request line keeps the final target, and the
  // proxy is named in the Route header alone.
  const std::string route = "<sip:" + OwnLoopback() + ":" + std::to_string(proxy.port()) + ";lr>";
  const CString key = ReceiveRequest("SUBSCRIBE", "routed-sub",
                                     "Event: presence\r\nExpires: 600\r\nRecord-Route: " +
                                         route + "\r\n");
  ASSERT_NE(client_->SIPGetTransactionState(key), 0);
  CString dialog_key;
  ASSERT_EQ(client_->SIPResponseSUBSCRIBE(key, 200, 600, dialog_key, nullptr, nullptr, nullptr),
            1);
  // The response follows the Via of the request and still reaches peer_. The recorded route
  // applies to new requests within the dialog.
  EXPECT_EQ(FirstLine(peer_.Receive()), "SIP/2.0 200 OK");
  ASSERT_EQ(client_->SIPNotifyEvent(dialog_key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_ACTIVE,
                                    SIP_EVENT_REASON_UNKNOWN, 600, nullptr,
                                    u"application/pidf+xml", u"<presence/>"),
            1);
  const std::string notify = proxy.Receive();
  EXPECT_EQ(FirstLine(notify),
            "NOTIFY sip:bob@" + OwnLoopback() + ":" + std::to_string(peer_.port()) + " SIP/2.0");
  EXPECT_EQ(HeaderValue(notify, "Route"), route);
  EXPECT_EQ(HeaderValue(notify, "CSeq"), "1 NOTIFY");
  // Checked after the proxy has its copy. The 200 was read earlier, so anything waiting here would
  // be a NOTIFY that bypassed the route.
  EXPECT_TRUE(peer_.NothingWaiting());
}

TEST_F(SipClientEventsTest, RefusingAnswersDropContactAndExpires) {
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  client_->SIPSetAutoAction(0);
  struct Row {
    int status;
    std::string header;
    std::string value;
  };
  // Each refusal tells the subscriber what would be accepted, taken from the appended package: 489
  // lists the supported events, 423 gives the lower bound of 60 seconds. Contact and Expires
  // belong to an accepted subscription and must be missing.
  const Row rows[] = {
      {489, "Allow-Events", "presence"},
      {423, "Min-Expires", "60"},
  };
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    // The counter gives each row a Call-ID of its own, and with it a transaction key of its own:
    // "refused-1s1", then "refused-2s1".
    const CString key = ReceiveRequest("SUBSCRIBE", "refused-" + std::to_string(++round),
                                       "Event: presence\r\nExpires: 600\r\n");
    CString dialog_key(u"untouched");
    ASSERT_EQ(client_->SIPResponseSUBSCRIBE(key, row.status, 600, dialog_key, nullptr, nullptr,
                                            nullptr),
              1);
    std::string answer = peer_.Receive();
    // 11 characters cover "SIP/2.0 " and the three digits, so the reason phrase is left open.
    EXPECT_EQ(FirstLine(answer).substr(0, 11), "SIP/2.0 " + std::to_string(row.status));
    EXPECT_EQ(HeaderValue(answer, row.header), row.value);
    EXPECT_EQ(HeaderValue(answer, "Contact"), "");
    EXPECT_EQ(HeaderValue(answer, "Expires"), "");
    // No dialog comes from a refused SUBSCRIBE, so the call returns success without writing a key.
    EXPECT_EQ(platform::ToUtf8(dialog_key), "untouched");
  }

  // PUBLISH: the entity tag is set, the one the request matched is dropped.
  const CString publish = ReceiveRequest("PUBLISH", "pub-1",
                                         "Event: presence\r\nSIP-If-Match: old\r\nExpires: 60\r\n");
  ASSERT_EQ(client_->SIPResponsePUBLISH(publish, 200, 60, u"new-tag", nullptr, nullptr), 1);
  std::string answer = peer_.Receive();
  EXPECT_EQ(FirstLine(answer), "SIP/2.0 200 OK");
  EXPECT_EQ(HeaderValue(answer, "SIP-ETag"), "new-tag");
  EXPECT_EQ(HeaderValue(answer, "SIP-If-Match"), "");
  // 60 equals the lower bound of the package and is still accepted.
  EXPECT_EQ(HeaderValue(answer, "Expires"), "60");
  const std::string to = HeaderValue(answer, "To");
  EXPECT_NE(to.find(";tag="), std::string::npos);
  // The search resumes one character after the first tag, so a second tag anywhere in the To
  // header would be found.
  EXPECT_EQ(to.find(";tag=", to.find(";tag=") + 1), std::string::npos);
}

TEST_F(SipClientEventsTest, ReferAndPublishRefuseWhatTheyCannotSend) {
  // Refer-To is checked before the package.
  EXPECT_EQ(
      client_->SIPRefer(u"bob@" + OwnLoopbackWide(), u"", OwnLoopbackWide(), nullptr, nullptr), 0);
  // The arguments are fine here. The call fails because the REFER package has not been appended
  // yet, and the same call succeeds further down once it has been.
  EXPECT_EQ(
      client_->SIPRefer(u"bob@" + OwnLoopbackWide(), u"<sip:carol@" + OwnLoopbackWide() + u">",
                        OwnLoopbackWide(), nullptr, nullptr),
      0);
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_REFER, 60, 3600, nullptr));
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  // Neither an entity tag nor a body is given, so there is no state to publish and none to
  // refresh.
  EXPECT_EQ(client_->SIPPublish(u"sip:bob@" + OwnLoopbackWide(),
                                u"<sip:bob@" + OwnLoopbackWide() + u">", SIP_EVENT_TYPE_PRESENCE,
                                60, nullptr, OwnLoopbackWide(), nullptr, nullptr),
            0);
  EXPECT_TRUE(peer_.NothingWaiting());

  EXPECT_EQ(
      client_->SIPRefer(u"bob@" + OwnLoopbackWide(), u"<sip:carol@" + OwnLoopbackWide() + u">",
                        OwnLoopbackWide(), nullptr, nullptr),
      1);
  std::string refer = peer_.Receive();
  // The target was passed as "bob@" and the address without a scheme, and the client puts "sip:"
  // in front. The 18 characters end after "127.".
  EXPECT_EQ(FirstLine(refer).substr(0, 18), "REFER sip:bob@127.");
  EXPECT_EQ(HeaderValue(refer, "Refer-To"), "<sip:carol@" + OwnLoopback() + ">");
  EXPECT_EQ(HeaderValue(refer, "CSeq"), "1 REFER");
  peer_.Answer(refer, 202, "Accepted");

  // A refresh names the entity tag and carries no body.
  EXPECT_EQ(client_->SIPPublish(u"sip:bob@" + OwnLoopbackWide(),
                                u"<sip:bob@" + OwnLoopbackWide() + u">", SIP_EVENT_TYPE_PRESENCE,
                                -1, u"etag-1", OwnLoopbackWide(), nullptr, nullptr),
            1);
  std::string publish = peer_.Receive();
  EXPECT_EQ(FirstLine(publish), "PUBLISH sip:bob@" + OwnLoopback() + " SIP/2.0");
  EXPECT_EQ(HeaderValue(publish, "SIP-If-Match"), "etag-1");
  EXPECT_EQ(HeaderValue(publish, "Event"), "presence");
  // The -1 is replaced by the upper bound of the package, as it is for SUBSCRIBE.
  EXPECT_EQ(HeaderValue(publish, "Expires"), "3600");
  EXPECT_EQ(HeaderValue(publish, "Content-Type"), "");
  peer_.Answer(publish, 200, "OK", "SIP-ETag: etag-2\r\n");
}

// The branch parameter of a request's top Via ("" without one).
std::string ViaBranch(const std::string& request) {
  // The value starts 8 characters after the match, the length of ";branch=", and ends at the next
  // parameter or at a comma, which separates several Via entries on one line. From
  // ";branch=z9hG4bKa;rport" it gives "z9hG4bKa".
  const std::string via = HeaderValue(request, "Via");
  const size_t at = via.find(";branch=");
  if (at == std::string::npos) return "";
  const size_t end = via.find_first_of(";,", at + 8);
  return via.substr(at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
}

TEST_F(SipClientEventsTest, ReSendWithCredentialsCountsTheRegisterOn) {
  ASSERT_EQ(
      client_->SIPRegister(u"sip:alice@" + OwnLoopbackWide(), u"sip:alice@" + OwnLoopbackWide(),
                           OwnLoopbackWide(), 60, nullptr, nullptr),
      1);
  std::string first = peer_.Receive();
  const std::string cseq = HeaderValue(first, "CSeq");
  // stoi stops at the blank before "REGISTER". The number is read rather than assumed to be 1,
  // because the count for REGISTER is kept in the client's configuration.
  const int number = std::stoi(cseq);
  peer_.Answer(first, 401, "Unauthorized",
               "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n");
  // The key of a client transaction is Call-ID, "c" and the CSeq number, so it has to be built
  // from the number that was actually sent.
  const CString key =
      platform::CStringFromUtf8(HeaderValue(first, "Call-ID") + "c" + std::to_string(number));
  // An unknown key is refused, so a transaction has to exist for its request to be sent again.
  EXPECT_EQ(client_->SIPReTransmitRequest(u"no-such-key", nullptr, nullptr), 0);
  ASSERT_EQ(client_->SIPReTransmitRequest(key, u"Digest username=\"alice\", response=\"x\"",
                                          nullptr),
            1);
  std::string second = peer_.Receive();
  // Call-ID and From stay, the number rises by one: the registrar sees the same registration
  // continued and not a repeat of the first request.
  EXPECT_EQ(HeaderValue(second, "CSeq"), std::to_string(number + 1) + " REGISTER");
  // The credentials are written as the caller passed them. The client does not compute a digest in
  // this call.
  EXPECT_EQ(HeaderValue(second, "Authorization"), "Digest username=\"alice\", response=\"x\"");
  EXPECT_EQ(HeaderValue(second, "Call-ID"), HeaderValue(first, "Call-ID"));
  EXPECT_EQ(HeaderValue(second, "From"), HeaderValue(first, "From"));
  // A new transaction: a branch of its own.
  EXPECT_NE(ViaBranch(second), ViaBranch(first));
  // z9hG4bK is the prefix RFC 3261 requires of branches that are unique to their transaction.
  EXPECT_EQ(ViaBranch(second).rfind("z9hG4bK", 0), 0u) << HeaderValue(second, "Via");
  // The raised number is stored as well, so the next REGISTER continues from it instead of reusing
  // it.
  EXPECT_EQ(client_->GetSipConfig()->RegisterCSeq(), number + 1);
  peer_.Answer(second, 200, "OK");
}

TEST_F(SipClientEventsTest, RedirectSendsToTheNewTargetOnlyForSipUris) {
  ASSERT_EQ(
      client_->SIPRequestOPTIONS(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr),
      1);
  std::string first = peer_.Receive();
  peer_.Answer(first, 302, "Moved Temporarily");
  // This OPTIONS is the first request of its Call-ID, so its transaction key ends in "c1".
  const CString key = platform::CStringFromUtf8(HeaderValue(first, "Call-ID") + "c1");
  // A redirect answer may name any kind of URI, but this client can send to SIP targets alone. A
  // tel URI and a null target are refused, and neither puts anything on the wire.
  EXPECT_EQ(client_->SIPRedirectRequest(key, u"tel:+4912345", OwnLoopbackWide(), peer_.port()), 0);
  EXPECT_EQ(client_->SIPRedirectRequest(key, nullptr, OwnLoopbackWide(), peer_.port()), 0);
  EXPECT_TRUE(peer_.NothingWaiting());

  // The new target listens on its own port, which shows that the redirected request goes to the
  // port passed in and not to the one set for the session.
  UdpPeer other;
  ASSERT_EQ(client_->SIPRedirectRequest(key, u"SIP:carol@" + OwnLoopbackWide(), OwnLoopbackWide(),
                                        other.port()),
            1);
  std::string redirected = other.Receive();
  // The scheme is recognised in upper case too and goes into the request line as it was written.
  EXPECT_EQ(FirstLine(redirected), "OPTIONS SIP:carol@" + OwnLoopback() + " SIP/2.0");
  // The number is 2 and not higher, so the two refused attempts above did not count. Call-ID is
  // kept, while the new transaction gets a new branch.
  EXPECT_EQ(HeaderValue(redirected, "CSeq"), "2 OPTIONS");
  EXPECT_EQ(HeaderValue(redirected, "Call-ID"), HeaderValue(first, "Call-ID"));
  EXPECT_NE(ViaBranch(redirected), ViaBranch(first));
  other.Answer(redirected, 200, "OK");
}

TEST_F(SipClientEventsTest, AnsweredSubscribeToAnAddressWithoutUserHasAContactWithoutOne) {
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  client_->SIPSetAutoAction(0);  // the application answers
  // The To address has no user here, while the request line that ReceiveRequest writes still says
  // "alice". A Contact without a user therefore shows that it is built from To.
  const CString key = ReceiveRequest("SUBSCRIBE", "no-user", "Event: presence\r\nExpires: 600\r\n",
                                     "sip:" + OwnLoopback());
  ASSERT_NE(client_->SIPGetTransactionState(key), 0);
  CString dialog_key;
  ASSERT_EQ(client_->SIPResponseSUBSCRIBE(key, 200, 600, dialog_key, nullptr, nullptr, nullptr),
            1);
  const std::string answer = peer_.Receive();
  EXPECT_EQ(FirstLine(answer), "SIP/2.0 200 OK");
  EXPECT_EQ(HeaderValue(answer, "Contact"),
            "<sip:" + OwnLoopback() + ":" + std::to_string(client_->SIPGetRecvPort()) + ">");
}

// One rule on both sides: a terminating NOTIFY ends the dialog only when it
// ended the dialog's last subscription.
TEST_F(SipClientEventsTest, TerminatingNotifyForAnUnknownSubscriptionKeepsTheDialog) {
  const CString key = AcceptSubscription();  // a dialog without a subscription record
  // The NOTIFY is still sent and the call still returns 1, although there was no subscription to
  // end.
  ASSERT_EQ(client_->SIPNotifyEvent(key, SIP_EVENT_TYPE_PRESENCE, SIP_EVENT_STATE_TERMINATED,
                                    SIP_EVENT_REASON_TIMEOUT, 0, nullptr, nullptr, nullptr),
            1);
  const std::string terminated = peer_.Receive();
  EXPECT_EQ(HeaderValue(terminated, "Subscription-State"), "terminated;reason=timeout");
  // The contrast is TerminatingNotifyEndsTheDialog, where an active NOTIFY had recorded a
  // subscription first. Here none was ended, so the dialog has to remain usable.
  EXPECT_TRUE(client_->GetCore()->GetDialogTable().Contains(key));
  peer_.Answer(terminated, 200, "OK");
}

}  // namespace
