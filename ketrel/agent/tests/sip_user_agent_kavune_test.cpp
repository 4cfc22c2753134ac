// Two user agents on loopback: one sends extension commands and fetches the
// other's picture; the other answers through its request callback.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/kavune_image.h"
#include "ketrel/agent/kavune_request.h"
#include "ketrel/agent/sip_config.h"
#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_dialog.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/sip_user_agent.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "ketrel/support/util.h"
#include "ketrel/support/xml_doc.h"
#include "ketrel/support/xml_node.h"
#include "platform/base/files.h"
#include "platform/base/utf.h"
#include "platform/testing/temp_device_root.h"

namespace {

using ketrel_test::FreePort;
using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;

std::string Utf8(const WCHAR* text) { return text != nullptr ? platform::ToUtf8(text) : ""; }

// Guards the globals below: the callbacks fill them on the agents' worker threads while the test
// thread reads and resets them.
std::mutex g_lock;
std::vector<std::string> g_commands;   // command and document seen by the answering side
std::vector<std::string> g_avatars;    // RIMG documents seen by the fetching side

// A "slow" command holds its worker in the callback until the gate opens.
std::condition_variable g_gate_changed;
bool g_gate_open = false;
// Counts entries into the slow branch and never goes down during a test, so a waiter cannot miss a
// worker that came early.
int g_in_slow = 0;

void Answering(const WCHAR*, const WCHAR*, const WCHAR* command, CXmlDoc& document) {
  {
    // A unique_lock is needed because the gate wait gives g_lock up while it sleeps; with the lock
    // kept, the test thread could never take it to open the gate.
    std::unique_lock<std::mutex> guard(g_lock);
    // Recorded before the document is changed below, so the entry shows the request as it arrived,
    // not the answer.
    g_commands.push_back(Utf8(command) + " " + Utf8(document.getXML()));
    if (Utf8(command) == "slow") {
      ++g_in_slow;
      // One condition variable serves both directions: here it tells the test that a worker is
      // inside, later it tells the worker that the gate is open.
      g_gate_changed.notify_all();
      g_gate_changed.wait(guard, [] { return g_gate_open; });
    }
  }
  CXmlNode root;
  if (!document.getRootNode(root)) return;
  if (Utf8(command) == "GIMG") {
    root.appendChild(u"filename", u"\\me.png");
  } else {
    root.setAttribute(u"answered", u"yes");
  }
}

void Fetching(const WCHAR*, const WCHAR*, const WCHAR* command, CXmlDoc& document) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_avatars.push_back(Utf8(command) + " " + Utf8(document.getXML()));
}

class SipUserAgentKavuneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The globals outlive a test, so they are reset before the agents start; a gate left open
      // would let a slow command run straight through.
      std::lock_guard<std::mutex> guard(g_lock);
      g_commands.clear();
      g_avatars.clear();
      g_gate_open = false;
      g_in_slow = 0;
    }
    answering_ = Start(&Answering, 0);
    fetching_ = Start(&Fetching, answering_->SIPGetRecvPort());
  }
  void TearDown() override {
    // Both groups go idle before either session is destroyed, so a running job does not lose its
    // peer. After a test that stopped the agents itself, these waits must still succeed.
    EXPECT_TRUE(Workers(*answering_).WaitIdle(10000));
    EXPECT_TRUE(Workers(*fetching_).WaitIdle(10000));
    fetching_->SIPSessionDestroy();
    answering_->SIPSessionDestroy();
  }

  static CWorkerGroup& Workers(CSipUserAgent& agent) {
    return agent.GetServerSocket()->GetManager()->Workers();
  }

  // The address, ports and SID are set before SIPSessionInitialize. A peer_port of 0 leaves the
  // peer port untouched, as for the answering agent, which starts first.
  static std::unique_ptr<CSipUserAgent> Start(KavuneRequestCallback callback, int peer_port) {
    auto agent = std::make_unique<CSipUserAgent>(nullptr, callback);
    agent->setLocalAddr(OwnLoopbackWide());
    agent->SIPSetRecvPort(FreePort());
    if (peer_port != 0) agent->SIPSetPeerRecvPort(peer_port);
    // A fetch's connection leaves from the agent's own address; the answering
    // side checks the sender's From against that.
    agent->SIPSetMySID(u"alice@" + OwnLoopbackWide());
    EXPECT_EQ(agent->SIPSessionInitialize(), 1);
    return agent;
  }

  // A dialog of the fetching side toward the answering side.
  CString MakeDialog() {
    const std::string port = std::to_string(answering_->SIPGetRecvPort());
    // This request is parsed to seed the dialog and is not sent. Its Call-ID and tags match those
    // given to Create, and joined they form the returned key: cmd-1, me1, srv1.
    const std::string text = "REGISTER sip:" + OwnLoopback() + ":" + port +
                             " SIP/2.0\r\nVia: SIP/2.0/UDP " + OwnLoopback() +
                             ";branch=z9hG4bKd\r\nFrom: <sip:alice@" + OwnLoopback() +
                             ">;tag=me1\r\nTo: <sip:bob@" +
                             OwnLoopback() +
                             ">;tag=srv1\r\n"
                             "Call-ID: cmd-1\r\nCSeq: 1 REGISTER\r\nContent-Length: 0\r\n\r\n";
    CSipMessage message;
    EXPECT_TRUE(message.Parse(platform::CStringFromUtf8(text)));
    auto* connection = new CSipUdpConnection(fetching_->GetServerSocket()->GetManager(),
                                             OwnLoopbackWide(), answering_->SIPGetRecvPort());
    connection->Register();
    CSipDialogTable& dialogs = fetching_->GetCore()->GetDialogTable();
    CSipDialogTable::ScopedLock hold(dialogs);
    EXPECT_TRUE(dialogs.Create(u"cmd-1", u"me1", u"srv1", true, &message, OwnLoopbackWide(),
                               platform::CStringFromUtf8(port), connection));
    return CString(u"cmd-1me1srv1");
  }

  // Declared before the agents, so it is destroyed after them and the temporary device root
  // outlasts their use of it.
  platform::testing::TempDeviceRoot root_;
  std::unique_ptr<CSipUserAgent> answering_;
  std::unique_ptr<CSipUserAgent> fetching_;
};

TEST_F(SipUserAgentKavuneTest, CommandsCarryTheDocumentAndBringBackTheAnswer) {
  const CString key = MakeDialog();
  CXmlDoc document;
  ASSERT_TRUE(document.loadXML(u"<buddy><name>bob</name></buddy>"));
  // An unknown dialog key and an empty command both give 0. The count of two recorded commands
  // further down shows that neither reached the answering agent.
  EXPECT_EQ(fetching_->KVNSendCommand(u"no-dialog", u"list", document), 0);
  EXPECT_EQ(fetching_->KVNSendCommand(key, u"", document), 0);
  // The document goes out and comes back in the same object: it gains the attribute set by
  // Answering and still has the name it was sent with.
  ASSERT_EQ(fetching_->KVNSendCommand(key, u"list", document), 1);
  CXmlNode root;
  ASSERT_TRUE(document.getRootNode(root));
  EXPECT_EQ(Utf8(root.getAttribute(u"answered")), "yes");
  EXPECT_EQ(Utf8(root.getChildText(u"name")), "bob");

  // UUI scrambles the password and refuses an empty one.
  CXmlDoc empty;
  ASSERT_TRUE(empty.loadXML(u"<user><password></password></user>"));
  EXPECT_EQ(fetching_->KVNSendCommand(key, u"uui", empty), 0);
  CXmlDoc user;
  ASSERT_TRUE(user.loadXML(u"<user><password>pw1</password></user>"));
  ASSERT_EQ(fetching_->KVNSendCommand(key, u"uui", user), 1);
  std::lock_guard<std::mutex> guard(g_lock);
  ASSERT_EQ(g_commands.size(), 2u);
  // Sent as "list" but seen as "LIST" by the callback, so the command is upper-cased on the way.
  EXPECT_EQ(g_commands[0].substr(0, 5), "LIST ");
  EXPECT_NE(g_commands[1].find("<password>" + Utf8(CUtil::EncryptPasswd(u"pw1")) + "</password>"),
            std::string::npos);
  EXPECT_EQ(g_commands[1].find("pw1<"), std::string::npos);
}

TEST_F(SipUserAgentKavuneTest, PicturesAreFetchedDirectlyAndByAJob) {
  const std::string bytes(6000, 'z');
  {
    // The inner scope closes the stream, so all 6000 bytes are in the file before the fetch
    // starts. Both agents share one device root, hence the different target names.
    std::ofstream out(platform::HostPath(u"\\me.png"), std::ios::binary);
    out << bytes;
  }
  int size = 0;
  EXPECT_EQ(fetching_->KVNGetPeerImage(u"bob@" + OwnLoopbackWide(), u"\\copy.png", size, -1),
            kavune::kFetchDone);
  EXPECT_EQ(size, 6000);
  {
    std::ifstream in(platform::HostPath(u"\\copy.png"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              bytes);
  }

  CString request_id(u"r7");
  ASSERT_EQ(fetching_->KVNRequestAvatar(u"bob@" + OwnLoopbackWide(), u"\\job.png", request_id, -1),
            1);
  ASSERT_TRUE(Workers(*fetching_).WaitIdle(10000));
  std::lock_guard<std::mutex> guard(g_lock);
  // One entry, although two pictures were fetched: the direct fetch returns its result to the
  // caller, and the job reports through the callback.
  ASSERT_EQ(g_avatars.size(), 1u);
  const std::string& result = g_avatars[0];
  EXPECT_EQ(result.substr(0, 5), "RIMG ");
  EXPECT_NE(result.find("succ=\"1\""), std::string::npos) << result;
  EXPECT_NE(result.find("rcode=\"1\""), std::string::npos) << result;
  EXPECT_NE(result.find("filesize=\"6000\""), std::string::npos) << result;
  EXPECT_NE(result.find("rid=\"r7\""), std::string::npos) << result;
}

}  // namespace

namespace {

TEST_F(SipUserAgentKavuneTest, EachAgentOwnsItsWorkersAndItsStopJoinsOnlyThose) {
  const std::string body = "<q/>";
  const std::string request = "KAVUNE sip:bob@" + OwnLoopback() +
                              "?cmd=slow SIP/2.0\r\nVia: SIP/2.0/TCP " + OwnLoopback() +
                              "\r\n"
                              "From: <sip:alice@" +
                              OwnLoopback() + ">;tag=ft\r\nTo: <sip:bob@" + OwnLoopback() +
                              ">;tag=tt\r\nCall-ID: s1\r\n"
                              "Content-Type: text/xml\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  // A raw socket leaves the test thread free while the command is held. KVNSendCommand would not
  // do, as it returns with the answer already in the document.
  SOCKET peer = ketrel_test::TcpConnect(answering_->SIPGetRecvPort());
  ASSERT_TRUE(ketrel_test::SendTcp(peer, request));
  {
    std::unique_lock<std::mutex> guard(g_lock);
    // Without this wait the Active() checks could run before the worker has entered the callback.
    g_gate_changed.wait(guard, [] { return g_in_slow == 1; });
  }
  EXPECT_EQ(Workers(*answering_).Active(), 1);
  EXPECT_EQ(Workers(*fetching_).Active(), 0);
  // The other agent's stop does not wait for this worker.
  EXPECT_EQ(fetching_->SIPSessionDestroy(), 1);
  EXPECT_EQ(Workers(*answering_).Active(), 1);
  {
    // The gate must open before the answering agent is stopped, since that stop joins a worker
    // which cannot leave the callback until then.
    std::lock_guard<std::mutex> guard(g_lock);
    g_gate_open = true;
    g_gate_changed.notify_all();
  }
  // Its own stop wakes and joins it before the connections go; the peer sees
  // the connection end (the stop may cut the answer).
  EXPECT_EQ(answering_->SIPSessionDestroy(), 1);
  EXPECT_EQ(Workers(*answering_).Active(), 0);
  EXPECT_LT(ketrel_test::RecvTcp(peer, 1 << 16).size(), static_cast<size_t>(1 << 16));
  closesocket(peer);
}

}  // namespace
