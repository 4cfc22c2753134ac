// The absence-message dialog driven as a person does: twenty lines from the fixed
// and editable texts, the selection and its text, editing messages 16 to 20,
// refusing to edit 1 to 15, and set, clear and cancel.
#include "softphone/screens/absence_msg_dlg.h"

#include <cstring>

#include "resources/havrin/resource_ids.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

// Fixture that gives the dialog a table of twenty fixed entries, five editable texts, a selection
// and a result code, then runs it while a scripted person works its controls. The dialog gets
// these members directly, so after Run returns the tests read them to see what was handed back.
class AbsenceDialogTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    for (int i = 0; i < 20; ++i) {
      char text[17] = {};
      std::snprintf(text, sizeof(text), "Fixed %d", i + 1);
      // The buffer is zeroed and one byte longer than an entry, so a short text is copied with
      // zeros up to byte 16.
      std::memcpy(program_msg_[i], text, 16);
    }
    // A full entry has no terminator: the line shows its sixteen bytes only.
    std::memcpy(program_msg_[2], "ABCDEFGHIJKLMNOP", 16);
    // Editable text i stands for message i + 16. The table also has "Fixed 16" to "Fixed 20", so a
    // line reading "Own 16" shows which source was used.
    for (int i = 0; i < 5; ++i) std::snprintf(editable_[i], 20, "Own %d", i + 16);
  }

  // The first callback opens the dialog and the second plays the person. If the dialog does not
  // appear, GiveUp is called instead of the script. Scripts end with a click that closes the
  // dialog.
  int Run(const std::function<void(HWND)>& person) {
    return RunWithPerson(
        [&] { return RunAbsenceMessageDialog(program_msg_, &selected_, editable_, &result_); },
        [&] {
          HWND dialog = dialogs_test::WaitForDialog(IDC_ABSENCE_LIST);
          if (dialog == nullptr) return GiveUp();
          person(dialog);
        });
  }

  BYTE program_msg_[20][16] = {};
  char editable_[5][20] = {};
  // Row 2 is the entry without a terminator, so the text shown at opening covers that case too.
  int selected_ = 2;
  // The tests expect 0 or the cleared code, so 99 can only remain if the dialog did not set a
  // result.
  int result_ = 99;
};

TEST_F(AbsenceDialogTest, ListsTwentyMessagesWithTheSelectedOnesText) {
  const int answer = Run([&](HWND dialog) {
    EXPECT_EQ(pw::RowCount(dialog, IDC_ABSENCE_LIST), 20);
    EXPECT_EQ(pw::RowText(dialog, IDC_ABSENCE_LIST, 0), u" 1: Fixed 1");
    EXPECT_EQ(pw::RowText(dialog, IDC_ABSENCE_LIST, 2), u" 3: ABCDEFGHIJKLMNOP");
    // Rows 14 and 15 are the border between the two sources: message 15 comes from the table,
    // message 16 from the editable texts.
    EXPECT_EQ(pw::RowText(dialog, IDC_ABSENCE_LIST, 14), u"15: Fixed 15");
    EXPECT_EQ(pw::RowText(dialog, IDC_ABSENCE_LIST, 15), u"16: Own 16");
    EXPECT_EQ(pw::RowText(dialog, IDC_ABSENCE_LIST, 19), u"20: Own 20");
    EXPECT_EQ(pw::SelectedRow(dialog, IDC_ABSENCE_LIST), 2);
    EXPECT_EQ(pw::ControlText(dialog, IDC_ABSENCE_TEXT), u"ABCDEFGHIJKLMNOP");
    pw::SelectRow(dialog, IDC_ABSENCE_LIST, 18);
    EXPECT_EQ(pw::ControlText(dialog, IDC_ABSENCE_TEXT), u"Own 19");
    pw::ClickControl(dialog, IDOK);
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(selected_, 18);
  EXPECT_EQ(result_, 0);
}

TEST_F(AbsenceDialogTest, TitleAndStateLinesAreDrawnInBlue) {
  platform::testing::Png shot;
  bool shot_taken = false;
  RECT title{};
  RECT state{};
  RECT list{};
  Run([&](HWND dialog) {
    platform::TextRecorder recorder;
    // The picture is taken only after the named controls have repainted, so that the pixel counts
    // rest on drawn text.
    EXPECT_TRUE(dialogs_test::RepaintAndWait(recorder, dialog,
                                             {IDC_ABSENCE_STATE, IDC_TITLE, IDC_ABSENCE_LIST}));
    shot_taken = dialogs_test::Snapshot(dialog, root_.path() + "/absence.png", &shot);
    // The rectangles are read while the dialog is still open, because the cancel click below
    // closes it.
    title = dialogs_test::ControlRect(dialog, IDC_TITLE);
    state = dialogs_test::ControlRect(dialog, IDC_ABSENCE_STATE);
    list = dialogs_test::ControlRect(dialog, IDC_ABSENCE_LIST);
    pw::ClickControl(dialog, IDCANCEL);
  });
  ASSERT_TRUE(shot_taken);
  EXPECT_GT(dialogs_test::BluePixels(shot, title), 0);
  EXPECT_GT(dialogs_test::BluePixels(shot, state), 0);
  // The list's lines keep the ordinary text colour.
  RECT list_text = list;
  // Only the leftmost 60 pixels of the list are counted, where its lines begin.
  list_text.right = list.left + 60;
  EXPECT_EQ(dialogs_test::BluePixels(shot, list_text), 0);
}

// A selection of -1 means no message. OK must hand it back as -1 and not turn it into the first
// row.
TEST_F(AbsenceDialogTest, WithNoMessageSetNothingIsSelectedAndSetStoresNone) {
  selected_ = -1;
  const int answer = Run([&](HWND dialog) {
    EXPECT_EQ(pw::SelectedRow(dialog, IDC_ABSENCE_LIST), -1);
    EXPECT_EQ(pw::ControlText(dialog, IDC_ABSENCE_TEXT), u"");
    pw::ClickControl(dialog, IDOK);
  });
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(selected_, -1);
}

TEST_F(AbsenceDialogTest, ModifyingMessage17ReplacesItsLineAndKeepsItSelected) {
  const int answer = Run([&](HWND dialog) {
    pw::SelectRow(dialog, IDC_ABSENCE_LIST, 16);
    pw::TypeText(dialog, IDC_ABSENCE_TEXT, u"Back at 3");
    pw::ClickControl(dialog, IDC_ABSENCE_MODIFY);
    EXPECT_EQ(pw::RowText(dialog, IDC_ABSENCE_LIST, 16), u"17: Back at 3");
    EXPECT_EQ(pw::RowCount(dialog, IDC_ABSENCE_LIST), 20);
    EXPECT_EQ(pw::SelectedRow(dialog, IDC_ABSENCE_LIST), 16);
    // A text longer than an entry keeps what the entry holds.
    pw::SelectRow(dialog, IDC_ABSENCE_LIST, 19);
    pw::TypeText(dialog, IDC_ABSENCE_TEXT, u"0123456789abcdefXYZ-and-more");
    pw::ClickControl(dialog, IDC_ABSENCE_MODIFY);
    // The typed text has 28 characters and an entry holds 16, so the line ends at "f".
    EXPECT_EQ(pw::RowText(dialog, IDC_ABSENCE_LIST, 19), u"20: 0123456789abcdef");
    pw::ClickControl(dialog, IDOK);
  });
  EXPECT_EQ(answer, IDOK);
  // Message 17 is editable text 1 and message 20 is text 4. Text 0 was not edited and must stay
  // the same.
  EXPECT_STREQ(editable_[1], "Back at 3");
  EXPECT_STREQ(editable_[4], "0123456789abcdef");
  EXPECT_STREQ(editable_[0], "Own 16");
  // The selection handed back is the last row chosen, 19, not the first one modified.
  EXPECT_EQ(selected_, 19);
}

TEST_F(AbsenceDialogTest, ModifyingAFixedMessageIsRefusedAndCancelKeepsEverything) {
  const int answer = Run([&](HWND dialog) {
    pw::SelectRow(dialog, IDC_ABSENCE_LIST, 4);
    pw::TypeText(dialog, IDC_ABSENCE_TEXT, u"changed");
    pw::ClickControl(dialog, IDC_ABSENCE_MODIFY);
    EXPECT_EQ(pw::RowText(dialog, IDC_ABSENCE_LIST, 4), u" 5: Fixed 5");
    EXPECT_EQ(pw::SelectedRow(dialog, IDC_ABSENCE_LIST), 4);
    // Row 15 is message 16, the first that may be changed. This edit is allowed, so its absence
    // afterwards is due to the cancel alone.
    pw::SelectRow(dialog, IDC_ABSENCE_LIST, 15);
    pw::TypeText(dialog, IDC_ABSENCE_TEXT, u"not kept");
    pw::ClickControl(dialog, IDC_ABSENCE_MODIFY);
    pw::ClickControl(dialog, IDCANCEL);
  });
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(selected_, 2);
  EXPECT_STREQ(editable_[0], "Own 16");
  const std::vector<platform::MessageBoxRecord> asked = boxes_.Asked();
  // Exactly one box: the fixed message caused it, and the permitted edit of message 16 asked
  // nothing.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, u"부재메시지는 16번 ~ 20번만 수정 가능합니다.");
  EXPECT_EQ(asked[0].caption, u"Softphone 알림창");
  // The low four bits of the flags hold the button set; the mask leaves out the icon and other
  // bits.
  EXPECT_EQ(asked[0].flags & 0xF, static_cast<UINT>(MB_OK));
}

// Clear also answers IDCANCEL, so only the result code tells it from a plain cancel. The selection
// stays 2 here; dropping the choice is left to the caller.
TEST_F(AbsenceDialogTest, ClearEndsCancelledWithTheClearedCode) {
  const int answer = Run([&](HWND dialog) { pw::ClickControl(dialog, IDC_ABSENCE_CLEAR); });
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_EQ(result_, CAbsenceMsgDlg::kResultCleared);
  EXPECT_EQ(selected_, 2);
}

}  // namespace
