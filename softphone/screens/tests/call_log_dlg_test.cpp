// The call history and the recent calls as a person uses them: what the list
// shows (rendered to PNG), the filter, deleting, dialling and the contacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/text_recorder.h"
#include "platform/window/menu.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/screens/call_log_dlg.h"
#include "softphone/screens/tests/call_log_msg_test_support.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using dialogs_test::DialogThread;
using log_test::FolderOf;
using dialogs_test::WaitForDialog;
namespace pw = platform::window;

// Runs the call log dialog on a thread of its own and drives it from the test thread with
// commands, keys and taps, checking rows, drawn pixels, notices and the store. Calls are built by
// encoding fields to bytes and reading those bytes back, so the store holds records in their file
// form. A test fills the store, opens the dialog, acts on it, ends it, and then joins the thread
// before reading what the dialog returned. Stores opened afresh on the same folder show what
// reached the disk. Later tests use the real contacts in place of a table of names.
CallLogRecord Call(int kind, const std::string& number, BYTE call_type = 0, int seconds = 75) {
  CallLogFields fields;
  fields.kind = kind;
  fields.number = number;
  fields.duration_seconds = seconds;
  fields.date = SYSTEMTIME{2026, 12, 4, 17, 9, 30, 0, 0};
  fields.call_type = call_type;
  const CallLogBytes bytes = EncodeCallLogRecord(fields);
  CallLogRecord record;
  CallLogRecordFromFile(bytes.data(), &record);
  return record;
}

// Copies the numbers out in store order, oldest first, so back() is the newest call. The list in
// the dialog runs the other way.
std::vector<std::string> Numbers(CCallLogStore& store) {
  CallLogRecord* records = nullptr;
  const int count = store.GetRecords(&records);
  std::vector<std::string> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(records[i].Number());
  return numbers;
}

// What RunCallLogDialog handed back. The -1 values stand until the dialog's thread writes over
// them.
struct Outcome {
  int action = -1;
  std::string number;
  int call_type = -1;
};

// The base class's root_ is built before these members, so store_ can take its folder from it.
// services_ comes first, which has the recording services installed before the store and the
// dialog exist.
class CallLogDlgTest : public dialogs_test::DialogTest {
 protected:

  // Opens the dialog on its own thread and returns its window.
  HWND Open(bool recent_only) {
    // recent_only is captured by value because Open returns while the dialog is still running. The
    // lambda writes outcome_ on the dialog's thread, so the test reads it after the join in
    // Finish.
    thread_.Run([this, recent_only] {
      outcome_.action = RunCallLogDialog(nullptr, &store_, recent_only, &outcome_.number, &outcome_.call_type);
    });
    return WaitForDialog(thread_, kCallLogListControl);
  }
  // Call this once something has ended the dialog, such as a close command or a chosen row: the
  // join waits for RunCallLogDialog to return, and only then is outcome_ complete.
  Outcome Finish() {
    thread_.Join();
    return outcome_;
  }
  // Reads one column from top to bottom as the list shows it, so a single comparison checks both
  // the texts and the row order.
  std::vector<std::u16string> Column(HWND dialog, int column) {
    std::vector<std::u16string> texts;
    for (int row = 0; row < pw::RowCount(dialog, kCallLogListControl); ++row) {
      texts.push_back(pw::RowText(dialog, kCallLogListControl, row, column));
    }
    return texts;
  }

  // Its constructor installs it as the log screens' services and its destructor takes it out
  // again, so every test starts with empty counters and contacts.
  log_test::RecordingServices services_;
  CCallLogStore store_{FolderOf(root_)};
  DialogThread thread_;
  Outcome outcome_;
};

TEST_F(CallLogDlgTest, TheHistoryShowsEachCallNewestFirstWithItsContactAndIsDrawn) {
  // 75 seconds must show as 01:15. This number is not in the contacts table, so the lookup leaves
  // the name empty and answers kind 4, for which the type column stays blank.
  store_.Add(Call(kCallKindReceived, "0212345678", 2, 75));
  // 3599 seconds is 59 * 60 + 59, the last value below an hour, and shows as 59:59. Added second,
  // this call is the newer one and takes row 0.
  store_.Add(Call(kCallKindDialled, "01099998888", 255, 3599));
  // The spaces around the name are there on purpose: the name column must show it trimmed.
  services_.contacts["01099998888"] = {"  Kim Minsu ", 1};
  platform::TextRecorder recorder;
  HWND dialog = Open(false);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(pw::WindowText(dialog), u"Softphone 설정창");
  EXPECT_EQ(Column(dialog, kColPosition), (std::vector<std::u16string>{u"1", u"2"}));
  EXPECT_EQ(Column(dialog, kColNumber), (std::vector<std::u16string>{u"01099998888", u"0212345678"}));
  EXPECT_EQ(Column(dialog, kColName), (std::vector<std::u16string>{u"Kim Minsu", u""}));
  EXPECT_EQ(Column(dialog, kColType), (std::vector<std::u16string>{u"휴대폰", u""}));
  EXPECT_EQ(Column(dialog, kColDuration), (std::vector<std::u16string>{u"59:59", u"01:15"}));
  // The SYSTEMTIME in Call holds year, month, weekday, day, hour, minute: 12, 4, 17, 9, 30 is the
  // 17th of December at 09:30, and the 4 is the weekday.
  EXPECT_EQ(Column(dialog, kColDate), (std::vector<std::u16string>{u"12/17 09:30", u"12/17 09:30"}));
  EXPECT_EQ(Column(dialog, kColCallType), (std::vector<std::u16string>{u"255", u"2"}));
  EXPECT_EQ(pw::SelectedRow(dialog, kCallLogListControl), 0);
  // Both rows were looked up with the contacts opened once.
  EXPECT_EQ(services_.batches, 1);
  // One lookup for each of the two rows, both made between BeginLookups and EndLookups. A lookup
  // outside such a pair would count in finds_alone.
  EXPECT_EQ(services_.finds_in_batch, 2);
  EXPECT_EQ(services_.finds_alone, 0);

  thread_.Paint(dialog);
  const std::string png = ::testing::TempDir() + "call_log_history.png";
  ASSERT_TRUE(platform::SaveWindowPng(dialog, png));
  platform::testing::Png picture;
  ASSERT_TRUE(platform::testing::ReadPng(png, &picture));
  HWND list = GetDlgItem(dialog, kCallLogListControl);
  HWND title = GetDlgItem(dialog, kLogTitleControl);
  bool number_drawn = false;
  bool name_drawn = false;
  bool blue_title = false;
  for (const platform::TextRecord& record : recorder.Records()) {
    // The number whole, or its start ending in "..." where the column is narrower.
    const std::u16string number = u"01099998888";
    // Compares what stands before the dots with the start of the number. "0109999..." has 10
    // characters, so its first 7 must equal "0109999". The size test keeps a bare "..." from
    // passing as a shortened number.
    const bool shortened = record.text.size() > 3 && record.text.substr(record.text.size() - 3) == u"..." &&
                           number.compare(0, record.text.size() - 3, record.text, 0, record.text.size() - 3) == 0;
    if (record.hwnd == list && (record.text == number || shortened)) {
      number_drawn = true;
      // Text reaching past the right edge of its clip rectangle would lose digits with nothing to
      // show for it, and a wrong number could be read as a whole one.
      EXPECT_LE(record.box.right, record.clip_rect.right) << "the number is cut without a sign";
    }
    if (record.hwnd == list && record.text == u"Kim Minsu") name_drawn = true;
    if (record.hwnd == title) blue_title = record.colour == kLogTitleColour;
  }
  EXPECT_TRUE(number_drawn);
  EXPECT_TRUE(name_drawn);
  EXPECT_TRUE(blue_title);
  // The title's text pixels are blue on the picture.
  RECT dialog_rect{};
  RECT title_rect{};
  GetWindowRect(dialog, &dialog_rect);
  GetWindowRect(title, &title_rect);
  int blue_pixels = 0;
  for (int y = title_rect.top; y < title_rect.bottom; ++y) {
    for (int x = title_rect.left; x < title_rect.right; ++x) {
      // The rectangles are in screen coordinates while the picture begins at the dialog's own
      // corner, so the dialog's left and top are taken off.
      const COLORREF pixel = picture.At(x - dialog_rect.left, y - dialog_rect.top);
      // Blue must be strong and both other channels weak. White has a strong blue channel too, and
      // the red and green limits keep it out of the count.
      if (GetBValue(pixel) > 150 && GetRValue(pixel) < 100 && GetGValue(pixel) < 100) ++blue_pixels;
    }
  }
  EXPECT_GT(blue_pixels, 10);

  pw::SendCommand(dialog, kCmdCallLogClose);
  EXPECT_EQ(Finish().action, kCallLogNothing);
}

// The calls go in as missed, received, dialled, so the rows read dialled, received, missed from
// the top, the order of the kinds array below.
TEST_F(CallLogDlgTest, TheWholeHistoryTellsDialledReceivedAndMissedCallsApartByTheirImages) {
  store_.Add(Call(kCallKindMissed, "1003"));
  store_.Add(Call(kCallKindReceived, "1002"));
  store_.Add(Call(kCallKindDialled, "1001"));
  HWND dialog = Open(false);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Column(dialog, kColNumber), (std::vector<std::u16string>{u"1001", u"1002", u"1003"}));
  thread_.Paint(dialog);
  const std::string png = ::testing::TempDir() + "call_log_kinds.png";
  ASSERT_TRUE(platform::SaveWindowPng(dialog, png));
  platform::testing::Png picture;
  ASSERT_TRUE(platform::testing::ReadPng(png, &picture));
  RECT window{};
  RECT list{};
  GetWindowRect(dialog, &window);
  GetWindowRect(GetDlgItem(dialog, kCallLogListControl), &list);
  // Moves the list's rectangle from screen to picture coordinates, which is what RowShowsImage
  // expects.
  list = RECT{list.left - window.left, list.top - window.top, list.right - window.left, list.bottom - window.top};
  const int kinds[] = {kCallKindDialled, kCallKindReceived, kCallKindMissed};
  for (int row = 0; row < 3; ++row) {
    for (int kind : kinds) {
      // Each row is compared with all three images, nine checks in all. It must match its own and
      // fail the other two, so one image drawn for every kind cannot pass. The kind value doubles
      // as the image's index in the bitmap.
      EXPECT_EQ(log_test::RowShowsImage(picture, list, row, havrin::IDB_CALL_KINDS, kind), kind == kinds[row])
          << "row " << row << " image " << kind;
    }
  }
  pw::SendCommand(dialog, kCmdCallLogClose);
  EXPECT_EQ(Finish().action, kCallLogNothing);
}

TEST_F(CallLogDlgTest, TheMissedFilterKeepsPositionsAndDeletesTheRecordEachRowShows) {
  // Positions from the newest: 1..10; missed calls at positions 2, 5 and 9.
  for (int position = 10; position >= 1; --position) {
    const bool missed = position == 2 || position == 5 || position == 9;
    store_.Add(Call(missed ? kCallKindMissed : kCallKindDialled, "n" + std::to_string(position)));
  }
  HWND dialog = Open(false);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(pw::SelectRow(dialog, kCallLogFilterControl, 3));
  // Positions count through the whole history, not the filtered rows, so the gaps between the
  // missed calls stay visible.
  EXPECT_EQ(Column(dialog, kColPosition), (std::vector<std::u16string>{u"2", u"5", u"9"}));
  // Row 1 of the filtered list is n5. In the whole history row 1 would be n2, so deleting by bare
  // row number would take the wrong call.
  ASSERT_TRUE(pw::SelectRow(dialog, kCallLogListControl, 1));
  pw::SendCommand(dialog, kCmdCallLogDelete);
  EXPECT_EQ(Column(dialog, kColNumber), (std::vector<std::u16string>{u"n2", u"n9"}));
  // The older record's position follows the store.
  EXPECT_EQ(Column(dialog, kColPosition), (std::vector<std::u16string>{u"2", u"8"}));
  ASSERT_TRUE(pw::SelectRow(dialog, kCallLogListControl, 1));
  pw::SendCommand(dialog, kCmdCallLogDelete);
  EXPECT_EQ(Column(dialog, kColNumber), std::vector<std::u16string>{u"n2"});
  pw::SendCommand(dialog, kCmdCallLogClose);
  Finish();
  // Oldest first, with n5 and n9 gone and each dialled call still there.
  const std::vector<std::string> expected{"n10", "n8", "n7", "n6", "n4", "n3", "n2", "n1"};
  EXPECT_EQ(Numbers(store_), expected);
  // The test itself makes no call to Save, so a fresh store that agrees shows that the deletions
  // made in the dialog reached the file.
  CCallLogStore on_disk(FolderOf(root_));
  on_disk.Load();
  EXPECT_EQ(Numbers(on_disk), expected);
}

TEST_F(CallLogDlgTest, ACallStoredWhileEitherListIsOpenLeavesEveryRowOnItsOwnRecord) {
  for (const bool recent_only : {false, true}) {
    SCOPED_TRACE(recent_only ? "recent calls" : "call history");
    // A full dialled class: d1 (oldest) .. d30 (newest).
    store_.RemoveAll();
    for (int i = 1; i <= kCallLogClassLimit; ++i) store_.Add(Call(kCallKindDialled, "d" + std::to_string(i)));
    HWND dialog = Open(recent_only);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(pw::SelectRow(dialog, kCallLogListControl, 2));  // position 3: d28
    ASSERT_EQ(pw::RowText(dialog, kCallLogListControl, 2, kColNumber), u"d28");
    // A call ends: the class drops d1 and every record moves down a slot.
    thread_.Call([this] {
      CallLogFields fields;
      fields.kind = kCallKindDialled;
      fields.number = "new";
      static_cast<CallLogSink&>(store_).AddCallRecord(EncodeCallLogRecord(fields));
    });
    // Lets the dialog work through its waiting messages before the rows are read; the refill may
    // still be among them.
    pw::FlushWindow(dialog);
    // The list shows the new call on top and keeps d28 chosen.
    EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 0, kColNumber), u"new");
    // The rows are now new, d30, d29, d28, so the chosen call has moved from row 2 to row 3 and
    // the selection must move with it.
    EXPECT_EQ(pw::SelectedRow(dialog, kCallLogListControl), 3);
    pw::SendCommand(dialog, kCmdCallLogDelete);
    // d28 is gone and d27 moves up into row 3, which is position 4 counted from 1.
    EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 3, kColNumber), u"d27");
    EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 3, kColPosition), u"4");
    pw::SendCommand(dialog, kCmdCallLogClose);
    Finish();
    CCallLogStore on_disk(FolderOf(root_));
    on_disk.Load();
    const std::vector<std::string> numbers = Numbers(on_disk);
    // The full class lost d1 and gained "new", which left it at the limit. Deleting d28 makes it
    // one less.
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kCallLogClassLimit - 1));
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), "d28"), 0) << "the row's own record went";
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), "d29"), 1) << "its neighbour stays";
    EXPECT_EQ(numbers.back(), "new");
  }
}

// Four ways to choose a row end the dialog: three ask to dial at once, and Enter passes the number
// to the dial entry instead.
TEST_F(CallLogDlgTest, EveryWayOfChoosingHandsBackTheRowsNumberAndCallType) {
  struct Case {
    const char* what;
    int action;
  };
  const Case cases[] = {{"dial command", kCallLogDialNow}, {"double tap", kCallLogDialNow},
                        {"Talk key", kCallLogDialNow},      {"Enter", kCallLogToDialEntry}};
  store_.Add(Call(kCallKindMissed, "3001", 7));
  store_.Add(Call(kCallKindDialled, "3002", 9));
  // Missed calls lie on both sides of a dialled one, so filtered and unfiltered rows differ: row 1
  // is 3001 under the filter and 3002 without it. An index used against the wrong list would
  // return 3002 and call type 9.
  store_.Add(Call(kCallKindMissed, "3003", 11));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND dialog = Open(false);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(pw::SelectRow(dialog, kCallLogFilterControl, 3));  // missed: 3003, 3001
    const std::string what = c.what;
    if (what == "double tap") {
      // The last argument turns the selection into a double tap, which chooses the row by itself.
      // The other ways need a row selected first and then the command or key.
      ASSERT_TRUE(pw::SelectRow(dialog, kCallLogListControl, 1, true));
    } else {
      ASSERT_TRUE(pw::SelectRow(dialog, kCallLogListControl, 1));
      if (what == "dial command") pw::SendCommand(dialog, kCmdCallLogDial);
      if (what == "Talk key") pw::TapKey(VK_F3);
      if (what == "Enter") pw::TapKey(VK_RETURN);
    }
    // No close command is sent here. The choice itself has to end the dialog, or the join would
    // not return.
    const Outcome outcome = Finish();
    EXPECT_EQ(outcome.action, c.action);
    EXPECT_EQ(outcome.number, "3001");
    EXPECT_EQ(outcome.call_type, 7);
  }
  // services_ lives through all four passes. The Talk key and Enter each beep once, and the
  // command and the double tap add nothing.
  EXPECT_EQ(services_.beeps, 2);  // the keys click
}

TEST_F(CallLogDlgTest, WithoutARowTheCommandsOnlyAskForOne) {
  // The store is empty, so there is no row that could be selected on opening.
  HWND dialog = Open(false);
  ASSERT_NE(dialog, nullptr);
  for (UINT command : {kCmdCallLogDial, kCmdCallLogDelete, kCmdCallLogSaveContact}) {
    pw::SendCommand(dialog, command);
  }
  ASSERT_EQ(services_.notices.size(), 3u);
  for (const log_test::Notice& notice : services_.notices) {
    EXPECT_EQ(notice.text, u"항목을 선택해 주세요");
    EXPECT_EQ(notice.timeout_ms, 2000);
    EXPECT_EQ(notice.owner, dialog);
  }
  EXPECT_TRUE(services_.added_numbers.empty());
  // A refused command must leave the dialog open and running, so that the person can go on and
  // pick a row.
  EXPECT_TRUE(IsWindow(dialog));
  pw::TapKey(VK_BACK);  // closes
  EXPECT_EQ(Finish().action, kCallLogNothing);
}

TEST_F(CallLogDlgTest, TheRecentListShowsTheThirtyNewestAndDeletesByRow) {
  // Even numbers are dialled (23 calls) and odd ones received (22). Both classes stay under their
  // limit, so all 45 remain and the list itself has to cut them to 30, from 44 down to 15.
  for (int i = 0; i < 45; ++i) store_.Add(Call(i % 2 == 0 ? kCallKindDialled : kCallKindReceived, std::to_string(i)));
  ASSERT_EQ(store_.Count(), 45);
  HWND dialog = Open(true);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(pw::RowCount(dialog, kCallLogListControl), 30);
  EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 0, kColNumber), u"44");
  pw::SendCommand(dialog, kCmdCallLogDelete);  // the top row is selected
  EXPECT_EQ(store_.Count(), 44);
  // The top row is the last record of the store, so deleting row 0 has to remove the end of the
  // array and not its start.
  EXPECT_EQ(Numbers(store_).back(), "43");
  EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 0, kColPosition), u"1");
  EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 0, kColNumber), u"43");
  pw::TapKey(VK_F4);  // the End key closes
  EXPECT_EQ(Finish().action, kCallLogNothing);
}

TEST_F(CallLogDlgTest, DeleteAllAsksFirst) {
  store_.Add(Call(kCallKindDialled, "1"));
  store_.Add(Call(kCallKindReceived, "2"));
  // Puts both calls on the disk first. Without this the empty file at the end would prove nothing
  // about the deletion being written.
  ASSERT_EQ(store_.Save(), 1);
  platform::MessageBoxScript boxes;
  // The answers are used in order: No for the first question, which must leave both calls, then
  // Yes for the second.
  boxes.PushAnswer(IDNO);
  boxes.PushAnswer(IDYES);
  HWND dialog = Open(false);
  ASSERT_NE(dialog, nullptr);
  pw::SendCommand(dialog, kCmdCallLogDeleteAll);
  EXPECT_EQ(store_.Count(), 2);
  pw::SendCommand(dialog, kCmdCallLogDeleteAll);
  EXPECT_EQ(store_.Count(), 0);
  EXPECT_EQ(pw::RowCount(dialog, kCallLogListControl), 0);
  const std::vector<platform::MessageBoxRecord> asked = boxes.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, u"모두 삭제하시겠습니까?");
  EXPECT_EQ(asked[0].caption, u"Softphone 알림창");
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_YESNO | MB_ICONSTOP));
  pw::SendCommand(dialog, kCmdCallLogClose);
  Finish();
  CCallLogStore on_disk(FolderOf(root_));
  on_disk.Load();
  EXPECT_EQ(on_disk.Count(), 0);
}

// "Show again" is offered where it does something: in the recent calls, not in the
// call history (whose list follows its filter).
TEST_F(CallLogDlgTest, ShowAgainIsOfferedOnlyInTheRecentCalls) {
  store_.Add(Call(kCallKindReceived, "7001"));
  for (const bool recent : {false, true}) {
    SCOPED_TRACE(recent ? "recent calls" : "call history");
    platform::PopupMenuScript menus;
    // The menu is answered without choosing an item, because the test looks at the item states and
    // not at what a command does.
    menus.PushChoice(0);
    HWND dialog = Open(recent);
    ASSERT_NE(dialog, nullptr);
    // A point ten pixels inside the left end of the command bar, which lies along the bottom edge
    // of the screen, opens the menu.
    pw::Tap(POINT{10, platform::kScreenHeight - CCeCommandBar::kHeight + 10});
    const std::vector<platform::TrackedMenu> tracked = menus.Tracked();
    ASSERT_EQ(tracked.size(), 1u);
    // All bits set means the item was not found. That value includes MF_GRAYED, so the check for
    // it must come before the state is tested, or a missing item would count as greyed.
    UINT state = 0xFFFFFFFFu;
    for (const auto& item : tracked[0].items) {
      if (item.id == kCmdCallLogRefresh) state = item.state;
    }
    ASSERT_NE(state, 0xFFFFFFFFu) << "the menu has no show-again item";
    EXPECT_EQ((state & MF_GRAYED) != 0, !recent);
    pw::SendCommand(dialog, kCmdCallLogClose);
    Finish();
  }
}

TEST_F(CallLogDlgTest, SavingANumberToTheContactsAndTheMenuState) {
  store_.Add(Call(kCallKindReceived, "7001"));
  store_.Add(Call(kCallKindReceived, "7002"));
  // 7002 was added last and is the top row, so the first menu opens on a call that already has a
  // contact and the second on one that has none.
  services_.contacts["7002"] = {"Lee", 0};
  platform::PopupMenuScript menus;
  menus.PushChoice(0);
  menus.PushChoice(0);
  HWND dialog = Open(true);
  ASSERT_NE(dialog, nullptr);
  auto open_tools_menu = [&] {
    RECT bar{0, platform::kScreenHeight - CCeCommandBar::kHeight, platform::kScreenWidth, platform::kScreenHeight};
    pw::Tap(POINT{bar.left + 10, bar.top + 10});
  };
  // An item that is missing gives all bits set, which fails every check below that an item is
  // enabled.
  auto state_of = [](const platform::TrackedMenu& menu, UINT id) {
    for (const auto& item : menu.items) {
      if (item.id == id) return item.state;
    }
    return 0xFFFFFFFFu;
  };
  open_tools_menu();  // top row 7002 is a contact
  pw::SelectRow(dialog, kCallLogListControl, 1);
  open_tools_menu();  // 7001 is not
  const std::vector<platform::TrackedMenu> tracked = menus.Tracked();
  ASSERT_EQ(tracked.size(), 2u);
  // Saving is greyed for a number that is already a contact, while deleting stays open for the
  // same row.
  EXPECT_NE(state_of(tracked[0], kCmdCallLogSaveContact) & MF_GRAYED, 0u);
  EXPECT_EQ(state_of(tracked[0], kCmdCallLogDelete) & MF_GRAYED, 0u);
  EXPECT_EQ(state_of(tracked[1], kCmdCallLogSaveContact) & MF_GRAYED, 0u);
  EXPECT_EQ(state_of(tracked[0], kCmdCallLogDeleteAll) & MF_GRAYED, 0u);  // the recent list's own

  pw::SendCommand(dialog, kCmdCallLogSaveContact);
  ASSERT_EQ(services_.added_numbers, std::vector<std::string>{"7001"});
  EXPECT_EQ(services_.add_titles[0], u"연락처 저장");
  ASSERT_EQ(services_.notices.size(), 1u);
  EXPECT_EQ(services_.notices[0].text, u"Save Success");
  EXPECT_EQ(services_.notices[0].timeout_ms, 1500);
  // The list is filled again afterwards; the chosen call stays chosen.
  EXPECT_EQ(pw::SelectedRow(dialog, kCallLogListControl), 1);
  // AddContact still answers IDOK and reports only that nothing was saved, so the notice has to
  // follow the saved flag and not the dialog's answer.
  services_.add_saves = false;
  pw::SelectRow(dialog, kCallLogListControl, 1);
  pw::SendCommand(dialog, kCmdCallLogSaveContact);
  EXPECT_EQ(services_.notices.back().text, u"Save Failed");
  pw::SendCommand(dialog, kCmdCallLogClose);
  Finish();
}

}  // namespace

// Without services of a test's own, names and kinds come from the handset's
// contacts.
#include "platform/contacts/pocket_outlook.h"

namespace {

// Holds no services, store or thread. Each test makes them as locals, with the store before the
// thread that uses it.
class CallLogDlgContactsTest : public dialogs_test::DialogTest {};

// The block closes the contacts session before the dialog opens, so the name has to come from the
// saved contact and not from the item held here.
TEST_F(CallLogDlgContactsTest, NamesAndKindsComeFromTheHandsetsContacts) {
  {
    platform::contacts::PocketOutlookApp app;
    ASSERT_TRUE(app.Logon(nullptr));
    auto folder = app.GetDefaultFolder(platform::contacts::olFolderContacts);
    platform::contacts::ContactItem item = folder->AddItem();
    item.last_name = u"Choi";
    item.first_name = u"Jin";
    item.home_telephone = u"0315550000";
    ASSERT_TRUE(folder->Save(&item));
  }
  CCallLogStore store(FolderOf(root_));
  store.Add(Call(kCallKindReceived, "0315550000"));
  store.Add(Call(kCallKindReceived, "0319999999"));
  DialogThread thread;
  // The test wants no result, so both output pointers are null; closing the dialog must work
  // without them.
  thread.Run([&store] { RunCallLogDialog(nullptr, &store, true, nullptr, nullptr); });
  HWND dialog = WaitForDialog(thread, kCallLogListControl);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 0, kColName), u"");
  // Last name first, then the first name. Row 1 is the older call; row 0 has a number that matches
  // no contact and stays blank.
  EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 1, kColName), u"Choi Jin");
  // The number was stored as the home telephone, and the type column names the kind of number that
  // matched.
  EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 1, kColType), u"집전화");
  pw::SendCommand(dialog, kCmdCallLogClose);
  thread.Join();
}

}  // namespace

// Saving to the contacts through the contact screens' own dialog.
#include "resources/havrin/resource_ids.h"
#include "softphone/screens/contact_add_dlg.h"

namespace {

// Records the notices only; contacts and the contact-add dialog are the real ones.
class NoticeServices : public LogScreenServices {
 public:
  // Installed for the object's lifetime only, so it is declared before the dialog opens and
  // outlives the dialog's thread.
  NoticeServices() { SetLogScreenServices(this); }
  ~NoticeServices() override { SetLogScreenServices(nullptr); }
  int ShowNotice(HWND, CWnd*, const WCHAR* text, int, int, BYTE) override {
    notices.push_back(text);
    return 1;
  }
  std::vector<std::u16string> notices;
};

TEST_F(CallLogDlgContactsTest, ANumberSavedThroughTheContactFormShowsItsNewName) {
  NoticeServices services;
  CCallLogStore store(FolderOf(root_));
  store.Add(Call(kCallKindMissed, "0264447777"));
  DialogThread thread;
  thread.Run([&store] { RunCallLogDialog(nullptr, &store, false, nullptr, nullptr); });
  HWND dialog = WaitForDialog(thread, kCallLogListControl);
  ASSERT_NE(dialog, nullptr);
  // Posted, not sent: the command opens the contact form, and a sent command would hold this
  // thread until the form closed, leaving nobody to fill it in.
  dialogs_test::PostCommand(dialog, kCmdCallLogSaveContact);
  HWND frame = WaitForDialog(thread, CContactAddDlg::kContainerId);
  ASSERT_NE(frame, nullptr);
  // The entry fields belong to a window inside the container, not to the frame, so that child is
  // needed for the text. The OK command still goes to the frame.
  HWND form = GetWindow(GetDlgItem(frame, CContactAddDlg::kContainerId), GW_CHILD);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(pw::ControlText(form, havrin::IDC_CONTACT_OFFICE), u"0264447777");
  ASSERT_TRUE(pw::TypeText(form, havrin::IDC_CONTACT_LAST_NAME, u"Yoon"));
  pw::SendCommand(frame, havrin::ID_BAR_OK);
  // The form has to be gone before the dialog goes on to show the notice and fill its list, and
  // the flush after it lets that finish.
  ASSERT_TRUE(pw::WaitForWindowGone(frame, 10000));
  pw::FlushWindow(dialog);
  ASSERT_EQ(services.notices.size(), 1u);
  EXPECT_EQ(services.notices[0], u"Save Success");
  EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 0, kColName), u"Yoon");
  // The form put the number in the office field, so the row is now typed as an office number
  // beside the new name.
  EXPECT_EQ(pw::RowText(dialog, kCallLogListControl, 0, kColType), u"회사");
  pw::SendCommand(dialog, kCmdCallLogClose);
  thread.Join();
}

}  // namespace
