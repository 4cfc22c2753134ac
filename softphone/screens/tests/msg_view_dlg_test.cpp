// The message history driven as a person does: the three folders listed newest
// first with their count line, reading a received message marking it read,
// deleting one row (the positions close up) or everything, and keeping phrases.
#include "softphone/screens/msg_view_dlg.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "resources/havrin/resource_ids.h"
#include "platform/gdi/screen.h"
#include "platform/window/menu.h"
#include "softphone/client/face_recorder.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/screens_launcher.h"
#include "softphone/screens/tests/call_log_msg_test_support.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

// Copies number and date without cutting them, so both must fit their fields. The date is twelve
// digits: year, month, day, hour, minute.
MsgLogRecord Message(int kind, const std::string& number, const std::string& text, const std::string& date) {
  MsgLogRecord record = MakeMsgLogRecord(kind, text);
  std::memcpy(record.bytes + msg_log_record::kNumber, number.data(), number.size());
  std::memcpy(record.bytes + msg_log_record::kDate, date.data(), date.size());
  return record;
}

// Runs the history dialog together with a function that plays the person. Changes a test makes to
// the store while the dialog is open go through OnDialogThread, so they can't fall into the middle
// of the dialog's own work on it.
class MsgViewDialogTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    store_ = std::make_unique<CMsgLogStore>(log_test::FolderOf(root_));
  }
  void TearDown() override {
    // The store goes first because its file lies in the folder under root_, which belongs to the
    // base fixture.
    store_.reset();
    DialogTest::TearDown();
  }

  // The history over store (the test's own when null).
  int Run(const std::function<void(HWND dialog)>& person, CSoftphoneDlg* window = nullptr,
          CMsgLogStore* store = nullptr) {
    // Tests that build a ScreensLauncher let go of store_ and pass the launcher's store; without
    // one, store_ must still be there.
    return RunWithPerson([&] { return RunMessageHistoryDialog(window, store != nullptr ? store : store_.get()); },
                         [&] {
                           HWND dialog = dialogs_test::WaitForDialog(IDC_MSGVIEW_FOLDER);
                           // With no dialog there is nothing for the person's steps to act on, so
                           // they are skipped.
                           if (dialog == nullptr) return GiveUp();
                           person(dialog);
                         });
  }

  // In the message folders the columns are position, number, name, time and text. The phrase
  // folder has its text in column 1.
  std::vector<std::u16string> Column(HWND dialog, int column) {
    std::vector<std::u16string> texts;
    for (int row = 0; row < pw::RowCount(dialog, IDC_MSGVIEW_LIST); ++row) {
      texts.push_back(pw::RowText(dialog, IDC_MSGVIEW_LIST, row, column));
    }
    return texts;
  }

  log_test::RecordingServices services_;
  std::unique_ptr<CMsgLogStore> store_;
};

TEST_F(MsgViewDialogTest, ListsEachFolderNewestFirstWithTheUnreadCount) {
  store_->AddRecvMsg(Message(kMsgKindRead, "2001", "old", "202612010930"));
  store_->AddRecvMsg(Message(kMsgKindUnread, "2002", "new", "202612171045"));
  store_->AddPhrase(MakeMsgLogRecord(kMsgKindPhrase, "call me"));
  // The blanks around the name test the trimming: the list shows it without them. The other number
  // has no contact, so its name stays empty.
  services_.contacts["2002"] = log_test::Contact{"  Kim  ", 1};
  platform::testing::Png shot;
  bool shot_taken = false;
  RECT title{};
  Run([&](HWND dialog) {
    EXPECT_EQ(pw::WindowText(dialog), u"Softphone 설정창");
    EXPECT_EQ(Column(dialog, 0), (std::vector<std::u16string>{u"1", u"2"}));
    EXPECT_EQ(Column(dialog, 1), (std::vector<std::u16string>{u"2002", u"2001"}));
    EXPECT_EQ(Column(dialog, 2), (std::vector<std::u16string>{u"Kim", u""}));
    // The year is left out: from the twelve stored digits the column shows month, day, hour and
    // minute.
    EXPECT_EQ(Column(dialog, 3), (std::vector<std::u16string>{u"12/17 10:45", u"12/01 09:30"}));
    EXPECT_EQ(Column(dialog, 4), (std::vector<std::u16string>{u"new", u"old"}));
    // One of the two messages is unread, and only that one counts.
    EXPECT_EQ(pw::ControlText(dialog, IDC_MSGVIEW_COUNT), u"새 메시지: 1개");
    platform::TextRecorder recorder;
    // Waits until the title and the count line have been drawn again, so the picture isn't taken
    // of a half painted window.
    EXPECT_TRUE(dialogs_test::RepaintAndWait(recorder, dialog, {IDC_TITLE, IDC_MSGVIEW_COUNT}));
    shot_taken = dialogs_test::Snapshot(dialog, root_.path() + "/msg_view.png", &shot);
    // Fetched while the dialog exists; the picture is examined after Run, when the window is gone.
    title = dialogs_test::ControlRect(dialog, IDC_TITLE);

    pw::SelectRow(dialog, IDC_MSGVIEW_FOLDER, 1);
    EXPECT_EQ(pw::RowCount(dialog, IDC_MSGVIEW_LIST), 0);
    // The count line belongs to the received folder and is blank in the others, not zero.
    EXPECT_EQ(pw::ControlText(dialog, IDC_MSGVIEW_COUNT), u"");

    pw::SelectRow(dialog, IDC_MSGVIEW_FOLDER, 2);
    EXPECT_EQ(Column(dialog, 1), (std::vector<std::u16string>{u"call me"}));
    pw::SendCommand(dialog, kCmdMsgViewClose);
  });
  ASSERT_TRUE(shot_taken);
  EXPECT_GT(dialogs_test::BluePixels(shot, title), 0) << "the title line is drawn in blue";
}

TEST_F(MsgViewDialogTest, AnUnreadAndAReadMessageAreDrawnWithTheirOwnImages) {
  store_->AddRecvMsg(Message(kMsgKindRead, "2001", "old", "202612010930"));
  store_->AddRecvMsg(Message(kMsgKindUnread, "2002", "new", "202612171045"));
  platform::testing::Png shot;
  bool shot_taken = false;
  RECT list{};
  Run([&](HWND dialog) {
    EXPECT_EQ(Column(dialog, 4), (std::vector<std::u16string>{u"new", u"old"}));
    platform::TextRecorder recorder;
    EXPECT_TRUE(dialogs_test::RepaintAndWait(recorder, dialog, {IDC_TITLE, IDC_MSGVIEW_COUNT}));
    shot_taken = dialogs_test::Snapshot(dialog, ::testing::TempDir() + "msg_view_kinds.png", &shot);
    list = dialogs_test::ControlRect(dialog, IDC_MSGVIEW_LIST);
    pw::SendCommand(dialog, kCmdMsgViewClose);
  });
  ASSERT_TRUE(shot_taken);
  EXPECT_TRUE(log_test::RowShowsImage(shot, list, 0, IDB_MSG_KINDS, kMsgKindUnread));
  // Each row is compared with both images, since a comparison that accepted anything would pass
  // the positive checks alone.
  EXPECT_FALSE(log_test::RowShowsImage(shot, list, 0, IDB_MSG_KINDS, kMsgKindRead));
  EXPECT_TRUE(log_test::RowShowsImage(shot, list, 1, IDB_MSG_KINDS, kMsgKindRead));
  EXPECT_FALSE(log_test::RowShowsImage(shot, list, 1, IDB_MSG_KINDS, kMsgKindUnread));
}

TEST_F(MsgViewDialogTest, DeletingARowClosesUpThePositionsAndTheNextDeleteHitsTheShownRecord) {
  for (int i = 1; i <= 5; ++i) {
    store_->AddSentMsg(Message(kMsgKindSent, "300" + std::to_string(i), "text " + std::to_string(i),
                               "202612170900"));
  }
  // Each deletion asks first, so both answers are queued before the dialog runs.
  boxes_.PushAnswer(IDYES);
  boxes_.PushAnswer(IDYES);
  Run([&](HWND dialog) {
    pw::SelectRow(dialog, IDC_MSGVIEW_FOLDER, 1);
    pw::SelectRow(dialog, IDC_MSGVIEW_LIST, 1);  // position 2: text 4
    pw::SendCommand(dialog, kCmdMsgViewDelete);
    EXPECT_EQ(Column(dialog, 0), (std::vector<std::u16string>{u"1", u"2", u"3", u"4"}));
    EXPECT_EQ(Column(dialog, 4), (std::vector<std::u16string>{u"text 5", u"text 3", u"text 2", u"text 1"}));
    // Rows are counted from the newest. With slots text 1, 2, 3, 5 left, row 1 is slot 4 - 1 - 1 =
    // 2, text 3. A row still tied to the old count of five would lead to slot 3, text 5.
    pw::SelectRow(dialog, IDC_MSGVIEW_LIST, 1);  // the new position 2: text 3
    pw::SendCommand(dialog, kCmdMsgViewDelete);
    EXPECT_EQ(Column(dialog, 4), (std::vector<std::u16string>{u"text 5", u"text 2", u"text 1"}));
    pw::SendCommand(dialog, kCmdMsgViewClose);
  });
  // A second store reads the file, so the deletions must have been saved. Slots 0 to 2 now hold
  // texts 1, 2 and 5.
  CMsgLogStore reread(log_test::FolderOf(root_));
  ASSERT_EQ(reread.SentCount(), 3);
  MsgLogRecord* record = nullptr;
  ASSERT_EQ(reread.GetSentMsg(1, &record), 1);
  EXPECT_EQ(record->Text(), "text 2");
}

TEST_F(MsgViewDialogTest, AMessageStoredWhileTheHistoryIsOpenLeavesEveryRowOnItsOwnRecord) {
  // A full received folder: m1 (oldest) .. m30 (newest).
  for (int i = 1; i <= kMsgRecvLimit; ++i) {
    store_->AddRecvMsg(Message(kMsgKindRead, "4" + std::to_string(i), "m" + std::to_string(i), "202612170900"));
  }
  boxes_.PushAnswer(IDYES);
  Run([&](HWND dialog) {
    pw::SelectRow(dialog, IDC_MSGVIEW_LIST, 2);  // position 3: m28
    ASSERT_EQ(pw::RowText(dialog, IDC_MSGVIEW_LIST, 2, 4), u"m28");
    // A message arrives: the folder drops m1 and every record moves down a slot.
    OnDialogThread([&] {
      MsgLogFields fields;
      fields.kind = kMsgKindUnread;
      fields.number = "5000";
      fields.text = "arrived";
      // Goes through the sink interface, the way the window stores an arriving message.
      static_cast<MsgLogSink*>(store_.get())->AddMsgRecord(false, EncodeMsgLogRecord(fields));
    });
    // Gives the dialog time to act on the change before the list is read.
    pw::FlushWindow(dialog);
    // The list shows the new message on top, its number drawn (the text column
    // lies beyond the screen's edge until the list scrolls), and keeps m28 chosen.
    platform::TextRecorder recorder;
    EXPECT_TRUE(dialogs_test::RepaintAndWait(recorder, dialog, {IDC_MSGVIEW_LIST}));
    bool arrived_drawn = false;
    for (const platform::TextRecord& record : recorder.Records()) {
      if (record.hwnd == GetDlgItem(dialog, IDC_MSGVIEW_LIST) && record.text == u"5000") arrived_drawn = true;
    }
    EXPECT_TRUE(arrived_drawn);
    EXPECT_EQ(pw::RowText(dialog, IDC_MSGVIEW_LIST, 0, 4), u"arrived");
    // m28 was in slot 27 of 30 and so in row 2. Dropping m1 moves it to slot 26, and 30 - 1 - 26 =
    // 3: the selection has to move with the record, not stay on the row.
    EXPECT_EQ(pw::SelectedRow(dialog, IDC_MSGVIEW_LIST), 3);
    EXPECT_EQ(pw::RowText(dialog, IDC_MSGVIEW_LIST, 3, 4), u"m28");
    pw::SendCommand(dialog, kCmdMsgViewDelete);
    EXPECT_EQ(pw::RowCount(dialog, IDC_MSGVIEW_LIST), kMsgRecvLimit - 1);
    // With m28 gone the older m27 moves up into row 3, and the position column is numbered afresh.
    EXPECT_EQ(pw::RowText(dialog, IDC_MSGVIEW_LIST, 3, 4), u"m27");
    EXPECT_EQ(pw::RowText(dialog, IDC_MSGVIEW_LIST, 3, 0), u"4");
    pw::SendCommand(dialog, kCmdMsgViewClose);
  });
  CMsgLogStore reread(log_test::FolderOf(root_));
  MsgLogRecord* records = nullptr;
  const int count = reread.GetRecvList(&records);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(records[i].Text());
  // Slot 27, where m28 was when it was chosen, holds m29 after the arrival. A deletion by the
  // remembered slot would have removed that neighbour, which the next check rules out.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "m28"), 0) << "the row's own record went";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "m29"), 1) << "its neighbour stays";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "arrived"), 1);
}

TEST_F(MsgViewDialogTest, TheReadDialogShowsTheStoredNameAndTheHistoryShowsWhatWasWritten) {
  MsgLogRecord stored = Message(kMsgKindRead, "6001", "hi", "202612171000");
  // The name goes into the record itself, while the contact below has another one for the same
  // number. The read dialog must show the name from the record.
  std::memcpy(stored.bytes + msg_log_record::kName, "Park", 4);
  store_->AddRecvMsg(stored);
  services_.contacts["6001"] = log_test::Contact{"Today's name", 1};
  Run([&](HWND dialog) {
    pw::SelectRow(dialog, IDC_MSGVIEW_LIST, 0);
    // SendCommand doesn't return until the read dialog it opens is closed. A helper thread waits
    // in it, so this one can find that dialog and close it; only then can the join succeed.
    std::thread open([&] { pw::SendCommand(dialog, kCmdMsgViewOpen); });
    HWND read = dialogs_test::WaitForDialog(IDC_MSGREAD_REPLY);
    if (read != nullptr) {
      EXPECT_EQ(pw::ControlText(read, IDC_MSGREAD_NUMBER), u"6001 (Park)");
      pw::ClickControl(read, IDC_MSGREAD_CLOSE);
    }
    open.join();
    // Writing a message: the keyset window stores it as sent, and the sent
    // folder shows it when the person looks.
    std::thread write([&] { pw::SendCommand(dialog, kCmdMsgViewWrite); });
    HWND send = dialogs_test::WaitForDialog(IDC_MSGSEND_NUMBER);
    if (send != nullptr) {
      // Takes the keyset window's part in storing the message. The send dialog itself is then
      // cancelled, so the new row can have come only from the store.
      OnDialogThread([&] { store_->AddSentMsg(Message(kMsgKindSent, "6001", "answer", "202612171001")); });
      pw::SendCommand(send, IDCANCEL);
    }
    write.join();
    pw::SelectRow(dialog, IDC_MSGVIEW_FOLDER, 1);
    EXPECT_EQ(pw::RowText(dialog, IDC_MSGVIEW_LIST, 0, 4), u"answer");
    pw::SendCommand(dialog, kCmdMsgViewClose);
  });
}

TEST_F(MsgViewDialogTest, ReadingTheLastUnreadMessageClearsTheIndicatorAndTheCount) {
  keyset::FaceRecorder face;
  store_->AddRecvMsg(Message(kMsgKindUnread, "2001", "hello", "202612171000"));
  store_->AddSentMsg(Message(kMsgKindSent, "2002", "sent", "202612171001"));
  // Written to the file because the launcher has a store of its own over the same folder and has
  // to find these records there.
  store_->Save();
  // The window's store, as the program links it to the window.
  ScreensLauncher launcher(log_test::FolderOf(root_));
  CSoftphoneDlg window;
  launcher.Install(&window);
  // Lit by hand, so that it can be seen to stay on after the sent message and to go out after the
  // received one.
  window.SetIcon(16, TRUE);
  // From here on the launcher's store is the only one over the file, and the dialog and the window
  // work on the same records.
  store_ = nullptr;
  CMsgLogStore* const store = launcher.MsgLog();
  Run(
      [&](HWND dialog) {
        // A sent message read while a received one is unread changes nothing.
        pw::SelectRow(dialog, IDC_MSGVIEW_FOLDER, 1);
        // The last argument makes the selection open the message as a tap does. The call then
        // lasts as long as the read dialog, hence the helper thread.
        std::thread tap_sent([&] { pw::SelectRow(dialog, IDC_MSGVIEW_LIST, 0, true); });
        HWND read = dialogs_test::WaitForDialog(IDC_MSGREAD_REPLY);
        if (read != nullptr) pw::ClickControl(read, IDC_MSGREAD_CLOSE);
        tap_sent.join();
        // Both messages are at index 0 of their folders. Marking index 0 of the received folder
        // without asking which folder is shown would have brought this count to 0.
        EXPECT_EQ(store->GetUnreadCount(), 1);
        EXPECT_TRUE(face.Icon(16));

        pw::SelectRow(dialog, IDC_MSGVIEW_FOLDER, 0);
        EXPECT_EQ(pw::ControlText(dialog, IDC_MSGVIEW_COUNT), u"새 메시지: 1개");
        std::thread tap([&] { pw::SelectRow(dialog, IDC_MSGVIEW_LIST, 0, true); });
        read = dialogs_test::WaitForDialog(IDC_MSGREAD_REPLY);
        if (read != nullptr) {
          EXPECT_EQ(pw::ControlText(read, IDC_MSGREAD_TEXT), u"hello");
          pw::ClickControl(read, IDC_MSGREAD_CLOSE);
        }
        tap.join();
        // The join above has returned, so the dialog is done with the tap, including the new count
        // line.
        EXPECT_EQ(pw::ControlText(dialog, IDC_MSGVIEW_COUNT), u"새 메시지: 0개");
        pw::SendCommand(dialog, kCmdMsgViewClose);
      },
      &window, store);
  EXPECT_EQ(store->GetUnreadCount(), 0);
  EXPECT_FALSE(face.Icon(16));
  // Read again from the file: the read mark must have been saved, not just kept in memory.
  CMsgLogStore reread(log_test::FolderOf(root_));
  EXPECT_EQ(reread.GetUnreadCount(), 0);
}

TEST_F(MsgViewDialogTest, DeleteAllPutsTheUnreadIndicatorOut) {
  keyset::FaceRecorder face;
  store_->AddRecvMsg(Message(kMsgKindUnread, "2001", "hello", "202612171000"));
  // As above, the record reaches the launcher's store by way of the file.
  store_->Save();
  ScreensLauncher launcher(log_test::FolderOf(root_));
  CSoftphoneDlg window;
  launcher.Install(&window);
  store_ = nullptr;
  window.SetIcon(16, TRUE);
  // Deleting everything asks for confirmation, and the answer must be waiting before the command
  // is sent.
  boxes_.PushAnswer(IDYES);
  Run(
      [&](HWND dialog) {
        EXPECT_EQ(pw::ControlText(dialog, IDC_MSGVIEW_COUNT), u"새 메시지: 1개");
        pw::SendCommand(dialog, kCmdMsgViewDeleteAll);
        EXPECT_EQ(pw::ControlText(dialog, IDC_MSGVIEW_COUNT), u"새 메시지: 0개");
        pw::SendCommand(dialog, kCmdMsgViewClose);
      },
      &window, launcher.MsgLog());
  // No message was opened here; it is the removal of the last unread one that has to put the
  // indicator out.
  EXPECT_FALSE(face.Icon(16));
}

TEST_F(MsgViewDialogTest, DeleteAllInThePhraseFolderEmptiesEveryFolder) {
  store_->AddRecvMsg(Message(kMsgKindRead, "2001", "a", "202612171000"));
  store_->AddSentMsg(Message(kMsgKindSent, "2002", "b", "202612171000"));
  store_->AddPhrase(MakeMsgLogRecord(kMsgKindPhrase, "c"));
  boxes_.PushAnswer(IDYES);
  Run([&](HWND dialog) {
    // The folder shown doesn't limit the command: the received and sent messages go as well,
    // though only the phrases are on the screen.
    pw::SelectRow(dialog, IDC_MSGVIEW_FOLDER, 2);
    pw::SendCommand(dialog, kCmdMsgViewDeleteAll);
    EXPECT_EQ(pw::RowCount(dialog, IDC_MSGVIEW_LIST), 0);
    pw::SendCommand(dialog, kCmdMsgViewClose);
  });
  const auto asked = boxes_.Asked();
  // A single question covers all three folders.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONSTOP));
  CMsgLogStore reread(log_test::FolderOf(root_));
  EXPECT_EQ(reread.RecvCount() + reread.SentCount() + reread.GetPhraseCount(), 0);
}

TEST_F(MsgViewDialogTest, NewPhrasesAreKeptAndTheEleventhDropsTheOldest) {
  // Ten phrases fill the folder, p1 being the oldest.
  for (int i = 1; i <= 10; ++i) store_->AddPhrase(MakeMsgLogRecord(kMsgKindPhrase, "p" + std::to_string(i)));
  Run([&](HWND dialog) {
    pw::SelectRow(dialog, IDC_MSGVIEW_FOLDER, 2);
    // No row selected: the phrase command opens an empty editor.
    std::thread tap([&] { pw::SendCommand(dialog, kCmdMsgViewPhrase); });
    HWND edit = dialogs_test::WaitForDialog(IDC_PHRASEEDIT_SAVE);
    if (edit != nullptr) {
      EXPECT_EQ(pw::ControlText(edit, IDC_PHRASEEDIT_TEXT), u"");
      pw::TypeText(edit, IDC_PHRASEEDIT_TEXT, u"p11");
      pw::ClickControl(edit, IDC_PHRASEEDIT_SAVE);
    }
    tap.join();
    // The new phrase appears on top while the row count stays at ten, so one has been dropped.
    EXPECT_EQ(pw::RowText(dialog, IDC_MSGVIEW_LIST, 0, 1), u"p11");
    EXPECT_EQ(pw::RowCount(dialog, IDC_MSGVIEW_LIST), 10);
    pw::SendCommand(dialog, kCmdMsgViewClose);
  });
  ASSERT_FALSE(services_.notices.empty());
  EXPECT_EQ(services_.notices.back().text, u"저장되었습니다. ");
  CMsgLogStore reread(log_test::FolderOf(root_));
  MsgLogRecord* oldest = nullptr;
  // Slot 0 is the oldest phrase on the disk: p1 has gone and p2 took its place.
  ASSERT_EQ(reread.GetPhrase(0, &oldest), 1);
  EXPECT_EQ(oldest->Text(), "p2");
}

TEST_F(MsgViewDialogTest, CommandsThatNeedARowSayChooseOne) {
  // One message is there, so it is the missing selection and not an empty list that brings up the
  // notice.
  store_->AddRecvMsg(Message(kMsgKindRead, "2001", "a", "202612171000"));
  Run([&](HWND dialog) {
    // Each command gives exactly one notice and opens nothing, so SendCommand returns at once and
    // no helper thread is needed.
    for (UINT command : {kCmdMsgViewOpen, kCmdMsgViewDelete, kCmdMsgViewSaveContact}) {
      pw::SendCommand(dialog, command);
    }
    pw::SendCommand(dialog, kCmdMsgViewClose);
  });
  ASSERT_EQ(services_.notices.size(), 3u);
  for (const log_test::Notice& notice : services_.notices) {
    EXPECT_EQ(notice.text, u"항목을 선택해 주세요");
    EXPECT_EQ(notice.timeout_ms, 2000);
  }
}

TEST_F(MsgViewDialogTest, ToolsMenuFollowsTheFolderAndTheRowAndSavesASenderToContacts) {
  store_->AddRecvMsg(Message(kMsgKindRead, "7001", "a", "202612171000"));
  store_->AddRecvMsg(Message(kMsgKindRead, "7002", "b", "202612171001"));
  // One of the two senders is already a contact, which decides below whether saving to contacts is
  // offered.
  services_.contacts["7002"] = log_test::Contact{"Lee", 0};
  platform::PopupMenuScript menus;
  // One answer for each of the four openings. Zero stands for no choice, so the menus run no
  // command and only their items are recorded.
  for (int i = 0; i < 4; ++i) menus.PushChoice(0);
  auto open_tools_menu = [] {
    // The command bar lies along the bottom of the screen; this point is 10 pixels in from its
    // left edge and 10 below its top.
    pw::Tap(POINT{10, platform::kScreenHeight - CCeCommandBar::kHeight + 10});
  };
  Run([&](HWND dialog) {
    open_tools_menu();  // no row
    // The newest message is in row 0, so this is 7002 and row 1 is 7001.
    pw::SelectRow(dialog, IDC_MSGVIEW_LIST, 0);
    open_tools_menu();  // 7002, a contact
    pw::SelectRow(dialog, IDC_MSGVIEW_LIST, 1);
    open_tools_menu();  // 7001
    // Sent as a command instead of being chosen from the menu, while the row of 7001 is still
    // selected.
    pw::SendCommand(dialog, kCmdMsgViewSaveContact);
    pw::SelectRow(dialog, IDC_MSGVIEW_FOLDER, 2);
    open_tools_menu();  // phrases, no row
    pw::SendCommand(dialog, kCmdMsgViewClose);
  });
  auto grayed = [](const platform::TrackedMenu& menu, UINT id) {
    for (const auto& item : menu.items) {
      if (item.id == id) return (item.state & MF_GRAYED) != 0;
    }
    // An id missing from the menu fails the test here; returning false alone would pass for an
    // item that is enabled.
    ADD_FAILURE() << "no item " << id;
    return false;
  };
  const std::vector<platform::TrackedMenu> tracked = menus.Tracked();
  ASSERT_EQ(tracked.size(), 4u);
  const struct {
    UINT id;
    // The four values follow the order of the openings: no row, the contact's row, the other
    // sender's row, the phrase folder. Saving a contact is offered only for the unknown sender,
    // and the phrase command only among the phrases.
    bool grayed[4];
  } rows[] = {{kCmdMsgViewSaveContact, {true, true, false, true}},
              {kCmdMsgViewDelete, {true, false, false, true}},
              {kCmdMsgViewResend, {true, false, false, true}},
              {kCmdMsgViewPhrase, {true, true, true, false}}};
  for (const auto& row : rows) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(grayed(tracked[i], row.id), row.grayed[i]) << row.id << " menu " << i;
  }
  // Exactly one number was added, so none of the menu openings saved a contact.
  EXPECT_EQ(services_.added_numbers, std::vector<std::string>{"7001"});
  ASSERT_FALSE(services_.notices.empty());
  EXPECT_EQ(services_.notices.back().text, u"Save Success");
  EXPECT_EQ(services_.notices.back().timeout_ms, 1500);
}

}  // namespace
