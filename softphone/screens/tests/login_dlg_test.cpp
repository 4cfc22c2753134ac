// The login dialog driven as a person does: the three texts it is given, the
// masked password and blue title on the screen, edits bounded by their fields,
// OK writing back and cancel changing nothing.
#include "softphone/screens/login_dlg.h"

#include <vector>

#include "resources/havrin/resource_ids.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

// Runs the modal login dialog on the test's thread through RunWithPerson while a lambda on a
// second thread types, taps and reads the screen. The fixture holds the LoginDialogValues that
// each run receives by pointer, refilled with the same three texts before every test. A test
// checks control texts while the dialog is open, then the run's result and values_ once
// RunWithPerson has joined the second thread, so the two threads never touch the values at once.
// When the dialog does not appear, the lambda calls GiveUp, and the result check fails instead of
// the test hanging.
class LoginDialogTest : public dialogs_test::DialogTest {
 protected:
  // The base SetUp must run, since it loads the resource library and makes it the source of the
  // dialog's resources.
  void SetUp() override {
    DialogTest::SetUp();
    values_.address = "10.0.0.5";
    values_.station = "1001";
    values_.password = "1234";
  }
  LoginDialogValues values_;
};

// Compares two views of the password: the edit control still holds the plain text, while the
// recorded drawing must not contain it. The picture, title rectangle and text records are gathered
// in the person's lambda but judged after the run.
TEST_F(LoginDialogTest, ShowsTheTextsWithThePasswordMaskedAndOkWritesTheEditsBack) {
  platform::testing::Png shot;
  bool shot_taken = false;
  RECT title{};
  std::vector<platform::TextRecord> drawn;
  const int result = RunWithPerson(
      [&] { return RunLoginDialog(nullptr, &values_); },
      [&] {
        platform::TextRecorder recorder;
        HWND dialog = dialogs_test::WaitForDialog(IDC_LOGIN_ADDRESS);
        if (dialog == nullptr) return GiveUp();
        EXPECT_EQ(pw::WindowText(dialog), u"Softphone 설정창");
        EXPECT_EQ(pw::ControlText(dialog, IDC_LOGIN_ADDRESS), u"10.0.0.5");
        EXPECT_EQ(pw::ControlText(dialog, IDC_LOGIN_STATION), u"1001");
        EXPECT_EQ(pw::ControlText(dialog, IDC_LOGIN_PASSWORD), u"1234");
        // The recorder belongs to this lambda and may have missed the first paint, so a full
        // repaint is forced; it also has to finish before the snapshot reads the pixels.
        EXPECT_TRUE(dialogs_test::RepaintAndWait(
            recorder, dialog, {IDC_TITLE, IDC_LOGIN_ADDRESS, IDC_LOGIN_PASSWORD}));
        shot_taken = dialogs_test::Snapshot(dialog, root_.path() + "/login.png", &shot);
        // Measured while the dialog is open, because its controls are gone after OK.
        title = dialogs_test::ControlRect(dialog, IDC_TITLE);
        // Copied out before any typing, so the records show only the starting texts and outlive
        // the recorder.
        drawn = recorder.Records();
        pw::TypeText(dialog, IDC_LOGIN_ADDRESS, u"192.168.1.20");
        pw::TypeText(dialog, IDC_LOGIN_STATION, u"5069873");
        pw::TypeText(dialog, IDC_LOGIN_PASSWORD, u"9876");
        pw::ClickControl(dialog, IDOK);
      });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(values_.address, "192.168.1.20");
  EXPECT_EQ(values_.station, "5069873");
  EXPECT_EQ(values_.password, "9876");
  ASSERT_TRUE(shot_taken);
  EXPECT_GT(dialogs_test::BluePixels(shot, title), 0) << "the title line is drawn in blue";
  bool address_drawn = false;
  for (const platform::TextRecord& record : drawn) {
    EXPECT_EQ(record.text.find(u"1234"), std::u16string::npos)
        << "the password is drawn in the clear";
    // Without this the loop above would also pass on an empty list of records.
    if (record.text == u"10.0.0.5") address_drawn = true;
  }
  EXPECT_TRUE(address_drawn);
}

TEST_F(LoginDialogTest, TheFieldsAreFilledAndCorrectedFromTheKeyboard) {
  const int result = RunWithPerson(
      [&] { return RunLoginDialog(nullptr, &values_); },
      [&] {
        HWND dialog = dialogs_test::WaitForDialog(IDC_LOGIN_ADDRESS);
        if (dialog == nullptr) return GiveUp();
        // The address: a tap right of its text puts the caret at the end; a wrong
        // digit typed and taken back; the first digit replaced from Home.
        RECT address{};
        GetWindowRect(GetDlgItem(dialog, IDC_LOGIN_ADDRESS), &address);
        pw::Tap(POINT{address.right - 3, (address.top + address.bottom) / 2});
        for (UINT key : {UINT{'7'}, UINT{VK_BACK}, UINT{'1'}, UINT{VK_HOME}, UINT{VK_DELETE}, UINT{'2'}, UINT{VK_END},
                         UINT{'9'}}) {
          pw::TapKey(key);
        }
        // The station: cleared with Backspace from the end, then typed anew.
        RECT station{};
        GetWindowRect(GetDlgItem(dialog, IDC_LOGIN_STATION), &station);
        pw::Tap(POINT{station.right - 3, (station.top + station.bottom) / 2});
        for (int i = 0; i < 4; ++i) pw::TapKey(VK_BACK);
        // "2003" with the caret moved two places left stands at "20|03"; Delete takes the digit
        // after it, leaving "203".
        for (UINT key : {UINT{'2'}, UINT{'0'}, UINT{'0'}, UINT{'3'}, UINT{VK_LEFT}, UINT{VK_LEFT}, UINT{VK_DELETE}}) {
          pw::TapKey(key);
        }
        EXPECT_EQ(pw::ControlText(dialog, IDC_LOGIN_ADDRESS), u"20.0.0.519");
        EXPECT_EQ(pw::ControlText(dialog, IDC_LOGIN_STATION), u"203");
        pw::ClickControl(dialog, IDOK);
      });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(values_.address, "20.0.0.519");
  EXPECT_EQ(values_.station, "203");
}

TEST_F(LoginDialogTest, CancelLeavesTheTextsAsTheyWere) {
  const int result = RunWithPerson([&] { return RunLoginDialog(nullptr, &values_); },
                                   [&] {
                                     HWND dialog = dialogs_test::WaitForDialog(IDC_LOGIN_ADDRESS);
                                     if (dialog == nullptr) return GiveUp();
                                     pw::TypeText(dialog, IDC_LOGIN_ADDRESS, u"1.2.3.4");
                                     pw::TypeText(dialog, IDC_LOGIN_PASSWORD, u"0000");
                                     pw::ClickControl(dialog, IDCANCEL);
                                   });
  // Tells a real cancel from a person who gave up, where the run ends with -1.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(values_.address, "10.0.0.5");
  EXPECT_EQ(values_.station, "1001");
  EXPECT_EQ(values_.password, "1234");
}

TEST_F(LoginDialogTest, EditsTakeNoMoreThanTheirFieldsHold) {
  const int result =
      RunWithPerson([&] { return RunLoginDialog(nullptr, &values_); },
                    [&] {
                      HWND dialog = dialogs_test::WaitForDialog(IDC_LOGIN_ADDRESS);
                      if (dialog == nullptr) return GiveUp();
                      // 27 characters are typed and the first 23 stay, which cuts off ".777".
                      pw::TypeText(dialog, IDC_LOGIN_ADDRESS, u"111.222.333.444.555.666.777");
                      // Four BCD bytes keep eight digits: a ninth is refused, not dropped later.
                      pw::TypeText(dialog, IDC_LOGIN_STATION, u"123456789012");
                      pw::TypeText(dialog, IDC_LOGIN_PASSWORD, u"123456");
                      // Read before OK, so the limit is shown to act in the edit itself and not in
                      // the writing back.
                      EXPECT_EQ(pw::ControlText(dialog, IDC_LOGIN_STATION), u"12345678");
                      pw::ClickControl(dialog, IDOK);
                    });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(values_.address, "111.222.333.444.555.666");
  EXPECT_EQ(values_.address.size(), 23u);
  EXPECT_EQ(values_.station, "12345678");
  EXPECT_EQ(values_.password, "1234");
}

}  // namespace
