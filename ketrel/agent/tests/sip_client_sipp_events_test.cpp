// SUBSCRIBE and REFER from a real peer (sipp, Debian package sip-tester) over
// loopback UDP: the application answers, then notifies in the dialog its
// answer made, and sipp checks that NOTIFY and answers it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "ketrel/agent/sip_client.h"
#include "ketrel/agent/tests/transport_test_support.h"
#include "platform/base/utf.h"
#include "platform/net/winsock.h"
#include "platform/testing/temp_device_root.h"

extern char** environ;

namespace {

int FreePort() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int port = 0;
    SOCKET listener = ketrel_test::TcpListener(port);
    closesocket(listener);
    SOCKET udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool free = bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    closesocket(udp);
    if (free) return port;
  }
  return 0;
}

// Starts sipp without terminal input or output; -1 when it cannot start.
pid_t StartSipp(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies(arguments);
  std::string program = "sipp";
  std::vector<char*> argv{program.data()};
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "sipp", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int WaitSipp(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct Case {
  const char* scenario;
  const char* call_id_format;  // sipp's Call-ID of call 1 is this with %u as 1
  const char* call_id;
  SIP_EVENT_TYPE event;
};

class SipClientSippEventsTest : public ::testing::TestWithParam<Case> {};

TEST_P(SipClientSippEventsTest, AnswerThenNotifyInTheNewDialog) {
  if (access("/usr/bin/sipp", X_OK) != 0) GTEST_SKIP() << "sipp (sip-tester) is not installed";
  const Case& c = GetParam();
  platform::testing::TempDeviceRoot root;
  CSipClient client(nullptr);
  client.setLocalAddr(u"127.0.0.1");
  client.SIPSetRecvPort(FreePort());
  client.SIPSetAutoAction(0);
  ASSERT_TRUE(client.SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  ASSERT_TRUE(client.SIPAppendSupportedEvent(SIP_EVENT_TYPE_REFER, 60, 3600, nullptr));
  ASSERT_EQ(client.SIPSessionInitialize(), 1);

  const std::string scenario =
      std::string(KETREL_PRESENCE_TEST_DATA) + "/" + c.scenario;
  pid_t sipp = StartSipp({"127.0.0.1:" + std::to_string(client.SIPGetRecvPort()), "-sf", scenario,
                          "-m", "1", "-i", "127.0.0.1", "-p", std::to_string(FreePort()),
                          "-timeout", "20s", "-timeout_error", "-cid_str", c.call_id_format});
  ASSERT_GT(sipp, 0);
  const CString key = platform::CStringFromUtf8(std::string(c.call_id) + "s1");
  for (int round = 0; round < 1000 && client.SIPGetTransactionState(key) == 0; ++round) {
    usleep(10000);  // guarded wait for the request's arrival
  }
  ASSERT_NE(client.SIPGetTransactionState(key), 0);
  CString dialog_key;
  if (c.event == SIP_EVENT_TYPE_PRESENCE) {
    ASSERT_EQ(client.SIPResponseSUBSCRIBE(key, 200, 600, dialog_key, nullptr, nullptr, nullptr), 1);
  } else {
    ASSERT_EQ(client.SIPResponseREFER(key, 202, dialog_key, nullptr, nullptr), 1);
  }
  ASSERT_FALSE(dialog_key.IsEmpty());
  EXPECT_EQ(client.SIPNotifyEvent(dialog_key, c.event, SIP_EVENT_STATE_ACTIVE,
                                  SIP_EVENT_REASON_UNKNOWN, 600, nullptr, u"message/sipfrag",
                                  u"SIP/2.0 100 Trying"),
            1);
  EXPECT_EQ(WaitSipp(sipp), 0);
  client.SIPSessionDestroy();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SipClientSippEventsTest,
    ::testing::Values(Case{"uac_subscribe.xml", "subscribe-%u", "subscribe-1", SIP_EVENT_TYPE_PRESENCE},
                      Case{"uac_refer.xml", "refer-%u", "refer-1", SIP_EVENT_TYPE_REFER}));

TEST(SipClientSippPublishTest, PublishRefreshReachesARealPeer) {
  if (access("/usr/bin/sipp", X_OK) != 0) GTEST_SKIP() << "sipp (sip-tester) is not installed";
  platform::testing::TempDeviceRoot root;
  const int sipp_port = FreePort();
  CSipClient client(nullptr);
  client.setLocalAddr(u"127.0.0.1");
  client.SIPSetRecvPort(FreePort());
  client.SIPSetPeerRecvPort(sipp_port);
  ASSERT_TRUE(client.SIPAppendSupportedEvent(SIP_EVENT_TYPE_PRESENCE, 60, 3600, nullptr));
  ASSERT_EQ(client.SIPSessionInitialize(), 1);
  pid_t sipp = StartSipp({"-sf", std::string(KETREL_PRESENCE_TEST_DATA) + "/uas_publish.xml",
                          "-m", "1", "-i", "127.0.0.1", "-p", std::to_string(sipp_port),
                          "-timeout", "20s", "-timeout_error"});
  ASSERT_GT(sipp, 0);
  // sipp listens once it has started; the PUBLISH is retransmitted until then.
  ASSERT_EQ(client.SIPPublish(u"sip:bob@127.0.0.1", u"<sip:bob@127.0.0.1>",
                              SIP_EVENT_TYPE_PRESENCE, 60, u"etag-1", u"127.0.0.1", nullptr,
                              nullptr),
            1);
  EXPECT_EQ(WaitSipp(sipp), 0);
  client.SIPSessionDestroy();
}

}  // namespace
