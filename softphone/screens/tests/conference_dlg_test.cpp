// The conference dialog: the group list, set-up mode and calling the ticked
// numbers, the refusals, the running conference in the master's and a party's
// view, the per-party buttons, the master hand-over, ending, the keys, and the
// keyset window's host that shows and hides it.
#include "softphone/screens/conference_dlg.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/menu.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/hardware_keys.h"
#include "softphone/client/service_helpers.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

// Stands in for the keyset window: records the conference messages it gets.
class Receiver : public CWnd {
 public:
  // One conference dial message. A null lparam is kept as has_set false with an empty set: the
  // dialog sends that when the conference is ended, and a set of numbers when it is to be called.
  struct Dial {
    bool has_set;
    std::vector<BYTE> set;
  };
  // One party button message: the zero-based party from wparam and the 50 status bytes sent with
  // it.
  struct Party {
    int party;
    std::vector<BYTE> block;
  };
  // Both lists grow for the whole test and are never cleared, so a test that opens two dialogs
  // counts the messages of both.
  std::vector<Dial> dials;
  std::vector<Party> parties;

 protected:
  // Copies the bytes while the message is being handled, because the sender's buffer need not
  // outlive the call. Other messages go on to CWnd, which the window needs for its normal life.
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_CONF_DIAL) {
      const BYTE* set = reinterpret_cast<const BYTE*>(lparam);
      // A set is 48 bytes, and numbers are packed into it in fields of 11 bytes, so the second one
      // starts at byte 11.
      dials.push_back({set != nullptr,
                       set != nullptr ? std::vector<BYTE>(set, set + 48) : std::vector<BYTE>()});
      return 1;
    }
    if (message == WM_CONF_PARTY) {
      const BYTE* block = reinterpret_cast<const BYTE*>(lparam);
      // The block has the layout that Status() builds: 2 leading bytes, 4 numbers of 11 bytes and
      // 4 state bytes, 50 in all. The message must carry such a block, as there is no null case
      // here.
      parties.push_back({static_cast<int>(wparam), std::vector<BYTE>(block, block + 50)});
      return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
  }
};

// Packs the expected digits with the function that also fills the test data, so a comparison
// covers the whole 11-byte field, including what follows the last digit.
std::vector<BYTE> Bcd(const char* digits) {
  std::vector<BYTE> out(11);
  StringToBcd(digits, out.data(), 11);
  return out;
}

class ConferenceDialogTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(
        receiver_.CreateEx(0, nullptr, u"keyset", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    // Each group takes 60 bytes: four 11-byte numbers (0 to 43) and a 16-byte name (44 to 59).
    // Group 1 thus starts at 60 and has its name at 104. Numbers left at 0xFF count as empty.
    std::memset(groups_, 0xFF, sizeof(groups_));
    const char* names[5] = {"Sales", "Support", "Board", "", "Night"};
    for (int g = 0; g < 5; ++g) {
      // The name is zeroed first because the copy below leaves out the terminator. "Sales" fills 5
      // bytes and 11 zeros follow; the empty name of group 3 is all zeros and still gets its row.
      std::memset(groups_ + g * 60 + 44, 0, 16);
      std::memcpy(groups_ + g * 60 + 44, names[g], std::strlen(names[g]));
    }
    // Group 1: three numbers and an empty fourth.
    StringToBcd("1001", groups_ + 60, 11);
    // Second number of group 1, bytes 71 to 81. The fourth, bytes 93 to 103, keeps its 0xFF and
    // must show as empty text.
    StringToBcd("01012345678", groups_ + 60 + 11, 11);
    StringToBcd("2002", groups_ + 60 + 22, 11);
    // Read before any dialog exists, so that the tests check the change in the hold count and not
    // an absolute value.
    keys_before_ = HardwareKeyHolds();
  }
  void TearDown() override {
    receiver_.DestroyWindow();
    DialogTest::TearDown();
  }

  // A dialog in set-up mode, shown, sending to the receiver.
  void OpenSetUp(CConferenceDlg* dialog) {
    // The dialog reads groups_ in place: a test later changes the array and only calls
    // FillGroupList. The array must therefore live as long as the dialog uses it.
    dialog->SetMainWindow(receiver_.m_hWnd);
    dialog->SetGroupData(groups_);
    ASSERT_TRUE(dialog->Create(IDD_CONFERENCE));
    // State 0 is set-up mode. It is chosen before the dialog is shown, so the controls of that
    // mode are in place when it appears.
    dialog->SetConfState(0);
    dialog->ShowInFront();
  }

  // Builds a status block: byte 0 is the view (0 master, 1 party), the numbers start at 2, 13, 24
  // and 35, and the states are bytes 46 to 49. A null number leaves its field at 0xFF, which means
  // empty.
  static ConfStatusRecord Status(BYTE view, const char* const numbers[4], const BYTE states[4]) {
    ConfStatusRecord status;
    std::memset(status.bytes, 0xFF, sizeof(status.bytes));
    status.bytes[0] = view;
    for (int i = 0; i < 4; ++i) {
      if (numbers[i] != nullptr) StringToBcd(numbers[i], status.bytes + 2 + i * 11, 11);
      status.bytes[46 + i] = states[i];
    }
    return status;
  }

  // Drives the dialog from a second thread while this thread serves it.
  void WithPerson(const std::function<void()>& person) {
    RunWithPerson([] { return 0; }, person);
  }

  Receiver receiver_;
  BYTE groups_[300];
  int keys_before_ = 0;
};

TEST_F(ConferenceDialogTest, GroupListShowsTheFiveNamesAndAChosenGroupsNumbers) {
  CConferenceDlg dialog;
  OpenSetUp(&dialog);
  HWND hwnd = dialog.m_hWnd;
  ASSERT_EQ(pw::RowCount(hwnd, IDC_CONF_GROUP), 5);
  EXPECT_EQ(pw::RowText(hwnd, IDC_CONF_GROUP, 0), u"Sales");
  EXPECT_EQ(pw::RowText(hwnd, IDC_CONF_GROUP, 4), u"Night");
  // Filling the list picks no group by itself; the number fields follow only once a row is chosen.
  EXPECT_EQ(pw::SelectedRow(hwnd, IDC_CONF_GROUP), -1);
  pw::SelectRow(hwnd, IDC_CONF_GROUP, 1);
  EXPECT_EQ(dialog.GroupIndex(), 1);
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_NUMBER1), u"1001");
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_NUMBER2), u"01012345678");
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_NUMBER3), u"2002");
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_NUMBER4), u"");
  // New groups from the telephone system: the list is refilled, the group stays.
  std::memcpy(groups_ + 60 + 44, "Service\0", 8);
  // The dialog does not notice a change in the array, so the refill is asked for. It has to put
  // the selection back on row 1 after rebuilding the rows.
  dialog.FillGroupList();
  EXPECT_EQ(pw::RowText(hwnd, IDC_CONF_GROUP, 1), u"Service");
  EXPECT_EQ(pw::SelectedRow(hwnd, IDC_CONF_GROUP), 1);
  // Set-up mode: select boxes and call-all, no party buttons, no hand-over.
  EXPECT_TRUE(pw::IsShown(hwnd, IDC_CONF_SELECT1));
  EXPECT_TRUE(pw::IsShown(hwnd, IDC_CONF_CALL_ALL));
  EXPECT_FALSE(pw::IsShown(hwnd, IDC_CONF_PARTY1));
  EXPECT_FALSE(pw::IsShown(hwnd, IDC_CONF_HAND_OVER));
  dialog.DestroyWindow();
}

TEST_F(ConferenceDialogTest, CallAllPacksTheTickedNumbersInOrderAndHides) {
  CConferenceDlg dialog;
  OpenSetUp(&dialog);
  HWND hwnd = dialog.m_hWnd;
  EXPECT_EQ(HardwareKeyHolds(), keys_before_ + 1) << "a shown dialog holds the keys";
  // Number 1 is typed but never ticked, so 111 must not turn up in the set.
  pw::TypeText(hwnd, IDC_CONF_NUMBER1, u"111");
  pw::TypeText(hwnd, IDC_CONF_NUMBER2, u"2002");
  pw::TypeText(hwnd, IDC_CONF_NUMBER4, u"01099998888");
  // The boxes are ticked after typing, because ticking a box beside an empty number is refused and
  // the box cleared.
  pw::ClickControl(hwnd, IDC_CONF_SELECT2);
  pw::ClickControl(hwnd, IDC_CONF_SELECT4);
  pw::ClickControl(hwnd, IDC_CONF_CALL_ALL);
  ASSERT_EQ(receiver_.dials.size(), 1u);
  ASSERT_TRUE(receiver_.dials[0].has_set);
  const std::vector<BYTE>& set = receiver_.dials[0].set;
  // Ticked numbers close up without gaps: number 2 goes to bytes 0 to 10 and number 4 to bytes 11
  // to 21. Their positions in the dialog are not kept.
  EXPECT_EQ(std::vector<BYTE>(set.begin(), set.begin() + 11), Bcd("2002"));
  EXPECT_EQ(std::vector<BYTE>(set.begin() + 11, set.begin() + 22), Bcd("01099998888"));
  // Two numbers use 22 bytes; the other 26 must be 0xFF, so that unused fields read as empty.
  for (int i = 22; i < 48; ++i) EXPECT_EQ(set[static_cast<size_t>(i)], 0xFF) << i;
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(HardwareKeyHolds(), keys_before_) << "a hidden dialog gives the keys back";
  dialog.DestroyWindow();
}

TEST_F(ConferenceDialogTest, ConferenceWithoutNumbersIsRefusedWithItsNotice) {
  // The first row ticks nothing and is asked to select an item. The second ticks a filled number
  // and then empties it, which is the way to reach call-all with a ticked empty number, and is
  // asked for the number.
  const struct {
    const char16_t* typed;  // text of number 1 when ticked
    bool tick;
    bool empty_after_tick;
    const char16_t* notice;
  } rows[] = {
      {u"", false, false, u"항목을 선택해 주세요"},
      {u"1001", true, true, u"번호를 눌러주세요."},
  };
  for (const auto& row : rows) {
    CConferenceDlg dialog;
    OpenSetUp(&dialog);
    HWND hwnd = dialog.m_hWnd;
    std::u16string notice;
    WithPerson([&] {
      // The recorder must exist before the click, since the notice is read from the text drawn
      // while it is recording.
      platform::TextRecorder recorder;
      pw::TypeText(hwnd, IDC_CONF_NUMBER1, row.typed);
      if (row.tick) pw::ClickControl(hwnd, IDC_CONF_SELECT1);
      if (row.empty_after_tick) pw::TypeText(hwnd, IDC_CONF_NUMBER1, u"");
      notice =
          dialogs_test::NoticeAfter([&] { pw::ClickControl(hwnd, IDC_CONF_CALL_ALL); }, recorder);
    });
    EXPECT_EQ(dialogs_test::Squeeze(notice), dialogs_test::Squeeze(row.notice));
    // A refusal sends nothing and leaves the dialog open, so the person can correct the entry and
    // try again.
    EXPECT_TRUE(receiver_.dials.empty());
    EXPECT_TRUE(IsWindowVisible(hwnd));
    dialog.DestroyWindow();
  }
}

TEST_F(ConferenceDialogTest, TickingAnEmptyNumberAsksForItAndClearsTheBox) {
  CConferenceDlg dialog;
  OpenSetUp(&dialog);
  HWND hwnd = dialog.m_hWnd;
  std::u16string notice;
  WithPerson([&] {
    platform::TextRecorder recorder;
    notice = dialogs_test::NoticeAfter([&] { pw::ClickControl(hwnd, IDC_CONF_SELECT3); }, recorder);
  });
  EXPECT_EQ(dialogs_test::Squeeze(notice), dialogs_test::Squeeze(u"전화번호를 입력하세요"));
  // The tick is taken back after the notice, so a box does not stay ticked beside a number that
  // was empty when it was clicked.
  EXPECT_FALSE(pw::IsChecked(hwnd, IDC_CONF_SELECT3));
  dialog.DestroyWindow();
}

TEST_F(ConferenceDialogTest, MasterViewLabelsEachPartyByItsState) {
  CConferenceDlg dialog;
  dialog.SetMainWindow(receiver_.m_hWnd);
  ASSERT_TRUE(dialog.Create(IDD_CONFERENCE));
  const char* const numbers[4] = {"1001", "1002", "1003", nullptr};
  // State 1 gives the hang-up label and state 3 the delete label. States 2 and 0 both give the
  // call label, with or without a number.
  const BYTE states[4] = {1, 3, 2, 0};
  dialog.SetConfStatus(Status(0, numbers, states));
  dialog.ShowInFront();
  HWND hwnd = dialog.m_hWnd;
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_PARTY1), u"끊기");
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_PARTY2), u"삭제");
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_PARTY3), u"발신");
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_PARTY4), u"발신");
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_NUMBER2), u"1002");
  // The select boxes are hidden in this view but still follow the status: party 1 with state 1 is
  // ticked, and party 4 with state 0 and no number is not.
  EXPECT_TRUE(pw::IsChecked(hwnd, IDC_CONF_SELECT1));
  EXPECT_FALSE(pw::IsChecked(hwnd, IDC_CONF_SELECT4));
  EXPECT_FALSE(pw::IsShown(hwnd, IDC_CONF_SELECT1));
  EXPECT_FALSE(pw::IsShown(hwnd, IDC_CONF_CALL_ALL));
  EXPECT_TRUE(pw::IsShown(hwnd, IDC_CONF_PARTY1));
  // Opened by the status without set-up: the hand-over is offered.
  EXPECT_TRUE(pw::IsShown(hwnd, IDC_CONF_HAND_OVER));

  // What a person sees: the party labels and a blue title.
  platform::TextRecorder recorder;
  // The recorder holds only what is drawn after it was made, so the dialog and each child are
  // invalidated to force a full repaint.
  InvalidateRect(hwnd, nullptr, TRUE);
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    InvalidateRect(child, nullptr, TRUE);
  }
  // Waiting messages are handled first; UpdateWindow then paints at once whatever is still
  // invalid, so the records are complete when they are read.
  pw::Flush(GetCurrentThreadId());
  UpdateWindow(hwnd);
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    UpdateWindow(child);
  }
  // The texts of both buttons are joined and searched, so drawing a label more than once or in
  // another order does not matter.
  std::u16string labels;
  for (const platform::TextRecord& record : recorder.Records()) {
    if (record.hwnd == GetDlgItem(hwnd, IDC_CONF_PARTY1) ||
        record.hwnd == GetDlgItem(hwnd, IDC_CONF_PARTY2)) {
      labels += record.text;
    }
  }
  EXPECT_NE(labels.find(u"끊기"), std::u16string::npos);
  EXPECT_NE(labels.find(u"삭제"), std::u16string::npos);
  platform::testing::Png shot;
  ASSERT_TRUE(dialogs_test::Snapshot(hwnd, root_.path() + "/conference.png", &shot));
  EXPECT_GT(dialogs_test::BluePixels(shot, dialogs_test::ControlRect(hwnd, IDC_TITLE)), 0);

  // Set-up mode afterwards hides the party buttons and the hand-over.
  dialog.SetConfState(0);
  EXPECT_FALSE(pw::IsShown(hwnd, IDC_CONF_PARTY1));
  EXPECT_FALSE(pw::IsShown(hwnd, IDC_CONF_HAND_OVER));
  EXPECT_TRUE(pw::IsShown(hwnd, IDC_CONF_SELECT1));
  // Party 1 was ticked by the status above; going back to set-up mode must clear that tick as well
  // as change which controls show.
  EXPECT_FALSE(pw::IsChecked(hwnd, IDC_CONF_SELECT1));
  dialog.DestroyWindow();
}

TEST_F(ConferenceDialogTest, PartyViewShowsTheNumbersWithoutPartyButtons) {
  CConferenceDlg dialog;
  ASSERT_TRUE(dialog.Create(IDD_CONFERENCE));
  const char* const numbers[4] = {"3001", "3002", nullptr, nullptr};
  // State 1 would give a hang-up button in the master's view. Here the view byte is 1, so the
  // party buttons stay hidden whatever the states are.
  const BYTE states[4] = {1, 1, 0, 0};
  dialog.SetConfStatus(Status(1, numbers, states));
  HWND hwnd = dialog.m_hWnd;
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_NUMBER1), u"3001");
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_NUMBER2), u"3002");
  EXPECT_EQ(pw::ControlText(hwnd, IDC_CONF_NUMBER3), u"");
  for (int id : {IDC_CONF_PARTY1, IDC_CONF_PARTY2, IDC_CONF_PARTY3, IDC_CONF_PARTY4}) {
    EXPECT_FALSE(pw::IsShown(hwnd, id));
  }
  dialog.DestroyWindow();
}

TEST_F(ConferenceDialogTest, PartyButtonsTakeATypedNumberOnlyForPartiesNotInTheCall) {
  CConferenceDlg dialog;
  dialog.SetMainWindow(receiver_.m_hWnd);
  ASSERT_TRUE(dialog.Create(IDD_CONFERENCE));
  const char* const numbers[4] = {"1001", nullptr, nullptr, nullptr};
  // Party 1 is in the call (state 1) and party 2 is not (state 2). Both get a typed number below,
  // and only the second may replace what the status holds.
  const BYTE states[4] = {1, 2, 0, 0};
  dialog.SetConfStatus(Status(0, numbers, states));
  HWND hwnd = dialog.m_hWnd;
  pw::TypeText(hwnd, IDC_CONF_NUMBER1, u"9999");
  pw::ClickControl(hwnd, IDC_CONF_PARTY1);
  pw::TypeText(hwnd, IDC_CONF_NUMBER2, u"0212345678");
  pw::ClickControl(hwnd, IDC_CONF_PARTY2);
  // Messages still in the queue are handled before the receiver's list is counted.
  pw::Flush(GetCurrentThreadId());
  ASSERT_EQ(receiver_.parties.size(), 2u);
  EXPECT_EQ(receiver_.parties[0].party, 0);
  EXPECT_EQ(receiver_.parties[1].party, 1);
  // Party 1 talks (state 1): its number stays as the system sent it.
  const std::vector<BYTE>& block = receiver_.parties[1].block;
  EXPECT_EQ(std::vector<BYTE>(block.begin() + 2, block.begin() + 13), Bcd("1001"));
  // Party 2's number is at bytes 13 to 23. It was empty in the status, so these digits can only
  // come from the typed text.
  EXPECT_EQ(std::vector<BYTE>(block.begin() + 13, block.begin() + 24), Bcd("0212345678"));
  // Byte 47 is 46 + 1, the state of party 2. Pressing the button sends the state as received and
  // does not change it.
  EXPECT_EQ(block[47], 2);
  dialog.DestroyWindow();
}

TEST_F(ConferenceDialogTest, HandOverListsPartiesUpToTheFirstEmptyNumber) {
  CConferenceDlg dialog;
  std::vector<BYTE> handed;
  // The handler gets a pointer to an 11-byte packed number and copies it, so the check after the
  // click does not depend on the dialog's buffer.
  dialog.SetHandOver([&](const BYTE* number) { handed.assign(number, number + 11); });
  ASSERT_TRUE(dialog.Create(IDD_CONFERENCE));
  // The gap at the second number ends the list: 1003 is in the call with state 1 but is not
  // offered, leaving one menu item.
  const char* const numbers[4] = {"1001", nullptr, "1003", nullptr};
  const BYTE states[4] = {1, 0, 1, 0};
  dialog.SetConfStatus(Status(0, numbers, states));
  platform::PopupMenuScript menus;
  // The choice is queued before the click, because the menu opens and is answered while the click
  // is being handled.
  menus.PushChoice(CConferenceDlg::kHandOverFirst);
  pw::ClickControl(dialog.m_hWnd, IDC_CONF_HAND_OVER);
  const std::vector<platform::TrackedMenu> tracked = menus.Tracked();
  ASSERT_EQ(tracked.size(), 1u);
  ASSERT_EQ(tracked[0].items.size(), 1u);
  EXPECT_EQ(tracked[0].items[0].id, CConferenceDlg::kHandOverFirst);
  EXPECT_EQ(tracked[0].items[0].text, u"1001");
  EXPECT_EQ(handed, Bcd("1001"));
  dialog.DestroyWindow();
}

TEST_F(ConferenceDialogTest, EndingTheConferenceTellsTheWindowAndDestroysTheDialog) {
  CConferenceDlg dialog;
  OpenSetUp(&dialog);
  pw::ClickControl(dialog.m_hWnd, IDC_CONF_END);
  ASSERT_EQ(receiver_.dials.size(), 1u);
  // The end goes out as a dial message without a set, which sets it apart from calling numbers.
  EXPECT_FALSE(receiver_.dials[0].has_set);
  // Ending destroys the window itself, so this test has no DestroyWindow call, and the key hold
  // must already be given back.
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_EQ(HardwareKeyHolds(), keys_before_);
}

TEST_F(ConferenceDialogTest, OkAsksBeforeEndingTheConference) {
  for (int answer : {IDCANCEL, IDOK}) {
    CConferenceDlg dialog;
    OpenSetUp(&dialog);
    // The answer must be waiting before the command is sent, as the question is asked while IDOK
    // is handled.
    boxes_.PushAnswer(answer);
    pw::SendCommand(dialog.m_hWnd, IDOK);
    EXPECT_EQ(dialog.m_hWnd == nullptr, answer == IDOK);
    // After Cancel the window is still there and has to be destroyed here; after OK the dialog has
    // done it.
    if (dialog.m_hWnd != nullptr) dialog.DestroyWindow();
  }
  const std::vector<platform::MessageBoxRecord> asked = boxes_.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, u"회의를 종료하시겠습니까?");
  EXPECT_EQ(asked[0].caption, u"Softphone 알림창");
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
  // Two questions but one message: the cancelled round sent nothing to the window.
  ASSERT_EQ(receiver_.dials.size(), 1u);
  EXPECT_FALSE(receiver_.dials[0].has_set);
}

TEST_F(ConferenceDialogTest, EnterCallsAllAndTheEndKeyEndsTheConference) {
  {
    CConferenceDlg dialog;
    OpenSetUp(&dialog);
    HWND hwnd = dialog.m_hWnd;
    pw::TypeText(hwnd, IDC_CONF_NUMBER1, u"1001");
    pw::ClickControl(hwnd, IDC_CONF_SELECT1);
    // The key is pressed from the second thread while this one handles messages, so it takes the
    // dialog's keyboard path and not a direct command.
    WithPerson([&] { pw::TapKey(VK_RETURN); });
    ASSERT_EQ(receiver_.dials.size(), 1u);
    EXPECT_TRUE(receiver_.dials[0].has_set);
    // Calling the numbers only hides the dialog, so its window still has to be destroyed, unlike
    // after the end key below.
    dialog.DestroyWindow();
  }
  {
    CConferenceDlg dialog;
    OpenSetUp(&dialog);
    WithPerson([&] { pw::TapKey(VK_F4); });
    // The receiver still holds the dial from the Enter block, so the end is the second entry, at
    // index 1.
    ASSERT_EQ(receiver_.dials.size(), 2u);
    EXPECT_FALSE(receiver_.dials[1].has_set);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
  }
}

TEST_F(ConferenceDialogTest, HostCreatesOnceShowsHidesAndReopensAfterTheEnd) {
  CSoftphoneDlg window;
  // The window object is never created on screen; the host only needs its group and status
  // members, which the test fills directly.
  std::memcpy(window.m_tagConfGroup, groups_, sizeof(groups_));
  ConferenceDialogHost host;
  host.SetMainWindow(receiver_.m_hWnd);
  EXPECT_FALSE(host.IsOpen());
  EXPECT_FALSE(host.Show(&window, true)) << "during a call only an open dialog shows";
  ASSERT_TRUE(host.Show(&window, false));
  CConferenceDlg* dialog = host.Dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(host.IsOpen());
  EXPECT_TRUE(IsWindowVisible(dialog->m_hWnd));
  EXPECT_EQ(pw::RowText(dialog->m_hWnd, IDC_CONF_GROUP, 2), u"Board");
  EXPECT_EQ(HardwareKeyHolds(), keys_before_ + 1);
  // Close hides the dialog and keeps its window: IsOpen stays true, the state becomes 4 and the
  // keys are given back.
  host.Close();
  EXPECT_TRUE(host.IsOpen());
  EXPECT_FALSE(IsWindowVisible(dialog->m_hWnd));
  EXPECT_EQ(dialog->GetConfState(), 4);
  EXPECT_EQ(HardwareKeyHolds(), keys_before_);
  // The same call with true failed earlier, when no dialog existed; with a hidden one it succeeds
  // and shows it again.
  EXPECT_TRUE(host.Show(&window, true));
  EXPECT_TRUE(IsWindowVisible(dialog->m_hWnd));
  // A status from the system shows it, here in the master's view.
  window.m_byConfStatus[0] = 0;
  StringToBcd("1001", window.m_byConfStatus + 2, 11);
  // State of party 1, at byte 46. With the master's view in byte 0 it must give the hang-up label
  // once the host passes the status on.
  window.m_byConfStatus[46] = 1;
  host.OnConferenceStatus(&window);
  EXPECT_EQ(pw::ControlText(dialog->m_hWnd, IDC_CONF_PARTY1), u"끊기");
  pw::ClickControl(dialog->m_hWnd, IDC_CONF_END);
  EXPECT_FALSE(host.IsOpen());
  EXPECT_EQ(HardwareKeyHolds(), keys_before_);
  // The next conference command creates the window again, in set-up mode.
  ASSERT_TRUE(host.Show(&window, false));
  // The host keeps one dialog object and creates only its window anew, so the pointer taken before
  // the end is still the right one.
  EXPECT_EQ(host.Dialog(), dialog);
  EXPECT_TRUE(pw::IsShown(dialog->m_hWnd, IDC_CONF_CALL_ALL));
}

}  // namespace
