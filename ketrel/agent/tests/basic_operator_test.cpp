// The message core on received texts: decoding and validation, matching to
// server and client transactions, in-dialog checks, ACK and CANCEL handling.
#include "ketrel/agent/basic_operator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include <ostream>
#include <string>
#include <vector>

#include "ketrel/agent/tests/core_fixture.h"

namespace core_test {
namespace {

using ::testing::HasSubstr;

// ---- Validation: malformed and hostile texts

struct RefusalRow {
  // Also the source of the generated test's name, so two rows must still differ once everything
  // but letters and digits has become an underscore.
  const char* name;
  std::string text;
  const char* sent_line;      // first line of the answer, "" when nothing is sent
  const char* answer_header;  // a header line the answer carries, or ""
  const char* log;            // a log text the refusal leaves
};

// GoogleTest finds this overload by argument-dependent lookup and uses it when it prints a
// parameter. A failure then shows the row's short name instead of a dump of the struct or a whole
// SIP text.
void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.name; }

// Joins the shared core fixture with a table row, so each row runs against a freshly built fixture
// and no row sees what an earlier one left behind.
class ValidationTest : public CoreTest, public ::testing::WithParamInterface<RefusalRow> {};

// Besides the answer, each refusal must leave no trace in the core: no event for the application
// and no server transaction under CSeq 1.
TEST_P(ValidationTest, RefusesWithTheAnswerTheRuleGives) {
  const RefusalRow& row = GetParam();
  // Must be set before Receive, since the Require check works from this list. With only timer
  // known, 100rel, foo and bar are refused.
  config_.optionTags = {u"timer"};
  EXPECT_FALSE(Receive(row.text));
  const std::vector<std::string> sent = conn_.Sent();
  // An empty sent_line means silence is the expected outcome. The front() in the failure text is
  // evaluated only when the check fails, which is when the list has an element.
  if (row.sent_line[0] == 0) {
    EXPECT_TRUE(sent.empty()) << sent.front();
  } else {
    // An ASSERT, because the lines below index sent[0] and would read past an empty vector.
    ASSERT_EQ(sent.size(), 1u);
    // Compares the status line exactly, cut before its CRLF, so a wrong reason phrase fails as
    // well as a wrong code.
    EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), row.sent_line);
    if (row.answer_header[0] != 0) {
      EXPECT_THAT(sent[0], HasSubstr(row.answer_header));
    }
    // The refused request's Call-ID and tags go back unchanged.
    EXPECT_THAT(sent[0], HasSubstr("Call-ID: a84b4c76e66710"));
  }
  // The rows give a piece of the log line, some with the level in front ("2|Drop - ...") and some
  // without it.
  EXPECT_TRUE(config_.Logged(row.log)) << row.name;
  EXPECT_TRUE(core_->Events().empty());
  // 0 is what the helper gives when no server transaction exists; the same value is expected after
  // ClearTables.
  EXPECT_EQ(ServerState(1), 0);
}

// Deletes one header line, from the first place the given text occurs up to and including its
// CRLF. With the header at 40 and its CRLF at 70, 70 + 2 - 40 = 32 characters go. The line is
// expected to end in CRLF; a text without the header comes back unchanged.
std::string Without(std::string text, const std::string& header) {
  const size_t at = text.find(header);
  if (at == std::string::npos) return text;
  return text.erase(at, text.find("\r\n", at) + 2 - at);
}

// Three outcomes are covered. Texts that do not parse or lack a required field are dropped in
// silence, as a SIP response is built from those very fields. An unsupported method draws 405 with
// Allow, an unsupported extension 420 with Unsupported. An ACK is dropped even for a bad
// extension, because SIP has no response to ACK. For "foo, timer, bar" both foo and bar are
// unknown, and the answer names the last one, bar.
INSTANTIATE_TEST_SUITE_P(
    Requests, ValidationTest,
    ::testing::Values(
        RefusalRow{"no Via", Without(PeerRequest("INVITE", 1), "Via:"), "", "",
                   "2|Drop - required field not set [INVITE sip:bob@192.0.2.4 SIP/2.0]"},
        RefusalRow{"no From", Without(PeerRequest("OPTIONS", 1), "From:"), "", "",
                   "Drop - required field not set"},
        RefusalRow{"no To", Without(PeerRequest("OPTIONS", 1), "To:"), "", "",
                   "Drop - required field not set"},
        RefusalRow{"no CSeq", Without(PeerRequest("BYE", 1), "CSeq:"), "", "",
                   "Drop - required field not set"},
        RefusalRow{"no Call-ID", Without(PeerRequest("BYE", 1), "Call-ID:"), "", "",
                   "Drop - required field not set"},
        RefusalRow{"empty Call-ID",
                   Wire("OPTIONS sip:bob@192.0.2.4 SIP/2.0\n"
                        "Via: SIP/2.0/UDP pc33.atlanta.com\n"
                        "To: <sip:bob@biloxi.com>\n"
                        "From: <sip:alice@atlanta.com>;tag=1\n"
                        "Call-ID: \n"
                        "CSeq: 1 OPTIONS\n\n"),
                   "", "", "Drop - required field not set"},
        RefusalRow{"unsupported PRACK", PeerRequest("PRACK", 1), "SIP/2.0 405 Method Not Allowed",
                   "Allow: INVITE ACK BYE", "3|Drop and Response 405 Method Not Allowed [PRACK"},
        RefusalRow{"unknown method", PeerRequest("FROBNICATE", 1), "SIP/2.0 405 Method Not Allowed",
                   "Allow: INVITE", "Drop and Response 405 Method Not Allowed"},
        RefusalRow{"unsupported extension", PeerRequest("INVITE", 1, "", "Require: 100rel\n"),
                   "SIP/2.0 420 Bad Extension", "Unsupported: 100rel",
                   "3|Drop and Response 420 Bad Extension [INVITE sip:bob@192.0.2.4 SIP/2.0 / "
                   "Require: 100rel]"},
        RefusalRow{"last unsupported extension named",
                   PeerRequest("OPTIONS", 1, "", "Require: foo, timer, bar\n"),
                   "SIP/2.0 420 Bad Extension", "Unsupported: bar", "Bad Extension"},
        RefusalRow{"percent in Require stays text",
                   PeerRequest("OPTIONS", 1, "", "Require: %s%n%s\n"), "SIP/2.0 420 Bad Extension",
                   "Unsupported: %s%n%s", "Require: %s%n%s]"},
        RefusalRow{"ACK with unsupported extension is never answered",
                   PeerRequest("ACK", 1, "", "Require: 100rel\n"), "", "", "Drop ACK"},
        RefusalRow{"bad start line", Wire("HELLO\nVia: x\n\n"), "", "",
                   "Incoming Message Parse Error"},
        RefusalRow{"start line alone", Wire("INVITE sip:bob@192.0.2.4 SIP/2.0\n\n"), "", "",
                   "Incoming Message Parse Error"},
        RefusalRow{"CSeq not a number",
                   Wire("OPTIONS sip:bob@192.0.2.4 SIP/2.0\n"
                        "Via: SIP/2.0/UDP pc33.atlanta.com\n"
                        "To: <sip:bob@biloxi.com>\n"
                        "From: <sip:alice@atlanta.com>;tag=1\n"
                        "Call-ID: x\n"
                        "CSeq: one OPTIONS\n\n"),
                   "", "", "Incoming Message Parse Error"},
        RefusalRow{"status code out of range", Wire("SIP/2.0 99 Odd\nVia: x\n\n"), "", "",
                   "Incoming Message Parse Error"},
        RefusalRow{"white space only", std::string(" \r\n\t "), "", "", "DecodeFromUTF8 Failed"},
        RefusalRow{"empty text", std::string(), "", "", "DecodeFromUTF8 Failed"}),
    [](const ::testing::TestParamInfo<RefusalRow>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "no Via"
      // becomes "no_Via".
      std::string name;
      for (const char* p = info.param.name; *p != 0; ++p) {
        // The cast matters: isalnum is undefined for a negative value, which a plain char above
        // 0x7F can be.
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// The counterpart of the 420 rows: when each listed option tag is known, the request goes through
// and gets its normal answer.
TEST_F(CoreTest, SupportedExtensionsPassValidation) {
  config_.optionTags = {u"timer", u"100rel"};
  EXPECT_TRUE(Receive(PeerRequest("OPTIONS", 1, "", "Require: timer, 100rel\n")));
  // The core answers OPTIONS by itself here; the test makes no application call.
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 200 OK"});
}

// Stray line breaks and blanks ahead of a message are tolerated, and the kept text starts at the
// method, so later parsing and logging do not see them.
TEST_F(CoreTest, LeadingWhiteSpaceBeforeTheStartLineIsSkipped) {
  EXPECT_TRUE(Receive("\r\n\r\n  " + PeerRequest("OPTIONS", 1)));
  // Seven is the length of "OPTIONS"; anything left of the skipped white space would shift the
  // comparison.
  EXPECT_EQ(core_->GetDecodedText().Left(7), u"OPTIONS");
}

// A failed send does not replace the refusal's own log line: both the transport failure and the
// reason for the 405 must be found.
TEST_F(CoreTest, ARefusalThatCannotBeSentIsLogged) {
  conn_.fail = true;
  EXPECT_FALSE(Receive(PeerRequest("PRACK", 1)));
  EXPECT_TRUE(config_.Logged("1|failed sending - PRACK response (405)"));
  EXPECT_TRUE(config_.Logged("Drop and Response 405"));
}

// A broken datagram's bytes reach the log escaped: no control byte, lone line
// break or undecodable byte of the peer's is written as it came.
TEST_F(CoreTest, ParseErrorLinesCarryTheBytesEscaped) {
  // The explicit length of 33 is needed because the text holds a NUL, at which the constructor
  // taking only a pointer would stop. Recount it whenever the literal changes.
  const std::string text("HELLO \x01\x1b[2J\xff\\ \x7f\0x\r\nVia: a\rb\nc\r\n\r\n", 33);
  // Decode is called directly here, so the test sets the current connection itself and takes it
  // away again afterwards.
  core_->SetCurrentConnection(&conn_);
  EXPECT_FALSE(core_->Decode(text.data(), text.size()));  // NUL included
  core_->SetCurrentConnection(nullptr);
  std::string line;
  for (const std::string& logged : config_.Logs()) {
    // Keeps the last matching line, and stays empty when there is none, which the ASSERT after the
    // loop catches.
    if (logged.find("Incoming Message Parse Error") != std::string::npos) line = logged;
  }
  ASSERT_FALSE(line.empty());
  // The exact escaping: control bytes, 0xFF and NUL become \xNN with upper-case digits, a
  // backslash is doubled, a lone CR or LF becomes \r or \n. Only a CR directly followed by LF
  // stays as a real line break, which keeps the logged message readable line by line.
  EXPECT_NE(line.find("HELLO \\x01\\x1B[2J\\xFF\\\\ \\x7F\\x00x\r\nVia: a\\rb\\nc\r\n"),
            std::string::npos)
      << line;
  // A second look that does not depend on the expected string: outside CRLF pairs, no byte of the
  // whole log line may be a control character or DEL.
  for (size_t i = 0; i < line.size(); ++i) {
    // Unsigned, so that a byte above 0x7F compares as 128 or more instead of as a negative number
    // below 0x20.
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    if (byte == '\r' && i + 1 < line.size() && line[i + 1] == '\n') {
      ++i;
      continue;
    }
    EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << i << " of " << line;
  }
}

TEST_F(CoreTest, UndecodedAndBrokenTextsNeverReadPastTheirEnd) {
  // Hostile inputs: a cut-off UTF-8 sequence, bytes above 0x7F in headers, a
  // header without colon, an enormous header value, a NUL in the middle.
  std::vector<std::string> texts = {
      PeerRequest("OPTIONS", 1).substr(0, 40),
      "OPTIONS sip:bob@192.0.2.4 SIP/2.0\r\nVia: \xC3",
      "OPTIONS sip:\xFF\xFE@x SIP/2.0\r\nVia: SIP/2.0/UDP h\r\n\r\n",
      PeerRequest("OPTIONS", 1, "", "Subject: " + std::string(70000, 'x') + "\n"),
      PeerRequest("OPTIONS", 1, "", "Broken header line\n"),
      "SIP/2.0 200 OK\r\n",
  };
  // The results are left unchecked on purpose, since some of these texts may be acceptable. What
  // counts is that decoding returns without a crash, which a memory checker makes a much stronger
  // test.
  for (const std::string& text : texts) {
    Receive(text);
  }
  std::string with_nul = PeerRequest("OPTIONS", 7);
  // Index 20 falls inside the host of the request line: "OPTIONS sip:bob@" takes 0 to 15, and 20
  // is the first 0 of 192.0.2.4.
  with_nul[20] = 0;
  EXPECT_FALSE(Receive(with_nul));
  // A null text is refused by the return value rather than dereferenced.
  EXPECT_FALSE(core_->Decode(nullptr));
}

// A server transaction is keyed by Call-ID, the letter s and the CSeq number, here a84b4c76e66710
// + s + 42. Other tests build the same key by hand to reach a transaction in the table.
TEST_F(CoreTest, TransactionIdOfAReceivedMessage) {
  ASSERT_TRUE(Receive(PeerRequest("OPTIONS", 42)));
  EXPECT_EQ(core_->GetTransactionId(), u"a84b4c76e66710s42");
  EXPECT_EQ(core_->GetCallId(), u"a84b4c76e66710");
  EXPECT_EQ(core_->GetFromTag(), u"1928301774");
  // A request that opens a dialog has no To tag yet; the answering side supplies it.
  EXPECT_TRUE(core_->GetToTag().IsEmpty());
  EXPECT_EQ(core_->GetCSeqNumber(), u"42");
}

// ---- Server transactions

struct ExchangeStep {
  // Either a received SIP text or the marker "app200", which makes the application answer instead.
  std::string text;
  // The value Receive must return. For an "app200" step neither this nor the sent list is looked
  // at.
  bool result;
  std::vector<std::string> sent;  // first lines sent for this step
};

// One conversation with the core: the steps run in order on the same tables, so each depends on
// the state the earlier ones left.
struct ServerRow {
  const char* name;
  std::vector<ExchangeStep> steps;
  // Looked up once after the last step, so it may come from whichever step wrote it.
  const char* log;  // "" for none
};

void PrintTo(const ServerRow& row, std::ostream* out) { *out << row.name; }

// Same pairing of fixture and row as ValidationTest, with a whole sequence of messages as the
// parameter.
class ServerMatchTest : public CoreTest, public ::testing::WithParamInterface<ServerRow> {};

TEST_P(ServerMatchTest, AnswersByTransactionState) {
  const ServerRow& row = GetParam();
  for (size_t i = 0; i < row.steps.size(); ++i) {
    const ExchangeStep& step = row.steps[i];
    // Emptied before each step so that the comparison sees only what this step sent.
    conn_.Clear();
    if (step.text == "app200") {
      // Gives the INVITE with CSeq 1 its final 200 and the local tag b0b, which later steps must
      // carry in To to belong to the call.
      ApplicationAnswers(1, 200, "b0b");
      continue;
    }
    EXPECT_EQ(Receive(step.text), step.result) << row.name << " step " << i;
    EXPECT_EQ(conn_.FirstLines(), step.sent) << row.name << " step " << i;
  }
  if (row.log[0] != 0) {
    EXPECT_TRUE(config_.Logged(row.log)) << row.name;
  }
}

// What a new INVITE draws at once, before the application has answered; a retransmission while
// proceeding draws it again.
const std::vector<std::string> kRinging{"SIP/2.0 180 Ringing"};

// The request with another top Via branch.
std::string WithBranch(std::string text, const std::string& branch) {
  // Must equal the branch PeerRequest writes. If the two drift apart, the text comes back
  // unchanged and the rows for other branches would test plain retransmissions.
  const std::string old = "branch=z9hG4bKnashds8";
  const size_t at = text.find(old);
  if (at != std::string::npos) text.replace(at, old.size(), "branch=" + branch);
  return text;
}

// The false results are messages that end inside the transaction layer: retransmissions, refusals
// and absorbed ACKs. A branch starting with z9hG4bK identifies the transaction, so a MESSAGE under
// another branch is new once the first is answered, while an INVITE doing so during ringing is a
// merged request and gets 482. Branches 1234 and 5678 lack that prefix, so Call-ID and CSeq decide
// and the second text counts as a repeat.
INSTANTIATE_TEST_SUITE_P(
    Flows, ServerMatchTest,
    ::testing::Values(
        ServerRow{"cancel without transaction",
                  {{PeerRequest("CANCEL", 1),
                    false,
                    {"SIP/2.0 481 Call Leg/Transaction Does Not Exist"}}},
                  "3|Drop and Response 481"},
        ServerRow{"invite retransmitted while proceeding",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {PeerRequest("INVITE", 1), false, kRinging}},
                  ""},
        ServerRow{"other request while proceeding",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {PeerRequest("BYE", 1), false, {"SIP/2.0 403 Forbidden"}}},
                  "Drop and Response 403 Forbidden [BYE sip:bob@192.0.2.4 SIP/2.0 / only cancel "
                  "accepted]"},
        ServerRow{"bye with the cseq of a completed invite",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {"app200", true, {}},
                   {PeerRequest("BYE", 1, "b0b"), false, {"SIP/2.0 403 Forbidden"}}},
                  "Drop and Response 403 Forbidden [BYE"},
        ServerRow{"invite retransmitted after the final answer",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {"app200", true, {}},
                   {PeerRequest("INVITE", 1), false, {"SIP/2.0 200 OK"}}},
                  "on completed, send resp one more"},
        ServerRow{"cancel after the final answer",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {"app200", true, {}},
                   {PeerRequest("CANCEL", 1),
                    false,
                    {"SIP/2.0 481 Call Leg/Transaction Does Not Exist"}}},
                  "completed, cancel not accepted"},
        ServerRow{"ack confirms, a second ack is absorbed",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {"app200", true, {}},
                   {PeerRequest("ACK", 1, "b0b"), true, {}},
                   {PeerRequest("ACK", 1, "b0b"), false, {}}},
                  "ack not accepted"},
        ServerRow{"cancel of a confirmed invite",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {"app200", true, {}},
                   {PeerRequest("ACK", 1, "b0b"), true, {}},
                   {PeerRequest("CANCEL", 1, "b0b"),
                    false,
                    {"SIP/2.0 481 Call Leg/Transaction Does Not Exist"}}},
                  "confirmed, cancel not accepted"},
        ServerRow{"request reusing a confirmed cseq outside the dialog",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {"app200", true, {}},
                   {PeerRequest("ACK", 1, "b0b"), true, {}},
                   {PeerRequest("BYE", 1, "other"),
                    false,
                    {"SIP/2.0 481 Call Leg/Transaction Does Not Exist"}}},
                  "1|Drop and Response 481 Call/Transaction Does Not Exist [BYE"},
        ServerRow{
            "cancel of a ringing invite",
            {{PeerRequest("INVITE", 1), true, kRinging},
             {PeerRequest("CANCEL", 1), true, {"SIP/2.0 200 OK", "SIP/2.0 487 Request Terminated"}},
             // The ACK of the 487 ends the INVITE's transaction and goes no further.
             {PeerRequest("ACK", 1), false, {}}},
            "3|Drop [ACK sip:bob@192.0.2.4 SIP/2.0 / ack of a final failure absorbed]"},
        ServerRow{"request repeated with its branch is answered again from its transaction",
                  {{PeerRequest("MESSAGE", 1), true, {"SIP/2.0 200 OK"}},
                   {PeerRequest("MESSAGE", 1), false, {"SIP/2.0 200 OK"}}},
                  ""},
        ServerRow{"same call-id and cseq under another branch is a new transaction",
                  {{PeerRequest("MESSAGE", 1), true, {"SIP/2.0 200 OK"}},
                   {WithBranch(PeerRequest("MESSAGE", 1), "z9hG4bKother"), true,
                    {"SIP/2.0 200 OK"}}},
                  ""},
        ServerRow{"request merged on its way while the first is live",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {WithBranch(PeerRequest("INVITE", 1), "z9hG4bKother"), false,
                    {"SIP/2.0 482 Loop Detected"}}},
                  "3|Drop and Response 482 Loop Detected"},
        ServerRow{"cancel under a branch of no transaction",
                  {{PeerRequest("INVITE", 1), true, kRinging},
                   {WithBranch(PeerRequest("CANCEL", 1), "z9hG4bKother"), false,
                    {"SIP/2.0 481 Call Leg/Transaction Does Not Exist"}}},
                  "3|Drop and Response 481"},
        ServerRow{"branches without the magic cookie match on call-id and cseq",
                  {{WithBranch(PeerRequest("MESSAGE", 1), "1234"), true, {"SIP/2.0 200 OK"}},
                   {WithBranch(PeerRequest("MESSAGE", 1), "5678"), false, {"SIP/2.0 200 OK"}}},
                  ""},
        ServerRow{"unanswered request retransmitted",
                  {{PeerRequest("REGISTER", 1), true, {}}, {PeerRequest("REGISTER", 1), false, {}}},
                  ""}),
    [](const ::testing::TestParamInfo<ServerRow>& info) {
      // Row names follow the same rule as above: unique after the replacement, or GoogleTest
      // refuses the suite.
      std::string name;
      for (const char* p = info.param.name; *p != 0; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      }
      return name;
    });

// On the server side the dialog is made by the ACK, from data the INVITE's transaction kept: the
// target comes from the INVITE's Contact.
TEST_F(CoreTest, AckConfirmingAnInviteCreatesTheServerDialog) {
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1)));
  ApplicationAnswers(1, 200, "b0b");
  // Drops the events of the INVITE, so that the single event counted below can only be the ACK's.
  core_->ClearEvents();
  ASSERT_TRUE(Receive(PeerRequest("ACK", 1, "b0b")));
  EXPECT_EQ(ServerState(1), 6);
  const std::string key = PeerDialogKey("b0b");
  ASSERT_TRUE(HasDialog(key));
  {
    // The table's lock is held as long as the dialog pointer from Find is in use, since the entry
    // belongs to the table.
    CSipDialogTable::ScopedLock hold(core_->GetDialogTable());
    CSipDialog* dialog = core_->GetDialogTable().Find(Wide(key));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->remoteCSeq, 1);
    // -1 stands for no request sent by this side in the dialog so far; only the peer's number is
    // known.
    EXPECT_EQ(dialog->localCSeq, -1);
    EXPECT_EQ(dialog->remoteTarget, u"sip:alice@pc33.atlanta.com");  // the INVITE's Contact
    EXPECT_EQ(dialog->remoteHost, u"pc33.atlanta.com");
    // The Contact names no port, so SIP's default 5060 applies.
    EXPECT_EQ(dialog->remotePort, 5060);
    EXPECT_EQ(dialog->GetConnection(), &conn_);
  }
  const std::vector<RecordedEvent> events = core_->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 11);
  EXPECT_EQ(events[0].status, 6);
  // False although the event carries the dialog's key: this ACK creates the dialog instead of
  // arriving inside it.
  EXPECT_FALSE(events[0].inDialog);
  EXPECT_EQ(events[0].key, key);
}

// A dialog follows the connection of the transaction whose ACK arrives, so that later requests of
// this side use the path the peer now uses.
TEST_F(CoreTest, AckOnAnotherConnectionMovesTheDialogThere) {
  EstablishPeerCall();
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 2, "b0b")));
  ApplicationAnswers(2, 200, "");
  RecordingConnection other;
  core_->SetCurrentConnection(&other);
  {
    // The re-INVITE's transaction now runs on the other connection.
    CSipTransactionTable::Guard hold(Table());
    // The key is Call-ID plus s2, the re-INVITE's transaction. The guard covers both the lookup
    // and the change.
    Table().Find(Wide(std::string(kPeerCallId) + "s2"))->SetConnection(&other);
  }
  // Fed to the core directly so that the current connection stays the other one.
  ASSERT_TRUE(core_->DecodeText(PeerRequest("ACK", 2, "b0b")));
  core_->SetCurrentConnection(nullptr);
  {
    CSipDialogTable::ScopedLock hold(core_->GetDialogTable());
    EXPECT_EQ(core_->GetDialogTable().Find(Wide(PeerDialogKey("b0b")))->GetConnection(), &other);
  }
  EXPECT_TRUE(config_.Logged("Refresh[T]"));
  // The tables still refer to the local connection, which is destroyed at the end of this body,
  // before the fixture. They must let go of it first.
  core_->ClearTables();
}

// A CANCEL needs two answers in this order: 200 for the CANCEL itself, then 487 for the INVITE it
// ends.
TEST_F(CoreTest, CancelOfARingingInviteAnswersBothAndPostsTheEvent) {
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1)));
  core_->ClearEvents();
  ASSERT_TRUE(Receive(PeerRequest("CANCEL", 1)));
  const std::vector<std::string> sent = conn_.Sent();
  // Three because nothing was cleared: sent[0] is still the 180 for the INVITE.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_THAT(sent[1], HasSubstr("CSeq: 1 CANCEL"));
  EXPECT_THAT(sent[2], HasSubstr("CSeq: 1 INVITE"));
  const std::vector<RecordedEvent> events = core_->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, 18);
  // The event carries the status already sent, which tells the application that no answer is left
  // for it to give.
  EXPECT_EQ(events[0].status, 200);
}

TEST_F(CoreTest, CancelWithoutAutoAnswerIsLeftToTheApplication) {
  // Clears one bit of the automatic actions, the one for answering CANCEL; the others stay as the
  // fixture set them.
  config_.autoAction &= ~0x2;
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1)));
  conn_.Clear();
  core_->ClearEvents();
  ASSERT_TRUE(Receive(PeerRequest("CANCEL", 1)));
  EXPECT_TRUE(conn_.Sent().empty());
  ASSERT_EQ(core_->Events().size(), 1u);
  // 0 means not answered yet, in contrast to the 200 of the automatic case above.
  EXPECT_EQ(core_->Events()[0].status, 0);
  // The application's explicit answer.
  int status = 200;
  // The status goes in as the wanted answer and comes back as the one given. It stays 200 on
  // success and is set to 0 when the INVITE is no longer pending, as the second call shows.
  EXPECT_TRUE(core_->AnswerCancel(Wide(PeerRequest("CANCEL", 1)), u"a84b4c76e66710s1", status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(conn_.FirstLines(),
            (std::vector<std::string>{"SIP/2.0 200 OK", "SIP/2.0 487 Request Terminated"}));
  // The INVITE is no longer pending: a second answer is refused.
  status = 200;
  EXPECT_FALSE(core_->AnswerCancel(Wide(PeerRequest("CANCEL", 1)), u"a84b4c76e66710s1", status));
  EXPECT_EQ(status, 0);
}

TEST_F(CoreTest, FailedCancelAnswerIsLogged) {
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 1)));
  // Set only after the INVITE, so that the 180 still goes out and the transaction is ringing when
  // the CANCEL comes.
  conn_.fail = true;
  Receive(PeerRequest("CANCEL", 1));
  // Both failures are logged, so a 200 that cannot be sent does not keep the core from trying the
  // 487.
  EXPECT_TRUE(config_.Logged("1|failed sending response 200 for CANCEL to 192.0.2.1:5070"));
  EXPECT_TRUE(
      config_.Logged("1|failed sending 487 response (Cancel) for INVITE to 192.0.2.1:5070"));
}

// ---- In-dialog checks

TEST_F(CoreTest, InDialogRequestsNeedAGrowingCSeq) {
  // Leaves a confirmed call whose last peer CSeq is 1, with the connection's record empty.
  EstablishPeerCall();
  // A re-INVITE whose CSeq is not larger than the peer's last is dropped unanswered.
  // A request reusing the INVITE's CSeq falls on its confirmed transaction.
  EXPECT_FALSE(Receive(PeerRequest("OPTIONS", 1, "b0b")));
  EXPECT_TRUE(conn_.Sent().empty());
  // True although the request is dropped: CSeq 0 matches no transaction, so it passes that stage,
  // and the dialog check then stops it because 0 is not larger than 1.
  ASSERT_TRUE(Receive(PeerRequest("INFO", 0, "b0b")));
  EXPECT_TRUE(conn_.Sent().empty());
  EXPECT_TRUE(core_->Events().empty());
  EXPECT_TRUE(
      config_.Logged("2|CSeq number must be incremented for each new request within a dialog."));
  // A larger one goes on.
  ASSERT_TRUE(Receive(PeerRequest("INFO", 2, "b0b")));
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 200 OK"});
  // An accepted request moves the stored number up, so the peer's next one must be larger than 2.
  EXPECT_EQ(DialogRemoteCSeq(PeerDialogKey("b0b")), 2);
}

TEST_F(CoreTest, InDialogAckMustCarryTheDialogCSeq) {
  EstablishPeerCall();
  // A jump from 1 to 5 is accepted: the number must grow, not grow by one.
  ASSERT_TRUE(Receive(PeerRequest("INVITE", 5, "b0b")));
  ApplicationAnswers(5, 200, "");
  core_->ClearEvents();
  // The ACK of the re-INVITE carries its CSeq; one with a stale number is dropped.
  ASSERT_TRUE(Receive(PeerRequest("ACK", 5, "b0b")));
  ASSERT_EQ(core_->Events().size(), 1u);
  // Here the dialog existed before the ACK, so the event is marked in-dialog, unlike the ACK that
  // confirms the first INVITE.
  EXPECT_TRUE(core_->Events()[0].inDialog);
  EXPECT_EQ(core_->Events()[0].type, 11);
}

// The first BYE is answered and removes the dialog; a second one under the same tags then finds
// none.
TEST_F(CoreTest, ByeInsideTheDialogEndsItByeOutsideIsRefused) {
  EstablishPeerCall();
  ASSERT_TRUE(Receive(PeerRequest("BYE", 2, "b0b")));
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"SIP/2.0 200 OK"});
  EXPECT_FALSE(HasDialog(PeerDialogKey("b0b")));
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 21);
  EXPECT_TRUE(core_->Events()[0].inDialog);
  // The event still names the dialog although it is already gone from the table, so the
  // application can tell which call ended.
  EXPECT_EQ(core_->Events()[0].key, PeerDialogKey("b0b"));

  conn_.Clear();
  core_->ClearEvents();
  // True although it is answered 481: the text and its transaction are fine, and the refusal comes
  // from the dialog check. The application is not told.
  ASSERT_TRUE(Receive(PeerRequest("BYE", 3, "b0b")));
  EXPECT_EQ(conn_.FirstLines(),
            std::vector<std::string>{"SIP/2.0 481 Call Leg/Transaction Does Not Exist"});
  EXPECT_TRUE(core_->Events().empty());
}

// ---- Client transactions

TEST_F(CoreTest, StrayResponseIsDropped) {
  // No request was sent, so no client transaction fits. A response gets no answer in SIP, hence
  // only the log line.
  EXPECT_FALSE(Receive(PeerResponse(200, "OK", "OPTIONS", 9)));
  EXPECT_TRUE(conn_.Sent().empty());
  EXPECT_TRUE(config_.Logged("2|drop bad response : not exist transaction [SIP/2.0 200 OK]"));
}

// On the client side the 200 makes the dialog and the core sends the ACK by itself, before the
// application does anything.
TEST_F(CoreTest, InviteAnsweredCreatesTheClientDialogAndAcknowledges) {
  SendOwnRequest("INVITE", 1);
  // Removes the INVITE from the record, so that the ACK is the only message counted below.
  conn_.Clear();
  ASSERT_TRUE(Receive(PeerResponse(180, "Ringing", "INVITE", 1)));
  ASSERT_TRUE(Receive(PeerResponse(200, "OK", "INVITE", 1)));
  EXPECT_EQ(ClientState(1), 6);
  const std::vector<std::string> sent = conn_.Sent();
  // One message for two responses: a provisional 180 is not acknowledged.
  ASSERT_EQ(sent.size(), 1u);
  // A transaction of its own: to the 200's Contact, with a branch of its own.
  EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), "ACK sip:carol@192.0.2.9:5080 SIP/2.0");
  EXPECT_THAT(sent[0], HasSubstr(";branch=z9hG4bK"));
  // An ACK for a 2xx is a transaction of its own in RFC 3261, so reusing the INVITE's branch would
  // be wrong here.
  EXPECT_EQ(sent[0].find("branch=z9hG4bKown1"), std::string::npos);
  EXPECT_THAT(sent[0], HasSubstr("CSeq: 1 ACK"));
  EXPECT_THAT(sent[0], HasSubstr(";tag=a6c85cf"));
  EXPECT_THAT(sent[0], HasSubstr("Max-Forwards: 70"));
  EXPECT_EQ(sent[0].find("Contact:"), std::string::npos);

  ASSERT_TRUE(HasDialog(OwnDialogKey()));
  {
    CSipDialogTable::ScopedLock hold(core_->GetDialogTable());
    CSipDialog* dialog = core_->GetDialogTable().Find(Wide(OwnDialogKey()));
    EXPECT_EQ(dialog->localCSeq, 1);
    // The mirror image of the server dialog: our own CSeq is known, the peer has sent no request
    // yet.
    EXPECT_EQ(dialog->remoteCSeq, -1);
    // The peer address is the transaction's; the target the 200's Contact.
    EXPECT_EQ(dialog->remoteHost, u"192.0.2.1");
    EXPECT_EQ(dialog->remotePort, 5070);
    EXPECT_EQ(dialog->remoteTarget, u"sip:carol@192.0.2.9:5080");
  }
  const std::vector<RecordedEvent> events = core_->Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, 8);
  // Empty because the 180 makes no dialog; the key appears first with the 200.
  EXPECT_EQ(events[0].key, "");
  EXPECT_EQ(events[1].type, 6);
  EXPECT_EQ(events[1].status, 200);
  EXPECT_FALSE(events[1].inDialog);
  EXPECT_EQ(events[1].key, OwnDialogKey());

  // A retransmitted 200 gets the same ACK again and nothing else.
  conn_.Clear();
  core_->ClearEvents();
  EXPECT_FALSE(Receive(PeerResponse(200, "OK", "INVITE", 1)));
  // Compares the complete text, branch included. An ACK built anew would carry a fresh random
  // branch and fail, so the first one has to be kept and sent again.
  EXPECT_EQ(conn_.Sent(), sent);
  EXPECT_TRUE(core_->Events().empty());
}

// RFC 6026: the INVITE's client transaction stays 64 T1 after its first 2xx
// (Timer M), so that a 2xx of another branch arriving late still makes its
// dialog and gets its own ACK; after that the transaction is gone. The
// collector's sweep (every 60 s) cuts no stay short, also with a long T1.
class LateForkTest : public CoreTest, public ::testing::WithParamInterface<DWORD> {};

// Runs through the life of an answered INVITE: the first 200, a fork's 200 shortly before Timer M,
// repeats in its last millisecond, and a 200 after it.
TEST_P(LateForkTest, AForkedAnswerWithinSixtyFourT1OfTheFirstIsAcknowledged) {
  // Set before the INVITE is sent, so that the whole transaction runs with this T1.
  Table().SetT1(GetParam());
  SendOwnRequest("INVITE", 1);
  ASSERT_TRUE(Receive(PeerResponse(180, "Ringing", "INVITE", 1)));
  // Ten seconds of ringing separate the sending from the answer. A timer counted from the INVITE
  // would then run out too early and fail the checks below.
  clock_.Advance(10000);
  conn_.Clear();
  ASSERT_TRUE(Receive(PeerResponse(200, "OK", "INVITE", 1)));
  ASSERT_TRUE(HasDialog(OwnDialogKey()));
  const std::vector<std::string> first_ack = conn_.Sent();
  ASSERT_EQ(first_ack.size(), 1u);
  const uint64_t answered = clock_.TickMilliseconds();
  // 64 * 500 = 32000 ms and 64 * 4000 = 256000 ms for the two parameters.
  const uint64_t timer_m = 64 * static_cast<uint64_t>(GetParam());
  // What the collector does at `after_answer`.
  auto collect_at = [&](uint64_t after_answer) {
    // Sets an absolute time, so each call is measured from the first answer and not from the
    // previous call.
    clock_.SetTickMilliseconds(answered + after_answer);
    // The table's guard is held across both clean-up calls, so they act on one consistent state.
    CSipTransactionTable::Guard hold(Table());
    Table().ExpireEnded();
    Table().Sweep(60000);
  };

  // Another branch answers 2 s before Timer M runs out (with T1 500 ms, 40 s
  // after the INVITE and 30 s after the first answer).
  collect_at(timer_m - 2000);
  conn_.Clear();
  core_->ClearEvents();
  const std::string fork = "f0rk2";
  // A client dialog's key is Call-ID, own tag, peer tag. Only the peer tag differs between forks,
  // which is why one INVITE can lead to two dialogs.
  const std::string fork_key = std::string(kOwnCallId) + kOwnTag + fork;
  ASSERT_TRUE(Receive(PeerResponse(200, "OK", "INVITE", 1, fork)));
  std::vector<std::string> sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), "ACK sip:carol@192.0.2.9:5080 SIP/2.0");
  EXPECT_THAT(sent[0], HasSubstr(";tag=" + fork));
  EXPECT_THAT(sent[0], HasSubstr("CSeq: 1 ACK"));
  // Each branch is acknowledged with its own To tag, so the kept ACK of the first answer must not
  // be sent for the fork.
  EXPECT_NE(sent[0], first_ack[0]);
  EXPECT_TRUE(HasDialog(fork_key));
  // The second dialog is added beside the first; ending the unwanted one is left to the
  // application.
  EXPECT_TRUE(HasDialog(OwnDialogKey()));
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 6);
  EXPECT_EQ(core_->Events()[0].key, fork_key);

  // Just before Timer M runs out, the fork's repeat gets the fork's ACK and the
  // first answer's repeat the first ACK, nothing passed on.
  collect_at(timer_m - 1);
  conn_.Clear();
  core_->ClearEvents();
  EXPECT_FALSE(Receive(PeerResponse(200, "OK", "INVITE", 1, fork)));
  EXPECT_FALSE(Receive(PeerResponse(200, "OK", "INVITE", 1)));
  sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_THAT(sent[0], HasSubstr(";tag=" + fork));
  // The kept ACKs are told apart by the peer's tag: a repeat of the first answer still gets the
  // first ACK after the fork's has been stored.
  EXPECT_EQ(sent[1], first_ack[0]);
  EXPECT_TRUE(core_->Events().empty());

  // At Timer M the transaction goes; a later 2xx has nothing to match.
  collect_at(timer_m);
  // The limit is exact: alive at 64 T1 minus 1 ms, gone at 64 T1.
  EXPECT_EQ(ClientState(1), 0);
  conn_.Clear();
  EXPECT_FALSE(Receive(PeerResponse(200, "OK", "INVITE", 1, "f0rk3")));
  EXPECT_TRUE(conn_.Sent().empty());
  EXPECT_TRUE(core_->Events().empty());
  EXPECT_TRUE(config_.Logged("2|drop bad response : not exist transaction [SIP/2.0 200 OK]"));
}

// 500 ms is the default T1 of RFC 3261. With 4000 ms the stay lasts 256 s, well beyond the 60 s
// sweep, which must not remove the transaction early.
INSTANTIATE_TEST_SUITE_P(T1, LateForkTest, ::testing::Values(500u, 4000u));

// For a final failure the ACK belongs to the INVITE's transaction and goes to the INVITE's own
// address, without the port 5080 that a 200's Contact brings in.
TEST_F(CoreTest, RejectedInviteIsAcknowledgedAlsoWhenTheRejectionRepeats) {
  SendOwnRequest("INVITE", 1);
  conn_.Clear();
  ASSERT_TRUE(Receive(PeerResponse(486, "Busy Here", "INVITE", 1)));
  ASSERT_EQ(conn_.FirstLines(), std::vector<std::string>{"ACK sip:carol@192.0.2.9 SIP/2.0"});
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 7);
  EXPECT_EQ(core_->Events()[0].status, 486);
  EXPECT_FALSE(HasDialog(OwnDialogKey()));
  // The peer did not get the ACK and repeats its 486: the same ACK goes again.
  const std::vector<std::string> ack = conn_.Sent();
  conn_.Clear();
  // False: the repeat ends in the transaction layer, and the event count below stays at one.
  EXPECT_FALSE(Receive(PeerResponse(486, "Busy Here", "INVITE", 1)));
  EXPECT_EQ(conn_.Sent(), ack);
  EXPECT_EQ(core_->Events().size(), 1u);
}

// After a CANCEL, the 487 is only the expected end of the INVITE, so it is acknowledged but not
// reported; the application hears of the CANCEL's own answer.
TEST_F(CoreTest, CancelledInviteIsAcknowledgedAndNotPassedOn) {
  SendOwnRequest("INVITE", 1);
  // The provisional answer comes first because RFC 3261 allows a CANCEL only after one.
  ASSERT_TRUE(Receive(PeerResponse(180, "Ringing", "INVITE", 1)));
  SendOwnCancel(1);
  conn_.Clear();
  core_->ClearEvents();
  EXPECT_FALSE(Receive(PeerResponse(487, "Request Terminated", "INVITE", 1)));
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"ACK sip:carol@192.0.2.9 SIP/2.0"});
  EXPECT_TRUE(core_->Events().empty());
  EXPECT_TRUE(config_.Logged("Send ACK and Stop processing: waiting cancel transaction"));
  // The answer to the CANCEL itself is passed on.
  conn_.Clear();
  EXPECT_TRUE(Receive(PeerResponse(200, "OK", "CANCEL", 1)));
  ASSERT_EQ(core_->Events().size(), 1u);
  EXPECT_EQ(core_->Events()[0].type, 32);
  // A late 487 is acknowledged once more.
  EXPECT_FALSE(Receive(PeerResponse(487, "Request Terminated", "INVITE", 1)));
  // The record was cleared before the CANCEL's 200, so this also shows that the 200 drew no
  // message; the only ACK is the one for the late 487.
  EXPECT_EQ(conn_.FirstLines(), std::vector<std::string>{"ACK sip:carol@192.0.2.9 SIP/2.0"});
  EXPECT_TRUE(config_.Logged("Send ACK one more, and Stop processing: cancelled transaction"));
}

TEST_F(CoreTest, ResponseToAFinishedNonInviteTransactionIsDropped) {
  SendOwnRequest("OPTIONS", 3);
  ASSERT_TRUE(Receive(PeerResponse(200, "OK", "OPTIONS", 3)));
  // Outside INVITE there is no ACK to repeat, so a second final response has no use and is
  // dropped.
  EXPECT_FALSE(Receive(PeerResponse(200, "OK", "OPTIONS", 3)));
  EXPECT_TRUE(config_.Logged("2|drop bad response : final state transaction"));
}

TEST_F(CoreTest, FailedAckIsLogged) {
  SendOwnRequest("INVITE", 1);
  // Set after the INVITE has gone out, so that the ACK is the first message to fail.
  conn_.fail = true;
  Receive(PeerResponse(200, "OK", "INVITE", 1));
  EXPECT_TRUE(config_.Logged("1|failed sending ACK to 192.0.2.1"));
  // The transaction stays at 4 instead of reaching 6, the state seen after a 200 whose ACK was
  // sent.
  EXPECT_EQ(ClientState(1), 4);
}

// ---- Tables and tags

TEST_F(CoreTest, TagsAndBranchesCarrySixtyFourRandomBits) {
  // Tags and branches go into one set, so a branch repeating an earlier branch, or a tag repeating
  // a tag, makes it smaller than expected.
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) {
    const std::string tag = platform::ToUtf8(core_->NewTag().GetString());
    const std::string branch = platform::ToUtf8(core_->NewBranch().GetString());
    // 16 hex digits of 4 bits each are the 64 bits.
    EXPECT_EQ(tag.size(), 16u);
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
    // rfind with position 0 tests the prefix only. The magic cookie has to be there for peers to
    // match on the branch.
    EXPECT_EQ(branch.rfind("z9hG4bK", 0), 0u) << branch;
    // 7 characters of cookie plus the same 16 digits.
    EXPECT_EQ(branch.size(), 23u);
    seen.insert(tag);
    seen.insert(branch);
  }
  // 32 rounds with one tag and one branch each.
  EXPECT_EQ(seen.size(), 64u);
}

TEST_F(CoreTest, ClearTablesForgetsTransactionsAndDialogs) {
  EstablishPeerCall();
  core_->ClearTables();
  EXPECT_FALSE(HasDialog(PeerDialogKey("b0b")));
  EXPECT_EQ(ServerState(1), 0);
  // The tables held the references to the connection, so a count left above 0 would mean that an
  // entry survived or was not released.
  EXPECT_EQ(conn_.GetUseCount(), 0);
}

// When the last subscription of a dialog runs out, the dialog is removed along with it.
TEST_F(CoreTest, ExpiredLastSubscriptionEndsItsDialog) {
  EstablishPeerCall();
  const CString key = Wide(PeerDialogKey("b0b"));
  // Expires 0: the timer fires 5 s later on the table's worker.
  subscriptions_->Add(key, 10, 0, nullptr);
  // Moves the test's clock instead of waiting five real seconds.
  AdvanceWorker(5000);
  // The removal happens on the worker, so the test polls for it; a direct check could run too
  // early.
  EXPECT_TRUE(WaitUntil([&] { return !HasDialog(PeerDialogKey("b0b")); }));
  EXPECT_EQ(subscriptions_->GetCount(key), 0);
  // The dialog ends silently: running out posts nothing to the application.
  EXPECT_TRUE(core_->Events().empty());
}

}  // namespace
}  // namespace core_test
