// The message core through whole exchanges: the RFC 3261 24.2 session from
// the caller's side, and events reaching a real application window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ketrel/agent/basic_operator.h"
#include "ketrel/agent/sip_event_message.h"
#include "ketrel/agent/tests/core_fixture.h"
#include "platform/testing/data_path.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/window_api.h"

namespace core_test {
namespace {

using ::testing::HasSubstr;

std::string ReadData(const std::string& name) {
  std::ifstream file(platform::testing::DataPath(KETREL_AGENT_CORE_TEST_DATA, name), std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  std::string text = content.str();
  // Some examples leave out the SDP body that their Content-Length counts: a
  // body of that many bytes stands in for it, so that the message frames.
  const size_t at = text.find("\nContent-Length: ");
  const size_t end = text.find("\r\n\r\n");
  if (at != std::string::npos && end != std::string::npos && end + 4 == text.size()) {
    const size_t announced = std::stoul(text.substr(at + 17));
    if (announced >= 2) text += std::string(announced - 2, 'a') + "\r\n";
  }
  return text;
}

// Alice's side of the RFC 3261 24.2 session: INVITE (F1), 180 (F8), 200 (F11)
// acknowledged, then Bob's BYE (F13) answered as in F14.
TEST_F(CoreTest, Rfc3261SessionFromTheCallersSide) {
  const std::string invite = ReadData("24.2-F01-INVITE.txt");
  ASSERT_FALSE(invite.empty());
  CSipMessage message;
  ASSERT_TRUE(message.Parse(Wide(invite)));
  {
    CSipTransactionTable::Guard hold(Table());
    ASSERT_NE(Table().Create(true, u"a84b4c76e66710", 314159, SIP_METHOD_INVITE, Wide(invite),
                             &message, &conn_),
              nullptr);
  }
  conn_.Clear();

  ASSERT_TRUE(Receive(ReadData("24.2-F08-180-Ringing.txt")));
  ASSERT_TRUE(Receive(ReadData("24.2-F11-200-OK.txt")));
  const std::vector<std::string> sent = conn_.Sent();
  ASSERT_EQ(sent.size(), 1u);
  // As F12: to the 200's Contact, with a branch other than the INVITE's.
  EXPECT_EQ(sent[0].substr(0, sent[0].find("\r\n")), "ACK sip:bob@192.0.2.4 SIP/2.0");
  EXPECT_EQ(sent[0].find("branch=z9hG4bKnashds8"), std::string::npos);
  EXPECT_THAT(sent[0], HasSubstr(";branch=z9hG4bK"));
  EXPECT_THAT(sent[0], HasSubstr("CSeq: 314159 ACK"));
  EXPECT_THAT(sent[0], HasSubstr("Bob <sip:bob@biloxi.com>;tag=a6c85cf"));
  EXPECT_THAT(sent[0], HasSubstr("Content-Length: 0"));
  const std::string key = "a84b4c76e667101928301774a6c85cf";
  ASSERT_TRUE(HasDialog(key));
  EXPECT_EQ(DialogLocalCSeq(key), 314159);

  conn_.Clear();
  ASSERT_TRUE(Receive(ReadData("24.2-F13-BYE.txt")));
  const std::vector<std::string> answer = conn_.Sent();
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].substr(0, answer[0].find("\r\n")), "SIP/2.0 200 OK");
  EXPECT_THAT(answer[0], HasSubstr("CSeq: 231 BYE"));
  EXPECT_FALSE(HasDialog(key));

  std::vector<int> types;
  for (const RecordedEvent& event : core_->Events()) types.push_back(event.type);
  EXPECT_EQ(types, (std::vector<int>{8, 6, 21}));
  EXPECT_EQ(core_->Events()[2].key, key);
  EXPECT_TRUE(core_->Events()[2].inDialog);
}

// The core as the client builds it: events go to the application's window.
class EventWindowTest : public ::testing::Test {
 protected:
  EventWindowTest() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = u"CoreEventTestWindow";
    RegisterClassW(&window_class);
    window_ = CreateWindowExW(0, u"CoreEventTestWindow", u"events", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
    core_.SetConfig(&config_);
    core_.SetEventWindow(window_);
  }
  ~EventWindowTest() override {
    if (window_ != nullptr) DestroyWindow(window_);
  }

  platform::testing::TempDeviceRoot root_;
  RecordingConnection conn_;
  FakeConfig config_;
  BasicOperator core_;
  HWND window_ = nullptr;
};

TEST_F(EventWindowTest, ReceivedRequestReachesTheWindowAsItsEventRecord) {
  ASSERT_NE(window_, nullptr);
  core_.SetCurrentConnection(&conn_);
  ASSERT_TRUE(core_.Decode(PeerRequest("OPTIONS", 7).c_str()));
  core_.SetCurrentConnection(nullptr);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, window_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(22));
  auto* record = reinterpret_cast<SIP_EVENT_MESSAGE*>(msg.lParam);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->status, 200);
  EXPECT_EQ(record->transactionId, CString(u"a84b4c76e66710s7"));
  EXPECT_TRUE(record->isRequest);
  EXPECT_EQ(record->method, SIP_METHOD_OPTIONS);
  EXPECT_FALSE(record->isValid(SIP_EVENT_FIELD_DIALOG_KEY));
  SipFreeEventMessage(record);
  EXPECT_FALSE(PeekMessageW(&msg, window_, 0, 0, PM_REMOVE));
}

}  // namespace
}  // namespace core_test
