// The password dialogs driven as a person does: the change dialog's checks in
// their order with the notice each gives, a new password taken only when the
// current one matches, and the input dialog's bounded, masked entry.
#include "softphone/screens/password_dlg.h"

#include <cstring>
#include <string>
#include <vector>

#include "resources/havrin/resource_ids.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

// An empty fixture: it adds no state, and only gives these tests a suite name of their own on top
// of the shared dialog set-up.
class PasswordChangeTest : public dialogs_test::DialogTest {};

// Each row opens a fresh dialog over the stored password 1234, presses save once, keeps the notice
// and then cancels. Cancelling is what lets the modal call return, because a refused save leaves
// the dialog running.
TEST_F(PasswordChangeTest, EachWrongEntryKeepsTheDialogOpenWithItsNotice) {
  // Rows that break two rules at once fix the order of the checks. The current password 123 is
  // both too short and wrong, and the empty confirmation is both too short and different, yet both
  // must give the length notice. The row with 56789 also needs the edits to let a fifth character
  // through: cut to 5678 it would be accepted.
  const struct {
    const char16_t* current;
    const char16_t* fresh;
    const char16_t* confirm;
    const char16_t* notice;
  } rows[] = {
      {u"123", u"5678", u"5678", u"비밀번호는\n4자여야 합니다."},
      {u"1234", u"56789", u"56789", u"비밀번호는\n4자여야 합니다."},
      {u"1234", u"5678", u"", u"비밀번호는\n4자여야 합니다."},
      {u"1234", u"5678", u"5679", u"새 비밀번호가\n일치하지 않습니다."},
      // A wrong current password is refused even with a confirmed new one.
      {u"4321", u"5678", u"5678", u"기존 비밀번호가\n일치 하지 않습니다."},
  };
  for (const auto& row : rows) {
    // Copying each char16_t into a char is enough here because the entries are plain ASCII digits.
    SCOPED_TRACE(
        std::string(row.current, row.current + std::char_traits<char16_t>::length(row.current)));
    // Four characters and the terminator fill the buffer exactly. The starting text shows whether
    // a refused save wrote anything into it.
    char fresh[5] = "none";
    std::u16string notice;
    bool still_open = false;
    // The first callable runs the modal dialog and supplies the result, while the second acts on
    // its window. Values needed after the dialog has gone are captured by reference and checked
    // below.
    const int result =
        RunWithPerson([&] { return RunPasswordChangeDialog("1234", fresh); },
                      [&] {
                        platform::TextRecorder recorder;
                        HWND dialog = dialogs_test::WaitForDialog(IDC_PWCHANGE_SAVE);
                        // GiveUp returns void, so it can be the operand of a return in a callable
                        // that otherwise returns nothing.
                        if (dialog == nullptr) return GiveUp();
                        pw::TypeText(dialog, IDC_PWCHANGE_CURRENT, row.current);
                        pw::TypeText(dialog, IDC_PWCHANGE_NEW, row.fresh);
                        pw::TypeText(dialog, IDC_PWCHANGE_CONFIRM, row.confirm);
                        // The click is passed as a callable so that the recorder is already in
                        // place when the notice is drawn.
                        notice = dialogs_test::NoticeAfter(
                            [&] { pw::ClickControl(dialog, IDC_PWCHANGE_SAVE); }, recorder);
                        // This has to be read before the cancel click below, which closes the
                        // dialog whatever the save did.
                        still_open = IsWindowVisible(dialog) != FALSE;
                        pw::ClickControl(dialog, IDCANCEL);
                      });
    EXPECT_EQ(dialogs_test::Squeeze(notice), dialogs_test::Squeeze(row.notice));
    EXPECT_TRUE(still_open);
    // IDCANCEL can only come from the closing click, so the save did not end the dialog by itself.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_STREQ(fresh, "none");
  }
}

// The letters in the second pass show that the new password is checked for its length and not for
// being digits.
TEST_F(PasswordChangeTest, AMatchingCurrentPasswordTakesTheNewOneOfAnyFourCharacters) {
  for (const char16_t* typed : {u"5678", u"abcd"}) {
    char fresh[5] = {};
    std::u16string notice;
    const int result =
        RunWithPerson([&] { return RunPasswordChangeDialog("1234", fresh); },
                      [&] {
                        platform::TextRecorder recorder;
                        HWND dialog = dialogs_test::WaitForDialog(IDC_PWCHANGE_SAVE);
                        if (dialog == nullptr) return GiveUp();
                        EXPECT_EQ(pw::WindowText(dialog), u"Softphone 설정창");
                        pw::TypeText(dialog, IDC_PWCHANGE_CURRENT, u"1234");
                        pw::TypeText(dialog, IDC_PWCHANGE_NEW, typed);
                        pw::TypeText(dialog, IDC_PWCHANGE_CONFIRM, typed);
                        // No closing click follows, unlike in the refused case: once the notice
                        // has been dealt with, the accepted save must end the dialog with IDOK by
                        // itself.
                        notice = dialogs_test::NoticeAfter(
                            [&] { pw::ClickControl(dialog, IDC_PWCHANGE_SAVE); }, recorder);
                      });
    EXPECT_EQ(result, IDOK);
    // The four characters are widened one by one and the terminator is left out, so the lengths
    // agree with the typed text.
    EXPECT_EQ(std::u16string(fresh, fresh + 4), std::u16string(typed));
    // Success also gives a notice. It tells the person that the change is applied only by the OK
    // button of the settings window; this dialog just hands the new password back.
    EXPECT_EQ(dialogs_test::Squeeze(notice),
              dialogs_test::Squeeze(
                  u"비밀번호 변경을 적용하기 위해서는 반드시 Softphone 설정 창의 [확인] 버튼을 "
                  u"클릭하시기 바랍니다."));
  }
}

TEST_F(PasswordChangeTest, TypedPasswordsAreNeverDrawnInTheClear) {
  char fresh[5] = {};
  std::vector<platform::TextRecord> drawn;
  RunWithPerson([&] { return RunPasswordChangeDialog("1234", fresh); },
                [&] {
                  platform::TextRecorder recorder;
                  HWND dialog = dialogs_test::WaitForDialog(IDC_PWCHANGE_SAVE);
                  if (dialog == nullptr) return GiveUp();
                  pw::TypeText(dialog, IDC_PWCHANGE_CURRENT, u"1234");
                  pw::TypeText(dialog, IDC_PWCHANGE_NEW, u"5678");
                  // Both edits must be painted again with their text in them while the recorder
                  // listens, otherwise the search below would have nothing relevant to look
                  // through.
                  EXPECT_TRUE(dialogs_test::RepaintAndWait(
                      recorder, dialog, {IDC_PWCHANGE_CURRENT, IDC_PWCHANGE_NEW}));
                  // The recorder is local to this callable, so its records are copied out before
                  // it goes.
                  drawn = recorder.Records();
                  pw::ClickControl(dialog, IDCANCEL);
                });
  // With no records the loop below would pass without checking anything.
  EXPECT_FALSE(drawn.empty());
  for (const platform::TextRecord& record : drawn) {
    EXPECT_EQ(record.text.find(u"1234"), std::u16string::npos);
    EXPECT_EQ(record.text.find(u"5678"), std::u16string::npos);
  }
}

class PasswordInputTest : public dialogs_test::DialogTest {};

TEST_F(PasswordInputTest, TakesAtMostFourCharactersOnOkAndNothingOnCancel) {
  // Both runs share this string: the cancelled one must leave it as it is, the confirmed one must
  // replace it.
  std::string entered = "untouched";
  int result = RunWithPerson([&] { return RunPasswordInputDialog(nullptr, &entered); },
                             [&] {
                               HWND dialog = dialogs_test::WaitForDialog(IDC_PWINPUT_PASSWORD);
                               if (dialog == nullptr) return GiveUp();
                               EXPECT_EQ(pw::WindowText(dialog), u"Softphone 확인창");
                               RECT where{};
                               GetWindowRect(dialog, &where);
                               EXPECT_EQ(where.left, 0);
                               EXPECT_EQ(where.top, 0);
                               // The right and bottom edges of a RECT lie just outside the window,
                               // so plain differences give its size.
                               EXPECT_EQ(where.right - where.left, 240);
                               EXPECT_EQ(where.bottom - where.top, 294);
                               // A complete four-character entry is typed before the cancel, so it
                               // is the cancel and not a short entry that keeps the string
                               // unchanged.
                               pw::TypeText(dialog, IDC_PWINPUT_PASSWORD, u"0a2b");
                               pw::ClickControl(dialog, IDCANCEL);
                             });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(entered, "untouched");
  result = RunWithPerson([&] { return RunPasswordInputDialog(nullptr, &entered); },
                         [&] {
                           HWND dialog = dialogs_test::WaitForDialog(IDC_PWINPUT_PASSWORD);
                           if (dialog == nullptr) return GiveUp();
                           // Six characters are typed and 1234 is expected back: this dialog drops
                           // the surplus silently, where the change dialog answers a long entry
                           // with a notice.
                           pw::TypeText(dialog, IDC_PWINPUT_PASSWORD, u"123456");
                           pw::ClickControl(dialog, IDOK);
                         });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(entered, "1234");
}

TEST_F(PasswordInputTest, ThePromptTheEditAndTheButtonsStandOneUnderTheOtherOnTheScreen) {
  platform::testing::Png shot;
  bool shot_taken = false;
  RECT prompt{}, edit{}, ok{}, cancel{}, window{};
  std::vector<platform::TextRecord> drawn;
  // The entry pointer may be null here because the person cancels and there is nothing to hand
  // back.
  RunWithPerson([&] { return RunPasswordInputDialog(nullptr, nullptr); },
                [&] {
                  platform::TextRecorder recorder;
                  HWND dialog = dialogs_test::WaitForDialog(IDC_PWINPUT_PASSWORD);
                  if (dialog == nullptr) return GiveUp();
                  // The snapshot and the records are taken only after the prompt and both buttons
                  // have been painted.
                  EXPECT_TRUE(dialogs_test::RepaintAndWait(recorder, dialog, {IDC_PWINPUT_PROMPT, IDOK, IDCANCEL}));
                  shot_taken = dialogs_test::Snapshot(dialog, ::testing::TempDir() + "password_input.png", &shot);
                  prompt = dialogs_test::ControlRect(dialog, IDC_PWINPUT_PROMPT);
                  edit = dialogs_test::ControlRect(dialog, IDC_PWINPUT_PASSWORD);
                  ok = dialogs_test::ControlRect(dialog, IDOK);
                  cancel = dialogs_test::ControlRect(dialog, IDCANCEL);
                  GetWindowRect(dialog, &window);
                  drawn = recorder.Records();
                  pw::ClickControl(dialog, IDCANCEL);
                });
  // If the dialog never appeared the rectangles are still all zero, so the test stops here before
  // comparing them.
  ASSERT_TRUE(shot_taken);
  const int width = window.right - window.left;
  for (const RECT& r : {prompt, edit, ok, cancel}) {
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, width);
    EXPECT_GT(r.right - r.left, 0);
  }
  // Prompt, then the edit, then the two buttons side by side.
  EXPECT_LE(prompt.bottom, edit.top);
  EXPECT_LE(edit.bottom, ok.top);
  EXPECT_EQ(ok.top, cancel.top);
  EXPECT_LE(ok.right, cancel.left);
  // The edit spans most of the screen's width; the buttons stand in its middle.
  EXPECT_GE(edit.right - edit.left, width * 3 / 4);
  // The margin left of OK must equal the margin right of Cancel within two pixels. In a window 240
  // wide with OK starting at 50, Cancel may end anywhere from 188 to 192.
  EXPECT_NEAR(ok.left, width - cancel.right, 2);
  bool prompt_drawn = false;
  for (const platform::TextRecord& record : drawn) {
    // The record must equal the entire prompt, so a prompt drawn in pieces over two lines does not
    // count.
    if (record.text == u"비밀번호를 입력해주십시오.") prompt_drawn = true;
  }
  EXPECT_TRUE(prompt_drawn) << "the whole prompt is drawn on one line";
}

// The keyset window's privacy check through a launcher that opens the input dialog.
class PasswordLauncher : public DialogLauncher {
 public:
  // The dialog's own result is passed on unchanged, which lets the caller tell a cancel from an
  // entry.
  int AskPassword(CSoftphoneDlg* window, std::string* entered) override {
    return RunPasswordInputDialog(window, entered);
  }
};

TEST_F(PasswordInputTest, TheKeysetWindowsPrivacyCheckRefusesAWrongPassword) {
  CSoftphoneDlg window;
  // The stored password is four numeric values, not the characters '1' to '4', so the check has to
  // convert before it compares it with the typed text.
  const BYTE digits[4] = {1, 2, 3, 4};
  std::memcpy(window.m_tagPhoneDB, digits, 4);
  PasswordLauncher launcher;
  window.SetDialogLauncher(&launcher);
  const struct {
    const char16_t* typed;  // null: cancelled
    // 0 means the password matched, 1 that it was wrong and 2 that the person cancelled. The short
    // entry 12 counts as wrong, not as a cancel.
    int result;
  } rows[] = {{u"1234", 0}, {u"1235", 1}, {u"12", 1}, {nullptr, 2}};
  for (const auto& row : rows) {
    const int result = RunWithPerson([&] { return window.CheckPrivacyPassword(); },
                                     [&] {
                                       HWND dialog =
                                           dialogs_test::WaitForDialog(IDC_PWINPUT_PASSWORD);
                                       if (dialog == nullptr) return GiveUp();
                                       if (row.typed == nullptr) {
                                         pw::ClickControl(dialog, IDCANCEL);
                                         // Leaving here keeps the null entry away from TypeText.
                                         return;
                                       }
                                       pw::TypeText(dialog, IDC_PWINPUT_PASSWORD, row.typed);
                                       pw::ClickControl(dialog, IDOK);
                                     });
    EXPECT_EQ(result, row.result);
  }
  // The launcher is declared after the window and so is destroyed first; clearing the pointer
  // keeps the window from holding a dangling one while it is destroyed.
  window.SetDialogLauncher(nullptr);
}

}  // namespace
