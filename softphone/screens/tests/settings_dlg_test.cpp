// The settings sheet driven as a person does: opened at each page, the records'
// values on the pages, edits kept in the copies, OK writing back and cancel
// leaving the records alone, and the pages' sub-dialogs and at-once actions.
#include "softphone/screens/settings_dlg.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/window/file_dialog.h"
#include "platform/base/codepage.h"
#include "platform/base/device_root.h"
#include "platform/base/files.h"
#include "platform/devices/wlan_device.h"
#include "platform/voice/soft_ve.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/screens/call_log_store.h"
#include "softphone/screens/dialogs_common.h"
#include "softphone/screens/msg_log_store.h"
#include "softphone/screens/tests/call_log_msg_test_support.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

// Records what would end the program and answers the file dialog.
class TestSettingsServices : public SettingsServices {
 public:
  // The object makes itself the services in use for as long as it lives. Dialogs opened in that
  // time reach this one, so two of them must not overlap.
  TestSettingsServices() { SetSettingsServices(this); }
  ~TestSettingsServices() override { SetSettingsServices(nullptr); }
  bool ChooseFile(HWND owner, const std::u16string& filter, const std::u16string& folder,
                  std::u16string* path) override {
    // With platform_dialog set the base class opens the real file dialog, and neither chosen nor
    // filters is touched.
    if (platform_dialog) return SettingsServices::ChooseFile(owner, filter, folder, path);
    // Filter and start folder are joined by one space into a single entry, the form in which the
    // tests compare them.
    filters.push_back(filter + u" " + folder);
    // An empty chosen answers like a person who closes the file dialog without picking a file.
    if (chosen.empty()) return false;
    *path = chosen;
    return true;
  }
  // The exit code is only noted, so the test goes on running where the real program would end.
  void EndProgram(int exit_code) override { exit_codes.push_back(exit_code); }
  std::u16string chosen;
  bool platform_dialog = false;  // the platform's file dialog answers instead
  std::vector<std::u16string> filters;
  std::vector<int> exit_codes;
};

// The visible page of the sheet that holds control_id; null when none.
HWND PageWith(HWND sheet, int control_id) {
  for (HWND child = GetWindow(sheet, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    // A page that exists but is hidden does not count. This lets a null result stand for "this
    // page is not the one shown", which the tab tests rely on.
    if (IsWindowVisible(child) && GetDlgItem(child, control_id) != nullptr) return child;
  }
  return nullptr;
}

// Gives each test a window with known option records and a way to drive the settings sheet on
// them. The dialogs work on the records inside window_, so the tests set those bytes before
// opening the sheet and read them again after it has closed.
class SettingsDialogTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    window_ = std::make_unique<CSoftphoneDlg>();
    BYTE* local = window_->m_tagLocalOption.bytes;
    local[local_option::kTickerInterval] = 10;
    local[local_option::kMessageAlarmMode] = 1;
    local[local_option::kMessageAlarmOn] = 1;
    // The level is a signed number kept in a byte: -50 is stored as 206. It lies outside the range
    // the general page accepts, which makes the page's correction visible.
    local[local_option::kWlanAlertLevel] = static_cast<BYTE>(-50);
    local[local_option::kPrivacyLock] = 0;
    local[local_option::kWeakWlanWarning] = 0;
    BYTE* db = window_->m_tagPhoneDB;
    // The password is kept as the numbers 1 to 4, one to a byte, and not as the characters '1' to
    // '4'.
    for (int i = 0; i < 4; ++i) db[i] = static_cast<BYTE>(i + 1);  // privacy password 1234
    db[phone_db::kLanguage] = kLanguageKorean;
    db[phone_db::kLock] = 1;
    db[phone_db::kForwardMode] = 0;
    // Slots filled with 0xFF hold no number, so the forwarding page starts with its number fields
    // empty.
    std::memset(db + kSettingsForwardFirst, 0xFF, kSettingsForwardSlots * kSettingsForwardSlotBytes);
    std::memcpy(db + phone_db::kName, "Desk", 4);
    BYTE* reg = window_->m_tagRegisterOption.bytes;
    // Bytes 0 to 3 are the address 10.0.0.5. Bytes 8 to 11 are the station 2001, two digits to a
    // byte and filled up with F digits. The others are there to show that a new login leaves them
    // alone.
    const BYTE login[16] = {10, 0, 0, 5, 0, 0, 0x70, 0x17, 0x20, 0x01, 0xFF, 0xFF, '4', '3', '2', '1'};
    std::memcpy(reg, login, sizeof(login));
  }
  void TearDown() override {
    // The window goes while the services and the base fixture are still in place, since members
    // are destroyed only after TearDown.
    window_.reset();
    DialogTest::TearDown();
  }

  // Runs the sheet at page while person drives it (sheet: the sheet's window).
  int RunSheet(int page, const std::function<void(HWND sheet)>& person) {
    // RunSettingsDialog returns only when the sheet is closed, so person has to close it, by a
    // command or a key, for the call to come back. The result is IDOK or IDCANCEL accordingly.
    return RunWithPerson([&] { return RunSettingsDialog(window_.get(), page); },
                         [&] {
                           HWND sheet = dialogs_test::WaitForDialog(IDC_SETTINGS_TAB);
                           if (sheet == nullptr) return GiveUp();
                           person(sheet);
                         });
  }

  // Runs the sheet at page, taps the button control_id, types typed into the
  // password box that opens and confirms it, then cancels the sheet.
  int TapAndTypePassword(int page, int control_id, const char16_t* typed) {
    return RunSheet(page, [&](HWND sheet) {
      HWND holder = PageWith(sheet, control_id);
      ASSERT_NE(holder, nullptr);
      // The click does not return while the password box it opens is up, so it is made on a second
      // thread and this one is free to type into the box.
      std::thread tap([&] { pw::ClickControl(holder, control_id); });
      HWND input = dialogs_test::WaitForDialog(IDC_PWINPUT_PASSWORD);
      if (input != nullptr) {
        pw::TypeText(input, IDC_PWINPUT_PASSWORD, typed);
        pw::ClickControl(input, IDOK);
      }
      // The click has to be over before the sheet is cancelled, because the button tapped belongs
      // to one of the sheet's pages.
      tap.join();
      pw::SendCommand(sheet, kCmdSettingsCancel);
    });
  }

  // Puts the three records the sheet edits into one row of bytes, so that a single comparison
  // shows whether anything in them changed.
  std::vector<BYTE> Snapshot() const {
    std::vector<BYTE> bytes(window_->m_tagPhoneDB, window_->m_tagPhoneDB + kPhoneDbSize);
    bytes.insert(bytes.end(), window_->m_tagLocalOption.bytes, window_->m_tagLocalOption.bytes + kLocalOptionSize);
    bytes.insert(bytes.end(), window_->m_tagRegisterOption.bytes,
                 window_->m_tagRegisterOption.bytes + kRegisterOptionSize);
    return bytes;
  }

  std::unique_ptr<CSoftphoneDlg> window_;
  // Declared after window_ and so destroyed before it; the window is already gone by then because
  // TearDown resets it.
  TestSettingsServices settings_services_;
  log_test::RecordingServices screen_services_;
};

TEST_F(SettingsDialogTest, OpensAtEachPageWithItsTabChosen) {
  const struct {
    int page;
    int control_id;  // a control only that page has
  } rows[] = {{0, IDC_GENERAL_STATUS},
              {1, IDC_PHONE_RING},
              {2, IDC_SYSTEM_LANGUAGE},
              {3, IDC_FORWARD_REJECT},
              {4, IDC_VOICE_AGC}};
  for (const auto& row : rows) {
    const int result = RunSheet(row.page, [&](HWND sheet) {
      EXPECT_EQ(pw::WindowText(sheet), u"Softphone 설정창");
      EXPECT_EQ(pw::SelectedRow(sheet, IDC_SETTINGS_TAB), row.page);
      EXPECT_EQ(pw::RowCount(sheet, IDC_SETTINGS_TAB), 5);
      EXPECT_NE(PageWith(sheet, row.control_id), nullptr) << "page " << row.page;
      // The controls of the other four pages must not be found, which shows that exactly one of
      // the five pages is visible.
      for (const auto& other : rows) {
        if (other.page != row.page) {
          EXPECT_EQ(PageWith(sheet, other.control_id), nullptr);
        }
      }
      pw::SendCommand(sheet, kCmdSettingsCancel);
    });
    EXPECT_EQ(result, IDCANCEL);
  }
  // The same page change by way of the tab control: the sheet opens at page 0 and selecting tab 3
  // has to hide the old page as well as show the new one.
  EXPECT_EQ(RunSheet(0,
                     [&](HWND sheet) {
                       pw::SelectRow(sheet, IDC_SETTINGS_TAB, 3);
                       EXPECT_NE(PageWith(sheet, IDC_FORWARD_REJECT), nullptr);
                       EXPECT_EQ(PageWith(sheet, IDC_GENERAL_STATUS), nullptr);
                       pw::SendCommand(sheet, kCmdSettingsCancel);
                     }),
            IDCANCEL);
}

// Pixels of text colour (near black) inside the rectangle.
int InkIn(const platform::testing::Png& shot, const RECT& area) {
  int count = 0;
  for (int y = std::max<LONG>(area.top, 0); y < area.bottom && y < shot.height; ++y) {
    for (int x = std::max<LONG>(area.left, 0); x < area.right && x < shot.width; ++x) {
      const COLORREF c = shot.At(x, y);
      if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200) ++count;
    }
  }
  return count;
}

// The result is relative to the outer corner of top, its caption and border included, because that
// is where the saved picture of a window begins. With top at y 24 and window at y 60, the
// rectangle's top is 36.
RECT RectInWindow(HWND top, HWND window) {
  RECT outer{};
  RECT inner{};
  GetWindowRect(top, &outer);
  GetWindowRect(window, &inner);
  return RECT{inner.left - outer.left, inner.top - outer.top, inner.right - outer.left, inner.bottom - outer.top};
}

// What a person sees of the sheet: every text the tab control and the labels of
// the shown page drew shows on screen at its place (the sheet's PNG is kept as
// `name`). The records are the lines drawn since the recorder was last cleared.
void ExpectSheetDrawn(HWND sheet, int page_control, platform::TextRecorder& recorder, const std::string& name) {
  // The drawing must have ended before the picture is saved and the records are read, or the two
  // could describe different states.
  dialogs_test::WaitForQuiet(sheet);
  HWND page = PageWith(sheet, page_control);
  ASSERT_NE(page, nullptr);
  HWND tab = GetDlgItem(sheet, IDC_SETTINGS_TAB);
  ASSERT_NE(tab, nullptr);
  const std::string path = ::testing::TempDir() + name;
  platform::testing::Png shot;
  ASSERT_TRUE(platform::SaveWindowPng(sheet, path));
  ASSERT_TRUE(platform::testing::ReadPng(path, &shot));
  const std::vector<platform::TextRecord> records = recorder.Records();
  // The text of a window, seen where it was drawn (cut to the window).
  auto drawn = [&](HWND window, const std::u16string& text) {
    const RECT place = RectInWindow(sheet, window);
    for (const platform::TextRecord& record : records) {
      if (record.hwnd != window || (!text.empty() && record.text != text)) continue;
      // The record is relative to its window and is moved to the window's place in the sheet, then
      // cut to it. For a window from x 10 to 110, a text from 80 to 130 becomes 90 to 110.
      const RECT box{std::max(place.left, place.left + record.box.left), std::max(place.top, place.top + record.box.top),
                     std::min(place.right, place.left + record.box.right),
                     std::min(place.bottom, place.top + record.box.bottom)};
      if (InkIn(shot, box) > 0) return true;
    }
    return false;
  };
  const int chosen = pw::SelectedRow(sheet, IDC_SETTINGS_TAB);
  EXPECT_TRUE(drawn(tab, pw::RowText(sheet, IDC_SETTINGS_TAB, chosen))) << name << ": the chosen tab";
  int tabs_shown = 0;
  for (int i = 0; i < pw::RowCount(sheet, IDC_SETTINGS_TAB); ++i) {
    if (drawn(tab, pw::RowText(sheet, IDC_SETTINGS_TAB, i))) ++tabs_shown;
  }
  // The strip is too narrow for all five tabs at once and scrolls, so three in view are enough.
  EXPECT_GE(tabs_shown, 3) << name << ": the tab strip";
  int labels = 0;
  for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    WCHAR class_name[32] = {};
    GetClassNameW(child, class_name, 32);
    // Hidden labels and labels without text draw nothing a person could see, and other classes are
    // not labels.
    if (!IsWindowVisible(child) || std::u16string(class_name) != u"STATIC" || pw::WindowText(child).empty()) {
      continue;
    }
    ++labels;
    EXPECT_TRUE(drawn(child, u"")) << name << ": label " << GetDlgCtrlID(child);
  }
  // Without this a page on which no label was found would pass the loop unchecked.
  EXPECT_GT(labels, 0) << name;
}

TEST_F(SettingsDialogTest, ATabSwitchRedrawsTheTabStripAndThePageAndGoingBackDrawsTheFirstPage) {
  platform::TextRecorder recorder;
  const int result = RunSheet(0, [&](HWND sheet) {
    ExpectSheetDrawn(sheet, IDC_GENERAL_STATUS, recorder, "settings_general.png");
    // The recorder is emptied before each switch; lines left from the first drawing could
    // otherwise stand in for a redraw that did not happen.
    recorder.Clear();
    pw::SelectRow(sheet, IDC_SETTINGS_TAB, 3);
    ExpectSheetDrawn(sheet, IDC_FORWARD_REJECT, recorder, "settings_forward.png");
    recorder.Clear();
    pw::SelectRow(sheet, IDC_SETTINGS_TAB, 0);
    ExpectSheetDrawn(sheet, IDC_GENERAL_STATUS, recorder, "settings_general_again.png");
    pw::SendCommand(sheet, kCmdSettingsCancel);
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(SettingsDialogTest, TheTabsScrollToTheLastOneWhichATapThenChooses) {
  platform::TextRecorder recorder;
  const int result = RunSheet(0, [&](HWND sheet) {
    HWND tab = GetDlgItem(sheet, IDC_SETTINGS_TAB);
    ASSERT_NE(tab, nullptr);
    RECT strip{};
    GetWindowRect(tab, &strip);
    const std::u16string last = pw::RowText(sheet, IDC_SETTINGS_TAB, 4);
    // Where the last tab's text was drawn whole (inside the strip, before the
    // arrows at its right end), in screen coordinates; empty when it was not.
    auto last_tab = [&] {
      for (const platform::TextRecord& record : recorder.Records()) {
        // 26 pixels at the right end are kept for the arrows. With the strip ending at x 240, the
        // text must end at 214 or before to count as whole.
        if (record.hwnd == tab && record.text == last && strip.left + record.box.right <= strip.right - 26) {
          return RECT{strip.left + record.box.left, strip.top + record.box.top, strip.left + record.box.right,
                      strip.top + record.box.bottom};
        }
      }
      return RECT{};
    };
    // The right arrow, tapped until the last tab shows whole.
    for (int i = 0; i < 5 && last_tab().right == 0; ++i) {
      // Emptied before each tap, so that a place found afterwards belongs to the strip as it
      // stands now and not to an earlier scroll position.
      recorder.Clear();
      pw::Tap(POINT{strip.right - 6, strip.top + 10});
      dialogs_test::WaitForQuiet(sheet);
    }
    const RECT shown = last_tab();
    ASSERT_NE(shown.right, 0) << "the last tab never showed whole";
    recorder.Clear();
    // The middle of the recorded text, so the tap lands on the tab as it is shown after scrolling.
    pw::Tap(POINT{(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2});
    EXPECT_EQ(pw::SelectedRow(sheet, IDC_SETTINGS_TAB), 4);
    EXPECT_NE(PageWith(sheet, IDC_VOICE_AGC), nullptr);
    ExpectSheetDrawn(sheet, IDC_VOICE_AGC, recorder, "settings_voice.png");
    pw::SendCommand(sheet, kCmdSettingsCancel);
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(SettingsDialogTest, GeneralPageShowsTheRecordsAndOkWritesTheEditsBack) {
  platform::testing::Png shot;
  bool shot_taken = false;
  std::vector<platform::TextRecord> drawn;
  HWND level_edit = nullptr;
  const int result = RunSheet(0, [&](HWND sheet) {
    HWND page = PageWith(sheet, IDC_GENERAL_NEWS_SPEED);
    ASSERT_NE(page, nullptr);
    platform::TextRecorder recorder;
    EXPECT_EQ(pw::SelectedRow(page, IDC_GENERAL_NEWS_SPEED), 2);  // a stored 10 is fast
    EXPECT_EQ(pw::SelectedRow(page, IDC_GENERAL_MSG_ALARM), 1);
    EXPECT_TRUE(pw::IsChecked(page, IDC_GENERAL_SHOW_MSG));
    EXPECT_EQ(pw::ControlText(page, IDC_GENERAL_LEVEL), u"-85");  // -50 is out of range
    EXPECT_TRUE(dialogs_test::RepaintAndWait(recorder, page, {IDC_GENERAL_LEVEL}));
    shot_taken = dialogs_test::Snapshot(sheet, root_.path() + "/settings_general.png", &shot);
    // Copied out because the recorder ends with this function, while the check on the drawn level
    // comes after the sheet has closed.
    drawn = recorder.Records();
    level_edit = GetDlgItem(page, IDC_GENERAL_LEVEL);
    pw::SelectRow(page, IDC_GENERAL_NEWS_SPEED, 0);
    pw::SelectRow(page, IDC_GENERAL_MSG_ALARM, 2);
    pw::ClickControl(page, IDC_GENERAL_WLAN_WARN);
    pw::TypeText(page, IDC_GENERAL_LEVEL, u"-100");
    // Set before the click, since the services answer the file question with it as soon as the
    // button asks.
    settings_services_.chosen = u"\\snd\\bell.wav";
    pw::ClickControl(page, IDC_GENERAL_ALARM_SOUND);
    pw::SendCommand(sheet, kCmdSettingsOk);
  });
  EXPECT_EQ(result, IDOK);
  const BYTE* local = window_->m_tagLocalOption.bytes;
  // The row chosen above was 0, the other end from the row that showed the stored 10; the record
  // holds the interval, not the row number.
  EXPECT_EQ(local[local_option::kTickerInterval], 50);
  EXPECT_EQ(local[local_option::kMessageAlarmMode], 2);
  EXPECT_EQ(local[local_option::kWeakWlanWarning], 1);
  // Read back as a signed char: the byte is 156, which is -100.
  EXPECT_EQ(static_cast<signed char>(local[local_option::kWlanAlertLevel]), -100);
  EXPECT_STREQ(reinterpret_cast<const char*>(local + local_option::kAlarmFile), "\\snd\\bell.wav");
  ASSERT_EQ(settings_services_.filters.size(), 1u);
  EXPECT_EQ(settings_services_.filters[0], u"웨이브 파일(*.wav)|*.wav|모든 파일(*.*)|*.*| .\\snd");
  ASSERT_TRUE(shot_taken);
  bool level_drawn = false;
  for (const platform::TextRecord& record : drawn) {
    // The edit no longer exists at this point; its handle serves only as a value to find its
    // records by.
    if (record.hwnd == level_edit && record.text == u"-85") level_drawn = true;
  }
  EXPECT_TRUE(level_drawn) << "the corrected level is what the person sees";
  EXPECT_GT(shot.width, 0);
}

TEST_F(SettingsDialogTest, CancelLeavesEveryRecordAsItWas) {
  const std::vector<BYTE> before = Snapshot();
  const int result = RunSheet(2, [&](HWND sheet) {
    HWND system = PageWith(sheet, IDC_SYSTEM_LOCK);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(pw::SelectedRow(system, IDC_SYSTEM_LOCK), 1);
    pw::SelectRow(system, IDC_SYSTEM_LOCK, 2);
    pw::SelectRow(system, IDC_SYSTEM_ANSWER_MODE, 1);
    // The system page is left before the sheet is cancelled, so the test also covers edits that a
    // page change has already taken up.
    pw::SelectRow(sheet, IDC_SETTINGS_TAB, 1);
    HWND phone = PageWith(sheet, IDC_PHONE_NAME);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(pw::ControlText(phone, IDC_PHONE_NAME), u"Desk");
    pw::TypeText(phone, IDC_PHONE_NAME, u"Reception");
    pw::SendCommand(sheet, kCmdSettingsCancel);
  });
  EXPECT_EQ(result, IDCANCEL);
  // Covers all three records, so an edit of either page that leaked through would show.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SettingsDialogTest, OkWritesTheSystemAndPhoneEditsBack) {
  const int result = RunSheet(2, [&](HWND sheet) {
    HWND system = PageWith(sheet, IDC_SYSTEM_LOCK);
    ASSERT_NE(system, nullptr);
    pw::SelectRow(system, IDC_SYSTEM_LOCK, 2);
    pw::SelectRow(system, IDC_SYSTEM_EXT_DISPLAY, 1);
    pw::SelectRow(sheet, IDC_SETTINGS_TAB, 1);
    HWND phone = PageWith(sheet, IDC_PHONE_NAME);
    ASSERT_NE(phone, nullptr);
    pw::TypeText(phone, IDC_PHONE_NAME, u"Reception desk");
    pw::SendCommand(sheet, kCmdSettingsOk);
  });
  EXPECT_EQ(result, IDOK);
  const BYTE* db = window_->m_tagPhoneDB;
  EXPECT_EQ(db[phone_db::kLock], 2);
  EXPECT_EQ(db[phone_db::kShowName], 1);
  // "Reception " makes ten bytes and the d is the eleventh, so these eleven are what is compared
  // of the typed "Reception desk".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(db + phone_db::kName), 11), "Reception d");
}

TEST_F(SettingsDialogTest, LanguageChangeEndsTheProgramOnlyWhenConfirmed) {
  for (int answer : {IDCANCEL, IDOK}) {
    // The answer has to be waiting before the list is touched, because the question is asked as
    // soon as another language is selected.
    boxes_.PushAnswer(answer);
    settings_services_.exit_codes.clear();
    RunSheet(2, [&](HWND sheet) {
      HWND system = PageWith(sheet, IDC_SYSTEM_LANGUAGE);
      ASSERT_NE(system, nullptr);
      EXPECT_EQ(pw::SelectedRow(system, IDC_SYSTEM_LANGUAGE), 1);
      pw::SelectRow(system, IDC_SYSTEM_LANGUAGE, 3);
      // A refused change puts the list back on the stored language, row 1.
      if (answer == IDCANCEL) {
        EXPECT_EQ(pw::SelectedRow(system, IDC_SYSTEM_LANGUAGE), 1);
      }
      // The sheet is cancelled in both rounds. A confirmed language is nevertheless found in the
      // records below, because it is written when the question is answered and does not wait for
      // OK.
      pw::SendCommand(sheet, kCmdSettingsCancel);
    });
    if (answer == IDCANCEL) {
      EXPECT_TRUE(settings_services_.exit_codes.empty());
      EXPECT_EQ(window_->m_tagPhoneDB[phone_db::kLanguage], kLanguageKorean);
    } else {
      EXPECT_EQ(settings_services_.exit_codes, std::vector<int>{kSettingsRestartExitCode});
      EXPECT_EQ(window_->m_tagPhoneDB[phone_db::kLanguage], kLanguageGerman);
      // The language stands in two records, and both have to change together.
      EXPECT_EQ(window_->m_tagLocalOption.bytes[local_option::kLanguage], kLanguageGerman);
    }
  }
  const auto asked = boxes_.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
}

TEST_F(SettingsDialogTest, ForwardingModesNeedTheirNumbers) {
  const int result = RunSheet(3, [&](HWND sheet) {
    HWND page = PageWith(sheet, IDC_FORWARD_OFF);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(pw::IsChecked(page, IDC_FORWARD_OFF));
    pw::ClickControl(page, IDC_FORWARD_BUSY);  // no busy number yet
    // The refused choice falls back to the mode that was set before, here no forwarding.
    EXPECT_TRUE(pw::IsChecked(page, IDC_FORWARD_OFF));
    EXPECT_FALSE(pw::IsChecked(page, IDC_FORWARD_BUSY));
    pw::TypeText(page, IDC_FORWARD_NO_ANSWER_NUMBER, u"2002");
    pw::ClickControl(page, IDC_FORWARD_BUSY_NO_ANSWER);  // one of the two is enough
    EXPECT_TRUE(pw::IsChecked(page, IDC_FORWARD_BUSY_NO_ANSWER));
    // Typed after the mode was chosen: the numbers are taken when the sheet is confirmed, so this
    // one must be stored too.
    pw::TypeText(page, IDC_FORWARD_BUSY_NUMBER, u"3003");
    pw::SendCommand(sheet, kCmdSettingsOk);
  });
  EXPECT_EQ(result, IDOK);
  const auto asked = boxes_.Asked();
  // Only the first click was refused; the later one, with one number present, asked nothing.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, u"전화번호를 입력하세요");
  EXPECT_EQ(asked[0].flags & MB_ICONSTOP, static_cast<UINT>(MB_ICONSTOP));
  const BYTE* db = window_->m_tagPhoneDB;
  EXPECT_EQ(db[phone_db::kForwardMode], 4);
  // Reopened, the sheet shows the busy number again.
  RunSheet(3, [&](HWND sheet) {
    HWND page = PageWith(sheet, IDC_FORWARD_OFF);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(pw::ControlText(page, IDC_FORWARD_BUSY_NUMBER), u"3003");
    EXPECT_EQ(pw::ControlText(page, IDC_FORWARD_NO_ANSWER_NUMBER), u"2002");
    EXPECT_TRUE(pw::IsChecked(page, IDC_FORWARD_BUSY_NO_ANSWER));
    pw::SendCommand(sheet, kCmdSettingsCancel);
  });
}

TEST_F(SettingsDialogTest, PrivacySwitchHoldsAtOnceAndAWrongPasswordChangesNothing) {
  // The wrong password comes first, while the record still holds 0. After the right one it would
  // hold 1, and a refusal could no longer be told by reading 0.
  const struct {
    const char16_t* typed;
    int privacy;
    const char16_t* notice;
  } rows[] = {{u"9999", 0, u"비밀번호가\n일치하지 않습니다."}, {u"1234", 1, u"사생활 보호 기능이\n설정 되었습니다."}};
  for (const auto& row : rows) {
    screen_services_.notices.clear();
    // Answers the question that comes before the password box.
    boxes_.PushAnswer(IDYES);
    const int result = TapAndTypePassword(1, IDC_PHONE_PRIVACY, row.typed);  // cancelled: the switch stays
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(window_->m_tagLocalOption.bytes[local_option::kPrivacyLock], row.privacy) << platform::WideToAnsi(row.typed);
    ASSERT_EQ(screen_services_.notices.size(), 1u);
    EXPECT_EQ(screen_services_.notices[0].text, row.notice);
  }
}

TEST_F(SettingsDialogTest, PrivacySwitchComparesExactlyTheFourStoredPasswordBytes) {
  // A stored password whose last two bytes code as terminators ("12" and two zero
  // bytes): typing its first two characters is no match, as for the phone reset.
  window_->m_tagPhoneDB[phone_db::kPrivacyPassword + 2] = static_cast<BYTE>(0xD0);
  window_->m_tagPhoneDB[phone_db::kPrivacyPassword + 3] = static_cast<BYTE>(0xD0);
  // "12" equals the stored bytes up to the first terminator, so a comparison that stopped there
  // would accept it. All four bytes have to agree, and the switch stays off.
  for (const char16_t* typed : {u"12", u"1"}) {
    screen_services_.notices.clear();
    boxes_.PushAnswer(IDYES);
    TapAndTypePassword(1, IDC_PHONE_PRIVACY, typed);
    EXPECT_EQ(window_->m_tagLocalOption.bytes[local_option::kPrivacyLock], 0) << platform::WideToAnsi(typed);
    ASSERT_EQ(screen_services_.notices.size(), 1u);
    EXPECT_EQ(screen_services_.notices[0].text, u"비밀번호가\n일치하지 않습니다.");
  }
}

TEST_F(SettingsDialogTest, LoginDataIsWrittenAtOnceAndEndsTheProgramOnlyForAnAddressOfFourNumbers) {
  const std::vector<BYTE> before(window_->m_tagRegisterOption.bytes, window_->m_tagRegisterOption.bytes + 16);
  // Refused: the stored login stays and the program runs on. The accepted row comes last.
  for (const char16_t* typed : {u"10.0.0.300", u"", u"10.0.0", u"10.0.0.5.6", u"ten.0.0.5", u"10.0.0.44"}) {
    const std::string what = platform::WideToAnsi(typed);
    screen_services_.notices.clear();
    std::u16string shown_address;
    std::u16string shown_station;
    RunSheet(2, [&](HWND sheet) {
      HWND system = PageWith(sheet, IDC_SYSTEM_LOGIN);
      ASSERT_NE(system, nullptr);
      // The login dialog holds up the click until it is closed, so the tap needs a thread of its
      // own.
      std::thread tap([&] { pw::ClickControl(system, IDC_SYSTEM_LOGIN); });
      HWND login = dialogs_test::WaitForDialog(IDC_LOGIN_ADDRESS);
      if (login != nullptr) {
        shown_address = pw::ControlText(login, IDC_LOGIN_ADDRESS);
        shown_station = pw::ControlText(login, IDC_LOGIN_STATION);
        pw::TypeText(login, IDC_LOGIN_ADDRESS, typed);
        pw::TypeText(login, IDC_LOGIN_STATION, u"56789");
        pw::ClickControl(login, IDOK);
      }
      tap.join();
      pw::SendCommand(sheet, kCmdSettingsCancel);
    });
    EXPECT_EQ(shown_address, u"10.0.0.5") << what;
    EXPECT_EQ(shown_station, u"2001") << what;
    const BYTE* reg = window_->m_tagRegisterOption.bytes;
    ASSERT_EQ(screen_services_.notices.size(), 1u) << what;
    if (what != "10.0.0.44") {
      EXPECT_EQ(std::vector<BYTE>(reg, reg + 16), before) << what;
      EXPECT_TRUE(settings_services_.exit_codes.empty()) << what;
      EXPECT_EQ(screen_services_.notices[0].text, u"Invalid IP Address!") << what;
      continue;
    }
    EXPECT_EQ(std::vector<BYTE>(reg, reg + 16),
              (std::vector<BYTE>{10, 0, 0, 44, 0, 0, 0x70, 0x17, 0x56, 0x78, 0x9F, 0xFF, '4', '3', '2', '1'}));
    EXPECT_EQ(settings_services_.exit_codes, std::vector<int>{kSettingsRestartExitCode});
    EXPECT_EQ(screen_services_.notices[0].text, u"Saved...Please Restart!\nSoftphone Exit.");
  }
}

TEST_F(SettingsDialogTest, PhoneResetEmptiesBothLogsOnlyWithThePassword) {
  CCallLogStore call_log(log_test::FolderOf(root_));
  CMsgLogStore msg_log(log_test::FolderOf(root_));
  CallLogFields call;
  call.kind = kCallKindDialled;
  call.number = "01012345678";
  static_cast<CallLogSink&>(call_log).AddCallRecord(EncodeCallLogRecord(call));
  call.kind = kCallKindMissed;
  static_cast<CallLogSink&>(call_log).AddCallRecord(EncodeCallLogRecord(call));
  ASSERT_EQ(call_log.Count(), 2);
  msg_log.AddPhrase(MakeMsgLogRecord(kMsgKindPhrase, "on my way"));
  msg_log.AddRecvMsg(MakeMsgLogRecord(kMsgKindUnread, "hello"));
  // Saved so that the file holds something before the reset; the stores opened again at the end
  // are there to show that the files were emptied and not just the memory.
  ASSERT_EQ(msg_log.Save(), 1);
  settings_services_.SetStores(&call_log, &msg_log);
  const std::vector<BYTE> before = Snapshot();
  // A wrong password and one that is a digit short come before the right one, so both logs must
  // still be full when "1234" is typed.
  for (const char16_t* typed : {u"0000", u"123", u"1234"}) {
    boxes_.PushAnswer(IDYES);
    TapAndTypePassword(2, IDC_SYSTEM_RESET, typed);
    if (std::u16string(typed) != u"1234") {
      EXPECT_EQ(msg_log.GetPhraseCount(), 1);
      EXPECT_EQ(call_log.Count(), 2);
      // The notices are not cleared between rounds here, so the newest is the one that belongs to
      // this round.
      EXPECT_EQ(screen_services_.notices.back().text, u"비밀번호가\n일치하지 않습니다.");
    }
  }
  EXPECT_EQ(screen_services_.notices.back().text, u"초기화 되었습니다.");
  EXPECT_EQ(msg_log.GetPhraseCount(), 0);
  EXPECT_EQ(msg_log.RecvCount(), 0);
  EXPECT_EQ(call_log.Count(), 0);
  CMsgLogStore reread(log_test::FolderOf(root_));
  EXPECT_EQ(reread.GetPhraseCount() + reread.RecvCount() + reread.SentCount(), 0);
  CCallLogStore calls_reread(log_test::FolderOf(root_));
  calls_reread.Load();
  EXPECT_EQ(calls_reread.Count(), 0) << "the call-log file is empty too";
  EXPECT_EQ(Snapshot(), before) << "the settings themselves stay as they were";
  // The two stores are locals and end before the fixture's services do, so the services must let
  // go of them first.
  settings_services_.SetStores(nullptr, nullptr);
}

TEST_F(SettingsDialogTest, PhoneResetComparesExactlyTheFourStoredPasswordBytes) {
  // A stored password whose first byte codes as a terminator: no typed text is it.
  window_->m_tagPhoneDB[0] = static_cast<BYTE>(0xD0);
  CCallLogStore call_log(log_test::FolderOf(root_));
  CMsgLogStore msg_log(log_test::FolderOf(root_));
  msg_log.AddPhrase(MakeMsgLogRecord(kMsgKindPhrase, "kept"));
  settings_services_.SetStores(&call_log, &msg_log);
  // "x234" has the stored last three digits behind a character that is no digit; it must not match
  // merely because both first places hold something other than a digit.
  for (const char16_t* typed : {u"0000", u"1", u"x234"}) {
    boxes_.PushAnswer(IDYES);
    TapAndTypePassword(2, IDC_SYSTEM_RESET, typed);
    EXPECT_EQ(msg_log.GetPhraseCount(), 1);
  }
  settings_services_.SetStores(nullptr, nullptr);
}

TEST_F(SettingsDialogTest, AbsenceMessageClearedInItsDialogIsStoredAsNoneOnOk) {
  window_->m_tagPhoneDB[phone_db::kAbsenceIndex] = 3;
  RunSheet(2, [&](HWND sheet) {
    HWND system = PageWith(sheet, IDC_SYSTEM_ABSENCE);
    ASSERT_NE(system, nullptr);
    // Clearing the message closes its dialog, which lets the click on this thread return; no
    // further button is pressed there.
    std::thread tap([&] { pw::ClickControl(system, IDC_SYSTEM_ABSENCE); });
    HWND absence = dialogs_test::WaitForDialog(IDC_ABSENCE_LIST);
    if (absence != nullptr) pw::ClickControl(absence, IDC_ABSENCE_CLEAR);
    tap.join();
    // The sheet starts with message 3 selected and the cleared choice reaches the record with this
    // OK, as 0.
    pw::SendCommand(sheet, kCmdSettingsOk);
  });
  EXPECT_EQ(window_->m_tagPhoneDB[phone_db::kAbsenceIndex], 0);
}

TEST_F(SettingsDialogTest, VoiceSwitchRefusedByTheEngineFlipsBackAndStoresNothing) {
  // No engine runs here: every setting is refused.
  window_->m_tagLocalOption.bytes[local_option::kEcStatus] = 0;
  RunSheet(4, [&](HWND sheet) {
    HWND page = PageWith(sheet, IDC_VOICE_AES);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(pw::IsChecked(page, IDC_VOICE_AES));
    pw::ClickControl(page, IDC_VOICE_AES);
    // The tick is taken back before the click returns, so the page does not show a setting the
    // engine did not accept.
    EXPECT_FALSE(pw::IsChecked(page, IDC_VOICE_AES));
    pw::SelectRow(page, IDC_VOICE_NR_LEVEL, 2);
    pw::SendCommand(sheet, kCmdSettingsCancel);
  });
  EXPECT_EQ(window_->m_tagLocalOption.bytes[local_option::kEcStatus], 0);
}

TEST_F(SettingsDialogTest, VoiceSwitchesAndLevelsTakenByTheEngineHoldAtOnceAndAreStored) {
  ASSERT_EQ(_SOFT_VE_Init(), 0);
  // Engine and records both start switched off, so the clicks below are real changes in each of
  // them.
  ASSERT_EQ(_SOFT_VE_SetECStatus(0), 0);
  ASSERT_EQ(_SOFT_VE_SetNRStatus(0), 0);
  BYTE* local = window_->m_tagLocalOption.bytes;
  local[local_option::kEcStatus] = 0;
  local[local_option::kNrStatus] = 0;
  RunSheet(4, [&](HWND sheet) {
    HWND page = PageWith(sheet, IDC_VOICE_AES);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(pw::IsChecked(page, IDC_VOICE_AES));
    pw::ClickControl(page, IDC_VOICE_AES);
    EXPECT_TRUE(pw::IsChecked(page, IDC_VOICE_AES));
    pw::ClickControl(page, IDC_VOICE_NR);
    EXPECT_TRUE(pw::IsChecked(page, IDC_VOICE_NR));
    pw::SelectRow(page, IDC_VOICE_NR_LEVEL, 2);
    // The level lists do not map to the engine alike: row 1 here is stored as type 2, while row 2
    // of the noise list above is stored as policy 2.
    pw::SelectRow(page, IDC_VOICE_AES_LEVEL, 1);
    // Cancel: the voice settings took effect already and stay.
    pw::SendCommand(sheet, kCmdSettingsCancel);
  });
  EXPECT_EQ(_SOFT_VE_GetECStatus(), 1);
  EXPECT_EQ(_SOFT_VE_GetNRStatus(), 1);
  EXPECT_EQ(_SOFT_VE_GetNRPolicy(), 2);
  EXPECT_EQ(_SOFT_VE_GetECType(), 2);
  // The records must agree with the engine, although the sheet was cancelled.
  EXPECT_EQ(local[local_option::kEcStatus], 1);
  EXPECT_EQ(local[local_option::kNrStatus], 1);
  EXPECT_EQ(local[local_option::kNrPolicy], 2);
  EXPECT_EQ(local[local_option::kEcType], 2);
  // The engine is shared by the whole process; the test of refused settings depends on none
  // running.
  EXPECT_EQ(_SOFT_VE_Terminate(), 0);
}

TEST_F(SettingsDialogTest, ARingFileChosenStaysAfterCancel) {
  setenv("SOFTPHONE_AUDIO", "null", 1);
  const int result = RunSheet(1, [&](HWND sheet) {
    HWND phone = PageWith(sheet, IDC_PHONE_RING);
    ASSERT_NE(phone, nullptr);
    std::thread tap([&] { pw::ClickControl(phone, IDC_PHONE_RING); });
    HWND ring = dialogs_test::WaitForDialog(IDC_RING_LIST);
    if (ring != nullptr) {
      // Goes back to the standard ring and confirms it in the ring dialog alone. The sheet is
      // cancelled afterwards, yet the ring file is expected in the record.
      pw::SendCommand(ring, ID_RING_RESET);
      pw::SendCommand(ring, ID_BAR_OK);
    }
    tap.join();
    pw::SendCommand(sheet, kCmdSettingsCancel);
  });
  EXPECT_EQ(result, IDCANCEL);
  const std::string ring(reinterpret_cast<const char*>(window_->m_tagLocalOption.bytes + local_option::kRingFile));
  // Only the file name is looked for, since the stored text may have a folder in front of it.
  EXPECT_NE(ring.find("ring_Normal.wav"), std::string::npos) << ring;
}

// Makes the dialogs see a handset of the given model for as long as the object lives, so it has to
// be created before the sheet opens and outlive it.
class FixedHandset : public screens::DialogHandset {
 public:
  explicit FixedHandset(int model) : model_(model) { screens::SetDialogHandset(this); }
  ~FixedHandset() override { screens::SetDialogHandset(nullptr); }
  int Model() const override { return model_; }

 private:
  int model_;
};

// The chooser opens in the program's own "snd" folder, where the build put the
// phone's alarm sounds, and a tapped sound becomes the alarm sound.
TEST_F(SettingsDialogTest, TheAlarmSoundIsChosenInTheFileDialogByTapping) {
  // From here the alarm sound button opens the real file dialog instead of getting a prepared
  // answer.
  settings_services_.platform_dialog = true;
  const int result = RunSheet(0, [&](HWND sheet) {
    HWND general = PageWith(sheet, IDC_GENERAL_STATUS);
    ASSERT_NE(general, nullptr);
    std::thread tap([&] { pw::ClickControl(general, IDC_GENERAL_ALARM_SOUND); });
    HWND files = pw::WaitForWindow(u"열기", nullptr, 10000);
    EXPECT_NE(files, nullptr) << "the file dialog did not open";
    if (files != nullptr) {
      EXPECT_EQ(pw::ControlText(files, pw::kFileDialogFolder), u".\\snd");
      EXPECT_EQ(pw::RowText(files, pw::kFileDialogList, 1), u"cdmaAlarm.wav");
      EXPECT_EQ(pw::RowText(files, pw::kFileDialogList, 2), u"ring_Normal.wav");
      RECT list{};
      GetWindowRect(GetDlgItem(files, pw::kFileDialogList), &list);
      // Rows are 16 pixels high: 16 steps over row 0 and 8 more reach the middle of row 1, which
      // is cdmaAlarm.wav.
      pw::Tap(POINT{list.left + 20, list.top + 16 + 8});
      pw::ClickControl(files, IDOK);
    }
    tap.join();
    pw::SendCommand(sheet, kCmdSettingsOk);
  });
  EXPECT_EQ(result, IDOK);
  const std::string alarm(reinterpret_cast<const char*>(window_->m_tagLocalOption.bytes + local_option::kAlarmFile));
  // The record holds a device path, so it is turned into the host's path before it is compared
  // with the file in the program folder.
  EXPECT_EQ(platform::HostPath(platform::AnsiToWide(alarm).c_str()),
            platform::ProgramFolder() + "/snd/cdmaAlarm.wav");
}

TEST_F(SettingsDialogTest, StatusInformationReadsTheLiveRecords) {
  window_->m_tagPhoneDB[phone_db::kForwardMode] = 2;
  window_->m_tagPhoneDB[phone_db::kAbsenceIndex] = 2;
  // Message numbers count from 1, so index 2 in the record above means entry 1 here. The text
  // fills all 16 bytes with its four spaces and has no terminator; the spaces reappear in the
  // expected status text.
  std::memcpy(window_->m_tagProgramMsg[1], "In a meeting    ", 16);
  window_->m_tagPhoneDB[phone_db::kLock] = 2;
  const BYTE mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  std::memcpy(window_->m_byMac, mac, 6);
  std::strcpy(window_->m_szLocalIp, "192.168.0.9");
  platform::devices::SimulateWlan({u"WLAN1", true, -60, "Office", -1});
  const struct {
    int model;
    bool device_line;
    const char16_t* ssid;
  } rows[] = {{0, true, u"SSID: Office\n"}, {1, false, u"SSID: Office\n"}, {2, false, u"SSID: Wibro\n"}};
  // The simulated network is "Office" in all rounds. Model 2 reports Wibro regardless and hides
  // the level field, and model 0 alone has the device version line.
  for (const auto& row : rows) {
    FixedHandset handset(row.model);
    RunSheet(0, [&](HWND sheet) {
      HWND page = PageWith(sheet, IDC_GENERAL_STATUS);
      ASSERT_NE(page, nullptr);
      pw::ClickControl(page, IDC_GENERAL_STATUS);
      EXPECT_EQ(pw::IsShown(page, IDC_GENERAL_LEVEL), row.model != 2);
      pw::SendCommand(sheet, kCmdSettingsCancel);
    });
    // The boxes of earlier rounds are still in the list, so the last one is this round's.
    const auto asked = boxes_.Asked();
    ASSERT_FALSE(asked.empty());
    const std::u16string& text = asked.back().text;
    EXPECT_EQ(asked.back().flags & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION));
    // Searching backwards from position 0 can match only at the very start, so this checks what
    // the text begins with.
    EXPECT_EQ(text.rfind(u"착신전환 : 설정\n부재 메시지 : In a meeting    \n", 0), 0u) << platform::WideToAnsi(text);
    EXPECT_NE(text.find(u"잠금상태 : 모두잠금\n"), std::u16string::npos);
    EXPECT_NE(text.find(row.ssid), std::u16string::npos);
    // The system address is the one from the login record that SetUp wrote, not a value set in
    // this test.
    EXPECT_NE(text.find(u"MAC : [00:1a:2b:3c:4d:5e]\nLocal : 192.168.0.9\nSystem : 10.0.0.5\n"),
              std::u16string::npos);
    // The program's own version, as the build numbers it.
    EXPECT_NE(text.find(u"Ver : " + platform::AnsiToWide(SOFTPHONE_VERSION_TEXT) + u"(2007-07-31)\n"),
              std::u16string::npos);
    EXPECT_EQ(text.find(u"Device Ver: ") != std::u16string::npos, row.device_line);
    EXPECT_NE(text.find(u"Device Type: "), std::u16string::npos);
  }
}

TEST_F(SettingsDialogTest, EditingKeysInAnEditKeepTheSheetOpenAndTheEndKeyCancels) {
  const int result = RunSheet(1, [&](HWND sheet) {
    HWND phone = PageWith(sheet, IDC_PHONE_NAME);
    ASSERT_NE(phone, nullptr);
    RECT edit{};
    GetWindowRect(GetDlgItem(phone, IDC_PHONE_NAME), &edit);
    // The tap gives the edit the focus, so the following keys go to it and not to the sheet.
    pw::Tap(POINT{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2});
    pw::TapKey(VK_BACK);
    pw::TapKey(VK_LEFT);
    EXPECT_TRUE(IsWindow(sheet)) << "a key that edits the name closed the sheet";
    pw::TypeText(phone, IDC_PHONE_NAME, u"Lobby");
    // F4 arrives here as the handset's End key. It closes the sheet although the focus is still in
    // the edit, and "Lobby" is dropped with it.
    pw::TapKey(VK_F4);
    // Waits for the sheet to be gone, since the key is only posted to it and no command follows to
    // close it.
    pw::WaitForWindowGone(sheet, 10000);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(window_->m_tagPhoneDB + phone_db::kName), 4), "Desk");

  // Outside an edit the same keys close the sheet as cancelled.
  for (UINT key : {VK_LEFT, VK_BACK, VK_DELETE}) {
    // Page 4 is opened and nothing in it is tapped, so no edit has the focus to use up the key.
    EXPECT_EQ(RunSheet(4,
                       [&](HWND sheet) {
                         pw::TapKey(key);
                         pw::WaitForWindowGone(sheet, 10000);
                       }),
              IDCANCEL)
        << key;
  }
}

}  // namespace
