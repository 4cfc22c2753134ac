// A response built from a received request leaves through the connection it
// is handed to.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ketrel/agent/sip_tcp_connection.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "ketrel/message/sip_message.h"
#include "platform/net/winsock.h"
#include "platform/testing/data_path.h"

namespace {

// A missing file reads as "", which the test's ASSERT_FALSE on the request catches.
std::string ReadData(const char* name) {
  std::ifstream in(platform::testing::DataPath(KETREL_AGENT_TEST_DATA, name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ResponseSendTest, HandsTheBuiltTextToTheConnection) {
  std::string request = ReadData("24.1-F01-REGISTER.txt");
  ASSERT_FALSE(request.empty());
  CSipMessage message(platform::CStringFromUtf8(request));
  CSipResponseBuilder builder(&message);
  ASSERT_EQ(builder.Build(200, nullptr), 200);
  EXPECT_FALSE(builder.Send(nullptr));

  int port = 0;
  // The listener has to exist first, because the connection below is given no socket and must
  // connect to this port itself. accept then blocks until that has happened.
  SOCKET listener = ketrel_test::TcpListener(port, ketrel_test::OwnLoopback(4));
  CSipTcpConnection connection(nullptr, ketrel_test::OwnLoopbackWide(4), port, INVALID_SOCKET);
  ASSERT_TRUE(builder.Send(&connection));
  SOCKET peer = accept(listener, nullptr, nullptr);
  // The text waits on the connection for its manager's pass.
  EXPECT_TRUE(connection.FlushOne());
  std::string expected = platform::ToUtf8(builder.GetText());
  // The connection stays open, so the read is bounded by the expected length rather than by a
  // close.
  std::string got = ketrel_test::RecvTcp(peer, expected.size());
  EXPECT_EQ(got, expected);
  // rfind from position 0 equals 0 just when the text starts with this status line.
  EXPECT_EQ(got.rfind("SIP/2.0 200 OK\r\n", 0), 0u);
  EXPECT_NE(got.find("Call-ID: 843817637684230@998sdasdh09\r\n"), std::string::npos);
  closesocket(peer);
  closesocket(listener);
}

}  // namespace
