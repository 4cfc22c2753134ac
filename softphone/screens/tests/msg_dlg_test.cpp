// The message dialogs as a person uses them: writing and handing over a message,
// choosing and editing phrases, reading a stored message and answering a new one.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/gdi/text_recorder.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/tests/field_text_rows.h"
#include "softphone/screens/msg_log_store.h"
#include "softphone/screens/msg_phrase_dlg.h"
#include "softphone/screens/msg_read_dlg.h"
#include "softphone/screens/msg_recv_dlg.h"
#include "softphone/screens/msg_send_dlg.h"
#include "softphone/screens/tests/call_log_msg_test_support.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using dialogs_test::DialogThread;
using log_test::FolderOf;
using dialogs_test::WaitForDialog;
namespace pw = platform::window;

// What reached the stand-in for the keyset window.
struct SentMessage {
  // Taken from element 0 of the string array that the message's wparam points to; text comes from
  // element 1.
  std::u16string number;
  std::u16string text;
};
// Guards g_sent: the window procedure fills it on the dialog's thread while the test thread reads
// it through Sent().
std::mutex g_sent_mutex;
std::vector<SentMessage> g_sent;

// Copies both strings into g_sent while the message is being handled, so an entry doesn't depend
// on how long the sender keeps its array. Whatever else arrives goes to DefWindowProcW, which the
// window needs to be created and destroyed at all.
LRESULT KeysetStandIn(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SMS_SEND) {
    const auto* strings = reinterpret_cast<const CString*>(wparam);
    std::lock_guard<std::mutex> lock(g_sent_mutex);
    g_sent.push_back(SentMessage{strings[0].str(), strings[1].str()});
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A window of the dialog thread that takes WM_SMS_SEND.
HWND MakeKeysetStandIn() {
  static const bool registered = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &KeysetStandIn;
    window_class.lpszClassName = u"KeysetStandIn";
    return RegisterClassW(&window_class) != 0;
  }();
  (void)registered;
  // The window isn't visible; it is there only to receive the message. It belongs to the thread
  // that calls this, so the same thread has to destroy it.
  return CreateWindowExW(0, u"KeysetStandIn", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                         nullptr);
}

// Returns a copy made under the lock, so a test can index the result without holding the mutex.
std::vector<SentMessage> Sent() {
  std::lock_guard<std::mutex> lock(g_sent_mutex);
  return g_sent;
}

// Each test opens a dialog on thread_ and plays the person from the test thread. Values the dialog
// thread writes, such as result_, are read only after thread_.Join().
class MsgDlgTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Saved before the length check below, because gtest runs TearDown even when SetUp stops at a
    // failed assertion, and TearDown copies this back.
    std::strcpy(saved_install_dir_, g_szInstallDir);
    const std::string folder = FolderOf(root_);
    // Strictly less than: strcpy also writes the terminating zero, so a folder name as long as the
    // buffer would already be one byte too many.
    ASSERT_LT(folder.size(), sizeof(g_szInstallDir));
    std::strcpy(g_szInstallDir, folder.c_str());
    std::lock_guard<std::mutex> lock(g_sent_mutex);
    // The list is shared by the whole process, so messages sent in an earlier test would otherwise
    // be counted in this one.
    g_sent.clear();
  }
  void TearDown() override {
    // The dialog thread ends before the folder is put back, because a dialog still running could
    // read g_szInstallDir.
    thread_.Join();
    std::strcpy(g_szInstallDir, saved_install_dir_);
    DialogTest::TearDown();
  }

  // Runs the send dialog on its own thread with the stand-in as its target.
  HWND OpenSend(const CString& number) {
    // number is captured by value because OpenSend returns while the dialog is still running on
    // the other thread.
    thread_.Run([this, number] {
      // Made on the dialog's own thread, where DoModal's message loop runs and where DestroyWindow
      // is called once the dialog has ended.
      HWND target = MakeKeysetStandIn();
      CMsgSendDlg dialog;
      dialog.SetNumber(number);
      dialog.SetTarget(target);
      result_ = static_cast<int>(dialog.DoModal());
      DestroyWindow(target);
    });
    // The dialog is recognised by its number edit. The result can be null, so each caller asserts
    // on it before sending anything.
    return WaitForDialog(thread_, kMsgSendNumberControl);
  }

  // Adds the phrases oldest first, so the last one given is the newest and stands in the phrase
  // box's first row. This store is gone before a dialog opens, so what the box shows has come from
  // the file.
  void StorePhrases(const std::vector<std::string>& phrases) {
    CMsgLogStore store(FolderOf(root_));
    for (const std::string& phrase : phrases) store.AddPhrase(MakeMsgLogRecord(kMsgKindPhrase, phrase));
    ASSERT_EQ(store.Save(), 1);
  }

  char saved_install_dir_[255] = {};
  log_test::RecordingServices services_;
  DialogThread thread_;
  // Neither IDOK nor IDCANCEL, nor the -1 or 0 of a dialog that couldn't open, so a run that never
  // finished can't pass for one that did.
  int result_ = -2;
};

TEST_F(MsgDlgTest, SendingHandsTheNumberAndTextToTheKeysetWindow) {
  HWND dialog = OpenSend(u"2001");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(pw::WindowText(dialog), u"Softphone 설정창");
  EXPECT_EQ(pw::ControlText(dialog, kMsgSendNumberControl), u"2001");
  // The number edit has the focus when the dialog opens: the input panel comes up.
  ASSERT_FALSE(services_.input_panel_raised.empty());
  EXPECT_EQ(services_.input_panel_raised.back(), dialog);
  ASSERT_TRUE(pw::TypeText(dialog, kMsgSendTextControl, u"안녕"));
  pw::SendCommand(dialog, kCmdMsgSend);
  thread_.Join();
  EXPECT_EQ(result_, IDOK);
  const std::vector<SentMessage> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].number, u"2001");
  EXPECT_EQ(sent[0].text, u"안녕");
}

// The text edit takes what the message's 80 bytes hold: 80 ASCII characters, or 40
// Korean ones (two bytes each); typing more leaves the edit as it was, so what is
// sent is all that was typed and seen.
TEST_F(MsgDlgTest, TheTextTakesOnlyWhatItsEightyBytesHold) {
  for (const std::u16string& typed : field_text_test::FieldTexts()) {
    // The expected text is worked out from the same byte limit, so the comparisons below cover
    // both the edit and what is sent.
    const std::u16string held = field_text_test::HeldOf(typed, kMsgTextBytes);
    HWND dialog = OpenSend(u"2001");
    ASSERT_NE(dialog, nullptr);
    // Each character as an input method commits it: a WM_CHAR to the edit.
    HWND edit = GetDlgItem(dialog, kMsgSendTextControl);
    // SendMessageW returns only after the edit has handled the character, so the text is final
    // when the loop ends.
    for (char16_t ch : typed) SendMessageW(edit, WM_CHAR, ch, 0);
    EXPECT_EQ(pw::ControlText(dialog, kMsgSendTextControl), held);
    pw::SendCommand(dialog, kCmdMsgSend);
    thread_.Join();
    // The list isn't cleared between passes; back() is the message of this one.
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent().back().text, held);
    // The lower bound catches a limit that cuts too early. With 79 bytes held, a two-byte
    // character would make 81 and is refused, so 79 is the smallest full field.
    EXPECT_GE(platform::AnsiByteCount(held), 79u);  // the field is filled but for half a character
  }
}

// The message's text is written over lines from the keyboard: Enter breaks a line,
// the caret keys walk across it, Shift+Home selects what typing replaces, and
// Backspace at a line's start joins the lines; what is sent is what was written.
TEST_F(MsgDlgTest, TheTextIsWrittenAndCorrectedOverLinesFromTheKeyboard) {
  HWND dialog = OpenSend(u"2001");
  ASSERT_NE(dialog, nullptr);
  RECT text{};
  GetWindowRect(GetDlgItem(dialog, kMsgSendTextControl), &text);
  // The number edit has the focus at first; a tap just inside the text edit's corner moves it
  // there, and the keys that follow go to that edit.
  pw::Tap(POINT{text.left + 6, text.top + 6});
  // Gives "ab", a line break and "cd", with the caret after d. Up goes back to the first line and
  // End puts the caret behind b.
  for (UINT key : {UINT{'A'}, UINT{'B'}, UINT{VK_RETURN}, UINT{'C'}, UINT{'D'}, UINT{VK_UP}, UINT{VK_END}}) {
    pw::TapKey(key);
  }
  // Shift is held only around Home, which selects "ab" back to the line's start. It is released
  // before X, so the letter that replaces the selection is a small x.
  pw::PressKey(VK_SHIFT);
  pw::TapKey(VK_HOME);
  pw::ReleaseKey(VK_SHIFT);
  pw::TapKey('X');
  EXPECT_EQ(pw::ControlText(dialog, kMsgSendTextControl), u"x\r\ncd");
  // From behind x, Down and Home lead to the start of "cd". Backspace there removes the carriage
  // return and line feed together, giving "xcd", and End and E make it "xcde".
  for (UINT key : {UINT{VK_DOWN}, UINT{VK_HOME}, UINT{VK_BACK}, UINT{VK_END}, UINT{'E'}}) pw::TapKey(key);
  EXPECT_EQ(pw::ControlText(dialog, kMsgSendTextControl), u"xcde");
  pw::SendCommand(dialog, kCmdMsgSend);
  thread_.Join();
  EXPECT_EQ(result_, IDOK);
  const std::vector<SentMessage> sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, u"xcde");
}

TEST_F(MsgDlgTest, AnEmptyNumberIsRefusedAndAnEmptyTextIsAllowed) {
  HWND dialog = OpenSend(u"");
  ASSERT_NE(dialog, nullptr);
  // The refusal leaves the dialog open, so the same window is used again below once a number has
  // been typed.
  pw::SendCommand(dialog, kCmdMsgSend);
  ASSERT_EQ(services_.notices.size(), 1u);
  EXPECT_EQ(services_.notices[0].text, u"Check SendID!");
  EXPECT_EQ(services_.notices[0].owner, dialog);
  EXPECT_TRUE(Sent().empty());
  ASSERT_TRUE(pw::TypeText(dialog, kMsgSendNumberControl, u"2002"));
  pw::SendCommand(dialog, kCmdMsgSend);
  thread_.Join();
  EXPECT_EQ(result_, IDOK);
  ASSERT_EQ(Sent().size(), 1u);
  // The text was never touched: only the number is required, and the message goes out with an
  // empty string.
  EXPECT_EQ(Sent()[0].text, u"");
}

TEST_F(MsgDlgTest, CancelSendsNothing) {
  HWND dialog = OpenSend(u"2001");
  ASSERT_NE(dialog, nullptr);
  pw::SendCommand(dialog, kCmdMsgSendCancel);
  thread_.Join();
  EXPECT_EQ(result_, IDCANCEL);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(MsgDlgTest, APhraseFromThePhraseBoxReplacesTheText) {
  StorePhrases({"first phrase", "second phrase", "newest phrase"});
  HWND dialog = OpenSend(u"2001");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pw::TypeText(dialog, kMsgSendTextControl, u"typed"));
  struct Case {
    int row;  // -1: choose without a row
    std::u16string text_after;
  };
  // The cases share one dialog, so each starts from the text the last one left. The rows are
  // newest, second, first: row 1 gives the second phrase, choosing without a row then empties the
  // edit, and row 0 fills it again.
  const Case cases[] = {{1, u"second phrase"}, {-1, u""}, {0, u"newest phrase"}};
  for (const Case& c : cases) {
    // Posted, not sent: the command opens a modal box, and a sent command wouldn't return until
    // that box was closed.
    dialogs_test::PostCommand(dialog, kCmdMsgLoadPhrase);
    HWND box = WaitForDialog(thread_, kPhraseBoxChoose);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(pw::RowCount(box, kPhraseBoxList), 3);
    // Column 0 is the position counted from 1, column 1 the phrase itself.
    EXPECT_EQ(pw::RowText(box, kPhraseBoxList, 0, 0), u"1");
    EXPECT_EQ(pw::RowText(box, kPhraseBoxList, 0, 1), u"newest phrase");
    if (c.row >= 0) {
      ASSERT_TRUE(pw::SelectRow(box, kPhraseBoxList, c.row));
    }
    ASSERT_TRUE(pw::ClickControl(box, kPhraseBoxChoose));
    ASSERT_TRUE(pw::WaitForWindowGone(box, 10000));
    // The box's window disappears before the send dialog has finished handling the command. The
    // flush lets it put the phrase into the edit before the text is compared.
    pw::FlushWindow(dialog);
    EXPECT_EQ(pw::ControlText(dialog, kMsgSendTextControl), c.text_after);
  }
  // Cancelling the box keeps the text.
  dialogs_test::PostCommand(dialog, kCmdMsgLoadPhrase);
  HWND box = WaitForDialog(thread_, kPhraseBoxChoose);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(pw::ClickControl(box, IDCANCEL));
  ASSERT_TRUE(pw::WaitForWindowGone(box, 10000));
  pw::FlushWindow(dialog);
  EXPECT_EQ(pw::ControlText(dialog, kMsgSendTextControl), u"newest phrase");
  // No Join here; TearDown waits for the thread.
  pw::SendCommand(dialog, kCmdMsgSendCancel);
}

TEST_F(MsgDlgTest, EditingAPhraseGivesBackWhatItsEightyBytesHold) {
  for (const std::u16string& typed : field_text_test::FieldTexts()) {
    CString edited;
    int result = -2;
    // The lambda writes to result and edited by reference, so both are looked at only after Join.
    thread_.Run([&] {
      CPhraseEditDlg dialog;
      dialog.SetText(u"old phrase");
      result = static_cast<int>(dialog.DoModal());
      // Read after DoModal has returned and the window is gone, so the dialog object must have
      // taken over the edit's text when Save was pressed.
      edited = dialog.Text();
    });
    HWND dialog = WaitForDialog(thread_, kPhraseEditSave);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(pw::ControlText(dialog, kPhraseEditText), u"old phrase");
    // TypeText replaces what the edit held: the expected result below has no trace of the old
    // phrase.
    ASSERT_TRUE(pw::TypeText(dialog, kPhraseEditText, typed));
    ASSERT_TRUE(pw::ClickControl(dialog, kPhraseEditSave));
    thread_.Join();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(edited.str(), field_text_test::HeldOf(typed, kMsgTextBytes));
  }
}

// A phrase is stored in whole characters whatever its length.
TEST(MsgLogRecordTest, APhraseRecordKeepsWholeCharacters) {
  for (const std::u16string& text : field_text_test::FieldTexts()) {
    // A plain cut at the field's size could leave the first byte of a two-byte character at its
    // end, and the decoded field would then differ from HeldOf's whole characters.
    const MsgLogRecord record = MakeMsgLogRecord(kMsgKindPhrase, platform::WideToAnsi(text));
    EXPECT_EQ(field_text_test::DecodeField(record.bytes + msg_log_record::kText, msg_log_record::kTextSize),
              field_text_test::HeldOf(text, msg_log_record::kTextSize));
    // The date stays empty for texts longer than their field too.
    EXPECT_EQ(record.bytes[msg_log_record::kDate], 0);
  }
}

TEST_F(MsgDlgTest, ReadingASentMessageOffersAResendAndStaysOpen) {
  struct Case {
    int mode;
    std::u16string label;
    std::u16string button;
  };
  // Mode 0 is a received message, labelled with its sender and offering a reply; mode 1 is a sent
  // one, labelled with its recipient and offering to send again.
  const Case cases[] = {{0, u"발신 :", u"회신"}, {1, u"수신", u"재전송"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    int result = -2;
    // services_ lasts for the whole test, and the check below expects exactly one notice in each
    // pass.
    services_.notices.clear();
    thread_.Run([&] {
      HWND target = MakeKeysetStandIn();
      CMsgReadDlg dialog;
      dialog.SetMessage(u"2001", u"Kim", u"see you at ten", u"2026/12/17 09:30", c.mode);
      dialog.SetTarget(target);
      result = static_cast<int>(dialog.DoModal());
      DestroyWindow(target);
    });
    HWND dialog = WaitForDialog(thread_, kMsgReadReply);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(pw::ControlText(dialog, kMsgReadNumber), u"2001 (Kim)");
    EXPECT_EQ(pw::ControlText(dialog, kMsgReadDate), u"2026/12/17 09:30");
    EXPECT_EQ(pw::ControlText(dialog, kMsgReadText), u"see you at ten");
    EXPECT_EQ(pw::ControlText(dialog, kMsgReadPartyLabel), c.label);
    EXPECT_EQ(pw::ControlText(dialog, kMsgReadReply), c.button);
    dialogs_test::PostCommand(dialog, kMsgReadReply);
    HWND send = WaitForDialog(thread_, kMsgSendNumberControl, dialog);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(pw::ControlText(send, kMsgSendNumberControl), u"2001");
    ASSERT_TRUE(pw::TypeText(send, kMsgSendTextControl, u"ok"));
    pw::SendCommand(send, kCmdMsgSend);
    ASSERT_TRUE(pw::WaitForWindowGone(send, 10000));
    // The notice belongs to the read dialog, which goes on only after the send dialog has
    // returned, so its thread needs a chance to run first.
    pw::FlushWindow(dialog);
    ASSERT_EQ(services_.notices.size(), 1u);
    EXPECT_EQ(services_.notices[0].text, u"전송 완료하였습니다.");
    EXPECT_EQ(services_.notices[0].owner, dialog);
    EXPECT_TRUE(IsWindow(dialog));
    // Answering doesn't end the read dialog; only this click makes DoModal return.
    ASSERT_TRUE(pw::ClickControl(dialog, kMsgReadClose));
    thread_.Join();
    EXPECT_EQ(result, IDOK);
  }
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(MsgDlgTest, ANewMessageIsShownOnWhiteAndAReplyGoesToItsSender) {
  int result = -2;
  // In place before the dialog starts, so the search through its records at the end covers the
  // first painting too.
  platform::TextRecorder recorder;
  thread_.Run([&] {
    result = RunReceivedMessageDialog(nullptr, "lunch at noon?", "3005", "Park", "2026-12-17 11:58");
  });
  HWND dialog = WaitForDialog(thread_, kRecvMsgReply);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(pw::WindowText(dialog), u"3005");
  EXPECT_EQ(pw::ControlText(dialog, kRecvMsgSender), u"3005");
  EXPECT_EQ(pw::ControlText(dialog, kRecvMsgTime), u"2026-12-17 11:58");
  EXPECT_EQ(pw::ControlText(dialog, kRecvMsgText), u"lunch at noon?");
  thread_.Paint(dialog);
  const std::string png = ::testing::TempDir() + "msg_received.png";
  ASSERT_TRUE(platform::SaveWindowPng(dialog, png));
  platform::testing::Png picture;
  ASSERT_TRUE(platform::testing::ReadPng(png, &picture));
  RECT dialog_rect{};
  RECT text_rect{};
  GetWindowRect(dialog, &dialog_rect);
  GetWindowRect(GetDlgItem(dialog, kRecvMsgText), &text_rect);
  // Inside the text's frame, below its first line: the white background.
  EXPECT_EQ(picture.At(text_rect.right - dialog_rect.left - 12, text_rect.bottom - dialog_rect.top - 12),
            RGB(255, 255, 255));
  bool text_drawn = false;
  for (const platform::TextRecord& record : recorder.Records()) {
    if (record.text == u"lunch at noon?") text_drawn = true;
  }
  EXPECT_TRUE(text_drawn);
  ASSERT_TRUE(pw::ClickControl(dialog, kRecvMsgReply));
  // Unlike the read dialog, this one closes on a reply, and the send dialog opens after it. Both
  // run inside the single RunReceivedMessageDialog call.
  ASSERT_TRUE(pw::WaitForWindowGone(dialog, 10000));
  HWND send = WaitForDialog(thread_, kMsgSendNumberControl);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(pw::ControlText(send, kMsgSendNumberControl), u"3005");
  pw::SendCommand(send, kCmdMsgSendCancel);
  thread_.Join();
  // IDOK although the answer was cancelled: the result tells how the message dialog ended, not the
  // send dialog.
  EXPECT_EQ(result, IDOK);
}

}  // namespace

// Without services of a test's own, the shell raises its input panel.
#include "platform/shell/shell_state.h"

namespace {

class MsgDlgShellTest : public dialogs_test::DialogTest {};

TEST_F(MsgDlgShellTest, FocusOnTheNumberRaisesTheShellsInputPanel) {
  DialogThread thread;
  // Neither a number nor a target is set, since the dialog is cancelled and nothing gets sent.
  thread.Run([] {
    CMsgSendDlg dialog;
    dialog.DoModal();
  });
  HWND dialog = WaitForDialog(thread, kMsgSendNumberControl);
  ASSERT_NE(dialog, nullptr);
  // Read without any input from the test, so it is the focus given at opening that raised the
  // panel.
  const platform::shell::InputPanelState panel = platform::shell::InputPanel();
  EXPECT_TRUE(panel.up);
  EXPECT_EQ(panel.last_window, dialog);
  pw::SendCommand(dialog, kCmdMsgSendCancel);
  thread.Join();
}

}  // namespace
