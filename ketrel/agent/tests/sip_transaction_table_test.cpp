// Transactions created, updated, resent and timed out against a recording
// connection, with the timer worker driven by a manual clock.
#include "ketrel/agent/sip_transaction_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ketrel/agent/tests/transactions_test_support.h"
#include "ketrel/message/sip_header_set.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/message/sip_name_addr.h"

namespace {

using ketrel_test::FirstLine;
using ketrel_test::ReadTestMessage;
using ketrel_test::RecordingConnection;
using ketrel_test::RecordingCore;
using ketrel_test::WorkerClock;

// Must equal the Call-ID written out in Request and Response and in the message files. The keys
// are built from this constant, not from the text.
constexpr const char16_t* kCallId = u"a84b4c76e66710";
constexpr int kCSeq = 314159;

// A request of the RFC 3261 example call between Alice and Bob.
CString Request(const char16_t* method, int cseq, const char16_t* to_tag = u"") {
  // An empty tag leaves out ";tag=" as well, giving a To header as in a request outside a dialog.
  // The method goes in twice, since the start line and CSeq have to agree.
  CString text;
  text.Format(
      u"%s sip:bob@biloxi.com SIP/2.0\r\n"
      u"Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bK%d\r\n"
      u"Max-Forwards: 70\r\n"
      u"To: Bob <sip:bob@biloxi.com>%s%s\r\n"
      u"From: Alice <sip:alice@atlanta.com>;tag=1928301774\r\n"
      u"Call-ID: a84b4c76e66710\r\n"
      u"CSeq: %d %s\r\n"
      u"Content-Length: 0\r\n\r\n",
      method, cseq, to_tag[0] != 0 ? u";tag=" : u"", to_tag, cseq, method);
  return text;
}

CString Response(int code, const char16_t* reason, const char16_t* method, int cseq) {
  // The To tag is fixed, and the dialog keys used below contain it. The branch is not the one
  // Request writes; that does no harm here, because Update is told its transaction by key.
  CString text;
  text.Format(
      u"SIP/2.0 %d %s\r\n"
      u"Via: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8\r\n"
      u"To: Bob <sip:bob@biloxi.com>;tag=a6c85cf\r\n"
      u"From: Alice <sip:alice@atlanta.com>;tag=1928301774\r\n"
      u"Call-ID: a84b4c76e66710\r\n"
      u"CSeq: %d %s\r\n"
      u"Content-Length: 0\r\n\r\n",
      code, reason, cseq, method);
  return text;
}

class TransactionTableTest : public ::testing::Test {
 protected:
  TransactionTableTest() : table_(std::make_unique<CSipTransactionTable>()) {
    table_->SetCore(&core_);
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, with the clock moving so that the timer
    // worker can finish. The table gives up its connections while they still exist.
    clock_.WhileAdvancing([&] { table_.reset(); });
  }

  // Creates a transaction for `text` under the table lock.
  CSipTransaction* Create(bool client, const CString& text, CSipConnection* connection,
                          int cseq = kCSeq) {
    CSipMessage message;
    EXPECT_TRUE(message.Parse(text));
    CSipTransactionTable::Guard guard(*table_);
    // The number in cseq makes the key and must match the one in the text, so a test that uses
    // another passes it to both. The pointer is returned after the lock is released, so it may be
    // used only while nothing can have removed the record.
    return table_->Create(client, kCallId, cseq, message.method, text, &message, connection);
  }
  bool Update(const WCHAR* key, bool sent, const CString& text) {
    CSipMessage message;
    EXPECT_TRUE(message.Parse(text));
    // Parsing comes first and needs no lock. With sent true the message leaves this side, with
    // false it has arrived; the same ACK or response moves a transaction differently depending on
    // that.
    CSipTransactionTable::Guard guard(*table_);
    return table_->Update(key, sent, text, &message);
  }
  TRANSACTION_STATE State(const WCHAR* key) {
    CSipTransactionTable::Guard guard(*table_);
    // A key without a record gives TRANSACTION_STATE_NONE, which the tests use to see that a
    // transaction is gone.
    return table_->GetState(key);
  }
  std::vector<DWORD> RelativeSendTicks(RecordingConnection& connection, DWORD start) {
    std::vector<DWORD> ticks;
    // The subtraction is unsigned, so the distance stays right even if the tick counter wraps
    // between the two values.
    for (DWORD tick : connection.SendTicks()) ticks.push_back(tick - start);
    return ticks;
  }
  // The clock moves one step per pass, so a timer can be noticed as late as the end of its step.
  // Tests that compare exact ticks need a step that lands on them; coarse steps suit stretches
  // where nothing is expected.
  void Run(uint64_t ms, uint64_t step = 5) { clock_.Run(*table_, ms, step); }

  WorkerClock clock_;
  RecordingConnection udp_{SIP_TRANSPORT_UDP};
  RecordingConnection tcp_{SIP_TRANSPORT_TCP};
  RecordingCore core_;
  // Declared after the connections and the core, so it would be destroyed before them: the records
  // hold uses of the connections, and the table has a pointer to the core.
  std::unique_ptr<CSipTransactionTable> table_;
  const CString client_key_ = CSipTransaction::MakeKey(true, kCallId, kCSeq);
  const CString server_key_ = CSipTransaction::MakeKey(false, kCallId, kCSeq);
};

TEST_F(TransactionTableTest, KeysJoinCallIdSideAndCSeqNumber) {
  // The letter c or s between Call-ID and number keeps both sides of one exchange apart in the
  // same table. The method is no part of the key, which is why an ACK or a CANCEL with the
  // INVITE's number reaches the INVITE's record.
  EXPECT_EQ(client_key_, CString(u"a84b4c76e66710c314159"));
  EXPECT_EQ(server_key_, CString(u"a84b4c76e66710s314159"));
}

TEST_F(TransactionTableTest, UnansweredUdpRequestIsSentSixTimesAndTimesOutAtT2) {
  const CString invite(ReadTestMessage("24.2-F01-INVITE.txt").c_str());
  const DWORD start = clock_.Now();
  CSipTransaction* transaction = Create(true, invite, &udp_);
  ASSERT_NE(transaction, nullptr);
  EXPECT_EQ(transaction->m_strRequestUri, CString(u"sip:bob@biloxi.com"));
  // The address is that of the connection; the URI names biloxi.com.
  EXPECT_EQ(transaction->m_strRemoteAddr, CString(u"192.0.2.4"));
  EXPECT_EQ(udp_.GetUseCount(), 1);

  // The waits double from T1: 500, 1000, 2000, 4000 and 8000 give sends at 500, 1500, 3500, 7500
  // and 15500. The next wait of 16000 would end at 31500, within 500 ms of T2, so it is stretched
  // to 32000 and brings the timeout instead of a seventh send.
  Run(31995);
  EXPECT_EQ(RelativeSendTicks(udp_, start), (std::vector<DWORD>{0, 500, 1500, 3500, 7500, 15500}));
  EXPECT_TRUE(core_.Events().empty());
  EXPECT_EQ(State(client_key_), TRANSACTION_STATE_TRYING);

  Run(5);
  const auto events = core_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 7);
  EXPECT_EQ(events[0].status, 408);
  EXPECT_EQ(events[0].tick - start, 32000u);
  EXPECT_EQ(events[0].firstLine, CString(u"SIP/2.0 408 Request Timeout"));
  EXPECT_FALSE(events[0].inDialog);
  // Ended; the collector (on real time) removes a client INVITE that ended
  // without an answer at its next step, which may already have come.
  const TRANSACTION_STATE after = State(client_key_);
  EXPECT_TRUE(after == TRANSACTION_STATE_TERMINATED || after == TRANSACTION_STATE_NONE) << after;

  // Running on past the timeout shows that it is final: no further send and no second event.
  Run(40000, 1000);
  EXPECT_EQ(udp_.Sends().size(), 6u);
  EXPECT_EQ(core_.Events().size(), 1u);
}

TEST_F(TransactionTableTest, ShorterTimersGiveTheSameDoublingScheduleEndingAtT2) {
  // T1 sets the first wait and T2 the end, so the waits here are 100, 200 and 400.
  table_->SetT1(100);
  table_->SetT2(2000);
  const DWORD start = clock_.Now();
  ASSERT_NE(Create(true, Request(u"OPTIONS", kCSeq), &udp_), nullptr);
  Run(2000);
  // At 700 the next interval (800) would end within 500 ms of T2: it is
  // stretched to end at T2 instead.
  EXPECT_EQ(RelativeSendTicks(udp_, start), (std::vector<DWORD>{0, 100, 300, 700}));
  ASSERT_EQ(core_.Events().size(), 1u);
  EXPECT_EQ(core_.Events()[0].type, 31);
  EXPECT_EQ(core_.Events()[0].tick - start, 2000u);
}

TEST_F(TransactionTableTest, ProvisionalResponseStopsRetransmissionAndTheTimeout) {
  ASSERT_NE(Create(true, Request(u"INVITE", kCSeq), &udp_), nullptr);
  // At 600 the request has gone out at 0 and 500, and the next send is due at 1500. The 180 has to
  // cancel that timer.
  Run(600);
  EXPECT_EQ(udp_.Sends().size(), 2u);
  EXPECT_TRUE(Update(client_key_, false, Response(180, u"Ringing", u"INVITE", kCSeq)));
  EXPECT_EQ(State(client_key_), TRANSACTION_STATE_PROCEEDING);
  Run(40000, 100);
  EXPECT_EQ(udp_.Sends().size(), 2u);
  EXPECT_TRUE(core_.Events().empty());
  // The timer is gone from the queue, not just idle. An INVITE that is ringing has no time limit
  // from the table.
  EXPECT_EQ(table_->GetItemCount(), 0);
}

TEST_F(TransactionTableTest, NonInviteInProceedingIsRepeatedEveryFourSecondsAndTimesOut) {
  const DWORD start = clock_.Now();
  const CString options = Request(u"OPTIONS", kCSeq);
  ASSERT_NE(Create(true, options, &udp_), nullptr);
  Run(600);
  EXPECT_TRUE(Update(client_key_, false, Response(100, u"Trying", u"OPTIONS", kCSeq)));
  EXPECT_EQ(State(client_key_), TRANSACTION_STATE_PROCEEDING);
  // The 100 at 600 does not move the timer already armed for 1500. From there the wait is a flat
  // 4000: 5500, 9500 and so on to 29500. The next would be 33500, past T2, so the timeout at 32000
  // comes first. The clock now stands at 600 + 31395 = 31995.
  Run(31395);
  EXPECT_EQ(RelativeSendTicks(udp_, start),
            (std::vector<DWORD>{0, 500, 1500, 5500, 9500, 13500, 17500, 21500, 25500, 29500}));
  for (const auto& sent : udp_.Sends()) EXPECT_EQ(FirstLine(sent.text), FirstLine(options));
  EXPECT_TRUE(core_.Events().empty());
  Run(5);
  const auto events = core_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 31);
  EXPECT_EQ(events[0].status, 408);
  EXPECT_EQ(events[0].tick - start, 32000u);
  EXPECT_EQ(State(client_key_), TRANSACTION_STATE_TERMINATED);
}

TEST_F(TransactionTableTest, NonInviteRepeatsStopAtTheFinalAnswer) {
  const DWORD start = clock_.Now();
  ASSERT_NE(Create(true, Request(u"REGISTER", kCSeq), &udp_), nullptr);
  Run(600);
  EXPECT_TRUE(Update(client_key_, false, Response(100, u"Trying", u"REGISTER", kCSeq)));
  // This takes the clock to 5600, just after the repeat at 5500. The final answer must cancel the
  // one due at 9500.
  Run(5000);
  EXPECT_EQ(RelativeSendTicks(udp_, start), (std::vector<DWORD>{0, 500, 1500, 5500}));
  EXPECT_TRUE(Update(client_key_, false, Response(200, u"OK", u"REGISTER", kCSeq)));
  EXPECT_EQ(State(client_key_), TRANSACTION_STATE_COMPLETED);
  Run(40000, 1000);
  EXPECT_EQ(udp_.Sends().size(), 4u);
  EXPECT_TRUE(core_.Events().empty());
}

TEST_F(TransactionTableTest, ServerInviteFailureIsRepeatedUntilTheAckOrSixtyFourT1) {
  const DWORD start = clock_.Now();
  ASSERT_NE(Create(false, Request(u"INVITE", kCSeq), &udp_), nullptr);
  // Reporting the failure as sent is what starts the repeats; creating a server transaction sends
  // nothing.
  EXPECT_TRUE(Update(server_key_, true, Response(486, u"Busy Here", u"INVITE", kCSeq)));
  EXPECT_EQ(State(server_key_), TRANSACTION_STATE_COMPLETED);
  // After 27500 another wait of 4000 would end at 31500, within 500 ms of the limit, so it is
  // stretched to 32000. That leaves nine repeats, not ten.
  Run(31995);
  // Repeats T1 apart, doubling up to four seconds (the first send is the
  // answer itself, which the test made without the connection).
  EXPECT_EQ(RelativeSendTicks(udp_, start),
            (std::vector<DWORD>{500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500}));
  for (const auto& sent : udp_.Sends()) {
    EXPECT_EQ(FirstLine(sent.text), CString(u"SIP/2.0 486 Busy Here"));
  }
  // Timer H: the transaction ends and is gone at once.
  Run(5);
  EXPECT_EQ(State(server_key_), TRANSACTION_STATE_NONE);
  Run(40000, 1000);
  EXPECT_EQ(udp_.Sends().size(), 9u);
}

TEST_F(TransactionTableTest, AckStopsTheRepeatsOfAServerInviteFailure) {
  const DWORD start = clock_.Now();
  ASSERT_NE(Create(false, Request(u"INVITE", kCSeq), &udp_), nullptr);
  EXPECT_TRUE(Update(server_key_, true, Response(486, u"Busy Here", u"INVITE", kCSeq)));
  Run(1000);
  // The ACK comes at 1000, between the repeat at 500 and the one due at 1500. It carries the
  // INVITE's number, so it finds the same record and confirms it.
  EXPECT_TRUE(Update(server_key_, false, Request(u"ACK", kCSeq, u"a6c85cf")));
  EXPECT_EQ(State(server_key_), TRANSACTION_STATE_CONFIRMED);
  Run(40000, 1000);
  EXPECT_EQ(RelativeSendTicks(udp_, start), (std::vector<DWORD>{500}));
  EXPECT_TRUE(core_.Events().empty());
}

TEST_F(TransactionTableTest, RequestOverTcpIsSentOnceAndTimesOutAtT2) {
  const DWORD start = clock_.Now();
  CSipTransaction* transaction = Create(true, Request(u"OPTIONS", kCSeq), &tcp_);
  ASSERT_NE(transaction, nullptr);
  // A stream delivers reliably, so nothing is repeated, but the limit of T2 still applies. The
  // coarse step is fine because no tick before the end is compared.
  Run(31995, 1000);
  EXPECT_EQ(tcp_.Sends().size(), 1u);
  EXPECT_TRUE(core_.Events().empty());
  EXPECT_EQ(State(client_key_), TRANSACTION_STATE_TRYING);
  Run(5, 5);
  // Checked at once: the collector removes the ended record once its stay is over.
  EXPECT_EQ(State(client_key_), TRANSACTION_STATE_TERMINATED);
  Run(40000, 5);
  EXPECT_EQ(tcp_.Sends().size(), 1u);
  const auto events = core_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 31);
  EXPECT_EQ(events[0].status, 408);
  EXPECT_EQ(events[0].tick - start, 32000u);
}

// A stream whose connect fails ends its request at the next look, when a
// datagram would have been repeated, not at T2.
TEST_F(TransactionTableTest, RequestOverTcpWhoseConnectFailedTimesOutAtTheNextLook) {
  struct Row {
    const char16_t* method;
    DWORD fails_at;
    DWORD ends_at;
    int event;
  };
  // The looks follow the doubling schedule. A failure at 100 is seen at 500 and one at 600 at
  // 1500; one at 20000 falls after the look at 15500 and is seen 16000 later, at 31500.
  const Row rows[] = {
      {u"OPTIONS", 100, 500, 31},
      {u"INVITE", 600, 1500, 7},
      {u"REGISTER", 20000, 31500, 33},
  };
  // The core keeps its events over the rows, so each row expects one more than the last and reads
  // the newest.
  size_t ended = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(ketrel_test::Narrow(row.method));
    RecordingConnection stream(SIP_TRANSPORT_TCP);
    const DWORD start = clock_.Now();
    ASSERT_NE(Create(true, Request(row.method, kCSeq), &stream), nullptr);
    Run(row.fails_at, 100);
    stream.FailConnect();
    // The failed connect reports nothing by itself; the event comes with the timer's look.
    EXPECT_EQ(core_.Events().size(), ended);
    Run(row.ends_at - row.fails_at, 100);
    const auto events = core_.Events();
    ASSERT_EQ(events.size(), ++ended);
    EXPECT_EQ(events.back().type, row.event);
    EXPECT_EQ(events.back().status, 408);
    EXPECT_EQ(events.back().tick - start, row.ends_at);
    EXPECT_EQ(stream.Sends().size(), 1u);
    // The record goes before its connection does.
    CSipTransactionTable::Guard guard(*table_);
    // It also frees the key, which the next row uses again, since Create refuses one that is
    // taken.
    table_->RemoveAll();
  }
}

TEST_F(TransactionTableTest, InviteOverTcpStopsItsTimerAtAProvisionalAnswer) {
  ASSERT_NE(Create(true, Request(u"INVITE", kCSeq), &tcp_), nullptr);
  Run(600);
  EXPECT_TRUE(Update(client_key_, false, Response(180, u"Ringing", u"INVITE", kCSeq)));
  Run(40000, 1000);
  EXPECT_EQ(tcp_.Sends().size(), 1u);
  EXPECT_TRUE(core_.Events().empty());
  EXPECT_EQ(State(client_key_), TRANSACTION_STATE_PROCEEDING);
}

TEST_F(TransactionTableTest, CreateRefusesAckCancelExistingKeysAndFailedSends) {
  ASSERT_NE(Create(true, Request(u"INVITE", kCSeq), &tcp_), nullptr);
  struct Row {
    const char16_t* method;
    bool failing;
    int error;
  };
  const Row rows[] = {
      {u"ACK", false, SIP_TRANSACTION_ERROR_NOT_ALLOWED},
      {u"CANCEL", false, SIP_TRANSACTION_ERROR_NOT_ALLOWED},
      {u"BYE", false, SIP_TRANSACTION_ERROR_EXISTS},  // same Call-ID and CSeq number
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ketrel_test::Narrow(row.method));
    EXPECT_EQ(Create(true, Request(row.method, kCSeq), &tcp_), nullptr);
    EXPECT_EQ(table_->GetLastErrorCode(), row.error);
  }
  {
    // The refused calls must leave the existing record as it was: same method, same text, and no
    // second send.
    CSipTransactionTable::Guard guard(*table_);
    EXPECT_EQ(table_->GetMethod(client_key_), SIP_METHOD_INVITE);
    EXPECT_EQ(FirstLine(table_->Find(client_key_)->GetText()),
              CString(u"INVITE sip:bob@biloxi.com SIP/2.0"));
  }
  EXPECT_EQ(tcp_.Sends().size(), 1u);

  // Create sends a client's request itself, so a failing send makes it fail. A missing connection
  // gives the same error code.
  udp_.SetFailing(true);
  EXPECT_EQ(Create(true, Request(u"OPTIONS", kCSeq + 1), &udp_, kCSeq + 1), nullptr);
  EXPECT_EQ(table_->GetLastErrorCode(), SIP_TRANSACTION_ERROR_SEND);
  EXPECT_EQ(Create(true, Request(u"OPTIONS", kCSeq + 2), nullptr, kCSeq + 2), nullptr);
  EXPECT_EQ(table_->GetLastErrorCode(), SIP_TRANSACTION_ERROR_SEND);
  CSipTransactionTable::Guard guard(*table_);
  EXPECT_FALSE(table_->Contains(CSipTransaction::MakeKey(true, kCallId, kCSeq + 1)));
  EXPECT_EQ(table_->GetCount(), 1);
  // A refused Create leaves neither a record nor a use of the connection behind, or the connection
  // could never be let go.
  EXPECT_EQ(udp_.GetUseCount(), 0);
}

TEST_F(TransactionTableTest, InviteTwoHundredSentOverUdpIsResentUntilTheAck) {
  const CString invite(ReadTestMessage("24.2-F01-INVITE.txt").c_str());
  ASSERT_NE(Create(false, invite, &udp_), nullptr);
  EXPECT_TRUE(udp_.Sends().empty());  // the core sends a server transaction's answers
  const DWORD start = clock_.Now();
  EXPECT_TRUE(Update(server_key_, true, CString(ReadTestMessage("24.2-F11-200-OK.txt").c_str())));
  EXPECT_EQ(State(server_key_), TRANSACTION_STATE_COMPLETED);
  // Repeats come at 500 and 1500 after the answer; the ACK at 2000 arrives before the one due at
  // 3500.
  Run(2000);
  EXPECT_TRUE(Update(server_key_, false, CString(ReadTestMessage("24.2-F12-ACK.txt").c_str())));
  EXPECT_EQ(State(server_key_), TRANSACTION_STATE_CONFIRMED);
  Run(40000, 500);
  EXPECT_EQ(RelativeSendTicks(udp_, start), (std::vector<DWORD>{500, 1500}));
  for (const auto& sent : udp_.Sends()) EXPECT_EQ(FirstLine(sent.text), CString(u"SIP/2.0 200 OK"));
  EXPECT_TRUE(core_.Events().empty());
}

TEST_F(TransactionTableTest, InviteTwoHundredWithoutAckPostsErrorEventInItsDialog) {
  ASSERT_NE(Create(false, Request(u"INVITE", kCSeq), &udp_), nullptr);
  // Dialog key of this side: Call-ID, local (To) tag, remote (From) tag.
  core_.AddDialog(u"a84b4c76e66710a6c85cf1928301774");
  const DWORD start = clock_.Now();
  EXPECT_TRUE(Update(server_key_, true, Response(200, u"OK", u"INVITE", kCSeq)));
  // Unlike a failure answer, the 200 is repeated with waits that go on doubling without the cap of
  // four seconds: after 7500 comes 15500, not 11500. The wait after that is stretched to end at
  // 32000, where the missing ACK is reported.
  Run(32000);
  EXPECT_EQ(RelativeSendTicks(udp_, start), (std::vector<DWORD>{500, 1500, 3500, 7500, 15500}));
  const auto events = core_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 40);
  EXPECT_EQ(events[0].status, 408);
  EXPECT_TRUE(events[0].inDialog);
  EXPECT_EQ(events[0].key, CString(u"a84b4c76e66710a6c85cf1928301774"));
  EXPECT_EQ(State(server_key_), TRANSACTION_STATE_NONE);  // ended with its timer
}

TEST_F(TransactionTableTest, TimeoutEventTypeFollowsTheRequestMethod) {
  struct Row {
    const char16_t* method;
    int auto_action;
    int type;
  };
  // INFO and MESSAGE have types of their own, 38 and 39, but give 40 when the core's auto action
  // is 0x10 and 0x20. PostTimeout is called directly, so no transaction or clock is involved.
  const Row rows[] = {
      {u"INVITE", 0, 7},   {u"OPTIONS", 0, 31},     {u"BYE", 0, 30},   {u"CANCEL", 0, 32},
      {u"REGISTER", 0, 33}, {u"SUBSCRIBE", 0, 51},  {u"NOTIFY", 0, 37}, {u"INFO", 0, 38},
      {u"INFO", 0x10, 40}, {u"REFER", 0, 55},       {u"MESSAGE", 0, 39}, {u"MESSAGE", 0x20, 40},
      {u"PUBLISH", 0, 53}, {u"UPDATE", 0x0FFFFFFF, 40},
  };
  for (const Row& row : rows) {
    core_.SetAutoAction(row.auto_action);
    CSipTransactionTable::Guard guard(*table_);
    table_->PostTimeout(Request(row.method, kCSeq));
  }
  const auto events = core_.Events();
  // Stops the test if a row posted nothing, since the loop below pairs events and rows by index.
  ASSERT_EQ(events.size(), std::size(rows));
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(ketrel_test::Narrow(rows[i].method));
    EXPECT_EQ(events[i].type, rows[i].type);
    EXPECT_EQ(events[i].status, 408);
    EXPECT_FALSE(events[i].inDialog);
    EXPECT_EQ(events[i].firstLine, CString(u"SIP/2.0 408 Request Timeout"));
  }
  EXPECT_TRUE(core_.Raised().empty());
}

TEST_F(TransactionTableTest, TimeoutInDialogRaisesTheDialogsLocalCSeq) {
  // This side sent the request: the From party is the local one.
  core_.AddDialog(u"a84b4c76e667101928301774a6c85cf");
  {
    CSipTransactionTable::Guard guard(*table_);
    table_->PostTimeout(Request(u"BYE", 231, u"a6c85cf"));
    // Text that cannot be parsed is dropped without an event, so the count below stays at one.
    table_->PostTimeout(u"not a SIP message");
  }
  const auto events = core_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 30);
  EXPECT_TRUE(events[0].inDialog);
  EXPECT_EQ(events[0].key, CString(u"a84b4c76e667101928301774a6c85cf"));
  // The entry joins the dialog key and the number of the timed-out BYE. The dialog has to know
  // that 231 is used up, because requests within a dialog need rising numbers.
  EXPECT_EQ(core_.Raised(), (std::vector<CString>{u"a84b4c76e667101928301774a6c85cf=231"}));
}

TEST_F(TransactionTableTest, MessagesMoveTheStateAsSentOrReceived) {
  // One message and what it should do: whether Update accepts it and the state afterwards. The BYE
  // row shows the refusal, which returns false and leaves the state alone.
  struct Step {
    bool sent;
    CString text;
    bool result;
    TRANSACTION_STATE state;
  };
  struct Row {
    const char* name;
    bool client;
    std::vector<Step> steps;
  };
  // The side matters: a failure ends a client INVITE at once, while a server that sent one waits
  // in COMPLETED for the ACK. A CANCEL shares the INVITE's key, so sending it puts the same record
  // back into TRYING until the CANCEL's own answer ends it.
  const Row rows[] = {
      {"received 1xx then 2xx then ACK sent",
       true,
       {{false, Response(100, u"Trying", u"INVITE", kCSeq), true, TRANSACTION_STATE_PROCEEDING},
        {false, Response(200, u"OK", u"INVITE", kCSeq), true, TRANSACTION_STATE_COMPLETED},
        {true, Request(u"ACK", kCSeq, u"a6c85cf"), true, TRANSACTION_STATE_CONFIRMED}}},
      {"received failure then ACK",
       true,
       {{false, Response(486, u"Busy Here", u"INVITE", kCSeq), true, TRANSACTION_STATE_TERMINATED},
        {true, Request(u"ACK", kCSeq, u"a6c85cf"), true, TRANSACTION_STATE_TERMINATED}}},
      {"cancel sent, its 200 received",
       true,
       {{false, Response(180, u"Ringing", u"INVITE", kCSeq), true, TRANSACTION_STATE_PROCEEDING},
        {true, Request(u"CANCEL", kCSeq), true, TRANSACTION_STATE_TRYING},
        {false, Response(200, u"OK", u"CANCEL", kCSeq), true, TRANSACTION_STATE_TERMINATED}}},
      {"server answers 180 then 486",
       false,
       {{true, Response(180, u"Ringing", u"INVITE", kCSeq), true, TRANSACTION_STATE_PROCEEDING},
        {false, Request(u"BYE", kCSeq), false, TRANSACTION_STATE_PROCEEDING},
        {true, Response(486, u"Busy Here", u"INVITE", kCSeq), true, TRANSACTION_STATE_COMPLETED},
        {false, Request(u"ACK", kCSeq, u"a6c85cf"), true, TRANSACTION_STATE_CONFIRMED}}},
      {"ACK while proceeding ends the transaction",
       false,
       {{true, Response(180, u"Ringing", u"INVITE", kCSeq), true, TRANSACTION_STATE_PROCEEDING},
        {false, Request(u"ACK", kCSeq), true, TRANSACTION_STATE_TERMINATED}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      CSipTransactionTable::Guard guard(*table_);
      table_->RemoveAll();
    }
    // Over TCP nothing is repeated, so the states depend on the messages alone. The records were
    // cleared above because the rows share their keys.
    ASSERT_NE(Create(row.client, Request(u"INVITE", kCSeq), &tcp_), nullptr);
    const CString& key = row.client ? client_key_ : server_key_;
    for (const Step& step : row.steps) {
      EXPECT_EQ(Update(key, step.sent, step.text), step.result);
      EXPECT_EQ(State(key), step.state);
    }
  }
  EXPECT_FALSE(Update(u"no such key", false, Response(200, u"OK", u"INVITE", kCSeq)));
}

TEST_F(TransactionTableTest, CancelSentOverUdpIsResentAndStoppedByItsAnswer) {
  ASSERT_NE(Create(true, Request(u"INVITE", kCSeq), &udp_), nullptr);  // at 0
  Run(100);
  EXPECT_TRUE(Update(client_key_, false, Response(180, u"Ringing", u"INVITE", kCSeq)));
  Run(100);
  // The caller sends the CANCEL itself at 200; the table resends it from then on.
  EXPECT_TRUE(Update(client_key_, true, Request(u"CANCEL", kCSeq)));
  // The CANCEL of 200 is repeated at 700, and the next repeat is due at 1700. Its answer at 1200
  // stops that one. The INVITE was never repeated, because the 180 at 100 came before its first
  // repeat at 500.
  Run(1000);
  EXPECT_TRUE(Update(client_key_, false, Response(200, u"OK", u"CANCEL", kCSeq)));
  EXPECT_EQ(State(client_key_), TRANSACTION_STATE_TERMINATED);
  Run(40000, 500);
  // These are absolute ticks, so the test depends on the manual clock starting at 0.
  EXPECT_EQ(udp_.SendTicks(), (std::vector<DWORD>{0, 700}));
  EXPECT_EQ(FirstLine(udp_.Sends().back().text), CString(u"CANCEL sip:bob@biloxi.com SIP/2.0"));
  EXPECT_TRUE(core_.Events().empty());
}

TEST_F(TransactionTableTest, ResendSendsTheCurrentText) {
  ASSERT_NE(Create(false, Request(u"INVITE", kCSeq), &tcp_), nullptr);
  EXPECT_TRUE(Update(server_key_, true, Response(180, u"Ringing", u"INVITE", kCSeq)));
  CSipTransactionTable::Guard guard(*table_);
  // The text sent is the last one given to Update, here the 180, and not the INVITE the record was
  // created with. It is the one send on this connection, as a server's Create makes none.
  EXPECT_TRUE(table_->Resend(server_key_));
  EXPECT_FALSE(table_->Resend(u"absent"));
  ASSERT_EQ(tcp_.Sends().size(), 1u);
  EXPECT_EQ(FirstLine(tcp_.Sends()[0].text), CString(u"SIP/2.0 180 Ringing"));
  CString address;
  CString port;
  EXPECT_TRUE(table_->GetRemote(server_key_, address, port));
  EXPECT_EQ(address, CString(u"192.0.2.4"));
  EXPECT_EQ(port, CString(u"5062"));
  EXPECT_FALSE(table_->GetRemote(u"absent", address, port));
}

TEST_F(TransactionTableTest, ExpiredInviteStillProceedingIsAnswered487) {
  const CString invite(ReadTestMessage("24.2-F01-INVITE.txt").c_str());
  ASSERT_NE(Create(false, invite, &udp_), nullptr);
  EXPECT_TRUE(Update(server_key_, true,
                     CString(ReadTestMessage("24.2-F08-180-Ringing.txt").c_str())));
  core_.AddDialog(u"a84b4c76e66710a6c85cf1928301774");
  // The queue takes over the timer object. A return of 0 would mean that it was not scheduled.
  ASSERT_NE(table_->Schedule(3000, new CInviteExpiryTimer(server_key_)), 0u);
  // Stopping right at the expiry leaves exactly one send to look at; the first repeat of the 487
  // over UDP would follow 500 ms later.
  Run(3000);
  ASSERT_EQ(udp_.Sends().size(), 1u);
  EXPECT_EQ(FirstLine(udp_.Sends()[0].text), CString(u"SIP/2.0 487 Request Terminated"));
  // Written from the INVITE, with the To tag of its 180: the INVITE's Via
  // (not the 180's, which gained a received parameter) and CSeq, no Contact,
  // no body.
  CSipMessage answer;
  ASSERT_TRUE(answer.Parse(udp_.Sends()[0].text));
  ASSERT_NE(answer.headers, nullptr);
  ASSERT_NE(answer.headers->to, nullptr);
  EXPECT_EQ(answer.headers->to->tag, CString(u"a6c85cf"));
  // The raw text is searched so that the header lines are checked as written. The leading CRLF
  // ties a match to the start of a line.
  const std::string wire = ketrel_test::Narrow(udp_.Sends()[0].text.GetString());
  EXPECT_NE(wire.find("\r\nVia: SIP/2.0/UDP pc33.atlanta.com;branch=z9hG4bKnashds8\r\n"),
            std::string::npos)
      << wire;
  EXPECT_EQ(wire.find("received"), std::string::npos) << wire;
  EXPECT_NE(wire.find("\r\nCSeq: 314159 INVITE\r\n"), std::string::npos) << wire;
  EXPECT_EQ(wire.find("Contact"), std::string::npos) << wire;
  EXPECT_NE(wire.find("\r\nContent-Length: 0\r\n"), std::string::npos) << wire;
  EXPECT_EQ(State(server_key_), TRANSACTION_STATE_COMPLETED);  // waits for the ACK
  const auto events = core_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 18);
  EXPECT_EQ(events[0].status, 487);
  EXPECT_TRUE(events[0].inDialog);
  EXPECT_EQ(events[0].key, CString(u"a84b4c76e66710a6c85cf1928301774"));
}

// An INVITE that got only a 100 (no tag yet) is ended with a 487 that has one.
TEST_F(TransactionTableTest, ExpiredInviteAnsweredOnlyWithTryingGets487WithATag) {
  ASSERT_NE(Create(false, Request(u"INVITE", kCSeq), &udp_), nullptr);
  CString trying = Response(100, u"Trying", u"INVITE", kCSeq);
  // Response writes a To tag in any case, so it is taken out here to give the 100 the form it has
  // before a dialog exists.
  trying.Replace(u";tag=a6c85cf", u"");
  EXPECT_TRUE(Update(server_key_, true, trying));
  ASSERT_EQ(State(server_key_), TRANSACTION_STATE_PROCEEDING);
  table_->Schedule(100, new CInviteExpiryTimer(server_key_));
  Run(100);
  ASSERT_EQ(udp_.Sends().size(), 1u);
  CSipMessage answer;
  ASSERT_TRUE(answer.Parse(udp_.Sends()[0].text));
  ASSERT_NE(answer.headers, nullptr);
  ASSERT_NE(answer.headers->to, nullptr);
  // There is no earlier tag to carry over, so the 487 gets a new one, which has a fixed value
  // under test.
  EXPECT_EQ(answer.headers->to->tag, CString(u"recordingtag"));
  ASSERT_EQ(core_.Events().size(), 1u);
  EXPECT_EQ(core_.Events()[0].status, 487);
}

TEST_F(TransactionTableTest, ExpiryAfterTheFinalAnswerSendsNo487) {
  ASSERT_NE(Create(false, Request(u"INVITE", kCSeq), &tcp_), nullptr);
  EXPECT_TRUE(Update(server_key_, true, Response(486, u"Busy Here", u"INVITE", kCSeq)));
  table_->Schedule(1000, new CInviteExpiryTimer(server_key_));
  // An expiry timer may outlive its transaction. One whose key finds no record has to end without
  // an answer or an event.
  table_->Schedule(1000, new CInviteExpiryTimer(u"unknown transaction"));
  Run(1100);
  EXPECT_TRUE(tcp_.Sends().empty());
  EXPECT_TRUE(core_.Events().empty());
  // Both expiry timers are used up, and over TCP the 486 has no repeat timer waiting.
  EXPECT_EQ(table_->GetItemCount(), 0);
}

TEST_F(TransactionTableTest, Failed487IsLoggedAndTheEventStillPosted) {
  ASSERT_NE(Create(false, Request(u"INVITE", kCSeq), &tcp_), nullptr);
  EXPECT_TRUE(Update(server_key_, true, Response(180, u"Ringing", u"INVITE", kCSeq)));
  // Set after the INVITE and its 180 are in place, so that the 487 is the one send that fails.
  tcp_.SetFailing(true);
  table_->Schedule(100, new CInviteExpiryTimer(server_key_));
  Run(100);
  const auto log = core_.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].first, 1);
  EXPECT_EQ(log[0].second, CString(u"failed sending response 487 for INVITE (Expire) to 192.0.2.4"));
  ASSERT_EQ(core_.Events().size(), 1u);
  EXPECT_EQ(core_.Events()[0].type, 18);
  EXPECT_FALSE(core_.Events()[0].inDialog);
  // The state moves only with an answer that went out, so after the failed send the INVITE is
  // still proceeding although its event was posted.
  EXPECT_EQ(State(server_key_), TRANSACTION_STATE_PROCEEDING);
}

TEST_F(TransactionTableTest, SweepForgetsFinishedTransactionsAfterThePeriodAndAnyAfterAnHour) {
  struct Row {
    TRANSACTION_STATE state;
    SIP_METHOD_TYPE method;
    DWORD age;
    bool removed;
  };
  // Two limits apply, both inclusive: the period of 60000 for finished records and 3600000 for the
  // rest. A COMPLETED INVITE counts as unfinished, since it still waits for its ACK, and therefore
  // outlasts the period; a COMPLETED OPTIONS does not.
  const Row rows[] = {
      {TRANSACTION_STATE_COMPLETED, SIP_METHOD_OPTIONS, 60000, true},
      {TRANSACTION_STATE_COMPLETED, SIP_METHOD_OPTIONS, 59999, false},
      {TRANSACTION_STATE_COMPLETED, SIP_METHOD_INVITE, 60000, false},
      {TRANSACTION_STATE_COMPLETED, SIP_METHOD_INVITE, 3600000, true},
      {TRANSACTION_STATE_TERMINATED, SIP_METHOD_INVITE, 60000, true},
      {TRANSACTION_STATE_CONFIRMED, SIP_METHOD_INVITE, 60000, true},
      {TRANSACTION_STATE_TRYING, SIP_METHOD_OPTIONS, 3599999, false},
      {TRANSACTION_STATE_TRYING, SIP_METHOD_OPTIONS, 3600000, true},
      {TRANSACTION_STATE_PROCEEDING, SIP_METHOD_INVITE, 3600000, true},
  };
  // Far enough on that the oldest record still has a tick above zero: 5000000 - 3600000 = 1400000.
  clock_.clock().SetTickMilliseconds(5000000);
  const DWORD now = clock_.Now();
  CSipTransactionTable::Guard guard(*table_);
  for (size_t i = 0; i < std::size(rows); ++i) {
    auto* transaction = new CSipTransaction();
    transaction->m_strKey.Format(u"key%d", static_cast<int>(i));
    transaction->m_state = rows[i].state;
    transaction->m_method = rows[i].method;
    transaction->m_dwTick = now - rows[i].age;
    transaction->SetConnection(&udp_);
    // The table owns the record from here on, so the test does not delete it.
    table_->SetAt(transaction->m_strKey, transaction);
  }
  table_->Sweep(60000);
  for (size_t i = 0; i < std::size(rows); ++i) {
    CString key;
    key.Format(u"key%d", static_cast<int>(i));
    EXPECT_EQ(table_->Contains(key), !rows[i].removed) << "row " << i;
  }
  // Six of the nine rows are removed, which leaves three uses.
  EXPECT_EQ(udp_.GetUseCount(), 3);  // removed records gave their use back
}

TEST_F(TransactionTableTest, EndedTransactionsStayTheirTimersLengthAndThenGo) {
  struct Row {
    const char* name;
    bool client;
    const char16_t* method;
    bool udp;
    int final_status;  // sent by a server, received by a client
    bool ack;          // a server INVITE's failure gets its ACK
    DWORD stay;
  };
  // With T1 at 500, the stays of 32000 are 64 * T1. A server OPTIONS stays that long over TCP too,
  // so a repeated request can still be answered from the record.
  const Row rows[] = {
      {"server OPTIONS over UDP: Timer J", false, u"OPTIONS", true, 200, false, 32000},
      {"server MESSAGE refused over UDP: Timer J", false, u"MESSAGE", true, 486, false, 32000},
      {"server OPTIONS over TCP keeps its connection", false, u"OPTIONS", false, 200, false, 32000},
      {"server INVITE failure and its ACK: Timer I", false, u"INVITE", true, 486, true, 5000},
      {"server INVITE failure without ACK: Timer H", false, u"INVITE", true, 486, false, 32000},
      {"client OPTIONS over UDP: Timer K", true, u"OPTIONS", true, 200, false, 5000},
      {"client INVITE failure over UDP: Timer D", true, u"INVITE", true, 486, false, 32000},
  };
  int cseq = 100;
  for (const Row& row : rows) {
    // A new number for each row gives a new key, so records of earlier rows cannot get in the way.
    ++cseq;
    RecordingConnection& connection = row.udp ? udp_ : tcp_;
    const CString key = CSipTransaction::MakeKey(row.client, kCallId, cseq);
    ASSERT_NE(Create(row.client, Request(row.method, cseq), &connection, cseq), nullptr) << row.name;
    // A server sends the final answer and a client receives it, so the direction is the opposite
    // of row.client.
    ASSERT_TRUE(Update(key, !row.client,
                       Response(row.final_status, u"Answer", row.method, cseq)))
        << row.name;
    if (row.ack) {
      ASSERT_TRUE(Update(key, false, Request(u"ACK", cseq))) << row.name;
    }
    {
      // A non-INVITE server transaction keeps only its final answer for repeats,
      // and lets the request's memory go for its Timer J stay too.
      CSipTransactionTable::Guard guard(*table_);
      const CSipTransaction* ended = table_->Find(key);
      ASSERT_NE(ended, nullptr) << row.name;
      const bool request_dropped = !row.client && CString(row.method) != u"INVITE";
      EXPECT_EQ(ended->GetRequestText().IsEmpty(), request_dropped) << row.name;
      if (request_dropped) {
        // Clearing a string usually keeps its buffer. A capacity equal to that of a fresh string
        // shows that the memory was really given back.
        EXPECT_EQ(ended->GetRequestText().str().capacity(), std::u16string().capacity())
            << row.name;
      }
      if (!row.ack) {
        EXPECT_EQ(FirstLine(ended->GetText()).Left(8), CString(u"SIP/2.0 ")) << row.name;
      }
    }
    // Time moves as the timer worker sees it, a pass each step, so a timer that
    // ends the transaction (Timer H) has run before the look.
    Run(row.stay - 1, 1000);
    // Looks one millisecond before the end and at the end: with a stay of 5000 the record is there
    // at 4999 and gone at 5000.
    for (const DWORD after : {row.stay - 1, row.stay}) {
      if (after == row.stay) Run(1);
      CSipTransactionTable::Guard guard(*table_);
      // Called directly, because the collector itself runs on real time and would not follow the
      // manual clock.
      table_->ExpireEnded();
      EXPECT_EQ(table_->Contains(key), after < row.stay) << row.name << " at " << after;
    }
  }
}

TEST_F(TransactionTableTest, SettingT2SetsTheCollectorPeriod) {
  struct Row {
    DWORD t1;
    DWORD t2;
    DWORD period;
  };
  // The rows fit 64 * T1 with a floor of 6000: 64 * 50 = 3200 is raised to 6000, while 64 * 100 =
  // 6400 stands.
  const Row rows[] = {{500, 32000, 32000}, {50, 1000, 6000}, {100, 1000, 6400}, {1000, 32000, 64000}};
  for (const Row& row : rows) {
    // T1 goes first, because the period is worked out when T2 is set.
    table_->SetT1(row.t1);
    table_->SetT2(row.t2);
    EXPECT_EQ(table_->GetT2(), row.t2);
    EXPECT_EQ(table_->GetCollectorPeriod(), row.period);
  }
}

TEST_F(TransactionTableTest, SetAtReplacesAndDeletesTheRecordUnderTheKey) {
  CSipTransactionTable::Guard guard(*table_);
  auto* first = new CSipTransaction();
  first->SetConnection(&udp_);
  table_->SetAt(u"k", first);
  // Storing the same pointer again must not delete it, or the table would be left with a dangling
  // record.
  table_->SetAt(u"k", first);  // the same record stays
  EXPECT_EQ(table_->Find(u"k"), first);
  auto* second = new CSipTransaction();
  table_->SetAt(u"k", second);
  EXPECT_EQ(table_->Find(u"k"), second);
  // The replaced record gave its use back, which shows that it was deleted and not just dropped
  // from the map. The pointer first is invalid from the replacement on.
  EXPECT_EQ(udp_.GetUseCount(), 0);
}

}  // namespace
