// The launcher as the keyset window uses it: the window's records land in the
// stores' files and come back at the next start; programs start through the shell.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/time.h"
#include "platform/testing/temp_device_root.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/keyset_frame.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/screens_launcher.h"

namespace {

// Builds one large-class frame as ParsePacket takes it: the header first, then the payload copied
// in behind it. The length set in the header counts both, so Large(3, {6}) is KEYSET_HEADER_SIZE +
// 1 bytes long.
std::vector<BYTE> Large(BYTE id, std::vector<BYTE> payload) {
  std::vector<BYTE> frame(KEYSET_HEADER_SIZE + payload.size());
  InitPacketHeader(frame.data());
  SetPacketHeader(frame.data(), static_cast<int>(frame.size()), KEYSET_CLASS_LARGE, id);
  std::copy(payload.begin(), payload.end(), frame.begin() + KEYSET_HEADER_SIZE);
  return frame;
}

class ScreensLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockForTesting(&clock_);
    // CreateDirectoryW makes only the last folder of a path, so the parent has to be created
    // first.
    ASSERT_TRUE(CreateDirectoryW(u"\\Program Files", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"\\Program Files\\Softphone", nullptr));
  }
  // The clock is a member of the fixture, so it must be taken out of use before the fixture is
  // destroyed.
  void TearDown() override { platform::SetClockForTesting(nullptr); }
  void Feed(CSoftphoneDlg* window, const std::vector<BYTE>& frame) {
    window->ParsePacket(frame.data(), static_cast<int>(frame.size()));
  }

  platform::ManualClock clock_{platform::ManualClock::SleepMode::kAdvance};
  platform::testing::TempDeviceRoot root_;
  const std::string folder_ = "\\Program Files\\Softphone";
};

TEST_F(ScreensLauncherTest, WindowsMissedCallLandsInTheFileAndComesBackAtTheNextStart) {
  {
    // The block ends the window and then this launcher before the second launcher opens the same
    // folder, so the record found there must have come from the files.
    ScreensLauncher launcher(folder_);
    auto window = std::make_unique<CSoftphoneDlg>(nullptr);
    window->m_nLinkState = LINK_LOGGED_IN;
    launcher.Install(window.get());
    std::vector<BYTE> number(29, 0);
    // The BCD digits of the number start at byte 4 of the 29-byte payload; the bytes before them
    // stay zero.
    StringToBcd("2002", number.data() + 4, 8);
    Feed(window.get(), Large(5, number));  // LARGE_CALL_NUMBER
    Feed(window.get(), Large(3, {6}));     // ringing
    Feed(window.get(), Large(3, {1}));     // idle without an answer: missed
    EXPECT_EQ(launcher.CallLog()->Count(), 1);
  }
  ScreensLauncher next(folder_);
  next.Install(nullptr);
  ASSERT_EQ(next.CallLog()->Count(), 1);
  CallLogRecord* records = nullptr;
  ASSERT_EQ(next.CallLog()->GetRecords(&records), 1);
}

// The window's unread-message indicator goes out whichever way the store comes to
// hold no unread message: the last one read, deleted, every message deleted, the
// phone reset; it stays while one is left unread.
TEST_F(ScreensLauncherTest, TheUnreadIndicatorGoesOutWhenTheStoreHoldsNoUnreadMessage) {
  struct Row {
    const char* way;
    std::function<void(CMsgLogStore*)> change;
    bool lit_after;
  };
  // In each row index 0 is the read message "old" and index 1 the unread "new": deleting 1 leaves
  // nothing unread, while deleting 0 leaves "new" behind.
  const Row rows[] = {
      {"the last one read", [](CMsgLogStore* s) { s->SetRecvRead(1, 1); }, false},
      {"the last one deleted", [](CMsgLogStore* s) { s->DeleteRecvMsg(1); }, false},
      {"every message deleted",
       [](CMsgLogStore* s) {
         s->RemoveAllRecv();
         s->RemoveAllSent();
         s->RemoveAllPhrases();
       },
       false},
      {"the read one deleted", [](CMsgLogStore* s) { s->DeleteRecvMsg(0); }, true},
      {"a sent one added", [](CMsgLogStore* s) { s->AddSentMsg(MakeMsgLogRecord(kMsgKindSent, "hi")); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.way);
    keyset::FaceRecorder face;
    ScreensLauncher launcher(folder_);
    auto window = std::make_unique<CSoftphoneDlg>(nullptr);
    launcher.Install(window.get());
    CMsgLogStore* store = launcher.MsgLog();
    // The rows share one folder, so messages kept from an earlier row have to go first; otherwise
    // indexes 0 and 1 might not be the two messages added next.
    store->RemoveAllRecv();
    store->AddRecvMsg(MakeMsgLogRecord(kMsgKindRead, "old"));
    store->AddRecvMsg(MakeMsgLogRecord(kMsgKindUnread, "new"));
    // Lit by hand after the adds, so that what the icon shows afterwards is due to the row's
    // change alone.
    window->SetIcon(16, TRUE);
    row.change(store);
    EXPECT_EQ(face.Icon(16), row.lit_after);
    window.reset();
  }
}

TEST_F(ScreensLauncherTest, ProgramThatDoesNotExistIsNotStartedAndSaysWhy) {
  ScreensLauncher launcher(folder_);
  DWORD error = 0;
  EXPECT_FALSE(launcher.StartProgram(u"\\Windows\\no_such_program.exe", u"", &error));
  // error starts at 0, so a non-zero value shows that the failed start filled it in.
  EXPECT_NE(error, 0u);
}

}  // namespace
