// The user agent: status names and bodies as tables, and login, logout,
// presence and the critical-event NOTIFY as a peer on loopback UDP sees them.
#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_dialog.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/agent/sip_user_agent.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "ketrel/support/util.h"
#include "ketrel/support/xml_doc.h"
#include "platform/base/utf.h"
#include "platform/testing/temp_device_root.h"

namespace {

using ketrel_test::FreePort;
using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;

std::string Utf8(const WCHAR* text) { return platform::ToUtf8(text); }

TEST(SipUserAgentNamesTest, StatusNamesAndLookups) {
  EXPECT_EQ(Utf8(CSipUserAgent::getIMStatusStr(8)), "dnd");
  // 9 is the first value past the last IM name and 255 the largest an unsigned char holds. The
  // telephone names run further, with 10 still "out" and 11 the first unknown.
  EXPECT_EQ(Utf8(CSipUserAgent::getIMStatusStr(9)), "unknown");
  EXPECT_EQ(Utf8(CSipUserAgent::getIMStatusStr(255)), "unknown");
  EXPECT_EQ(Utf8(CSipUserAgent::getTelStatusStr(10)), "out");
  EXPECT_EQ(Utf8(CSipUserAgent::getTelStatusStr(11)), "unknown");
  EXPECT_EQ(Utf8(CSipUserAgent::getTelStatusStr(6)), "hold");

  struct ImRow {
    const WCHAR* name;
    int status;
  };
  // The lookup is case-sensitive, and a name it does not find gives 0: "Online" yields 0 while
  // "online" yields 2. Null and the empty string take the same fallback.
  const ImRow im_rows[] = {{u"Online", 0}, {u"online", 2}, {u"aoffline", 7}, {u"unknown", 0},
                           {nullptr, 0},   {u"dnd", 8},    {u"", 0}};
  for (size_t i = 0; i < std::size(im_rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CSipUserAgent::getIMStatus(im_rows[i].name), im_rows[i].status);
  }
  // The fallback here is 8, not 0, because 0 is the valid "idle"; so "Idle" and null both give 8.
  // The numbers also differ between the tables: "dnd" is 9 here and 8 for IM.
  const ImRow tel_rows[] = {{nullptr, 8}, {u"idle", 0}, {u"out", 10}, {u"Idle", 8}, {u"dnd", 9}};
  for (size_t i = 0; i < std::size(tel_rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(CSipUserAgent::getTelStatus(tel_rows[i].name), tel_rows[i].status);
  }
}

TEST(SipUserAgentNamesTest, LoginAndPresenceBodies) {
  // The expected password comes from the same scrambling function, so this test fixes where the
  // result is placed in the body, not what the scrambling yields. The check below only makes sure
  // that the text was changed.
  const std::string scrambled = Utf8(CUtil::EncryptPasswd(u"secret1"));
  EXPECT_NE(scrambled, "secret1");
  EXPECT_EQ(Utf8(CSipUserAgent::MakeLoginBody(u"alice@pbx", u"secret1", u"kv", u"pda")),
            "<?xml version=\"1.0\"?><login entity=\"alice@pbx\" password=\"" + scrambled +
                "\"  client=\"kv\" device=\"pda\" />");
  struct Row {
    unsigned char status;
    bool im;
    std::string tail;
  };
  // The flag picks the element, im or tel, and with it the name table: 6 is "hold" as a telephone
  // status. 20 lies past the end of the IM names and must still give a complete body, with
  // "unknown" in it.
  const Row rows[] = {
      {3, true, "<status><im>away</im></status></tuple></presence>"},
      {6, false, "<status><tel>hold</tel></status></tuple></presence>"},
      {20, true, "<status><im>unknown</im></status></tuple></presence>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tail);
    EXPECT_EQ(Utf8(CSipUserAgent::MakePresenceBody(u"alice@pbx", row.status, row.im)),
              "<?xml version=\"1.0\"?><presence entity=\"pres:alice@pbx\"><tuple id=\"0\">" +
                  row.tail);
  }
}

// Matches the exact spelling of the name at the start of a line, so a name that ends another
// header's name is not taken for it. The added 4 covers the CRLF before the name and the colon and
// space after it. A missing header and an empty one both give "", so a test for "" cannot tell
// them apart.
std::string HeaderValue(const std::string& text, const std::string& name) {
  size_t at = text.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return text.substr(at, text.find("\r\n", at) - at);
}

// The body starts after the first blank line, whose four characters are skipped. Text without a
// blank line gives "".
std::string Body(const std::string& text) {
  size_t at = text.find("\r\n\r\n");
  return at == std::string::npos ? "" : text.substr(at + 4);
}

class SipUserAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The peer's socket is bound first because the system picks its port, and the agent has to be
    // told that port before its session starts.
    peer_ = ketrel_test::BindLoopback(SOCK_DGRAM, 0);
    agent_ = std::make_unique<CSipUserAgent>(nullptr, nullptr);
    agent_->setLocalAddr(OwnLoopbackWide());
    agent_->SIPSetRecvPort(FreePort());
    agent_->SIPSetPeerRecvPort(ketrel_test::BoundPort(peer_));
    agent_->SIPSetMySID(u"alice@" + OwnLoopbackWide());
    // The peer never answers: a long T1 keeps every request single on the wire
    // however slowly the build runs, so that "nothing waiting" means nothing sent.
    agent_->SIPSetRetransmitEnv(60000, 240000);
    // A fatal failure here skips the test body but not TearDown, which therefore still stops the
    // agent and closes the socket.
    ASSERT_EQ(agent_->SIPSessionInitialize(), 1);
  }
  void TearDown() override {
    agent_->SIPSessionDestroy();
    agent_.reset();
    close(peer_);
  }

  // Takes one datagram per call and waits up to five seconds for it. A timeout or an error gives
  // "", so the caller's comparison fails instead of the test hanging.
  std::string Receive() {
    pollfd waiting{peer_, POLLIN, 0};
    if (poll(&waiting, 1, 5000) != 1) return "";
    char buffer[65536];
    ssize_t n = recv(peer_, buffer, sizeof(buffer), 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
  // Looks without waiting, so it sees what has already reached the socket. Datagrams a test
  // expects must be taken with Receive first, or they count as waiting here.
  bool NothingWaiting() {
    pollfd waiting{peer_, POLLIN, 0};
    return poll(&waiting, 1, 0) == 0;
  }

  // A dialog this side opened (Call-ID `call_id`) with local CSeq `cseq`,
  // toward the peer.
  CString MakeDialog(int cseq, const std::string& call_id = "login-1") {
    const std::string port = std::to_string(ketrel_test::BoundPort(peer_));
    // The request is parsed to seed the dialog and is not sent. Its CSeq is held at 1 or more even
    // when the caller asks for -1; the value asked for is written straight into the dialog further
    // down.
    const std::string text = "REGISTER sip:" + OwnLoopback() + ":" + port +
                             " SIP/2.0\r\nVia: SIP/2.0/UDP " + OwnLoopback() +
                             ";branch=z9hG4bKd\r\nFrom: "
                             "<sip:alice@" +
                             OwnLoopback() + ">;tag=me1\r\nTo: <sip:alice@" + OwnLoopback() +
                             ">;tag=srv1\r\n"
                             "Call-ID: " +
                             call_id + "\r\nCSeq: " + std::to_string(cseq < 1 ? 1 : cseq) +
                             " REGISTER\r\nContent-Length: 0\r\n\r\n";
    CSipMessage message;
    EXPECT_TRUE(message.Parse(platform::CStringFromUtf8(text)));
    auto* connection = new CSipUdpConnection(agent_->GetServerSocket()->GetManager(),
                                             OwnLoopbackWide(), ketrel_test::BoundPort(peer_));
    connection->Register();
    CSipDialogTable& dialogs = agent_->GetCore()->GetDialogTable();
    // Held until the return, so that creating the dialog, finding it again and setting its CSeq
    // happen as one step for other users of the table.
    CSipDialogTable::ScopedLock hold(dialogs);
    const CString id = platform::CStringFromUtf8(call_id);
    EXPECT_TRUE(dialogs.Create(id, u"me1", u"srv1", true, &message, OwnLoopbackWide(),
                               platform::CStringFromUtf8(port), connection));
    // Call-ID, local tag and remote tag joined without separators, for example login-1me1srv1.
    const CString key = id + u"me1srv1";
    CSipDialog* dialog = dialogs.Find(key);
    if (dialog != nullptr) dialog->localCSeq = cseq;
    return key;
  }

  platform::testing::TempDeviceRoot root_;
  int peer_ = -1;
  std::unique_ptr<CSipUserAgent> agent_;
};

TEST_F(SipUserAgentTest, ServerModeSwitchesOnlyForOne) {
  EXPECT_FALSE(agent_->isBaseClass());
  agent_->setServerMode(1);
  EXPECT_EQ(agent_->isServerMode(), 1);
  // Server mode clears bit 0x2 of the auto action and leaving it sets the bit again. It is the
  // same bit the CANCEL test below clears to let the application answer.
  EXPECT_EQ(agent_->GetSipConfig()->GetAutoAction() & 0x2, 0);
  // Any value but 1 is meant to leave server mode, and 2 stands for those here: it reads back as
  // 0, not as 2.
  agent_->setServerMode(2);
  EXPECT_EQ(agent_->isServerMode(), 0);
  EXPECT_NE(agent_->GetSipConfig()->GetAutoAction() & 0x2, 0);
}

TEST_F(SipUserAgentTest, LoginSendsTheXmlBodyOnceUntilAnswered) {
  // The missing device makes the login fail with 0 before a datagram leaves. The same call with
  // "pda" in that place succeeds below.
  EXPECT_EQ(agent_->SIPLogin(u"alice@" + OwnLoopbackWide(), u"pw", u"kv", nullptr,
                             OwnLoopbackWide(), nullptr),
            0);
  EXPECT_TRUE(NothingWaiting());
  CString call_id;
  ASSERT_EQ(agent_->SIPLogin(u"alice@" + OwnLoopbackWide(), u"pw", u"kv", u"pda", OwnLoopbackWide(),
                             &call_id),
            1);
  std::string login = Receive();
  EXPECT_EQ(login.substr(0, 9), "REGISTER ");
  EXPECT_EQ(HeaderValue(login, "Expires"), "1879048191");
  EXPECT_EQ(HeaderValue(login, "CSeq"), "1 REGISTER");
  EXPECT_EQ(HeaderValue(login, "Call-ID"), Utf8(call_id));
  EXPECT_EQ(HeaderValue(login, "Content-Type"), "text/xml");
  // The exact wording of this body is fixed by LoginAndPresenceBodies, so it is enough here that
  // the wire carries what the helper builds for the same arguments.
  EXPECT_EQ(Body(login), Utf8(CSipUserAgent::MakeLoginBody(u"alice@" + OwnLoopbackWide(), u"pw",
                                                           u"kv", u"pda")));
  // Still trying: a second login is refused.
  EXPECT_EQ(agent_->SIPLogin(u"alice@" + OwnLoopbackWide(), u"pw", u"kv", u"pda", OwnLoopbackWide(),
                             nullptr),
            0);
  // The first login was already taken by Receive, so a datagram found here could come only from
  // the refused one.
  EXPECT_TRUE(NothingWaiting());
}

TEST_F(SipUserAgentTest, LogoutAndPresenceNeedALoginOrServerMode) {
  // The dialog exists but no login made it, so the refusals that follow are due to the missing
  // login and not to an unknown key.
  const CString key = MakeDialog(3);
  EXPECT_EQ(agent_->SIPLogout(key), 0);
  EXPECT_EQ(agent_->SIPUpdatePresence(key, 3, true, nullptr), 0);
  EXPECT_TRUE(NothingWaiting());

  agent_->setServerMode(1);
  ASSERT_EQ(agent_->SIPUpdatePresence(key, 3, true, nullptr), 1);
  std::string presence = Receive();
  // The dialog started with local CSeq 3, and the request carries the next number. The refused
  // calls before it did not use one up.
  EXPECT_EQ(HeaderValue(presence, "CSeq"), "4 REGISTER");
  EXPECT_EQ(HeaderValue(presence, "Contact"), "");
  EXPECT_EQ(Body(presence), "<?xml version=\"1.0\"?><presence entity=\"pres:alice@" +
                                OwnLoopback() +
                                "\"><tuple "
                                "id=\"0\"><status><im>away</im></status></tuple></presence>");

  // Server mode lifts the need for a login, not the need for a dialog.
  EXPECT_EQ(agent_->SIPLogout(u"no-such-dialog"), 0);
  // A second dialog with its own Call-ID keeps this count apart from the presence above: it starts
  // at 8, so the logout goes out as 9.
  const CString other = MakeDialog(8, "login-2");
  ASSERT_EQ(agent_->SIPLogout(other), 1);
  std::string logout = Receive();
  // The logout puts its expiry into the Contact value and sends no Expires header value, unlike
  // the login.
  EXPECT_EQ(HeaderValue(logout, "Contact"), "*;expires=0");
  EXPECT_EQ(HeaderValue(logout, "Call-ID"), "login-2");
  EXPECT_EQ(HeaderValue(logout, "CSeq"), "9 REGISTER");
  EXPECT_EQ(HeaderValue(logout, "Expires"), "");
}

TEST_F(SipUserAgentTest, CriticalEventNotifyMovesTheLocalCSeqToItsOwn) {
  struct Row {
    int local_cseq;
    std::string sent;
    int left;
  };
  // A known CSeq goes up by one, 5 to 6. A dialog at -1 starts at 1, not at 0, and keeps that
  // number afterwards.
  const Row rows[] = {{5, "6 NOTIFY", 6}, {-1, "1 NOTIFY", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sent);
    const CString key = MakeDialog(row.local_cseq);
    ASSERT_EQ(agent_->SIPNotifyCriticalEvent(key, u"<alarm level=\"1\"/>"), 1);
    std::string notify = Receive();
    EXPECT_EQ(HeaderValue(notify, "CSeq"), row.sent);
    EXPECT_EQ(HeaderValue(notify, "Event"), "");
    EXPECT_EQ(Body(notify), "<alarm level=\"1\"/>");
    CSipDialogTable& dialogs = agent_->GetCore()->GetDialogTable();
    // Find hands out a pointer into the table, so the lock covers its use as well as the removal.
    // It is released at the end of the round, before the next MakeDialog takes it again.
    CSipDialogTable::ScopedLock hold(dialogs);
    CSipDialog* dialog = dialogs.Find(key);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->localCSeq, row.left);
    // Both rows build the key login-1me1srv1, so the first dialog has to go before the second is
    // created.
    dialogs.Remove(key);
  }
  EXPECT_EQ(agent_->SIPNotifyCriticalEvent(u"gone", u"<a/>"), 0);
}

TEST_F(SipUserAgentTest, ChatDocumentsAreCheckedAndStamped) {
  const CString key = MakeDialog(4);
  struct Row {
    const char* what;
    std::string document;
    int result;
  };
  // The largest body that is accepted, 20480 characters; the row below it adds one more "a", which
  // makes 20481 and is refused.
  const std::string limit(20480, 'a');
  // The refused rows differ from an accepted one in a single point each: body length, missing to,
  // missing font or another root element. A chat needs no to, but a memo does.
  const Row rows[] = {
      {"chat at the size limit", "<message type=\"chat\"><font/><body>" + limit + "</body></message>", 1},
      {"chat above the limit", "<message type=\"chat\"><font/><body>" + limit + "a</body></message>", 0},
      {"memo without to", "<message type=\"memo\"><font/><body>hi</body></message>", 0},
      {"memo with to", "<message type=\"memo\"><to>bob</to><font/><body>hi</body></message>", 1},
      {"no font", "<message type=\"chat\"><body>hi</body></message>", 0},
      {"other root", "<note type=\"chat\"><font/><body>hi</body></note>", 0},
  };
  // Each MESSAGE has a Call-ID of its own and the dialog's next number; the
  // dialog's own CSeq stays.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CXmlDoc document;
    ASSERT_TRUE(document.loadXML(platform::CStringFromUtf8(row.document)));
    EXPECT_EQ(agent_->KVNSendMessage(key, &document), row.result);
    if (row.result == 1) {
      std::string message = Receive();
      EXPECT_EQ(message.substr(0, 8), "MESSAGE ");
      // Both accepted rows expect 5, because sending a message leaves the dialog's number at 4.
      // SIPNotifyCriticalEvent differs here, as it moves the dialog's number along.
      EXPECT_EQ(HeaderValue(message, "CSeq"), "5 MESSAGE");
      EXPECT_NE(HeaderValue(message, "Call-ID"), "login-1");
      EXPECT_EQ(HeaderValue(message, "Content-Type"), "text/xml");
      // The documents above have neither from nor stime, so both attributes were added on sending,
      // with the agent's own SID as the sender.
      EXPECT_NE(Body(message).find("from=\"alice@" + OwnLoopback() + "\""), std::string::npos);
      EXPECT_NE(Body(message).find("stime=\""), std::string::npos);
      // The callid stamp is expected for a chat and not for a memo. The word "chat" occurs in the
      // rows' documents in the type attribute alone, so searching the document text is enough to
      // tell the two apart.
      EXPECT_EQ(Body(message).find("callid=\"login-1\"") != std::string::npos,
                row.document.find("chat") != std::string::npos);
    }
  }
  EXPECT_TRUE(NothingWaiting());
  EXPECT_EQ(agent_->KVNSendMessage(key, u"text/plain", std::u16string(40961, u'x').c_str()), 0);
  EXPECT_TRUE(NothingWaiting());
  CSipDialogTable& dialogs = agent_->GetCore()->GetDialogTable();
  CSipDialogTable::ScopedLock hold(dialogs);
  ASSERT_NE(dialogs.Find(key), nullptr);
  EXPECT_EQ(dialogs.Find(key)->localCSeq, 4);
}

TEST_F(SipUserAgentTest, IsComposingCarriesARefreshFromFiveOn) {
  const CString key = MakeDialog(1);
  // The second argument picks active (1) or idle (0). A refresh of 4 is left out of the body while
  // 5 is written. A null sender means the agent's own SID, and a given one such as carol replaces
  // it.
  ASSERT_EQ(agent_->KVNIsComposing(key, 1, 4, nullptr), 1);
  std::string four = Receive();
  EXPECT_EQ(HeaderValue(four, "Content-Type"), "application/im-iscomposing+xml");
  EXPECT_EQ(Body(four), "<isComposing from=\"alice@" + OwnLoopback() +
                            "\" callid=\"login-1\"><status>active</status>"
                            "</isComposing>");
  ASSERT_EQ(agent_->KVNIsComposing(key, 0, 5, u"carol"), 1);
  EXPECT_EQ(Body(Receive()),
            "<isComposing from=\"carol\" callid=\"login-1\"><status>idle</status><refresh>5"
            "</refresh></isComposing>");
}

TEST_F(SipUserAgentTest, CancelAnswerNeedsACancel) {
  int status = 0;
  EXPECT_EQ(agent_->SIPResponseCancel(u"no-such-key", status), 0);
}

// The application answers a received CANCEL: refused while the INVITE's last
// message is the INVITE's own, then a 200 to the CANCEL and a 487 to the
// INVITE, both with the tag of the automatic 180.
TEST_F(SipUserAgentTest, CancelAnswerAnswersTheCancelAndEndsTheInvite) {
  // The mask clears bit 0x2 and leaves the others set, giving 0x0FFFFFFD.
  ASSERT_TRUE(agent_->SIPSetAutoAction(0x0FFFFFFF & ~0x2));  // CANCEL answered by the application
  const std::string port = std::to_string(ketrel_test::BoundPort(peer_));
  // INVITE and CANCEL differ in the method alone. SIP matches a CANCEL to its INVITE by the same
  // branch, Call-ID, From tag and CSeq number, and its To stays without a tag like that of the
  // INVITE.
  auto send = [&](const std::string& method) {
    const std::string text =
        method + " sip:alice@" + OwnLoopback() + " SIP/2.0\r\nVia: SIP/2.0/UDP " + OwnLoopback() +
        ":" + port + ";branch=z9hG4bKcancel1\r\nMax-Forwards: 70\r\nFrom: <sip:bob@" +
        OwnLoopback() +
        ">;tag=bob1\r\n"
        "To: <sip:alice@" +
        OwnLoopback() + ">\r\nCall-ID: cancel-call\r\nCSeq: 1 " + method +
        "\r\nContact: <sip:bob@" + OwnLoopback() + ":" + port + ">\r\nContent-Length: 0\r\n\r\n";
    const sockaddr_in address = ketrel_test::OwnLoopbackTo(agent_->SIPGetRecvPort());
    sendto(peer_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof(address));
  };
  // Transaction keys here are the Call-ID, an "s" and the CSeq number: cancel-call, s, 1.
  const CString key(u"cancel-calls1");
  send("INVITE");
  // Receiving the 180 shows that the INVITE has been processed, so the refusal below comes from
  // the missing CANCEL and not from an unknown transaction.
  const std::string ringing = Receive();
  ASSERT_EQ(ringing.substr(0, 20), "SIP/2.0 180 Ringing\r");
  const std::string to = HeaderValue(ringing, "To");
  ASSERT_NE(to.find(";tag="), std::string::npos);
  int status = 0;
  EXPECT_EQ(agent_->SIPResponseCancel(key, status), 0);  // no CANCEL yet

  send("CANCEL");
  int result = 0;
  // The CANCEL arrives on the agent's own receive path, so the answer is tried again every 10 ms,
  // up to 500 times or about five seconds, until the request is there.
  for (int round = 0; round < 500 && result == 0; ++round) {
    result = agent_->SIPResponseCancel(key, status);
    if (result == 0) usleep(10000);
  }
  ASSERT_EQ(result, 1);
  EXPECT_EQ(status, 200);
  std::vector<std::string> answers = {Receive(), Receive()};
  // The test does not depend on which answer comes first: sorted as text, the 200 stands before
  // the 487. A missing answer would be "" and sort to the front, failing the first check.
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers[0].substr(0, 15), "SIP/2.0 200 OK\r");
  EXPECT_EQ(HeaderValue(answers[0], "CSeq"), "1 CANCEL");
  EXPECT_EQ(HeaderValue(answers[0], "To"), to);
  EXPECT_EQ(answers[1].substr(0, 31), "SIP/2.0 487 Request Terminated\r");
  EXPECT_EQ(HeaderValue(answers[1], "CSeq"), "1 INVITE");
  EXPECT_EQ(HeaderValue(answers[1], "To"), to);
  EXPECT_EQ(agent_->SIPResponseCancel(key, status), 0);  // answered once
}

TEST_F(SipUserAgentTest, ServerModeAnswersLoginAndOfflinePresence) {
  agent_->setServerMode(1);
  const std::string port = std::to_string(ketrel_test::BoundPort(peer_));
  // The CSeq goes into the branch as well, so the two requests are separate transactions with the
  // keys srv-logins1 and srv-logins2. The key is returned even when the wait of about five seconds
  // runs out, so the caller has to check what became of the request.
  auto send_register = [&](const std::string& to_tag, int cseq, const std::string& body) {
    const std::string text =
        "REGISTER sip:" + OwnLoopback() + " SIP/2.0\r\nVia: SIP/2.0/UDP " + OwnLoopback() + ":" +
        port + ";branch=z9hG4bKreg" + std::to_string(cseq) +
        "\r\nMax-Forwards: 70\r\nFrom: <sip:bob@" + OwnLoopback() + ">;tag=bob1\r\nTo: <sip:bob@" +
        OwnLoopback() + ">" + to_tag + "\r\nCall-ID: srv-login\r\nCSeq: " + std::to_string(cseq) +
        " REGISTER\r\nContact: <sip:bob@" + OwnLoopback() + ":" + port +
        ">\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    const sockaddr_in address = ketrel_test::OwnLoopbackTo(agent_->SIPGetRecvPort());
    sendto(peer_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&address),
           sizeof(address));
    CString key = platform::CStringFromUtf8("srv-logins" + std::to_string(cseq));
    for (int round = 0; round < 500 && agent_->SIPGetTransactionState(key) == 0; ++round) {
      usleep(10000);
    }
    return key;
  };

  // No To tag yet, as for a request outside a dialog; the agent adds its tag in the 200, and the
  // next request has to carry it.
  const CString login = send_register("", 1, "<login entity=\"bob\"/>");
  ASSERT_NE(agent_->SIPGetTransactionState(login), 0);
  CXmlDoc welcome;
  ASSERT_TRUE(welcome.loadXML(u"<login result=\"ok\"/>"));
  CString dialog_key;
  ASSERT_EQ(agent_->SIPResponseREGISTER(login, 200, u"<sip:srv@" + OwnLoopbackWide() + u">",
                                        &welcome, dialog_key),
            1);
  std::string answer = Receive();
  EXPECT_EQ(answer.substr(0, 14), "SIP/2.0 200 OK");
  EXPECT_EQ(Body(answer), Utf8(welcome.getXML()));
  const std::string to = HeaderValue(answer, "To");
  ASSERT_NE(to.find(";tag="), std::string::npos);
  const std::string tag = to.substr(to.find(";tag=") + 5);
  // The answering side's own tag comes first here, then the peer's bob1, the same
  // local-before-remote order as in MakeDialog.
  EXPECT_EQ(Utf8(dialog_key), "srv-login" + tag + "bob1");
  EXPECT_TRUE(agent_->GetCore()->GetDialogTable().Contains(dialog_key));
  // A transaction can be answered once. The checks at the end rely on dialog_key still holding the
  // first key after this refused call.
  EXPECT_EQ(agent_->SIPResponseREGISTER(login, 200, nullptr, nullptr, dialog_key), 0);

  const CString bye = send_register(";tag=" + tag, 2,
                                    "<presence><tuple><status><im>offline</im></status></tuple>"
                                    "</presence>");
  CXmlDoc offline;
  // The request said "offline" and this answer says "OFFLINE"; the dialog must still be gone once
  // the 200 is out.
  ASSERT_TRUE(offline.loadXML(
      u"<presence><tuple><status><im>OFFLINE</im></status></tuple></presence>"));
  CString second_key;
  ASSERT_EQ(agent_->SIPResponseREGISTER(bye, 200, nullptr, &offline, second_key), 1);
  EXPECT_EQ(Receive().substr(0, 14), "SIP/2.0 200 OK");
  // The second answer reports the key of the login's dialog even though that dialog is removed by
  // it.
  EXPECT_EQ(second_key, dialog_key);
  EXPECT_FALSE(agent_->GetCore()->GetDialogTable().Contains(dialog_key));
}

TEST_F(SipUserAgentTest, SelfTestCallReachesTheOwnReceivePath) {
  agent_->SIPInternalTest();
  // The first self test of the process is call 1.
  const CString key(u"selftest-1@test.examples1");
  for (int round = 0; round < 500 && agent_->SIPGetTransactionState(key) == 0; ++round) {
    usleep(10000);  // guarded wait for the datagram's arrival
  }
  EXPECT_NE(agent_->SIPGetTransactionState(key), 0);
  // A non-zero state shows that something arrived under this key; the method shows that it was the
  // INVITE.
  EXPECT_EQ(agent_->GetCore()->GetTransactionTable().GetMethod(key), SIP_METHOD_INVITE);
}

}  // namespace
