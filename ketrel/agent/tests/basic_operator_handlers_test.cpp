// The message core's per-method handlers: automatic answers to requests,
// dialogs, subscriptions and login state, and the events they post.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/tests/core_fixture.h"

namespace core_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Reduces recorded events to their type numbers in recorded order, so that one comparison covers
// which events came, how many and in what order. No events give an empty list, which the quiet
// rows of ResponseEventTest expect.
std::vector<int> Types(const std::vector<RecordedEvent>& events) {
  std::vector<int> types;
  for (const RecordedEvent& event : events) types.push_back(event.type);
  return types;
}

// The non-empty pieces of a "|"-separated list.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // An empty text takes one turn, finds no separator, adds nothing and ends, so a row with ""
  // checks nothing. For "a||b" the second turn has start and end both at 2, and the empty piece is
  // skipped.
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// ---- Requests

TEST_F(CoreTest, InviteIsAnsweredRingingWithoutContactOrBody) {
  // The INVITE brings a body so that the 180 can be seen not to echo it.
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1, "", "Content-Type: application/sdp\n",
                                  "v=0\r\no=alice 1 1 IN IP4 192.0.2.1\r\n")));
  const std::vector<std::string> sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), "SIP/2.0 180 Ringing");
  EXPECT_THAT(sent[0], Not(HasSubstr("Contact:")));
  EXPECT_THAT(sent[0], Not(HasSubstr("Content-Type:")));
  EXPECT_THAT(sent[0], HasSubstr("Content-Length: 0"));
  EXPECT_THAT(sent[0], Not(HasSubstr("v=0")));
  // 3 is the state while just the provisional 180 has gone out; a final answer to an INVITE moves
  // it to 4, as in the 480 test.
  EXPECT_EQ(ServerState(1), 3);
  const std::vector<RecordedEvent> events = core_->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 20);
  // Status 0 leaves the final answer to the application. An INVITE that the core has already
  // refused is posted with status 1 instead.
  EXPECT_EQ(events[0].status, 0);
  EXPECT_TRUE(events[0].isRequest);
  EXPECT_EQ(events[0].key, "");
}

// The minimum is inclusive: with minSE 90 an interval of 60 is refused and one of exactly 90
// rings. The value is read without its parameters, since ";refresher=uac" follows the 60.
TEST_F(CoreTest, ShortSessionTimerIsAnswered422WithMinSE) {
  config_.minSE = 90;
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1, "", "Session-Expires: 60;refresher=uac\n")));
  const std::vector<std::string> sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), "SIP/2.0 422 Session Interval Too Small");
  EXPECT_THAT(sent[0], HasSubstr("Min-SE: 90"));
  EXPECT_THAT(sent[0], Not(HasSubstr("Session-Expires")));
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 20);
  // The refused INVITE is still posted, but with status 1, so the application knows that there is
  // nothing left for it to answer.
  EXPECT_EQ(core_->Events()[0].status, 1);
  // A long enough interval rings.
  conn_.Clear();
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 2, "", "Session-Expires: 90\n")));
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 180 Ringing"});
}

TEST_F(CoreTest, WithoutMinSEEveryIntervalRings) {
  // Min-SE -1: none configured, even a negative interval is not refused.
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1, "", "Session-Expires: -5\n")));
  // -5 is below -1, so a plain comparison with the setting would have refused this INVITE; -1 has
  // to switch the check off.
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 180 Ringing"});
  EXPECT_EQ(core_->Events()[0].status, 0);
}

// Switching calls off changes the answer and the event's status but not whether an event is
// posted: the application still hears of the call.
TEST_F(CoreTest, InviteWhileCallsAreRefusedIsAnswered480) {
  config_.callAccept = false;
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1)));
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 480 Temporarily not available"});
  EXPECT_EQ(ServerState(1), 4);  // Completed: waits for the ACK
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 20);
  EXPECT_EQ(core_->Events()[0].status, 1);
}

// The timer's path: the INVITE's Expires arms it, the 180 goes out, and when the time is up a
// worker sends the 487 and posts event 18. The test moves a fake clock, so an hour passes without
// waiting.
TEST_F(CoreTest, InviteStillRingingWhenItsExpiresEndsIsAnswered487) {
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1, "", "Expires: 7200\n")));
  ASSERT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 180 Ringing"});
  const std::string ringing = conn_.Sent()[0];
  // The INVITE's own event has to go first, or WaitForEvents(1) below would be satisfied by it
  // before the expiry has been handled.
  core_->ClearEvents();
  conn_.Clear();
  // The expiry is capped at 3600 s.
  AdvanceWorker(3599000);
  // 3599000 + 995 = 3599995 ms, 5 ms short of the 3600 s cap, so nothing may have been sent yet.
  // The next 5 ms reach the cap exactly, although the header asked for 7200 s.
  AdvanceWorker(995);
  EXPECT_TRUE(conn_.Sent().empty());
  AdvanceWorker(5);
  // The 487 comes from the worker and not from this thread, so the test waits for the event before
  // it reads what was sent.
  ASSERT_TRUE(core_->WaitForEvents(1));
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 487 Request Terminated"});
  // The 487 carries the 180's To (with its tag), the INVITE's Via and CSeq.
  const std::string terminated = conn_.Sent().at(0);
  // Returns a whole header line without its line end, such as "CSeq: 1 INVITE", or an empty string
  // when the header is missing. Searching from the preceding line end keeps "To" from matching
  // inside another header's name or value.
  const auto line_of = [](const std::string& text, const std::string& name) {
    const size_t at = text.find("\r\n" + name + ": ");
    return at == std::string::npos ? std::string()
                                   : text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
  };
  // Without this check the comparison below could pass with a To that lacks a tag in both answers,
  // or with no To at all.
  EXPECT_NE(line_of(ringing, "To").find(";tag="), std::string::npos) << ringing;
  for (const char* name : {"To", "Via", "From", "Call-ID"}) {
    EXPECT_EQ(line_of(terminated, name), line_of(ringing, name)) << name;
  }
  EXPECT_EQ(line_of(terminated, "CSeq"), "CSeq: 1 INVITE");
  EXPECT_EQ(core_->Events()[0].type, 18);
  EXPECT_EQ(core_->Events()[0].status, 487);
}

// Same request as in the expiry test but for a shorter Expires; server mode alone keeps the timer
// from being armed. No sleeper on the clock is the proof, so time need not be advanced.
TEST_F(CoreTest, InviteExpiryIsNotArmedInServerMode) {
  config_.serverMode = true;
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1, "", "Expires: 10\n")));
  EXPECT_EQ(clock_.SleeperCount(), 0u);  // no timer, no worker
}

// One set of capabilities and the OPTIONS answer expected for it. The two lists are split at "|"
// and searched for as plain substrings of the whole answer, so an absent name must not occur
// anywhere in it, not even inside another header's name.
struct OptionsRow {
  const char* name;
  std::vector<CString> option_tags;
  int packages;
  CString allow;
  const char* present;  // header lines the answer carries
  const char* absent;   // header names it does not carry
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name;
// without it a failure would show the struct as raw bytes.
void PrintTo(const OptionsRow& row, std::ostream* out) { *out << row.name; }

class OptionsAnswerTest : public CoreTest, public ::testing::WithParamInterface<OptionsRow> {};

TEST_P(OptionsAnswerTest, CarriesTheCapabilitiesOfTheSettings) {
  const OptionsRow& row = GetParam();
  config_.optionTags = row.option_tags;
  // The order of the AddEvent calls is the order of the names in Allow-Events: presence, then
  // refer. The second argument is the package's shortest Expires, which matters in SubscribeTest
  // and not here.
  if (row.packages >= 1) config_.AddEvent(10, 60, u"presence");
  if (row.packages >= 2) config_.AddEvent(11, 60, u"refer");
  config_.allow = row.allow;
  ASSERT_TRUE(Receive(PeerRequest("OPTIONS", 1)));
  const std::vector<std::string> sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), "SIP/2.0 200 OK");
  EXPECT_THAT(sent[0], HasSubstr("To: Bob <sip:bob@biloxi.com>;tag="));
  for (const std::string& line : Split(row.present)) {
    EXPECT_THAT(sent[0], HasSubstr(line)) << row.name;
  }
  for (const std::string& name : Split(row.absent)) {
    EXPECT_THAT(sent[0], Not(HasSubstr(name))) << row.name;
  }
  EXPECT_EQ(ServerState(1), 4);
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 22);
  EXPECT_EQ(core_->Events()[0].status, 200);
}

// The middle row shows that an unset capability leaves its header out instead of sending it empty.
// Its last name keeps the colon, "Allow:", so that it means that header and not the start of
// Allow-Events.
INSTANTIATE_TEST_SUITE_P(
    Settings, OptionsAnswerTest,
    ::testing::Values(
        OptionsRow{"two packages",
                   {u"timer"},
                   2,
                   u"INVITE BYE",
                   "Allow-Events: presence,refer|Supported: timer|Allow: INVITE BYE",
                   ""},
        OptionsRow{"nothing configured", {}, 0, u"", "", "Allow-Events|Supported|Allow:"},
        OptionsRow{"one package", {}, 1, u"INVITE", "Allow-Events: presence", "Supported"}),
    [](const ::testing::TestParamInfo<OptionsRow>& info) {
      // GoogleTest accepts letters, digits and underscores in a generated test name. This
      // generator replaces nothing but spaces, so a row name with a hyphen, for example, would not
      // do here.
      std::string name;
      for (const char* p = info.param.name; *p != 0; ++p) name += *p == ' ' ? '_' : *p;
      return name;
    });

TEST_F(CoreTest, OptionsWithoutAutoAnswerWaitsForTheApplication) {
  // Bit 0x1 lets the core answer OPTIONS by itself. With it cleared the request is posted with
  // status 0 and its transaction stays open for responseOptions.
  config_.autoAction &= ~0x1;
  ASSERT_TRUE(Receive(PeerRequest("OPTIONS", 1)));
  EXPECT_TRUE(conn_.Sent().empty());
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].status, 0);
  // The application's answer with a body.
  int status = 0;
  // The transaction is found by its key, the Call-ID a84b4c76e66710 followed by "s" and the CSeq
  // 1. The request text is handed in again along with the key.
  EXPECT_TRUE(core_->responseOptions(Wide(PeerRequest("OPTIONS", 1)), u"a84b4c76e66710s1", status,
                                     u"text/plain", u"hello"));
  EXPECT_EQ(status, 200);
  const std::vector<std::string> sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_THAT(sent[0], HasSubstr("Content-Type: text/plain"));
  EXPECT_THAT(sent[0], HasSubstr("Content-Length: 5"));
  EXPECT_EQ(sent[0].substr(sent[0].size() - 5), "hello");
  // Answered once: the transaction no longer allows it.
  EXPECT_FALSE(core_->responseOptions(Wide(PeerRequest("OPTIONS", 1)), u"a84b4c76e66710s1", status,
                                      nullptr, nullptr));
  // The previous call left 200 here, so the 0 shows that a refused call resets the status and does
  // not leave the old value standing.
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(
      core_->responseOptions(Wide(PeerRequest("OPTIONS", 1)), u"nosuch", status, nullptr, nullptr));
  EXPECT_TRUE(config_.Logged("4|responseOptions not found transaction [nosuch]"));
}

TEST_F(CoreTest, OptionsInsideADialogKeepsItsOneToTag) {
  // The helper leaves a dialog with this side's tag b0b and nothing recorded as sent, so the
  // counts below start at the next request. That request goes on with CSeq 2.
  EstablishPeerCall();
  ASSERT_TRUE(Receive(PeerRequest("OPTIONS", 2, "b0b")));
  const std::vector<std::string> sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  // The line end right after b0b proves that no second tag was appended. Outside a dialog the
  // answer gets a new tag, as OptionsAnswerTest checks.
  EXPECT_THAT(sent[0], HasSubstr("To: Bob <sip:bob@biloxi.com>;tag=b0b\r\n"));
}

// The peer's second re-INVITE while its first still waits for the
// application's answer is answered 500 with Retry-After (RFC 3261 14.2); the
// first is answered as usual once the application does.
TEST_F(CoreTest, APeersReInviteWhileItsOwnIsPendingIsAnswered500) {
  EstablishPeerCall();
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 2, "b0b")));
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 3, "b0b")));
  const std::vector<std::string> sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), "SIP/2.0 180 Ringing");
  EXPECT_EQ(sent[1].substr(0, sent[1].find("\r\n")), "SIP/2.0 500 Internal Server Error");
  EXPECT_THAT(sent[1], HasSubstr("Retry-After: "));
  EXPECT_THAT(sent[1], HasSubstr("CSeq: 3 INVITE\r\n"));
  // The refusal of CSeq 3 must not touch the transaction of CSeq 2, which is still at its 180 and
  // can be answered later.
  EXPECT_EQ(ServerState(2), 3);
  const std::vector<RecordedEvent> events = core_->Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].status, 0);
  EXPECT_EQ(events[1].status, 1);  // answered here: nothing for the application to answer
}

// One request and what must come of it. The extra header lines each end in a newline, and an empty
// answer means that the core sends nothing itself and leaves the reply to the application.
struct SubscribeRow {
  const char* name;
  const char* method;
  std::string extra;
  const char* answer;       // first line, "" for none
  const char* answer_line;  // header line it carries, or ""
  int event;                // posted event, 0 for none
};

void PrintTo(const SubscribeRow& row, std::ostream* out) { *out << row.name; }

class SubscribeTest : public CoreTest, public ::testing::WithParamInterface<SubscribeRow> {};

TEST_P(SubscribeTest, ChecksEventAndExpires) {
  const SubscribeRow& row = GetParam();
  config_.AddEvent(10, 60, u"presence");
  config_.AddEvent(11, 30, u"refer");
  ASSERT_TRUE(Receive(PeerRequest(row.method, 1, "", row.extra)));
  const std::vector<std::string> sent = conn_.Sent();
  // The strings are C strings, so emptiness is tested on the first character; comparing the
  // pointer with "" would not compare the text.
  if (row.answer[0] == 0) {
    EXPECT_TRUE(sent.empty());
  } else {
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), row.answer);
    if (row.answer_line[0] != 0) {
      EXPECT_THAT(sent[0], HasSubstr(row.answer_line));
    }
  }
  const std::vector<RecordedEvent> events = core_->Events();
  // A refused request posts no event, so the application never sees it. MESSAGE is the one row
  // with both an answer and an event.
  if (row.event == 0) {
    EXPECT_TRUE(events.empty());
  } else {
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, row.event);
    // Unlike an INVITE or OPTIONS answered by the core, an answered MESSAGE still reports status
    // 0, so 0 alone does not mean that an answer is due.
    EXPECT_EQ(events[0].status, 0);
  }
}

// The limits belong to the package: presence needs 60, so 59 gets 423, while refer needs 30 and
// exactly 30 passes. A missing Expires is refused like one that is too small, but 0 is exempt
// because it ends the subscription. "refer;id=3" shows that the package is matched without its
// parameters.
INSTANTIATE_TEST_SUITE_P(
    Requests, SubscribeTest,
    ::testing::Values(
        SubscribeRow{"no Event", "SUBSCRIBE", "", "SIP/2.0 400 Bad Request",
                     "Allow-Events: presence,refer", 0},
        SubscribeRow{"unknown package", "SUBSCRIBE", "Event: dialog\n", "SIP/2.0 489 Bad Event",
                     "Allow-Events: presence,refer", 0},
        SubscribeRow{"no Expires", "SUBSCRIBE", "Event: presence\n",
                     "SIP/2.0 423 Interval too small", "Min-Expires: 60", 0},
        SubscribeRow{"Expires too small", "SUBSCRIBE", "Event: presence\nExpires: 59\n",
                     "SIP/2.0 423 Interval too small", "Min-Expires: 60", 0},
        SubscribeRow{"Expires 0 unsubscribes", "SUBSCRIBE", "Event: presence\nExpires: 0\n", "", "",
                     50},
        SubscribeRow{"Expires at the minimum", "SUBSCRIBE", "Event: refer;id=3\nExpires: 30\n", "",
                     "", 50},
        SubscribeRow{"publish without Event", "PUBLISH", "", "SIP/2.0 400 Bad Request", "", 0},
        SubscribeRow{"publish of a package", "PUBLISH", "Event: presence\nExpires: 3600\n", "", "",
                     52},
        SubscribeRow{"publish too short", "PUBLISH", "Event: presence\nExpires: 1\n",
                     "SIP/2.0 423 Interval too small", "Min-Expires: 60", 0},
        SubscribeRow{"refer without Refer-To", "REFER", "", "SIP/2.0 400 Bad Request", "", 0},
        SubscribeRow{"refer", "REFER", "Refer-To: <sip:carol@chicago.com>\n", "", "", 54},
        SubscribeRow{"register", "REGISTER", "", "", "", 23},
        SubscribeRow{"message always answered", "MESSAGE", "Content-Type: text/plain\n",
                     "SIP/2.0 200 OK", "", 34}),
    [](const ::testing::TestParamInfo<SubscribeRow>& info) {
      std::string name;
      for (const char* p = info.param.name; *p != 0; ++p) {
        // These row names contain hyphens, as in "Refer-To", so everything but letters and digits
        // becomes an underscore. The cast is needed because std::isalnum is undefined for a
        // negative char.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

TEST_F(CoreTest, MessageIsAnsweredWhateverTheAutoActionBits) {
  // With all bits clear OPTIONS and INFO would be left to the application; MESSAGE must still get
  // its 200.
  config_.autoAction = 0;
  ASSERT_TRUE(Receive(PeerRequest("MESSAGE", 1, "", "Content-Type: text/plain\n", "hi")));
  const std::vector<std::string> sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), "SIP/2.0 200 OK");
  EXPECT_THAT(sent[0], Not(HasSubstr("Contact:")));
  EXPECT_THAT(sent[0], HasSubstr("Content-Length: 0"));
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_FALSE(core_->Events()[0].inDialog);
}

TEST_F(CoreTest, InfoIsAnsweredOnlyWithItsAutoActionBit) {
  EstablishPeerCall();
  ASSERT_TRUE(Receive(PeerRequest("INFO", 2, "b0b")));
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 200 OK"});
  EXPECT_EQ(DialogRemoteCSeq(PeerDialogKey("b0b")), 2);
  // Bit 0x4 governs the answer to an INFO request and nothing else: both requests post event 36,
  // but the second gets no 200.
  config_.autoAction &= ~0x4;
  conn_.Clear();
  ASSERT_TRUE(Receive(PeerRequest("INFO", 3, "b0b")));
  EXPECT_TRUE(conn_.Sent().empty());
  EXPECT_EQ(Types(core_->Events()), (std::vector<int>{36, 36}));
  EXPECT_TRUE(core_->Events()[1].inDialog);
  EXPECT_EQ(core_->Events()[1].key, PeerDialogKey("b0b"));
}

// ---- NOTIFY and subscriptions

std::string Notify(int cseq, const std::string& state, const std::string& extra = "") {
  // A NOTIFY for this side's SUBSCRIBE: the To tag is this side's From tag.
  return PeerRequest("NOTIFY", cseq, "5ub",
                     "Event: presence;id=7\nSubscription-State: " + state + "\n" + extra);
}

// Follows one subscription through its life. The first active NOTIFY creates the dialog and the
// entry, a refresh reuses both, and a terminated one removes both. Each of the three also posts
// event 35, so the application sees the end as well.
TEST_F(CoreTest, NotifyOpensTheSubscriptionDialogAndTerminatedEndsIt) {
  config_.AddEvent(10, 60, u"presence");
  const std::string key = PeerDialogKey("5ub");
  ASSERT_TRUE(Receive(Notify(1, "active;expires=600")));
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 200 OK"});
  ASSERT_TRUE(HasDialog(key));
  EXPECT_EQ(DialogLocalCSeq(key), 1);
  EXPECT_EQ(subscriptions_->GetCount(Wide(key)), 1);
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 35);
  // The dialog did not exist when this NOTIFY arrived, so inDialog is false, although the event
  // already carries the key of the dialog it opens. The refresh below reports true.
  EXPECT_FALSE(core_->Events()[0].inDialog);
  EXPECT_EQ(core_->Events()[0].key, key);

  // A refresh inside the dialog adds nothing; the remote CSeq follows.
  ASSERT_TRUE(Receive(Notify(2, "active;expires=300")));
  EXPECT_EQ(subscriptions_->GetCount(Wide(key)), 1);
  EXPECT_EQ(DialogRemoteCSeq(key), 2);
  EXPECT_TRUE(core_->Events()[1].inDialog);

  ASSERT_TRUE(Receive(Notify(3, "terminated;reason=timeout")));
  EXPECT_EQ(subscriptions_->GetCount(Wide(key)), 0);
  EXPECT_FALSE(HasDialog(key));
  EXPECT_EQ(Types(core_->Events()), (std::vector<int>{35, 35, 35}));
}

// The first request lacks Subscription-State and gets 400; the second names a package that is not
// configured and gets 489. Receive is still true for both: a request answered with an error counts
// as handled.
TEST_F(CoreTest, MalformedNotifyIsRefused) {
  config_.AddEvent(10, 60, u"presence");
  ASSERT_TRUE(Receive(PeerRequest("NOTIFY", 1, "5ub", "Event: presence\n")));
  ASSERT_TRUE(
      Receive(PeerRequest("NOTIFY", 2, "5ub", "Event: dialog\nSubscription-State: active\n")));
  EXPECT_EQ(conn_.FirstLines(),
            (std::vector<std::string>{"SIP/2.0 400 Bad Request", "SIP/2.0 489 Bad Event"}));
  EXPECT_TRUE(core_->Events().empty());
  EXPECT_FALSE(HasDialog(PeerDialogKey("5ub")));
}

TEST_F(CoreTest, UnsentNotifyAnswerLeavesTheSubscriptionsAlone) {
  config_.AddEvent(10, 60, u"presence");
  // The 200 cannot be sent, so neither dialog nor subscription may be created. The event is posted
  // all the same, and the application learns of the NOTIFY.
  conn_.fail = true;
  ASSERT_TRUE(Receive(Notify(1, "active;expires=600")));
  EXPECT_FALSE(HasDialog(PeerDialogKey("5ub")));
  EXPECT_TRUE(config_.Logged("1|failed sending response 200 for NOTIFY to 192.0.2.1"));
  ASSERT_EQ(core_->Events().size(), 1u);
}

TEST_F(CoreTest, ServerKickNoticeEndsTheLogin) {
  // The Call-ID of the call set up below is made the login entity, which turns that call's dialog
  // into the login's dialog.
  config_.loginEntity = Wide(kPeerCallId);
  config_.loggedIn = true;
  config_.mySID = u"bob@biloxi.com";
  EstablishPeerCall();
  const std::string body = "<server><status>kick</status></server>";
  // The notice has neither Event nor Subscription-State, for which an ordinary NOTIFY gets 400;
  // here it is taken by its sender and XML body instead.
  std::string text = PeerRequest("NOTIFY", 2, "b0b", "Content-Type: application/xml\n", body);
  // The notice comes from the server's own user.
  const size_t from = text.find("From: Alice <sip:alice@");
  // 23 is the length of the text searched for, up to and including the "@", so the host stays. The
  // new text is longer, but Content-Length counts the body alone and stays right. If the text were
  // not found, replace would throw.
  text.replace(from, 23, "From: Server <sip:KAVUNE@");
  ASSERT_TRUE(Receive(text));
  EXPECT_FALSE(HasDialog(PeerDialogKey("b0b")));
  EXPECT_FALSE(config_.loggedIn);
  // Ending the login also takes back the identity it gave: mySID falls from the user's address to
  // the bare host address.
  EXPECT_EQ(config_.mySID, u"192.0.2.4");
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 35);
  EXPECT_TRUE(core_->Events()[0].hadXml);
}

// ---- Responses

struct ResponseRow {
  const char* name;
  const char* method;
  int code;
  int auto_action;
  std::vector<int> events;  // types posted
};

void PrintTo(const ResponseRow& row, std::ostream* out) { *out << row.name; }

class ResponseEventTest : public CoreTest, public ::testing::WithParamInterface<ResponseRow> {};

TEST_P(ResponseEventTest, PostsTheEventOfMethodAndStatus) {
  const ResponseRow& row = GetParam();
  config_.autoAction = row.auto_action;
  // The request has to go out first with the same method and CSeq, so that the response finds a
  // transaction to belong to.
  SendOwnRequest(row.method, 1);
  ASSERT_TRUE(Receive(PeerResponse(row.code, "Reason", row.method, 1)));
  EXPECT_EQ(Types(core_->Events()), row.events) << row.name;
}

// Sets the low 28 bits, and with them those for OPTIONS (0x1), INFO requests (0x4) and INFO
// answers (0x10) that other tests clear one at a time.
constexpr int kAll = 0x0FFFFFFF;

// The paired rows show what the bits change. With them set, a success of INFO or MESSAGE is silent
// and a failure becomes the general error 40; with them clear, INFO 403 posts 38 and MESSAGE 404
// posts 39. The INVITE, SUBSCRIBE, REFER, NOTIFY, PUBLISH and BYE rows post their own types with
// every bit set.
INSTANTIATE_TEST_SUITE_P(
    Methods, ResponseEventTest,
    ::testing::Values(ResponseRow{"quiet trying to REGISTER", "REGISTER", 100, kAll, {}},
                      ResponseRow{"trying to REGISTER posted", "REGISTER", 100, 0, {41}},
                      ResponseRow{"session progress to INVITE", "INVITE", 183, kAll, {8}},
                      ResponseRow{"busy INVITE", "INVITE", 486, kAll, {7}},
                      ResponseRow{"OPTIONS answered", "OPTIONS", 200, kAll, {31}},
                      ResponseRow{"REGISTER answered", "REGISTER", 200, kAll, {33}},
                      ResponseRow{"quiet INFO success", "INFO", 200, kAll, {}},
                      ResponseRow{"INFO success posted", "INFO", 200, 0, {38}},
                      ResponseRow{"quiet INFO failure is an error", "INFO", 403, kAll, {40}},
                      ResponseRow{"INFO failure posted", "INFO", 403, 0, {38}},
                      ResponseRow{"quiet MESSAGE success", "MESSAGE", 202, kAll, {}},
                      ResponseRow{"MESSAGE failure is an error", "MESSAGE", 404, kAll, {40}},
                      ResponseRow{"MESSAGE failure posted", "MESSAGE", 404, 0, {39}},
                      ResponseRow{"SUBSCRIBE answered", "SUBSCRIBE", 200, kAll, {51}},
                      ResponseRow{"REFER answered", "REFER", 202, kAll, {55}},
                      ResponseRow{"NOTIFY answered", "NOTIFY", 200, kAll, {37}},
                      ResponseRow{"PUBLISH answered", "PUBLISH", 200, kAll, {53}},
                      ResponseRow{"BYE answered", "BYE", 200, kAll, {30}}),
    [](const ::testing::TestParamInfo<ResponseRow>& info) {
      std::string name;
      for (const char* p = info.param.name; *p != 0; ++p) name += *p == ' ' ? '_' : *p;
      return name;
    });

TEST_F(CoreTest, ResponsesInsideTheDialogKeepItsCSeq) {
  // Without a remote tag the request lies outside a dialog; its 200 creates one whose local CSeq
  // is the INVITE's, 1. The later requests pass kRemoteTag and so belong to that dialog.
  SendOwnRequest("INVITE", 1);
  ASSERT_TRUE(Receive(PeerResponse(200, "OK", "INVITE", 1)));
  const std::string key = OwnDialogKey();
  ASSERT_EQ(DialogLocalCSeq(key), 1);
  // A 183 to a re-INVITE posts its event; only 180 raises the local CSeq.
  SendOwnRequest("INVITE", 2, kRemoteTag);
  ASSERT_TRUE(Receive(PeerResponse(183, "Session Progress", "INVITE", 2)));
  EXPECT_EQ(DialogLocalCSeq(key), 1);
  ASSERT_TRUE(Receive(PeerResponse(180, "Ringing", "INVITE", 2)));
  EXPECT_EQ(DialogLocalCSeq(key), 2);
  // The answer to a request of this side with a CSeq below the dialog's (one
  // that waited while later ones went) still reaches the application.
  SendOwnRequest("INFO", 0, kRemoteTag);
  core_->ClearEvents();
  // With bit 0x10 set, a 200 to INFO would be absorbed and leave nothing to check. Cleared, it
  // posts 38, which shows that the answer to CSeq 0 got through although the dialog stands at 2.
  config_.autoAction = 0x0FFFFFFF & ~0x10;  // INFO answers as events
  ASSERT_TRUE(Receive(PeerResponse(200, "OK", "INFO", 0)));
  config_.autoAction = 0x0FFFFFFF;
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 38);
  EXPECT_FALSE(config_.Logged("2|CSeq number must be incremented"));
  core_->ClearEvents();
  // A SUBSCRIBE refused with 481 inside the dialog ends it.
  SendOwnRequest("SUBSCRIBE", 3, kRemoteTag);
  ASSERT_TRUE(Receive(PeerResponse(481, "Gone", "SUBSCRIBE", 3)));
  EXPECT_FALSE(HasDialog(key));
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 51);
  // The event still reports inDialog and the key although the dialog is gone by now, so the
  // application can tell which one ended.
  EXPECT_TRUE(core_->Events()[0].inDialog);
  EXPECT_EQ(core_->Events()[0].key, key);
}

// A BYE ends the dialog even when the peer refuses it: the 404 is logged, but the dialog is
// removed and event 30 posted as for a success.
TEST_F(CoreTest, ByeAnsweredEndsTheDialog) {
  SendOwnRequest("INVITE", 1);
  ASSERT_TRUE(Receive(PeerResponse(200, "OK", "INVITE", 1)));
  SendOwnRequest("BYE", 2, kRemoteTag);
  core_->ClearEvents();
  ASSERT_TRUE(Receive(PeerResponse(404, "Not Found", "BYE", 2)));
  EXPECT_FALSE(HasDialog(OwnDialogKey()));
  EXPECT_TRUE(config_.Logged("2|received 404 response for BYE"));
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 30);
  // Here inDialog is false while the key is still filled in, unlike the SUBSCRIBE refused with
  // 481; a reader that wants the ended dialog has to go by the key.
  EXPECT_FALSE(core_->Events()[0].inDialog);
  EXPECT_EQ(core_->Events()[0].key, OwnDialogKey());
}

// Login state follows the XML body of REGISTER answers whose Call-ID is the login entity. The
// first answer opens the dialog, sets loggedIn and takes the user's address as mySID; the second
// reports OFFLINE inside that dialog and undoes all three.
TEST_F(CoreTest, LoginAnswerOpensTheLoginDialogAndOfflinePresenceEndsIt) {
  config_.loginEntity = Wide(kOwnCallId);
  SendOwnRequest("REGISTER", 1);
  ASSERT_TRUE(Receive(PeerResponse(200, "OK", "REGISTER", 1, kRemoteTag,
                                   "Content-Type: application/xml\n", "<login>ok</login>")));
  ASSERT_TRUE(HasDialog(OwnDialogKey()));
  EXPECT_TRUE(config_.loggedIn);
  EXPECT_EQ(config_.mySID, u"carol@chicago.com");
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 33);
  EXPECT_TRUE(core_->Events()[0].hadXml);

  SendOwnRequest("REGISTER", 2, kRemoteTag);
  ASSERT_TRUE(Receive(
      PeerResponse(200, "OK", "REGISTER", 2, kRemoteTag, "Content-Type: application/pidf+xml\n",
                   "<presence><tuple><status><im>OFFLINE</im></status></tuple></presence>")));
  EXPECT_FALSE(HasDialog(OwnDialogKey()));
  EXPECT_FALSE(config_.loggedIn);
  EXPECT_EQ(config_.mySID, u"192.0.2.4");
}

// No login entity is set, so the dialog is opened and kept up to date without a login. The online
// answer lifts its local CSeq from 1 straight to 4, the CSeq of the REGISTER it answers.
TEST_F(CoreTest, OnlinePresenceRaisesTheLoginDialogCSeq) {
  SendOwnRequest("REGISTER", 1);
  ASSERT_TRUE(Receive(PeerResponse(200, "OK", "REGISTER", 1, kRemoteTag,
                                   "Content-Type: application/xml\n", "<login/>")));
  SendOwnRequest("REGISTER", 4, kRemoteTag);
  ASSERT_TRUE(Receive(
      PeerResponse(200, "OK", "REGISTER", 4, kRemoteTag, "Content-Type: application/xml\n",
                   "<presence><tuple><status><im>online</im></status></tuple></presence>")));
  EXPECT_EQ(DialogLocalCSeq(OwnDialogKey()), 4);
  EXPECT_FALSE(config_.loggedIn);  // not the login entity
}

}  // namespace
}  // namespace core_test
