// The server socket against a real peer (sipp, Debian package sip-tester): sipp sends OPTIONS over UDP and TCP on
// loopback; each request reaches the dispatch thread, which answers 200 OK
// through the way the request came (the connection for TCP, a UDP connection to
// the Via's address for UDP).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_tcp_conn_manager.h"
#include "ketrel/agent/srv_socket.h"
#include "ketrel/agent/tests/peer_test_support.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "ketrel/message/sip_message.h"
#include "platform/net/winsock.h"
#include "platform/testing/data_path.h"

namespace {

using ketrel_test::FreePortOn;
using ketrel_test::OwnLoopback;
using ketrel_test::RunSipp;

// The test's stand-in for the core: answers every request with 200 OK and,
// as a server transaction does, keeps a use of the TCP connection it came on.
struct Responder {
  CSrvSocket* server = nullptr;
  std::atomic<int> answered{0};
  std::vector<CSipConnection*> held;  // dispatch thread until it is stopped

  void Decode(CSipConnection* connection, char* text, int length) {
    Responder* self = this;
    CSipMessage request(platform::CStringFromUtf8(std::string(text, static_cast<size_t>(length))));
    CSipResponseBuilder builder(&request);
    builder.Build(200, nullptr);
    bool sent = false;
    if (connection != nullptr) {
      connection->AddUse();
      self->held.push_back(connection);
      sent = builder.Send(connection);
    } else {
      CString host = builder.GetHost();
      CSipUdpConnection back(self->server->GetManager(), host, builder.GetPort());
      sent = builder.Send(&back);
    }
    if (sent) self->answered.fetch_add(1);
  }
};

class SrvSocketSippTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SrvSocketSippTest, AnswersEveryOptionsRequestOfARealPeer) {
  if (!ketrel_test::SippInstalled()) GTEST_SKIP() << "sipp (sip-tester) is not installed";
  ketrel_test::RecordingConfig config;
  Responder responder;
  CSrvSocket server(nullptr, false);
  responder.server = &server;
  server.SetConfig(&config);
  server.SetDecodeFunc([&responder](CSipConnection* connection, char* text, int length) {
    responder.Decode(connection, text, length);
  });
  ASSERT_TRUE(ketrel_test::StartOnFreePort(server));

  const std::string scenario = platform::testing::DataPath(KETREL_AGENT_TEST_DATA, "sipp_options.xml");
  // sipp on a loopback address of the test's own: no other test takes its port.
  const std::string address = OwnLoopback();
  EXPECT_EQ(RunSipp({address + ":" + std::to_string(server.GetUdpPort()), "-sf", scenario, "-t",
                     GetParam(), "-m", "3", "-l", "1", "-i", address, "-p",
                     std::to_string(FreePortOn(address)), "-timeout", "30s", "-timeout_error",
                     "-nostdin"}),
            0);
  server.Stop();  // joins the dispatch thread: every answer is counted
  EXPECT_GE(responder.answered.load(), 3);
  for (CSipConnection* connection : responder.held) connection->Release();
}

INSTANTIATE_TEST_SUITE_P(Transports, SrvSocketSippTest, ::testing::Values("u1", "t1"));

// Many requests on one TCP connection: every whole message read is handed on at
// once, so all OPTIONS sent at a few hundred a second are answered (a connection
// served one message per pass answers about 20 a second and does not finish
// them within sipp's minute).
TEST(SrvSocketSippLoadTest, EveryOptionsOnOneTcpConnectionIsAnsweredAtAFewHundredASecond) {
  if (!ketrel_test::SippInstalled()) GTEST_SKIP() << "sipp (sip-tester) is not installed";
  ketrel_test::RecordingConfig config;
  Responder responder;
  CSrvSocket server(nullptr, false);
  responder.server = &server;
  server.SetConfig(&config);
  server.SetDecodeFunc([&responder](CSipConnection* connection, char* text, int length) {
    responder.Decode(connection, text, length);
  });
  ASSERT_TRUE(ketrel_test::StartOnFreePort(server));

  constexpr int kRequests = 1200;
  const std::string scenario = platform::testing::DataPath(KETREL_AGENT_TEST_DATA, "sipp_options_prompt.xml");
  const std::string address = ketrel_test::OwnLoopback();
  EXPECT_EQ(RunSipp({address + ":" + std::to_string(server.GetTcpPort()), "-sf", scenario, "-t",
                     "t1", "-m", std::to_string(kRequests), "-r", "300", "-l", "400", "-i", address,
                     "-p", std::to_string(FreePortOn(address)), "-timeout", "60s", "-timeout_error",
                     "-nostdin"}),
            0);
  server.Stop();
  EXPECT_EQ(responder.answered.load(), kRequests);
  for (CSipConnection* connection : responder.held) connection->Release();
}

}  // namespace
