// The client's lifecycle, setters and queries, and what its builders write on
// the wire, checked with a raw UDP peer on loopback.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_param.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/agent/tests/client_test_support.h"
#include "platform/testing/temp_device_root.h"

namespace client_test {
namespace {

using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;
// Gives a test a configured but stopped client. The tests start the session themselves, because
// ports, the local address and similar settings must be in place before SIPSessionInitialize.
// Requests go by default to peer_, which plays the other side; what the client tells its
// application arrives in window_, and what it logs lands under root_. A test that needs a second
// remote party makes its own local peer.
class ClientTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends SetUp, and gtest then skips the test body, so no test runs against a
  // half-configured client. The setters' results are checked because they return false when
  // refused, which would otherwise show up later as a missing datagram.
  void SetUp() override {
    // The number is kept in port_ since the tests both send raw requests to it and look for it in
    // what the client writes, for instance in the default Contact of REGISTER.
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    client_ = std::make_unique<CSipClient>(window_.handle());
    client_->setLoggingEnv(u"\\logs", 5, 2);
    ASSERT_TRUE(client_->setLocalAddr(OwnLoopbackWide()));
    ASSERT_TRUE(client_->SIPSetRecvPort(port_));
    ASSERT_TRUE(client_->SIPSetPeerRecvPort(peer_.port()));
  }
  // The client goes first, while the window it reports to, the peer it talks to and the directory
  // it logs in still exist. A test that has already reset client_ itself leaves a null pointer, on
  // which this does nothing.
  void TearDown() override { client_.reset(); }

  // The directory is the one named by "\\logs" in setLoggingEnv, seen from the temporary root. The
  // result is searched for substrings, and some tests read it while the session is still running.
  std::string Logs() { return ReadLogs(root_.path() + "/logs"); }

  // "SIP/2.0 200 OK" over the request's Via, From, To, Call-ID and CSeq, with
  // `extra` header lines and no body.
  static std::string OkOver(const std::string& request, const std::string& extra = "") {
    std::string text = "SIP/2.0 200 OK\r\n";
    // To is copied as it stands and gets no tag, so this fits requests inside a dialog, whose To
    // already carries the peer's tag, such as INFO and BYE. For a first INVITE or a REGISTER,
    // Answer adds the tag instead.
    for (const char* name : {"Via", "From", "To", "Call-ID", "CSeq"}) {
      text += std::string(name) + ": " + HeaderValue(request, name) + "\r\n";
    }
    return text + extra + "Content-Length: 0\r\n\r\n";
  }

  // A final answer from the peer to the request it received last.
  bool Answer(const std::string& request, int code, const std::string& reason) {
    std::string text = "SIP/2.0 " + std::to_string(code) + " " + reason + "\r\n";
    for (const char* name : {"Via", "From", "Call-ID", "CSeq"}) {
      text += std::string(name) + ": " + HeaderValue(request, name) + "\r\n";
    }
    // The tag is appended without a look at what is there, so the request must have an untagged
    // To: "<sip:bob@host>" becomes "<sip:bob@host>;tag=peer1". No Contact is written either; tests
    // that need the dialog's later requests to go to a chosen place build their own 200.
    text += "To: " + HeaderValue(request, "To") + ";tag=peer1\r\nContent-Length: 0\r\n\r\n";
    return peer_.Reply(text);
  }

  // Members are destroyed in reverse order, so client_ stands after the root, the window and the
  // peer it depends on. Keep that order when adding a member the client uses.
  platform::testing::TempDeviceRoot root_;
  EventWindow window_;
  RawUdpPeer peer_;
  std::unique_ptr<CSipClient> client_;
  int port_ = 0;
};

TEST_F(ClientTest, StartsAndStopsRepeatedlyAndRefusesPortChangesWhileRunning) {
  // Stopping a session that was not started reports 0, and so does the second stop below; 1 means
  // that a running session was ended.
  EXPECT_EQ(client_->SIPSessionDestroy(), 0);
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  // A second start is accepted as success but changes nothing: the session goes on with the port
  // it has, and the log notes the repeat, which is checked at the end.
  EXPECT_EQ(client_->SIPSessionInitialize(), 1);
  const int other = FreePort();
  EXPECT_FALSE(client_->SIPSetRecvPort(other));
  // The refused setter must leave the old value in place, so the getter still gives the port the
  // running session uses and not the one asked for.
  EXPECT_EQ(client_->SIPGetRecvPort(), port_);
  EXPECT_FALSE(client_->SIPSetPeerRecvPort(5070));
  EXPECT_FALSE(client_->setLocalAddr(u"127.0.0.2"));
  EXPECT_EQ(client_->SIPSessionDestroy(), 1);
  EXPECT_EQ(client_->SIPSessionDestroy(), 0);

  // The same port that was refused above is taken once the session has stopped. Asking the server
  // socket for its port after the restart shows that the new number reached the socket and not
  // just the setting.
  ASSERT_TRUE(client_->SIPSetRecvPort(other));
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  EXPECT_EQ(client_->GetServerSocket()->GetUdpPort(), other);
  EXPECT_EQ(client_->SIPSessionDestroy(), 1);
  // The log texts are matched letter for letter, so a change to the client's wording has to be
  // made here as well. The port in the first one ties the message to the refused call.
  const std::string logs = Logs();
  EXPECT_NE(logs.find("SIPSetRecvPort(" + std::to_string(other) +
                      ") Failed!! Because server running."),
            std::string::npos);
  EXPECT_NE(logs.find("SIPSessionInitialize aleady performed. return TRUE!!"), std::string::npos);
}

// Once stopped, nothing the client's threads still do starts a timer worker
// again; a new start takes timers again.
TEST_F(ClientTest, TheTimerWorkerStaysStoppedAfterTheSessionEnds) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  // A sent request is what brings the timer worker up in this test: the OPTIONS stays unanswered,
  // so its transaction needs timers, and IsRunning is true right after it.
  ASSERT_EQ(
      client_->SIPRequestOPTIONS(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr),
      1);
  // The reference is used across the stop and the second start, so the test depends on the table
  // staying the same object for the client's whole life.
  CSipTransactionTable& table = client_->GetCore()->GetTransactionTable();
  EXPECT_TRUE(table.IsRunning());
  EXPECT_EQ(client_->SIPSessionDestroy(), 1);
  EXPECT_FALSE(table.IsRunning());
  // A schedule after the stop stands for a thread that finishes its work late. The returned 0
  // means that no timer was set, and the second IsRunning check shows that the attempt did not
  // bring the worker back.
  EXPECT_EQ(table.Schedule(1000, new CSipTimerPayload(1)), 0u);
  EXPECT_FALSE(table.IsRunning());
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  ASSERT_EQ(
      client_->SIPRequestOPTIONS(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr),
      1);
  // The new session alone is not what is checked here; the OPTIONS after it had to schedule a
  // timer, so a table that kept refusing after its first stop would fail.
  EXPECT_TRUE(table.IsRunning());
}

// The settings are written on the application's thread while the dispatch
// thread reads them to answer incoming requests (run under ThreadSanitizer and
// AddressSanitizer: a race or a freed package record shows there).
TEST_F(ClientTest, SettersRunWhileIncomingRequestsAreAnswered) {
  // The package is registered before the start so that SUBSCRIBE has something to match. The
  // setter thread later clears and re-adds it over and over, so the dispatch thread may look it up
  // at the moment its record goes away, which is the case the test is after.
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  std::atomic<bool> done{false};
  std::thread setters([&] {
    // The values alternate between two texts of different length, and Allow between a list and
    // null, so the stored strings are really replaced while the dispatch thread may be copying
    // them. The add and clear pairs leave each list about as long as before, so it does not grow
    // with the number of rounds.
    for (int i = 0; !done.load(); ++i) {
      client_->SIPSetMySID(i % 2 == 0 ? u"alice@" + OwnLoopbackWide()
                                      : u"bob@" + OwnLoopbackWide());
      client_->SIPSetMyDisplayName(i % 2 == 0 ? u"Alice A" : u"Bob");
      client_->SIPSetAllow(i % 2 == 0 ? u"INVITE, ACK, BYE, OPTIONS, SUBSCRIBE" : nullptr);
      client_->SIPClearSupportedEvents();
      client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr);
      client_->SIPSetSupportedExtension(SIP_OPTION_TAG_TIMER, 120);
      client_->SIPClearSupportedExtension(SIP_OPTION_TAG_TIMER);
      client_->SIPAppendHeader(u"X-Run", u"1", SIP_METHOD_UNKNOWN);
      client_->SIPClearHeaders(nullptr, SIP_METHOD_UNKNOWN);
      client_->AUTHSetChallengeValues(SIP_METHOD_UNKNOWN, u"realm", u"nonce", u"", u"", u"", u"");
      client_->AUTHClearChallengeValues(SIP_METHOD_UNKNOWN);
    }
  });
  int answered = 0;
  constexpr int kRequests = 150;
  for (int i = 0; i < kRequests; ++i) {
    // Even rounds send OPTIONS, which the client answers by itself; odd ones send SUBSCRIBE, which
    // makes it read the event packages. Of 150 requests 75 are therefore expected to be answered,
    // the kRequests / 2 checked at the end.
    const bool subscribe = i % 2 == 1;
    const std::string method = subscribe ? "SUBSCRIBE" : "OPTIONS";
    std::string text =
        method + " sip:me@" + OwnLoopback() + ":" + std::to_string(port_) +
        " SIP/2.0\r\nVia: SIP/2.0/UDP " + OwnLoopback() + ":" + std::to_string(peer_.port()) +
        ";branch=z9hG4bKset" + std::to_string(i) + "\r\nMax-Forwards: 70\r\nFrom: <sip:peer@" +
        OwnLoopback() + ">;tag=p" + std::to_string(i) + "\r\nTo: <sip:me@" + OwnLoopback() +
        ">\r\nCall-ID: set-" + std::to_string(i) + "\r\nCSeq: 1 " + method +
        "\r\nContact: <sip:peer@" + OwnLoopback() + ":" + std::to_string(peer_.port()) + ">\r\n";
    if (subscribe) text += "Event: presence\r\nExpires: 0\r\n";
    text += "Content-Length: 0\r\n\r\n";
    ASSERT_TRUE(peer_.SendTo(port_, text));
    if (subscribe) continue;  // goes to the application, which does not answer here
    // Datagrams that are not the wanted answer are passed over, for example a late answer to
    // another round, so the loop ends only on a match or when Receive gives up with an empty text.
    for (;;) {
      const std::string got = peer_.Receive();
      if (got.empty()) {
        const std::string logs = Logs();
        // The last 3000 characters of the log go into the failure message, or the whole log when
        // it is shorter; the test for the length keeps the subtraction from wrapping below zero.
        ADD_FAILURE() << "no answer to " << method << " " << i << "\n"
                      << logs.substr(logs.size() > 3000 ? logs.size() - 3000 : 0);
        // The break leaves just the inner loop. Raising i to kRequests ends the outer one too, so
        // a client that has stopped answering costs one time-out and not 75, and control still
        // reaches the join below.
        i = kRequests;
        break;
      }
      // "SIP/2.0 " is eight characters long, so position 8 holds the first digit of the status:
      // "2" in "SIP/2.0 200 OK". A "1" there is a provisional answer and does not count. The
      // Call-ID, "set-" and the round, ties the answer to this request.
      if (got.rfind("SIP/2.0 ", 0) == 0 && HeaderValue(got, "Call-ID") == "set-" + std::to_string(i) &&
          got.compare(8, 1, "1") != 0) {
        ++answered;
        break;
      }
    }
  }
  // The flag must be set before the join, since the setter loop has no other end and the join
  // would wait for good.
  done = true;
  setters.join();
  EXPECT_EQ(answered, kRequests / 2);
  EXPECT_EQ(client_->SIPSessionDestroy(), 1);
}

// Transactions that still hold their connections when the client goes while
// running are deleted before the connections are.
TEST_F(ClientTest, DestroyedWhileRunningWithTransactionsInTheTable) {
  // Both requests below stay unanswered, so their transactions are pending when the client is
  // deleted. SIPSessionDestroy is left out on purpose: the destructor itself has to stop the
  // threads and take things down in the right order.
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  ASSERT_EQ(client_->SIPInviteCall(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr,
                                   0, nullptr),
            1);
  ASSERT_EQ(
      client_->SIPRequestOPTIONS(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr),
      1);
  client_.reset();
}

TEST_F(ClientTest, RetransmitTimesChangeOnlyWithT1Above200) {
  // The first time alone decides for both values. With 200 the pair is refused and the defaults
  // 500 and 32000 stay, although 4000 by itself could have been taken; with 201 both 201 and 4000
  // are stored.
  struct Row {
    int t1, t2, want_t1, want_t2;
  } rows[] = {{200, 4000, 500, 32000}, {201, 4000, 201, 4000}};
  for (const Row& row : rows) {
    // A new client for each row starts from the defaults, so the refused row cannot pass on values
    // left by another. It gets no window, as nothing is started or reported.
    CSipClient client(nullptr);
    client.SIPSetRetransmitEnv(row.t1, row.t2);
    EXPECT_EQ(client.SIPGetRetransmitT1(), row.want_t1) << row.t1;
    EXPECT_EQ(client.SIPGetRetransmitT2(), row.want_t2) << row.t1;
  }
}

TEST_F(ClientTest, ContactParameterIsTrimmedAndLedBySemicolon) {
  // The setter returns the value it replaces, so the first call gives an empty text. The stored
  // form is trimmed and led by a semicolon: "  expires=60 " becomes ";expires=60", ready to be
  // appended to a Contact.
  EXPECT_EQ(Narrow(client_->SIPSetExtensionInfo(u"contact-param", u"  expires=60 ")), "");
  EXPECT_EQ(Narrow(client_->GetSipConfig()->GetContactParam()), ";expires=60");
  // Null clears the parameter, and the returned old value is the stored form with its semicolon,
  // not the text that was first passed in.
  EXPECT_EQ(Narrow(client_->SIPSetExtensionInfo(u"contact-param", nullptr)), ";expires=60");
  EXPECT_EQ(Narrow(client_->GetSipConfig()->GetContactParam()), "");
  // A text that already starts with a semicolon is stored unchanged and does not get a second one.
  client_->SIPSetExtensionInfo(u"contact-param", u";q=0.5");
  EXPECT_EQ(Narrow(client_->GetSipConfig()->GetContactParam()), ";q=0.5");
  // The name is compared with its case. "Contact-Param" matches nothing, so the call returns an
  // empty text and the parameter set just before stays.
  EXPECT_EQ(Narrow(client_->SIPSetExtensionInfo(u"Contact-Param", u"x")), "");
  EXPECT_EQ(Narrow(client_->GetSipConfig()->GetContactParam()), ";q=0.5");
}

TEST_F(ClientTest, IdentityFollowsTheLocalAddressUntilSetApart) {
  // Until an identity is set, the client's own address serves as one, so the move to another
  // address below has to change both getters.
  EXPECT_EQ(Narrow(client_->SIPGetMySID()), OwnLoopback());
  ASSERT_TRUE(client_->setLocalAddr(u"127.0.0.3"));
  EXPECT_EQ(Narrow(client_->getLocalAddr()), "127.0.0.3");
  EXPECT_EQ(Narrow(client_->SIPGetMySID()), "127.0.0.3");
  client_->SIPSetMySID(u"alice@example.org");
  ASSERT_TRUE(client_->setLocalAddr(OwnLoopbackWide()));
  EXPECT_EQ(Narrow(client_->getLocalAddr()), OwnLoopback());
  EXPECT_EQ(Narrow(client_->SIPGetMySID()), "alice@example.org");
}

TEST_F(ClientTest, TimerTagSetsAndClearsMinSE) {
  // A value below 90 is raised to 90, the least session interval the session timer extension of
  // SIP allows. The call still counts as a success, so a caller who needs the real figure has to
  // read it back.
  EXPECT_TRUE(client_->SIPSetSupportedExtension(SIP_OPTION_TAG_TIMER, 30));
  EXPECT_EQ(client_->GetSipConfig()->GetMinSE(), 90);
  // The tag is set already, so the call is refused and 300 is not stored. To change the value,
  // clear the tag first and set it again.
  EXPECT_FALSE(client_->SIPSetSupportedExtension(SIP_OPTION_TAG_TIMER, 300));
  EXPECT_EQ(client_->GetSipConfig()->GetMinSE(), 90);
  EXPECT_TRUE(client_->SIPClearSupportedExtension(SIP_OPTION_TAG_TIMER));
  // -1 stands for no minimum, as opposed to a minimum of some seconds. Clearing takes the word
  // "timer" out of the Supported text as well, so the two do not drift apart.
  EXPECT_EQ(client_->GetSipConfig()->GetMinSE(), -1);
  EXPECT_EQ(Narrow(client_->GetSipConfig()->GetSupported()).find("timer"), std::string::npos);
  EXPECT_FALSE(client_->SIPSetSupportedExtension(static_cast<SIP_OPTION_TAG>(99), 0));
}

TEST_F(ClientTest, SupportedEventsRefuseUnknownAndUnnamedPackages) {
  // Three refusals with different causes: the unknown type is turned down even with a name, a user
  // type has no name of its own and needs one from the caller, and 13 lies outside the accepted
  // types.
  EXPECT_FALSE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_UNKNOWN, 60, 3600, u"x"));
  EXPECT_FALSE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_USER3, 60, 3600, nullptr));
  EXPECT_FALSE(client_->SIPAppendSupportedEvent(static_cast<SIP_EVENT_TYPE>(13), 60, 3600, u"x"));
  // Presence has a built-in name, so null is enough here. The longest time, 30, is less than the
  // shortest, 120, and is replaced by 3600 while 120 stays; the row checked below therefore holds
  // 120 and 3600.
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 120, 30, nullptr));
  SIP_EVENT_TYPE_ROW* row = client_->GetSipConfig()->FindSupportedEvent(u"presence");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->minExpires, 120);
  EXPECT_EQ(row->maxExpires, 3600);
  ASSERT_TRUE(client_->SIPAppendSupportedEvent(SIP_EVENT_TYPE_REFER, 60, 3600, nullptr));
  // The names are joined in the order they were added, with a comma and no blank, as the header
  // value is compared whole.
  EXPECT_EQ(Narrow(client_->GetSipConfig()->GetAllowEvents()), "presence,refer");
  EXPECT_TRUE(client_->SIPClearSupportedEvents());
  EXPECT_EQ(Narrow(client_->GetSipConfig()->GetAllowEvents()), "");
}

TEST_F(ClientTest, ChallengeValuesNeedRealmAndNonce) {
  // An empty nonce counts as missing and nothing is stored. The update that follows needs stored
  // values to change, and there are none for REGISTER, so it reports false too.
  EXPECT_FALSE(client_->AUTHSetChallengeValues(SIP_METHOD_INVITE, u"realm", u"", nullptr, nullptr,
                                               nullptr, nullptr));
  EXPECT_FALSE(client_->AUTHUpdateNonce(SIP_METHOD_REGISTER, u"n2"));
  // 15 is outside the methods that can hold challenge values and has to be caught before it is
  // used to pick an entry.
  EXPECT_FALSE(client_->AUTHSetChallengeValues(static_cast<SIP_METHOD_TYPE>(15), u"r", u"n",
                                               nullptr, nullptr, nullptr, nullptr));
  // Realm and nonce are enough; the other values may be null. Updating the nonce then works until
  // the values are cleared, after which there is nothing to update and the last call gives false
  // again.
  ASSERT_TRUE(client_->AUTHSetChallengeValues(SIP_METHOD_INVITE, u"realm", u"n1", nullptr,
                                              nullptr, u"MD5", nullptr));
  EXPECT_TRUE(client_->AUTHUpdateNonce(SIP_METHOD_INVITE, u"n2"));
  client_->AUTHClearChallengeValues(SIP_METHOD_INVITE);
  EXPECT_FALSE(client_->AUTHUpdateNonce(SIP_METHOD_INVITE, u"n3"));
}

TEST_F(ClientTest, QueriesOfTablesAndStates) {
  // The states are given as numbers to cover the range from 0 to 6: 1, 2 and 3 are the ones in
  // which a transaction is still under way. 4 counts as ended although a 486 may still be waiting
  // for its ACK, as ARepeatedInviteAfterA486GetsThe486Again shows.
  for (int state : {0, 4, 5, 6}) {
    EXPECT_TRUE(CSipClient::isEndTransactionState(static_cast<TRANSACTION_STATE>(state)));
  }
  for (int state : {1, 2, 3}) {
    EXPECT_FALSE(CSipClient::isEndTransactionState(static_cast<TRANSACTION_STATE>(state)));
  }
  EXPECT_EQ(Narrow(CSipClient::SIPGetStatusCodeDescription(486)), "Busy Here");
  // The two tables treat a miss differently: a status without a text gives "UNKNOWN", a method out
  // of range gives an empty string. Callers that print them must expect both.
  EXPECT_EQ(Narrow(CSipClient::SIPGetStatusCodeDescription(799)), "UNKNOWN");
  EXPECT_EQ(Narrow(CSipClient::SIPGetMethodTypeStr(SIP_METHOD_MESSAGE)), "MESSAGE");
  EXPECT_EQ(Narrow(CSipClient::SIPGetMethodTypeStr(static_cast<SIP_METHOD_TYPE>(40))), "");
  // A key that names nothing is an ordinary result here and gives TRANSACTION_STATE_NONE, so a
  // caller can ask about a dialog or transaction that is already gone.
  EXPECT_EQ(client_->SIPGetDialogState(u"no-such-dialog"), TRANSACTION_STATE_NONE);
  EXPECT_EQ(client_->SIPGetTransactionState(u"no-such-key"), TRANSACTION_STATE_NONE);
  EXPECT_TRUE(client_->isBaseClass());
}

TEST_F(ClientTest, BuildersSendNothingWhileStopped) {
  // The text is a marker. On refusal a builder must leave the caller's Call-ID as it was, so that
  // nobody takes an unsent request for a sent one and waits for its answer.
  CString call_id(u"untouched");
  EXPECT_EQ(client_->SIPRegister(u"a@" + OwnLoopbackWide(), u"a@" + OwnLoopbackWide(),
                                 OwnLoopbackWide(), 60, nullptr, &call_id),
            0);
  EXPECT_EQ(client_->SIPInviteCall(u"b@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr,
                                   0, &call_id),
            0);
  EXPECT_EQ(
      client_->SIPRequestOPTIONS(u"b@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), &call_id),
      0);
  EXPECT_EQ(client_->SIPSendMessage(u"b@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr,
                                    u"x", &call_id),
            0);
  EXPECT_EQ(client_->SIPTerminateCall(u"d"), 0);
  EXPECT_EQ(client_->SIPCancelCall(u"k"), 0);
  EXPECT_EQ(client_->SIPResponseCall(u"k", 200, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(Narrow(call_id), "untouched");
  // The return values alone would not show a datagram that left before the refusal, so the peer is
  // asked as well.
  EXPECT_TRUE(peer_.NothingWaiting());
}

// REGISTER's Contact and Expires by argument, its lasting Call-ID, its CSeq
// counted up, and the refusal while the previous one is pending.
TEST_F(ClientTest, RegisterTextsAndSequence) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  // The rows hold the contact as a plain pointer, so this text needs a named object that outlives
  // them; a temporary in the table would be gone before the first call.
  const CString alice_contact = u"<sip:alice@" + OwnLoopbackWide() + u":5999>";
  struct Row {
    const WCHAR* contact;
    int expires;
    std::string want_contact;
    std::string want_expires;
  } rows[] = {
      {nullptr, -1, "<sip:" + OwnLoopback() + ":" + std::to_string(port_) + ">", ""},
      {u"", 0, "", "0"},
      {alice_contact, 3600, "<sip:alice@" + OwnLoopback() + ":5999>", "3600"},
  };
  std::string first_call_id;
  int cseq = 0;
  for (const Row& row : rows) {
    CString call_id;
    ASSERT_EQ(client_->SIPRegister(u"alice@" + OwnLoopbackWide(), u"alice@" + OwnLoopbackWide(),
                                   OwnLoopbackWide(), row.expires, row.contact, &call_id),
              1);
    // The previous REGISTER is still trying.
    EXPECT_EQ(client_->SIPRegister(u"alice@" + OwnLoopbackWide(), u"alice@" + OwnLoopbackWide(),
                                   OwnLoopbackWide(), 60, nullptr, nullptr),
              0);
    // Just one REGISTER arrives in each round, as the second call above was refused before
    // anything was sent.
    const std::string request = peer_.Receive();
    ASSERT_FALSE(request.empty());
    EXPECT_EQ(FirstLine(request),
              "REGISTER sip:" + OwnLoopback() + ":" + std::to_string(peer_.port()) + " SIP/2.0");
    EXPECT_EQ(HeaderValue(request, "Contact"), row.want_contact);
    EXPECT_EQ(HeaderValue(request, "Expires"), row.want_expires);
    EXPECT_EQ(HeaderValue(request, "Call-ID"), Narrow(call_id));
    // The first round's Call-ID becomes the yardstick for the later ones, so registrations of one
    // client stay one sequence for the registrar.
    if (first_call_id.empty()) first_call_id = Narrow(call_id);
    EXPECT_EQ(Narrow(call_id), first_call_id);
    // The rounds must give 1, 2 and 3. As a refused call lies between them, this also shows that a
    // refusal uses up no number; otherwise the second round would already carry 3.
    EXPECT_EQ(HeaderValue(request, "CSeq"), std::to_string(++cseq) + " REGISTER");
    ASSERT_TRUE(Answer(request, 200, "OK"));
    // The wait is more than a check: until the client has handled the 200, the transaction is
    // pending and the next round's SIPRegister would return 0.
    SIP_EVENT_MESSAGE* answer = window_.WaitFor(SIP_EVENT_RESPONSE_REGISTER);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->status, 200);
    // The event belongs to whoever took it from the window and is released with the same code it
    // arrived under. What is needed later, such as a key, has to be copied out before this call,
    // as other tests do.
    CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_REGISTER, answer);
  }
}

TEST_F(ClientTest, ExtraHeadersGoWithTheirMethods) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  // SIP_METHOD_UNKNOWN stores the header for requests of whatever method, which is why Subject is
  // seen in both REGISTER and INVITE below, while Organization, stored for REGISTER, is missing
  // from the INVITE.
  client_->SIPAppendHeader(u"Subject", u"lunch", SIP_METHOD_UNKNOWN);
  client_->SIPAppendHeader(u"Organization", u"Example", SIP_METHOD_REGISTER);
  client_->SIPAppendHeader(u"X-Private", u"never sent", SIP_METHOD_UNKNOWN);
  ASSERT_EQ(client_->SIPRegister(u"a@" + OwnLoopbackWide(), u"a@" + OwnLoopbackWide(),
                                 OwnLoopbackWide(), 60, nullptr, nullptr),
            1);
  std::string request = peer_.Receive();
  EXPECT_EQ(HeaderValue(request, "Subject"), "lunch");
  EXPECT_EQ(HeaderValue(request, "Organization"), "Example");
  // An extension header the application sets goes out with the request.
  EXPECT_EQ(HeaderValue(request, "X-Private"), "never sent");
  ASSERT_EQ(client_->SIPInviteCall(u"b@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr,
                                   0, nullptr),
            1);
  request = peer_.Receive();
  EXPECT_EQ(HeaderValue(request, "Subject"), "lunch");
  EXPECT_EQ(HeaderValue(request, "Organization"), "");

  // Clearing goes by the method the header was stored under. Subject was stored under
  // SIP_METHOD_UNKNOWN, so naming REGISTER removes nothing and the count stays 3; the same call
  // with SIP_METHOD_UNKNOWN brings it to 2.
  client_->SIPClearHeaders(u"Subject", SIP_METHOD_REGISTER);
  EXPECT_EQ(client_->GetSipConfig()->GetExtraHeaderCount(), 3);
  client_->SIPClearHeaders(u"Subject", SIP_METHOD_UNKNOWN);
  EXPECT_EQ(client_->GetSipConfig()->GetExtraHeaderCount(), 2);
  // With a null name the method SIP_METHOD_UNKNOWN reaches further: it also removes Organization,
  // which was stored for REGISTER, so none are left.
  client_->SIPClearHeaders(nullptr, SIP_METHOD_UNKNOWN);
  EXPECT_EQ(client_->GetSipConfig()->GetExtraHeaderCount(), 0);
}

TEST_F(ClientTest, InviteAndMessageTexts) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  client_->SIPSetAllow(nullptr);
  ASSERT_EQ(client_->SIPInviteCall(u"10.0.0.7", nullptr, OwnLoopbackWide(), nullptr, 0, nullptr),
            1);
  std::string request = peer_.Receive();
  EXPECT_EQ(FirstLine(request), "INVITE sip:10.0.0.7:" + std::to_string(peer_.port()) + " SIP/2.0");
  EXPECT_EQ(request.find("\r\nExpires:"), std::string::npos);
  EXPECT_EQ(request.find("\r\nAllow:"), std::string::npos);
  // The scheme is recognised whatever its case and is kept as written, so "SIP:" neither turns
  // into "sip:SIP:" nor is lowered.
  ASSERT_EQ(client_->SIPInviteCall(u"SIP:bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(),
                                   nullptr, 30, nullptr),
            1);
  request = peer_.Receive();
  EXPECT_EQ(FirstLine(request),
            "INVITE SIP:bob@" + OwnLoopback() + ":" + std::to_string(peer_.port()) + " SIP/2.0");
  EXPECT_EQ(HeaderValue(request, "Expires"), "30");

  // Null for both the type and the body is valid: the type falls back to text/plain, and
  // Content-Length is written as 0 and not left out.
  ASSERT_EQ(client_->SIPSendMessage(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(),
                                    nullptr, nullptr, nullptr),
            1);
  request = peer_.Receive();
  EXPECT_EQ(HeaderValue(request, "Content-Type"), "text/plain");
  EXPECT_EQ(HeaderValue(request, "Content-Length"), "0");
  // 40961 is one character more than the body that GenericRequestChecksItsRecord gets through
  // SIPSendRequest, so it tests the limit from just above.
  const std::wstring big(40961, L'a');
  CString too_big;
  // The characters are cast one by one because wchar_t and the WCHAR of a CString need not have
  // the same width, so the buffer cannot be handed over whole.
  for (wchar_t c : big) too_big += static_cast<WCHAR>(c);
  CString call_id(u"untouched");
  EXPECT_EQ(client_->SIPSendMessage(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(),
                                    nullptr, too_big, &call_id),
            0);
  EXPECT_EQ(Narrow(call_id), "untouched");
}

// A body beyond ASCII (Korean, and a character outside the 16-bit plane) is
// sent whole, as UTF-8, with a Content-Length that counts its bytes.
TEST_F(ClientTest, MessageBodiesBeyondAsciiAreSentWholeAndCountedInBytes) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  const CString body(u"\uC548\uB155 \U0001F600 hi");
  // Two Korean syllables of 3 bytes, a blank, a character of 4 bytes, a blank and "hi" make 6 + 1
  // + 4 + 1 + 2 = 14 bytes. The UTF-16 text has 8 units, so a length taken from the CString would
  // cut the body short at the receiver.
  const std::string bytes = "\xEC\x95\x88\xEB\x85\x95 \xF0\x9F\x98\x80 hi";
  ASSERT_EQ(client_->SIPSendMessage(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(),
                                    nullptr, body, nullptr),
            1);
  const std::string request = peer_.Receive();
  EXPECT_EQ(HeaderValue(request, "Content-Length"), std::to_string(bytes.size()));
  const size_t end = request.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  // Comparing everything after the blank line catches a body that was cut as well as one with
  // something added, such as a terminating zero.
  EXPECT_EQ(request.substr(end + 4), bytes);
}

TEST_F(ClientTest, GenericRequestChecksItsRecord) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  CSipParam param;
  // A BYE belongs to a dialog, which this record does not describe, so the method is turned down;
  // the log names it by its number, 4. The record is reused below with one thing changed at a
  // time, so that each refusal has a single cause.
  param.method = SIP_METHOD_BYE;
  param.requestUri = u"sip:bob@" + OwnLoopbackWide();
  param.toAddress = u"bob@" + OwnLoopbackWide();
  param.fromAddress = u"alice@" + OwnLoopbackWide();
  param.destHost = OwnLoopbackWide();
  param.destPort = peer_.port();
  EXPECT_EQ(client_->SIPSendRequest(param, nullptr), 0);
  param.method = SIP_METHOD_MESSAGE;
  // The expires value is looked at because hasExpires is set. Clearing the flag afterwards is
  // enough to get past this check; the -1 may stay in the record.
  param.hasExpires = true;
  param.expires = -1;
  EXPECT_EQ(client_->SIPSendRequest(param, nullptr), 0);
  param.hasExpires = false;
  CString text;
  for (int i = 0; i < 40961; ++i) text += u"b";
  param.bodyKind = SIP_PARAM_BODY_TEXT;
  // The record holds a pointer to the text and not a copy, so text has to outlive the calls. The
  // Delete below thereby shortens the body the record refers to, from 40961 to 40960 characters,
  // without a new assignment.
  param.body = &text;
  EXPECT_EQ(client_->SIPSendRequest(param, nullptr), 0);
  text.Delete(0, 1);
  CString call_id;
  ASSERT_EQ(client_->SIPSendRequest(param, &call_id), 1);
  const std::string request = peer_.Receive();
  // The Request-URI goes out as the record gives it. No port is added, unlike in SIPInviteCall;
  // where the datagram goes is decided by destHost and destPort.
  EXPECT_EQ(FirstLine(request), "MESSAGE sip:bob@" + OwnLoopback() + " SIP/2.0");
  EXPECT_EQ(HeaderValue(request, "Content-Type"), "text/plain");
  EXPECT_EQ(HeaderValue(request, "Content-Length"), "40960");
  EXPECT_EQ(HeaderValue(request, "Call-ID"), Narrow(call_id));
  const std::string logs = Logs();
  // The three refusals all return 0, so the log is what shows that each was turned down for the
  // intended reason.
  EXPECT_NE(logs.find("SIPSendRequest() Not Accepted SIP Method(4)"), std::string::npos);
  EXPECT_NE(logs.find("SIPSendRequest - expires field value is less zero"), std::string::npos);
  EXPECT_NE(logs.find("SIPSendRequest(..) Too Large Text Body (40961)"), std::string::npos);
}

// The ACK goes out before the application hears of the answer. The ACK of a
// 2xx is a transaction of its own with a new branch; the ACK of a failure
// belongs to the INVITE's transaction and repeats its branch.
TEST_F(ClientTest, TheAckGoesOutBeforeTheAnswerIsToldAndA2xxsHasABranchOfItsOwn) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  const struct {
    int status;
    const char* reason;
    bool same_branch;
  } rows[] = {{200, "OK", false}, {486, "Busy Here", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    ASSERT_EQ(client_->SIPInviteCall(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(),
                                     nullptr, 0, nullptr),
              1);
    const std::string invite = peer_.Receive();
    ASSERT_EQ(FirstLine(invite).rfind("INVITE ", 0), 0u) << invite;
    // Answer writes no Contact, so neither reply names another place for the ACK, and it is
    // expected at peer_ in both rows.
    ASSERT_TRUE(Answer(invite, row.status, row.reason));
    // When the application hears of the answer the ACK is on the wire already,
    // so nothing it sends in the call at once can overtake it.
    const int event = row.status == 200 ? SIP_EVENT_INVITE_SUCCESS : SIP_EVENT_INVITE_REJECT;
    SIP_EVENT_MESSAGE* answered = window_.WaitFor(event);
    ASSERT_NE(answered, nullptr);
    CSipClient::SIPFreeEventMessage(event, answered);
    // This is asked before Receive on purpose. Receive would wait for a late ACK and hide a wrong
    // order; here the ACK has to be in the socket already when the event has been seen.
    ASSERT_FALSE(peer_.NothingWaiting());
    const std::string ack = peer_.Receive();
    ASSERT_EQ(FirstLine(ack).rfind("ACK ", 0), 0u) << ack;
    const std::string invite_via = HeaderValue(invite, "Via");
    const std::string ack_via = HeaderValue(ack, "Via");
    const size_t at = invite_via.find(";branch=");
    ASSERT_NE(at, std::string::npos) << invite_via;
    // Cuts out ";branch=" and its value up to the next semicolon. When the branch is the last
    // parameter, find gives npos, the length becomes very large, and substr stops at the end of
    // the text.
    const std::string invite_branch = invite_via.substr(at, invite_via.find(';', at + 1) - at);
    ASSERT_NE(ack_via.find(";branch=z9hG4bK"), std::string::npos) << ack_via;
    EXPECT_EQ(ack_via.find(invite_branch) != std::string::npos, row.same_branch) << ack_via;
  }
}

// Every request carries a branch of its own; the CANCEL repeats the INVITE's
// Via, branch and To (without the tag of the provisional answer).
TEST_F(ClientTest, RequestsCarryNewBranchesAndTheCancelIsBuiltFromTheInvite) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  // The OPTIONS is there for comparison: it goes to the same host from the same port, so its Via
  // can differ from the INVITE's in the branch alone.
  ASSERT_EQ(
      client_->SIPRequestOPTIONS(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr),
      1);
  const std::string options = peer_.Receive();
  CString call_id;
  ASSERT_EQ(client_->SIPInviteCall(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr,
                                   0, &call_id),
            1);
  const std::string invite = peer_.Receive();
  ASSERT_EQ(FirstLine(invite).rfind("INVITE ", 0), 0u);
  const std::string via = HeaderValue(invite, "Via");
  const size_t branch_at = via.find(";branch=z9hG4bK");
  ASSERT_NE(branch_at, std::string::npos) << via;
  EXPECT_NE(HeaderValue(options, "Via"), via);
  // The client refuses a CANCEL before a provisional answer, so the 180 has to come first. Its To
  // carries the tag "peer1", which must not find its way into the CANCEL.
  ASSERT_TRUE(Answer(invite, 180, "Ringing"));
  // Waiting for the event makes sure that the client has processed the 180; without it the cancel
  // below could come too early and be refused.
  SIP_EVENT_MESSAGE* ringing = window_.WaitFor(SIP_EVENT_INVITE_INFO);
  ASSERT_NE(ringing, nullptr);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_INFO, ringing);
  // The key of a transaction this side began is the Call-ID, the letter "c" and the CSeq number,
  // here 1 for the first request of the call.
  ASSERT_EQ(client_->SIPCancelCall(call_id + u"c1"), 1);
  // Repeats of the unanswered INVITE may lie before the CANCEL, so the loop after this skips them.
  // An empty text ends it, and the checks then fail in place of a hang.
  std::string cancel = peer_.Receive();
  while (FirstLine(cancel).rfind("CANCEL ", 0) != 0 && !cancel.empty()) cancel = peer_.Receive();
  // "INVITE " is seven characters long, so substr(7) leaves the Request-URI and the version. The
  // CANCEL must repeat them exactly, or the far side could not match it with the INVITE.
  EXPECT_EQ(FirstLine(cancel), "CANCEL " + FirstLine(invite).substr(7));
  EXPECT_EQ(HeaderValue(cancel, "Via"), via);
  EXPECT_EQ(HeaderValue(cancel, "To"), HeaderValue(invite, "To"));
  EXPECT_EQ(HeaderValue(cancel, "To").find("tag="), std::string::npos);
  EXPECT_EQ(HeaderValue(cancel, "From"), HeaderValue(invite, "From"));
  EXPECT_EQ(HeaderValue(cancel, "CSeq"), "1 CANCEL");
}

// Answers to a received INVITE: a 486 carries no Contact, and a transaction
// already answered finally takes no second answer; CANCEL needs a provisional
// answer first.
TEST_F(ClientTest, ResponsesAndCancelFollowTransactionStates) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  CString call_id;
  ASSERT_EQ(client_->SIPInviteCall(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr,
                                   0, &call_id),
            1);
  ASSERT_FALSE(peer_.Receive().empty());
  const CString client_key = call_id + u"c1";
  // Nothing has answered this INVITE yet, so the transaction is in a state that cannot be
  // cancelled. The refusal is logged with its transaction.
  EXPECT_EQ(client_->SIPCancelCall(client_key), 0);
  EXPECT_NE(Logs().find("SIPCancelCall() not allowed in TID"), std::string::npos);

  // The second peer keeps the two directions apart: answers to its INVITE arrive on its own socket
  // and do not mix with repeats of the client's INVITE, which go to peer_.
  RawUdpPeer caller;
  const std::string invite = "INVITE sip:bob@" + OwnLoopback() +
                             " SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP " +
                             OwnLoopback() + ":" + std::to_string(caller.port()) +
                             ";branch=z9hG4bKpeer1\r\n"
                             "From: Alice <sip:alice@" +
                             OwnLoopback() +
                             ">;tag=alice1\r\n"
                             "To: Bob <sip:bob@" +
                             OwnLoopback() +
                             ">\r\n"
                             "Call-ID: peer-call-1\r\n"
                             "CSeq: 7 INVITE\r\n"
                             "Contact: <sip:alice@" +
                             OwnLoopback() +
                             ">\r\n"
                             "Max-Forwards: 70\r\n"
                             "Content-Length: 0\r\n\r\n";
  // The peer sends from its own socket to the client's port.
  ASSERT_TRUE(caller.SendTo(port_, invite));
  SIP_EVENT_MESSAGE* event = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
  ASSERT_NE(event, nullptr);
  const CString key = event->transactionId;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, event);
  // A received request gets the letter "s" between the Call-ID and the CSeq number: "peer-call-1",
  // "s" and 7. The letter keeps it apart from a request of this side with the same Call-ID and
  // number.
  EXPECT_EQ(Narrow(key), "peer-call-1s7");
  EXPECT_EQ(FirstLine(caller.Receive()), "SIP/2.0 180 Ringing");

  ASSERT_EQ(client_->SIPResponseCall(key, 486, nullptr, nullptr, nullptr), 1);
  const std::string busy = caller.Receive();
  EXPECT_EQ(FirstLine(busy), "SIP/2.0 486 Busy Here");
  EXPECT_EQ(busy.find("\r\nContact:"), std::string::npos);
  // The 486 was final, so a 200 after it must not go out, or the caller would see two outcomes for
  // one call. An OPTIONS answer given for the same key is refused below for the same state.
  EXPECT_EQ(client_->SIPResponseCall(key, 200, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(Logs().find("SIPResponseCall() not allowed in TID [peer-call-1s7]"),
            std::string::npos);
  EXPECT_EQ(client_->SIPResponseOPTIONS(key, nullptr), 0);
  EXPECT_NE(Logs().find("SIPResponseOPTIONS() not allowed in TID [peer-call-1s7]"),
            std::string::npos);
}

// A request from a peer, sent from `peer` to the client.
std::string PeerRequest(const std::string& method, const RawUdpPeer& peer, const std::string& call,
                        int cseq, const std::string& branch, const std::string& to_tag = "") {
  // The caller chooses call, cseq and branch, since they decide what the request belongs to: a
  // CANCEL, or the ACK of a failure, repeats those of its INVITE. The From tag is fixed, so
  // requests with one Call-ID come from one party. An empty to_tag leaves the To without a tag, as
  // in a first request.
  return method + " sip:bob@" + OwnLoopback() +
         " SIP/2.0\r\n"
         "Via: SIP/2.0/UDP " +
         OwnLoopback() + ":" + std::to_string(peer.port()) + ";branch=" + branch +
         "\r\nFrom: Alice <sip:alice@" + OwnLoopback() +
         ">;tag=alice1\r\n"
         "To: Bob <sip:bob@" +
         OwnLoopback() + ">" + (to_tag.empty() ? "" : ";tag=" + to_tag) + "\r\nCall-ID: " + call +
         "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\nContact: <sip:alice@" +
         OwnLoopback() + ":" + std::to_string(peer.port()) +
         ">\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

std::string ToTagOf(const std::string& message) {
  const std::string to = HeaderValue(message, "To");
  // ";tag=" is five characters long, so the value begins at at + 5 and runs to the end of the
  // header. This expects the tag to be the last parameter. A To without a tag gives an empty
  // string.
  const size_t at = to.find(";tag=");
  return at == std::string::npos ? "" : to.substr(at + 5);
}

// Every answer but 100 carries a To tag, the same one for every answer of an
// INVITE: the automatic 180, the CANCEL's 200 and the 487.
TEST_F(ClientTest, AutomaticAnswersCarryOneToTagPerTransaction) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  RawUdpPeer caller;
  ASSERT_TRUE(caller.SendTo(port_, PeerRequest("INVITE", caller, "tag-call-1", 3, "z9hG4bKt1")));
  const std::string ringing = caller.Receive();
  ASSERT_EQ(FirstLine(ringing), "SIP/2.0 180 Ringing");
  const std::string tag = ToTagOf(ringing);
  EXPECT_GE(tag.size(), 8u);
  SIP_EVENT_MESSAGE* event = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
  ASSERT_NE(event, nullptr);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, event);

  // The call, the number 3 and the branch are those of the INVITE, which is how the client finds
  // the transaction to end.
  ASSERT_TRUE(caller.SendTo(port_, PeerRequest("CANCEL", caller, "tag-call-1", 3, "z9hG4bKt1")));
  // The CANCEL brings two answers, its own 200 and the INVITE's 487, and the test does not fix
  // their order. Sorting the texts puts "SIP/2.0 200" before "SIP/2.0 487", so the indexes below
  // hold either way.
  std::vector<std::string> answers = {caller.Receive(), caller.Receive()};
  std::sort(answers.begin(), answers.end());
  ASSERT_EQ(FirstLine(answers[0]), "SIP/2.0 200 OK");
  EXPECT_EQ(HeaderValue(answers[0], "CSeq"), "3 CANCEL");
  EXPECT_EQ(ToTagOf(answers[0]), tag);
  ASSERT_EQ(FirstLine(answers[1]), "SIP/2.0 487 Request Terminated");
  EXPECT_EQ(ToTagOf(answers[1]), tag);

  // A method the client does not know is refused with a tagged 405.
  ASSERT_TRUE(caller.SendTo(port_, PeerRequest("FROB", caller, "tag-call-2", 1, "z9hG4bKt2")));
  const std::string refused = caller.Receive();
  EXPECT_EQ(FirstLine(refused), "SIP/2.0 405 Method Not Allowed");
  // A refusal of an unknown method also needs a tag, of eight characters or more. It must differ
  // from the first one, which shows that the tag is made per transaction and is not a constant of
  // the client.
  EXPECT_GE(ToTagOf(refused).size(), 8u);
  EXPECT_NE(ToTagOf(refused), tag);
}

// The application's final answer keeps the tag of the automatic 180.
TEST_F(ClientTest, TheFinalAnswerKeepsTheTagOfTheAutomaticProvisionalOne) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  RawUdpPeer caller;
  ASSERT_TRUE(caller.SendTo(port_, PeerRequest("INVITE", caller, "tag-call-3", 1, "z9hG4bKt3")));
  const std::string ringing = caller.Receive();
  ASSERT_EQ(FirstLine(ringing), "SIP/2.0 180 Ringing");
  SIP_EVENT_MESSAGE* event = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
  ASSERT_NE(event, nullptr);
  // The key is copied out before the event is freed and is what links the answer below to the
  // transaction that sent the automatic 180.
  const CString key = event->transactionId;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, event);
  ASSERT_EQ(client_->SIPResponseCall(key, 486, nullptr, nullptr, nullptr), 1);
  const std::string busy = caller.Receive();
  EXPECT_EQ(FirstLine(busy), "SIP/2.0 486 Busy Here");
  EXPECT_EQ(ToTagOf(busy), ToTagOf(ringing));
  // Two missing tags would also compare as equal, so the tag is checked for being there at all.
  EXPECT_FALSE(ToTagOf(busy).empty());
}

// A request in a dialog takes the next CSeq as soon as the one before it left:
// a BYE while an INFO still waits for its answer is sent, one number higher.
TEST_F(ClientTest, AByeWhileAnInfoWaitsTakesTheNextCSeq) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  ASSERT_EQ(client_->SIPInviteCall(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr,
                                   0, nullptr),
            1);
  const std::string invite = peer_.Receive();
  // The 200 is put together by hand because it needs a Contact: that is where the INFO and the BYE
  // of the dialog are sent, here back to peer_.
  std::string ok = "SIP/2.0 200 OK\r\n";
  for (const char* name : {"Via", "From", "Call-ID", "CSeq"}) {
    ok += std::string(name) + ": " + HeaderValue(invite, name) + "\r\n";
  }
  ok += "To: " + HeaderValue(invite, "To") + ";tag=peer1\r\nContact: <sip:bob@" + OwnLoopback() +
        ":" + std::to_string(peer_.port()) + ">\r\nContent-Length: 0\r\n\r\n";
  ASSERT_TRUE(peer_.Reply(ok));
  SIP_EVENT_MESSAGE* success = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
  ASSERT_NE(success, nullptr);
  // The event's tag field holds the dialog key only if the mask says so, so the bit is checked
  // before the field is read.
  ASSERT_NE(success->mask & SIP_EVENT_FIELD_DIALOG_KEY, 0u);
  const CString dialog_key = success->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, success);
  EXPECT_EQ(FirstLine(peer_.Receive()).rfind("ACK ", 0), 0u);

  ASSERT_EQ(client_->SIPSendInfo(dialog_key, u"text/plain", u"1"), 1);
  const std::string info = peer_.Receive();
  ASSERT_EQ(FirstLine(info).rfind("INFO ", 0), 0u);
  // The INFO has not been answered at this point. The INVITE had number 1 and its ACK used no new
  // one, so the INFO has 2 and the BYE must have 3; waiting for the INFO's answer, or reusing its
  // number, would fail the checks below.
  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  std::string bye = peer_.Receive();
  while (!bye.empty() && FirstLine(bye).rfind("BYE ", 0) != 0) bye = peer_.Receive();
  EXPECT_EQ(HeaderValue(info, "CSeq"), "2 INFO");
  EXPECT_EQ(HeaderValue(bye, "CSeq"), "3 BYE");

  // The INFO's answer comes after the BYE left: it still reaches the
  // application, its transaction being this side's.
  ASSERT_TRUE(client_->SIPSetAutoAction(0x0FFFFFFF & ~0x10));  // INFO answers as events
  // OkOver can be used here since the INFO's To already carries "peer1". Its CSeq, "2 INFO", is
  // what lets the client match this late answer with the INFO and not with the BYE sent after it.
  ASSERT_TRUE(peer_.Reply(OkOver(info)));
  SIP_EVENT_MESSAGE* answered = window_.WaitFor(SIP_EVENT_RESPONSE_INFO);
  ASSERT_NE(answered, nullptr);
  EXPECT_EQ(answered->status, 200);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_INFO, answered);
}

// The callee's answer names where the dialog's requests go: its Contact
// (maddr before a host that need not resolve) or the first route of its
// Record-Route (strict, or loose and named by a host name resolved once). The
// ACK and the BYE reach that address, with the Request-URI and Route that
// routing gives, and nothing goes to the Contact's host.
TEST_F(ClientTest, RequestsInsideACallGoWhereTheAnswerSendsThem) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  RawUdpPeer hop;
  const std::string hop_port = std::to_string(hop.port());
  // About 127.0.0.1 itself: "localhost" names it, so the hop a host name names
  // listens there.
  RawUdpPeer named_hop("127.0.0.1");
  const std::string named_port = std::to_string(named_hop.port());
  // The next field points to peers declared above the table, which therefore live as long as the
  // rows. An empty record_route leaves the header out of the 200, and an empty route means that
  // the ACK and the BYE must have no Route header.
  struct Row {
    const char* name;
    RawUdpPeer* next;  // where the ACK and the BYE go
    std::string contact;
    std::string record_route;
    std::string request_uri;
    std::string route;
  };
  // A route with ";lr" is loose: the Request-URI stays the Contact and the Route is sent
  // unchanged, display name and parameters included. Without it the route is strict: its URI
  // becomes the Request-URI, less method and headers, and the Contact moves into the Route. So
  // ";method=INVITE;transport=udp?Subject=x" leaves ";transport=udp". The quoted name holds a
  // comma and angle brackets to catch a parser that splits there.
  const Row rows[] = {
      {"the Contact's maddr", &hop,
       "sip:bob@callee.invalid:" + hop_port + ";maddr=" + OwnLoopback(), "",
       "sip:bob@callee.invalid:" + hop_port + ";maddr=" + OwnLoopback(), ""},
      {"a strict route", &hop, "sip:bob@192.0.2.4:5062",
       "<sip:" + OwnLoopback() + ":" + hop_port + ">", "sip:" + OwnLoopback() + ":" + hop_port,
       "<sip:bob@192.0.2.4:5062>"},
      {"a loose route by host name", &named_hop, "sip:bob@192.0.2.4:5062",
       "<sip:localhost:" + named_port + ";lr>", "sip:bob@192.0.2.4:5062",
       "<sip:localhost:" + named_port + ";lr>"},
      {"a loose route with a quoted display name and a parameter", &hop, "sip:bob@192.0.2.4:5062",
       "\"edge, <1>\" <sip:" + OwnLoopback() + ":" + hop_port + ";lr>;ftag=x",
       "sip:bob@192.0.2.4:5062",
       "\"edge, <1>\" <sip:" + OwnLoopback() + ":" + hop_port + ";lr>;ftag=x"},
      {"a strict route with a display name, a method and headers", &hop, "sip:bob@192.0.2.4:5062",
       "Edge Proxy <sip:" + OwnLoopback() + ":" + hop_port +
           ";method=INVITE;transport=udp?Subject=x>",
       "sip:" + OwnLoopback() + ":" + hop_port + ";transport=udp", "<sip:bob@192.0.2.4:5062>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(client_->SIPInviteCall(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(),
                                     nullptr, 0, nullptr),
              1);
    // The INVITE goes to peer_ in each row, because no dialog exists yet; what the 200 says can
    // change the way only for the requests after it.
    const std::string invite = peer_.Receive();
    std::string ok = "SIP/2.0 200 OK\r\n";
    for (const char* name : {"Via", "From", "Call-ID", "CSeq"}) {
      ok += std::string(name) + ": " + HeaderValue(invite, name) + "\r\n";
    }
    if (!row.record_route.empty()) ok += "Record-Route: " + row.record_route + "\r\n";
    ok += "To: " + HeaderValue(invite, "To") + ";tag=peer1\r\nContact: <" + row.contact +
          ">\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(peer_.Reply(ok));
    SIP_EVENT_MESSAGE* success = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
    ASSERT_NE(success, nullptr);
    const CString dialog_key = success->tag;
    CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, success);

    // The receiving socket is itself part of the check: had the ACK gone to another address,
    // Receive would return an empty text and the first line would not match.
    const std::string ack = row.next->Receive();
    EXPECT_EQ(FirstLine(ack), "ACK " + row.request_uri + " SIP/2.0");
    EXPECT_EQ(HeaderValue(ack, "Route"), row.route);
    ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
    const std::string bye = row.next->Receive();
    EXPECT_EQ(FirstLine(bye), "BYE " + row.request_uri + " SIP/2.0");
    EXPECT_EQ(HeaderValue(bye, "Route"), row.route);
    EXPECT_EQ(HeaderValue(bye, "CSeq"), "2 BYE");
    // The BYE has to be answered and its event taken before the next row. An unanswered BYE would
    // be repeated, and the next row, which may use the same hop, could read the repeat in place of
    // its own ACK.
    ASSERT_TRUE(row.next->Reply(OkOver(bye)));
    SIP_EVENT_MESSAGE* ended = window_.WaitFor(SIP_EVENT_RESPONSE_BYE);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 200);
    CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_BYE, ended);
    EXPECT_TRUE(peer_.NothingWaiting());
  }
}

// Over TCP a request inside a call goes to the next hop as well: on the
// connection the call was made on when its peer is that address (the callee
// itself, or a proxy that record-routes itself), else on a connection to the
// next hop (a proxy named by the Record-Route or the Contact's host).
TEST_F(ClientTest, RequestsInsideACallOverTcpGoToTheNextHop) {
  RawTcpPeer callee;
  RawTcpPeer hop;
  ASSERT_NE(callee.port(), 0);
  ASSERT_NE(hop.port(), 0);
  // Replaces the UDP peer's port from SetUp. This and the transport have to be set before the
  // session starts, as the port is refused afterwards.
  ASSERT_TRUE(client_->SIPSetPeerRecvPort(callee.port()));
  client_->SIPSetClientTransportType(SIP_TRANSPORT_TCP);
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  const std::string callee_at = OwnLoopback() + ":" + std::to_string(callee.port());
  const std::string hop_at = OwnLoopback() + ":" + std::to_string(hop.port());
  struct Row {
    const char* name;
    std::string contact;
    std::string record_route;
    bool to_hop;  // else on the call's own connection
    std::string request_uri;
    std::string route;
  };
  const Row rows[] = {
      {"the Contact is the connection's peer", "sip:bob@" + callee_at + ";transport=tcp", "",
       false, "sip:bob@" + callee_at + ";transport=tcp", ""},
      {"a proxy on the connection's peer record-routes itself",
       "sip:bob@192.0.2.4:5062;transport=tcp", "<sip:" + callee_at + ";transport=tcp;lr>", false,
       "sip:bob@192.0.2.4:5062;transport=tcp", "<sip:" + callee_at + ";transport=tcp;lr>"},
      {"a loose route to another proxy", "sip:bob@192.0.2.4:5062;transport=tcp",
       "<sip:" + hop_at + ";transport=tcp;lr>", true, "sip:bob@192.0.2.4:5062;transport=tcp",
       "<sip:" + hop_at + ";transport=tcp;lr>"},
      {"a strict route to another proxy", "sip:bob@192.0.2.4:5062",
       "<sip:" + hop_at + ";transport=tcp>", true, "sip:" + hop_at + ";transport=tcp",
       "<sip:bob@192.0.2.4:5062>"},
      {"a Contact elsewhere", "sip:bob@" + hop_at + ";transport=tcp", "", true,
       "sip:bob@" + hop_at + ";transport=tcp", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(client_->SIPInviteCall(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(),
                                     nullptr, 0, nullptr),
              1);
    int call_connection = -1;
    // Receive also tells on which connection the INVITE came. The 200 must go back on that one,
    // and the number is later compared with the connections of the ACK and the BYE.
    const std::string invite = callee.Receive(&call_connection);
    ASSERT_EQ(FirstLine(invite).rfind("INVITE ", 0), 0u) << invite;
    std::string ok = "SIP/2.0 200 OK\r\n";
    for (const char* name : {"Via", "From", "Call-ID", "CSeq"}) {
      ok += std::string(name) + ": " + HeaderValue(invite, name) + "\r\n";
    }
    if (!row.record_route.empty()) ok += "Record-Route: " + row.record_route + "\r\n";
    ok += "To: " + HeaderValue(invite, "To") + ";tag=peer1\r\nContact: <" + row.contact +
          ">\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(callee.Send(call_connection, ok));
    SIP_EVENT_MESSAGE* success = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
    ASSERT_NE(success, nullptr);
    const CString dialog_key = success->tag;
    CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, success);

    RawTcpPeer& next = row.to_hop ? hop : callee;
    // The count is taken before the BYE is sent, so a rise by the time of the comparison below
    // would mean that a further connection to the callee was opened for it.
    const int callee_accepted = callee.Accepted();
    int ack_connection = -1;
    const std::string ack = next.Receive(&ack_connection);
    EXPECT_EQ(FirstLine(ack), "ACK " + row.request_uri + " SIP/2.0");
    EXPECT_EQ(HeaderValue(ack, "Route"), row.route);
    ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
    int bye_connection = -1;
    const std::string bye = next.Receive(&bye_connection);
    EXPECT_EQ(FirstLine(bye), "BYE " + row.request_uri + " SIP/2.0");
    EXPECT_EQ(HeaderValue(bye, "Route"), row.route);
    EXPECT_EQ(HeaderValue(bye, "CSeq"), "2 BYE");
    // This holds for both kinds of row: on the call's own connection, and on the one opened to the
    // hop for the ACK, which the BYE has to use again.
    EXPECT_EQ(bye_connection, ack_connection);
    if (!row.to_hop) {
      EXPECT_EQ(ack_connection, call_connection);
      EXPECT_EQ(callee.Accepted(), callee_accepted);
    }
    ASSERT_TRUE(next.Send(bye_connection, OkOver(bye)));
    SIP_EVENT_MESSAGE* ended = window_.WaitFor(SIP_EVENT_RESPONSE_BYE);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->status, 200);
    CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_BYE, ended);
    // Nothing went the other way: no second connection, no stray request.
    EXPECT_TRUE(callee.NothingWaiting(100));
    // The wait was spent on the callee just before, so a stray request to the hop would have
    // arrived by now and no further waiting is needed.
    EXPECT_TRUE(hop.NothingWaiting(0));
  }
}

// A TCP next hop that does not take the connection: the ACK and the BYE fail
// (logged) and nothing goes on the call's connection instead.
TEST_F(ClientTest, RequestsInsideACallOverTcpAreNotSentElsewhereWhenTheNextHopIsDown) {
  RawTcpPeer callee;
  ASSERT_NE(callee.port(), 0);
  const int closed = FreePort();  // nothing listens there
  ASSERT_NE(closed, 0);
  ASSERT_TRUE(client_->SIPSetPeerRecvPort(callee.port()));
  client_->SIPSetClientTransportType(SIP_TRANSPORT_TCP);
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  ASSERT_EQ(client_->SIPInviteCall(u"bob@" + OwnLoopbackWide(), nullptr, OwnLoopbackWide(), nullptr,
                                   0, nullptr),
            1);
  int call_connection = -1;
  const std::string invite = callee.Receive(&call_connection);
  ASSERT_EQ(FirstLine(invite).rfind("INVITE ", 0), 0u) << invite;
  std::string ok = "SIP/2.0 200 OK\r\n";
  for (const char* name : {"Via", "From", "Call-ID", "CSeq"}) {
    ok += std::string(name) + ": " + HeaderValue(invite, name) + "\r\n";
  }
  // The route alone leads to the closed port, while the Contact below is the callee itself. A
  // client that fell back to the Contact or to the open connection would therefore be noticed at
  // the callee.
  ok += "Record-Route: <sip:" + OwnLoopback() + ":" + std::to_string(closed) +
        ";transport=tcp;lr>\r\n";
  ok += "To: " + HeaderValue(invite, "To") + ";tag=peer1\r\nContact: <sip:bob@" + OwnLoopback() +
        ":" + std::to_string(callee.port()) + ";transport=tcp>\r\nContent-Length: 0\r\n\r\n";
  ASSERT_TRUE(callee.Send(call_connection, ok));
  // The answer is still reported as a success although its ACK could not be delivered; the failure
  // shows in the log, not in the event.
  SIP_EVENT_MESSAGE* success = window_.WaitFor(SIP_EVENT_INVITE_SUCCESS);
  ASSERT_NE(success, nullptr);
  const CString dialog_key = success->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_SUCCESS, success);
  // The connect to the hop fails, so the call returns 0. The check after it shows that neither the
  // ACK nor the BYE was sent to the callee as a way out.
  EXPECT_EQ(client_->SIPTerminateCall(dialog_key), 0);
  EXPECT_TRUE(callee.NothingWaiting(200));
  const std::string logs = Logs();
  EXPECT_NE(logs.find("failed sending ACK"), std::string::npos);
  EXPECT_NE(logs.find("[Connection Failed]"), std::string::npos);
}

// A call received over TCP whose INVITE record-routes another proxy: the BYE
// leaves on a connection to that proxy, not on the caller's connection.
TEST_F(ClientTest, AByeOfACallReceivedOverTcpGoesToTheRecordRoutingProxy) {
  RawTcpPeer caller;
  RawTcpPeer hop;
  ASSERT_NE(hop.port(), 0);
  client_->SIPSetClientTransportType(SIP_TRANSPORT_TCP);
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  const int line = caller.Connect(port_);
  ASSERT_GE(line, 0);
  // One text serves both as the Record-Route of the INVITE and as the expected Route of the BYE,
  // as a loose route has to come back unchanged.
  const std::string route =
      "<sip:" + OwnLoopback() + ":" + std::to_string(hop.port()) + ";transport=tcp;lr>";
  const std::string common = "Via: SIP/2.0/TCP " + OwnLoopback() +
                             ":5999;branch=z9hG4bKtcpin1\r\n"
                             "From: Alice <sip:alice@" +
                             OwnLoopback() + ">;tag=alice1\r\n";
  // The Contact names an address reserved for examples, so the BYE can arrive neither there nor by
  // chance at the caller; the one way to a peer of this test that is not the caller's connection
  // is the hop.
  const std::string invite = "INVITE sip:bob@" + OwnLoopback() + " SIP/2.0\r\n" + common +
                             "To: Bob <sip:bob@" + OwnLoopback() +
                             ">\r\nCall-ID: tcp-in-1\r\nCSeq: 1 INVITE\r\n"
                             "Record-Route: " +
                             route +
                             "\r\nContact: <sip:alice@192.0.2.9:5999;transport=tcp>\r\n"
                             "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
  ASSERT_TRUE(caller.Send(line, invite));
  SIP_EVENT_MESSAGE* event = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
  ASSERT_NE(event, nullptr);
  const CString key = event->transactionId;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, event);
  ASSERT_EQ(client_->SIPResponseCall(key, 200, nullptr, nullptr, nullptr), 1);
  std::string ok;
  // The client first sends an automatic 180 on this connection, so answers are read until the 200
  // comes. An empty text means that nothing more arrived and ends the test instead of looping on.
  while (ok.empty() || FirstLine(ok) != "SIP/2.0 200 OK") {
    ok = caller.Receive();
    ASSERT_FALSE(ok.empty());
  }
  // The To is taken from the 200 because it holds the tag the client chose, without which the ACK
  // would not belong to the dialog. The branch is a new one, since the ACK of a 2xx is a
  // transaction of its own.
  ASSERT_TRUE(caller.Send(line, "ACK sip:bob@" + OwnLoopback() +
                                    " SIP/2.0\r\n"
                                    "Via: SIP/2.0/TCP " +
                                    OwnLoopback() +
                                    ":5999;branch=z9hG4bKtcpin2\r\n"
                                    "From: Alice <sip:alice@" +
                                    OwnLoopback() + ">;tag=alice1\r\nTo: " + HeaderValue(ok, "To") +
                                    "\r\nCall-ID: tcp-in-1\r\nCSeq: 1 ACK\r\n"
                                    "Max-Forwards: 70\r\nContent-Length: 0\r\n\r\n"));
  SIP_EVENT_MESSAGE* ack = window_.WaitFor(SIP_EVENT_INVITE_ACK);
  ASSERT_NE(ack, nullptr);
  ASSERT_TRUE(ack->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  // For a received call the dialog key is taken from the ACK's event; the key from the INVITE's
  // event names the transaction and was used for the answer.
  const CString dialog_key = ack->tag;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_INVITE_ACK, ack);

  ASSERT_EQ(client_->SIPTerminateCall(dialog_key), 1);
  int bye_connection = -1;
  const std::string bye = hop.Receive(&bye_connection);
  // The route is loose, so the Request-URI is the caller's Contact even though the request travels
  // to the hop.
  EXPECT_EQ(FirstLine(bye), "BYE sip:alice@192.0.2.9:5999;transport=tcp SIP/2.0");
  EXPECT_EQ(HeaderValue(bye, "Route"), route);
  ASSERT_TRUE(hop.Send(bye_connection, OkOver(bye)));
  SIP_EVENT_MESSAGE* ended = window_.WaitFor(SIP_EVENT_RESPONSE_BYE);
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(ended->status, 200);
  CSipClient::SIPFreeEventMessage(SIP_EVENT_RESPONSE_BYE, ended);
  EXPECT_TRUE(caller.NothingWaiting(100));
}

// A repeated INVITE after the final failure gets the same answer again until
// the ACK; after the ACK nothing more is sent.
TEST_F(ClientTest, ARepeatedInviteAfterA486GetsThe486Again) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  RawUdpPeer caller;
  const std::string invite = PeerRequest("INVITE", caller, "again-1", 1, "z9hG4bKa1");
  ASSERT_TRUE(caller.SendTo(port_, invite));
  ASSERT_EQ(FirstLine(caller.Receive()), "SIP/2.0 180 Ringing");
  SIP_EVENT_MESSAGE* event = window_.WaitFor(SIP_EVENT_REQUEST_INVITE);
  ASSERT_NE(event, nullptr);
  const CString key = event->transactionId;
  CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_INVITE, event);
  ASSERT_EQ(client_->SIPResponseCall(key, 486, nullptr, nullptr, nullptr), 1);
  const std::string busy = caller.Receive();
  ASSERT_EQ(FirstLine(busy), "SIP/2.0 486 Busy Here");

  // The very same text is sent again, so branch, Call-ID and CSeq match and the client has to see
  // a repeat. Taken for a new call, it would be answered with a 180.
  ASSERT_TRUE(caller.SendTo(port_, invite));  // the 486 was lost on its way
  const std::string again = caller.Receive();
  EXPECT_EQ(FirstLine(again), "SIP/2.0 486 Busy Here");
  EXPECT_EQ(ToTagOf(again), ToTagOf(busy));
  // State 4 is the one after the final failure, in which the 486 is kept for repeats. The ACK
  // below moves the transaction to 6.
  EXPECT_EQ(client_->SIPGetTransactionState(key), 4);

  // The ACK of a failure repeats the INVITE's branch and number and carries the To tag of the 486,
  // so it finds the same transaction.
  ASSERT_TRUE(caller.SendTo(port_, PeerRequest("ACK", caller, "again-1", 1, "z9hG4bKa1",
                                               ToTagOf(busy))));
  // The test waits for no event here, so it polls the state, up to 2000 times with a pause of 1
  // ms: about two seconds at worst, and hardly any time when the ACK is handled at once.
  for (int round = 0; round < 2000 && client_->SIPGetTransactionState(key) == 4; ++round) {
    usleep(1000);
  }
  EXPECT_EQ(client_->SIPGetTransactionState(key), 6);
}

// A phone behind NAT names an address in its Via that is not where its
// datagrams come from, and asks for rport: the answer reaches the address and
// port the request came from, and its Via says what they were.
TEST_F(ClientTest, AnswersGoWhereTheRequestCameFromWhenRportIsAsked) {
  ASSERT_EQ(client_->SIPSessionInitialize(), 1);
  RawUdpPeer phone;
  const std::string request =
      "OPTIONS sip:bob@" + OwnLoopback() +
      " SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 192.0.2.77:5099;rport;branch=z9hG4bKnat1\r\n"
      "From: <sip:phone@192.0.2.77>;tag=nat1\r\nTo: <sip:bob@" +
      OwnLoopback() +
      ">\r\n"
      "Call-ID: nat-1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
  ASSERT_TRUE(phone.SendTo(port_, request));
  const std::string answer = phone.Receive();
  ASSERT_EQ(FirstLine(answer), "SIP/2.0 200 OK");
  // The empty rport is filled in at its place with the port the request came from, and the address
  // is appended at the end as received. The address and port the phone wrote stay as they were.
  EXPECT_EQ(HeaderValue(answer, "Via"),
            "SIP/2.0/UDP 192.0.2.77:5099;rport=" + std::to_string(phone.port()) +
                ";branch=z9hG4bKnat1;received=" + OwnLoopback());
}

// The application answers each OPTIONS from a stream peer itself; every
// request on the one connection holds an escaped NUL in its To, which the
// answer keeps.
TEST(ClientTcpOptionsTest, TheApplicationAnswersEveryOptionsOnOneConnectionWhateverItsToHolds) {
  platform::testing::TempDeviceRoot root;
  EventWindow window;
  const int port = FreePort();
  ASSERT_NE(port, 0);
  // The client is declared after the root and the window and so is destroyed before them, which
  // TearDown takes care of in the other tests.
  CSipClient client(window.handle());
  client.setLoggingEnv(u"\\logs", 5, 2);
  const std::string own = OwnLoopback(3);
  const std::string peer = OwnLoopback(4);
  ASSERT_TRUE(client.setLocalAddr(OwnLoopbackWide(3)));
  ASSERT_TRUE(client.SIPSetRecvPort(port));
  // Takes the lowest bit out of the automatic actions, so that an OPTIONS is handed to the
  // application as an event. With the bit set the client would answer by itself and the wait below
  // would find nothing.
  client.SIPSetAutoAction(0x0FFFFFFF & ~0x1);
  ASSERT_EQ(client.SIPSessionInitialize(), 1);

  const int s = ketrel_test::ConnectStream(peer.c_str(), own.c_str(), port);
  ASSERT_GE(s, 0);
  const int peer_port = ketrel_test::BoundPort(s);
  // The length is given because the literal holds a NUL, at which a string built from the pointer
  // alone would end. Its 17 characters run from the opening quote up to and including the "@";
  // change the number along with the text.
  const std::string to_value = std::string("\"Al\\\0ce\" <sip:me@", 17) + own + ">";
  // Collects what the connection delivers over the three rounds and is not emptied, as one read
  // may hold more than one message or a part of one.
  std::string stream;
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const std::string call_id = "nul-options-" + std::to_string(n);
    const std::string request = "OPTIONS sip:me@" + own + ":" + std::to_string(port) +
                                " SIP/2.0\r\nVia: SIP/2.0/TCP " + peer + ":" +
                                std::to_string(peer_port) + ";branch=z9hG4bK" + call_id +
                                "\r\nMax-Forwards: 70\r\n"
                                "From: <sip:peer@" +
                                peer + ">;tag=p1\r\nTo: " + to_value + "\r\nCall-ID: " + call_id +
                                "\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
    // The size counts the NUL in the To, so the whole request goes out. MSG_NOSIGNAL turns a
    // connection closed by the client into a failed check here in place of a signal that ends the
    // test program.
    ASSERT_EQ(send(s, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    SIP_EVENT_MESSAGE* event = window.WaitFor(SIP_EVENT_REQUEST_OPTIONS);
    ASSERT_NE(event, nullptr);
    const CString key = event->transactionId;
    CSipClient::SIPFreeEventMessage(SIP_EVENT_REQUEST_OPTIONS, event);
    ASSERT_EQ(client.SIPResponseOPTIONS(key, nullptr), 1);

    // The To must come back with its NUL and with a tag added after it. Both texts are
    // std::strings with their lengths, so find compares past the NUL.
    const std::string expected = "\r\nTo: " + to_value + ";tag=";
    const std::string call_line = "\r\nCall-ID: " + call_id + "\r\n";
    ketrel_test::ReadUntil(s, stream, call_line, 20);
    const size_t at = stream.find(call_line);
    ASSERT_NE(at, std::string::npos);
    // The stream still holds the answers of earlier rounds, so the search runs backwards from this
    // round's Call-ID to the nearest status line. The piece cut out below ends before the Call-ID,
    // so the To is found only if it stands ahead of that header.
    const size_t start = stream.rfind("SIP/2.0 ", at);
    ASSERT_NE(start, std::string::npos);
    const std::string answer = stream.substr(start, at - start);
    EXPECT_EQ(FirstLine(answer), "SIP/2.0 200 OK");
    EXPECT_NE(answer.find(expected), std::string::npos);
  }
  close(s);
}

}  // namespace
}  // namespace client_test
