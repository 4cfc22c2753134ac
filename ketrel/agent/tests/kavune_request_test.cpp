// Received extension requests through the server socket over real loopback
// TCP: administrative events, commands with XML documents, picture requests,
// and requests that are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ketrel/agent/kavune_image.h"
#include "ketrel/agent/kavune_request.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "ketrel/support/xml_doc.h"
#include "ketrel/support/xml_node.h"
#include "platform/base/files.h"
#include "platform/net/winsock.h"
#include "platform/testing/temp_device_root.h"

namespace {

using ketrel_test::DecodeRecorder;
using ketrel_test::OwnLoopback;
using ketrel_test::OwnLoopbackWide;
using ketrel_test::RecordingConfig;

// Each code unit is cut down to one char, which is right for ASCII and loses anything wider. A
// null pointer gives "".
std::string Narrow(const WCHAR* text) {
  std::string out;
  for (const WCHAR* p = text; p != nullptr && *p != 0; ++p) out.push_back(static_cast<char>(*p));
  return out;
}

// What the callbacks saw; they run on the workers' threads.
struct Seen {
  std::string peer, id, command, document;
};
// Guards g_seen, which worker threads append to and the tests read.
std::mutex g_seen_lock;
std::vector<Seen> g_seen;
// Has to be set before the GIMG request is sent, because g_seen_lock does not cover it.
std::string g_picture_path;  // the handset path GIMG answers with

// `document` comes in as the request and goes out as the answer. The call is recorded before the
// document is changed, so Seen holds what arrived, and the lock is released before the editing
// starts.
void OnRequest(const WCHAR* peer, const WCHAR* id, const WCHAR* command, CXmlDoc& document) {
  {
    std::lock_guard<std::mutex> guard(g_seen_lock);
    g_seen.push_back({Narrow(peer), Narrow(id), Narrow(command), Narrow(document.getXML())});
  }
  CXmlNode root;
  if (!document.getRootNode(root)) return;
  // A picture request is answered by naming a file in a "filename" child. The server then sends
  // that file instead of the document.
  if (Narrow(command) == "GIMG") {
    std::u16string path(g_picture_path.begin(), g_picture_path.end());
    root.appendChild(u"filename", path.c_str());
  } else {
    root.setAttribute(u"answered", u"yes");
  }
}

// The return value is the status number of the reply line. The text behind it, as in "200 ok" or
// "500 no", is the event's own desc, so the handler has no need to supply it.
int OnAdminEvent(CXmlDoc& document) {
  CXmlNode root;
  return document.getRootNode(root) && root.getChildText(u"desc") == u"ok" ? 200 : 500;
}

class KavuneRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // g_seen is global and outlives the fixture, so entries of an earlier test have to go before
      // this one counts its own.
      std::lock_guard<std::mutex> guard(g_seen_lock);
      g_seen.clear();
    }
    server_ = std::make_unique<CSrvSocket>(nullptr, false);
    server_->SetConfig(&config_);
    server_->SetDecodeFunc(recorder_.AsDecodeFunc());
    server_->GetManager()->SetKavuneMessageHandler(&kavune::KavuneMessageHandlerEntry);
    // A fatal failure here skips the test body, so no test talks to a server that did not start.
    // The port is read afterwards because it is chosen during the start.
    ASSERT_TRUE(ketrel_test::StartOnFreePort(*server_));
    port_ = server_->GetTcpPort();
  }
  void TearDown() override {
    // The order matters: workers may still be inside a callback, so they have to be idle before
    // the recorder lets go of its messages and the server is destroyed.
    EXPECT_TRUE(server_->GetManager()->Workers().WaitIdle(10000));
    recorder_.ReleaseAll();
    server_.reset();
  }

  // Sends `text` on a fresh connection and reads the reply until the server
  // closes it.
  std::string Exchange(const std::string& text) {
    SOCKET s = ketrel_test::TcpConnect(port_);
    EXPECT_TRUE(ketrel_test::SendTcp(s, text));
    // The limit of 1048576 bytes is far above any reply expected here, so reading ends when the
    // server closes the connection.
    std::string reply = ketrel_test::RecvTcp(s, 1 << 20);
    closesocket(s);
    // A reply can arrive before its worker has finished. Waiting here lets the tests look at
    // g_seen and change handlers with no callback still running.
    EXPECT_TRUE(server_->GetManager()->Workers().WaitIdle(10000));
    return reply;
  }

  // `from_host` is separate from the connection's real address so that a test can claim another
  // sender. Content-Length counts the bytes of the body: "<req><q>1</q></req>" gives 19. Without a
  // body the Content-Type line is left out.
  static std::string Request(const std::string& command, const std::string& from_host,
                             const std::string& body) {
    return "KAVUNE sip:bob@" + OwnLoopback() + "?cmd=" + command + " SIP/2.0\r\nVia: SIP/2.0/TCP " +
           OwnLoopback() + "\r\nMax-Forwards: 70\r\nFrom: <sip:alice@" + from_host +
           ">;tag=ft\r\nTo: <sip:bob@" + OwnLoopback() + ">;tag=tt\r\nCall-ID: k1\r\n" +
           (body.empty() ? "" : "Content-Type: text/xml\r\n") +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  platform::testing::TempDeviceRoot root_;
  RecordingConfig config_;
  DecodeRecorder recorder_;
  // Declared after config_ and recorder_, which the server is given pointers into, so it is
  // destroyed before them even without TearDown.
  std::unique_ptr<CSrvSocket> server_;
  int port_ = 0;
};

TEST_F(KavuneRequestTest, AdministrativeEventsAreAnsweredWithOneStatusLine) {
  const std::string ok_event = "KAVUNE_ADMIN_EVENT <event><desc>ok</desc></event>\r\n\r\n";
  // The same event is sent before and after a handler is set, so the change from 503 to 200 comes
  // from the handler alone.
  EXPECT_EQ(Exchange(ok_event), "503 Service Unavailable");
  server_->GetManager()->SetAdminEvtHandler(&OnAdminEvent);
  EXPECT_EQ(Exchange(ok_event), "200 ok");
  EXPECT_EQ(Exchange("KAVUNE_ADMIN_EVENT <event><desc>no</desc></event>\r\n\r\n"), "500 no");
  // The unclosed document is answered with 400, not with the 500 that OnAdminEvent gives for an
  // event it dislikes.
  EXPECT_EQ(Exchange("KAVUNE_ADMIN_EVENT <event><desc>\r\n\r\n"), "400 Bad Request");
  // Administrative events are answered on the spot and never reach the decode function that takes
  // SIP messages.
  EXPECT_TRUE(recorder_.Texts().empty());
}

TEST_F(KavuneRequestTest, CommandsGetTheCallbacksAnswerDocument) {
  const std::string request = Request("BUDDY", OwnLoopback(), "<req><q>1</q></req>");
  // No request callback: the 501 document.
  EXPECT_EQ(Exchange(request),
            "<?xml version=\"1.0\"?><result cmd=\"BUDDY\"><rcode>501</rcode><rdesc>Not "
            "Implemented</rdesc></result>");
  server_->GetManager()->SetKavuneCallback(&OnRequest);
  std::string reply = Exchange(request);
  // The reply holds both the new attribute and the <q> child that was sent: it is the request's
  // document as the callback left it.
  EXPECT_NE(reply.find("<req answered=\"yes\">"), std::string::npos) << reply;
  EXPECT_NE(reply.find("<q>1</q>"), std::string::npos) << reply;
  // The lock is taken after the exchange. Held during it, it would block OnRequest on the worker,
  // and Exchange waits for that worker.
  std::lock_guard<std::mutex> guard(g_seen_lock);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].peer, "alice@" + OwnLoopback());
  // The id joins Call-ID "k1", the To tag "tt" and the From tag "ft".
  EXPECT_EQ(g_seen[0].id, "k1ttft");
  EXPECT_EQ(g_seen[0].command, "BUDDY");
}

// A body in the legacy code page (bytes that are no UTF-8) is read whole: the
// callback gets the document and its text.
TEST_F(KavuneRequestTest, BodyBytesThatAreNoUtf8AreReadWhole) {
  server_->GetManager()->SetKavuneCallback(&OnRequest);
  const std::string reply =
      Exchange(Request("BUDDY", OwnLoopback(), "<req><q>\xC7\xD1\xB1\xDB</q></req>"));
  EXPECT_NE(reply.find("<req answered=\"yes\">"), std::string::npos) << reply;
  std::lock_guard<std::mutex> guard(g_seen_lock);
  ASSERT_EQ(g_seen.size(), 1u);
  // Looks for the element alone, because Narrow does not keep characters outside ASCII intact.
  EXPECT_NE(g_seen[0].document.find("<q>"), std::string::npos) << g_seen[0].document;
}

TEST_F(KavuneRequestTest, RefusedRequestsGetTheirResultDocuments) {
  server_->GetManager()->SetKavuneCallback(&OnRequest);
  struct Row {
    const char* what;
    std::string request;
    std::string reply;
  };
  const Row rows[] = {
      {"body that is not XML", Request("BUDDY", OwnLoopback(), "plain words"),
       "<?xml version=\"1.0\"?><result cmd=\"BUDDY\"><rcode>400</rcode><rdesc>Bad "
       "Request</rdesc></result>"},
      {"sender address other than the connection's",
       Request("BUDDY", "10.9.8.7", "<req><q>1</q></req>"),
       "<?xml version=\"1.0\"?><result cmd=\"BUDDY\"><rcode>403</rcode><rdesc>Forbidden</rdesc>"
       "</result>"},
      {"not a SIP text", "KAVUNE\r\n\r\n", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Exchange(row.request), row.reply);
  }
  std::lock_guard<std::mutex> guard(g_seen_lock);
  // All three were turned down before the callback, which would otherwise have recorded them.
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(KavuneRequestTest, PictureRequestsAreAnsweredWithTheNamedFile) {
  server_->GetManager()->SetKavuneCallback(&OnRequest);
  const std::string bytes(5000, 'q');
  {
    std::ofstream out(platform::HostPath(u"\\me.png"), std::ios::binary);
    out << bytes;
  }
  g_picture_path = "\\me.png";
  // The request has no body, yet OnRequest needs a root to append "filename" to, so the server has
  // to hand it a document with one.
  std::string reply = Exchange(Request("GIMG", OwnLoopback(), ""));
  size_t first = reply.find('\n');
  ASSERT_NE(first, std::string::npos);
  // The name line holds the bare file name without the leading backslash of the handset path, the
  // form a fetcher accepts.
  EXPECT_EQ(reply.substr(0, first), "me.png");
  size_t second = reply.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos);
  // The blank is part of the check: with it, a size of 50000 would not pass for 5000.
  EXPECT_EQ(reply.substr(first + 1, 5), "5000 ");
  EXPECT_EQ(reply.substr(second + 1), bytes);

  // Fetched through the client side into another file.
  int size = 0;
  // The fetch's connection binds no address: it leaves from 127.0.0.1, the From.
  CString request(u"KAVUNE sip:bob@" + OwnLoopbackWide() +
                  u"?cmd=GIMG SIP/2.0\r\nFrom: <sip:alice@127.0.0.1>\r\n"
                  u"To: <sip:bob@" +
                  OwnLoopbackWide() + u">\r\nCall-ID: k2\r\nContent-Length: 0\r\n\r\n");
  // The local file is named by the caller, not by the peer: "me.png" is announced and \copy.png is
  // written.
  EXPECT_EQ(kavune::FetchPeerImage(OwnLoopbackWide(), port_, request, u"\\copy.png", size),
            kavune::kFetchDone);
  // This fetch does not go through Exchange, so it has to wait for the workers itself.
  EXPECT_TRUE(server_->GetManager()->Workers().WaitIdle(10000));
  EXPECT_EQ(size, 5000);
  std::ifstream in(platform::HostPath(u"\\copy.png"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            bytes);
}

}  // namespace
