// The ring-tone dialog: the ring folder's list as the file system gives it, the
// chosen path and file name, the preview through the Tools menu, reset, the notice
// without a selection, and a preview that never outlives the window.
#include "softphone/screens/ring_dlg.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/window/command_bar.h"
#include "platform/window/menu.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/client/softphone_app.h"
#include "softphone/screens/dialogs_common.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

// A mono 8 kHz 16-bit PCM wave file of silence.
void WriteWave(const std::string& path, int samples) {
  // A 44-byte header is followed by two bytes a sample. The zero fill is already the silence, so
  // only the header fields are written below; 4000 samples make 8044 bytes, half a second of
  // sound.
  std::vector<uint8_t> bytes(44 + static_cast<size_t>(samples) * 2, 0);
  // Wave files store numbers with the low byte first, whatever the host's order: 16000, or 0x3E80,
  // becomes 80 3E 00 00.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(&bytes[0], "RIFF", 4);
  // The RIFF size leaves out the tag and the size field itself: 8036 for a file of 8044 bytes.
  put32(4, static_cast<uint32_t>(bytes.size() - 8));
  std::memcpy(&bytes[8], "WAVEfmt ", 8);
  // The format block is 16 bytes long: PCM, one channel, then the rates and sizes.
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, 8000);
  // Bytes a second follow from the other fields, 8000 samples of 2 bytes each, and must change
  // along with them.
  put32(28, 16000);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(&bytes[36], "data", 4);
  put32(40, static_cast<uint32_t>(samples) * 2);
  // The stream is a temporary, so the file is flushed and closed by the end of this statement and
  // can be opened at once.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The dialog sees the ring folder under a handset path, while the tests fill the same folder
// through its host path. The fixture keeps the two in step and puts the global install folder back
// afterwards.
class RingDialogTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, and the base tear-down last, so the device root is there for as
    // long as this fixture relies on it.
    DialogTest::SetUp();
    setenv("SOFTPHONE_AUDIO", "null", 1);
    std::strcpy(saved_install_dir_, g_szInstallDir);
    // The program folder is a handset folder inside the device root.
    std::strcpy(g_szInstallDir, "\\prog");
    // This is the host's name for the folder that the dialog knows as \prog\ring.
    ring_folder_ = root_.path() + "/prog/ring";
  }
  void TearDown() override {
    std::strcpy(g_szInstallDir, saved_install_dir_);
    DialogTest::TearDown();
  }
  void AddRingFiles(const std::vector<std::string>& names) {
    // Missing parents are created too, and an existing folder is no error.
    std::filesystem::create_directories(ring_folder_);
    for (const std::string& name : names) WriteWave(ring_folder_ + "/" + name, 4000);
  }

  char saved_install_dir_[255] = {};
  std::string ring_folder_;
};

TEST_F(RingDialogTest, ListsNamesUntilTheFirstWithoutTheLowerCaseExtension) {
  // In the first case b.WAV ends the list, so c.wav after it is not shown although its name would
  // do. The second creates Normal before Bell but expects Bell first. The third has twelve files
  // and expects ten rows, the most the list takes.
  const struct {
    std::vector<std::string> files;
    std::vector<std::u16string> rows;
  } cases[] = {
      {{"a.wav", "b.WAV", "c.wav"}, {u"a"}},
      {{"ring_Normal.wav", "ring_Bell.wav"}, {u"ring_Bell", u"ring_Normal"}},
      {{"r01.wav", "r02.wav", "r03.wav", "r04.wav", "r05.wav", "r06.wav", "r07.wav", "r08.wav",
        "r09.wav", "r10.wav", "r11.wav", "r12.wav"},
       {u"r01", u"r02", u"r03", u"r04", u"r05", u"r06", u"r07", u"r08", u"r09", u"r10"}},
      {{}, {}},  // no ring folder at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.size());
    // Files of the previous case would otherwise show up in this one; removing a folder that does
    // not exist does no harm.
    std::filesystem::remove_all(ring_folder_);
    // Calling AddRingFiles with no names would still create the folder, and the last case needs it
    // to be absent.
    if (!c.files.empty()) AddRingFiles(c.files);
    // The window is created without a modal run, so the test can read the list directly and needs
    // no person.
    CRingDlg dialog;
    ASSERT_TRUE(dialog.Create(IDD_RING));
    // A wrong count stops the test here, before the loop asks for rows that may not exist.
    ASSERT_EQ(pw::RowCount(dialog.m_hWnd, IDC_RING_LIST), static_cast<int>(c.rows.size()));
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(pw::RowText(dialog.m_hWnd, IDC_RING_LIST, static_cast<int>(i)), c.rows[i]);
    }
    dialog.DestroyWindow();
  }
}

TEST_F(RingDialogTest, ShowsTheGivenFileAndOkHandsBackTheChosenPath) {
  AddRingFiles({"a.wav", "b.wav"});
  // The path goes both ways: it names the current ring on entry and receives the chosen one on OK,
  // within the size passed along with it.
  char path[200] = "\\prog\\ring\\a.wav";
  const int result = RunWithPerson([&] { return RunRingDialog(nullptr, path, sizeof(path)); },
                                   [&] {
                                     HWND dialog = dialogs_test::WaitForDialog(IDC_RING_LIST);
                                     if (dialog == nullptr) return GiveUp();
                                     EXPECT_EQ(pw::ControlText(dialog, IDC_RING_SAVED), u"a.wav");
                                     // The given file is shown as the saved one but is not
                                     // selected in the list.
                                     EXPECT_EQ(pw::SelectedRow(dialog, IDC_RING_LIST), -1);
                                     // Rows count from zero, so this is b.wav. Selecting it
                                     // changes the saved name at once, before OK.
                                     pw::SelectRow(dialog, IDC_RING_LIST, 1);
                                     EXPECT_EQ(pw::ControlText(dialog, IDC_RING_SAVED), u"b.wav");
                                     pw::SendCommand(dialog, ID_BAR_OK);
                                   });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(path, "\\prog\\ring\\b.wav");
}

// The other tests send the OK command straight to the dialog; this one taps the button, so it also
// fails when the bar is missing or its button does not work.
TEST_F(RingDialogTest, ThePersonConfirmsWithTheOkButtonOfItsCommandBar) {
  AddRingFiles({"a.wav", "b.wav"});
  char path[200] = "\\prog\\ring\\a.wav";
  bool tapped = false;
  const int result = RunWithPerson([&] { return RunRingDialog(nullptr, path, sizeof(path)); },
                                   [&] {
                                     HWND dialog = dialogs_test::WaitForDialog(IDC_RING_LIST);
                                     if (dialog == nullptr) return GiveUp();
                                     pw::SelectRow(dialog, IDC_RING_LIST, 1);
                                     tapped = dialogs_test::TapBarButton(dialog, ID_BAR_OK);
                                     // If the tap finds no button, or the dialog is still there
                                     // after five seconds, a cancel ends the modal run. The test
                                     // then fails on its result instead of hanging.
                                     if (!tapped || !pw::WaitForWindowGone(dialog, 5000)) {
                                       pw::SendCommand(dialog, ID_BAR_CANCEL);
                                     }
                                   });
  EXPECT_TRUE(tapped) << "the dialog shows no command bar with an OK button";
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(path, "\\prog\\ring\\b.wav");
}

TEST_F(RingDialogTest, CancelKeepsThePathAndResetChoosesTheNormalRing) {
  AddRingFiles({"a.wav"});
  char path[200] = "\\prog\\ring\\a.wav";
  int result =
      RunWithPerson([&] { return RunRingDialog(nullptr, path, sizeof(path)); },
                    [&] {
                      HWND dialog = dialogs_test::WaitForDialog(IDC_RING_LIST);
                      if (dialog == nullptr) return GiveUp();
                      pw::SendCommand(dialog, ID_RING_RESET);
                      // Only a.wav exists in the folder, so reset sets the name without needing
                      // the file to be there.
                      EXPECT_EQ(pw::ControlText(dialog, IDC_RING_SAVED), u"ring_Normal.wav");
                      pw::SendCommand(dialog, ID_BAR_CANCEL);
                    });
  EXPECT_EQ(result, IDCANCEL);
  // The reset changed what the dialog showed, but the caller's buffer is written only on OK.
  EXPECT_STREQ(path, "\\prog\\ring\\a.wav");
  result = RunWithPerson([&] { return RunRingDialog(nullptr, path, sizeof(path)); },
                         [&] {
                           HWND dialog = dialogs_test::WaitForDialog(IDC_RING_LIST);
                           if (dialog == nullptr) return GiveUp();
                           pw::SendCommand(dialog, ID_RING_RESET);
                           pw::SendCommand(dialog, ID_BAR_OK);
                         });
  EXPECT_EQ(result, IDOK);
  EXPECT_STREQ(path, "\\prog\\ring\\ring_Normal.wav");
}

TEST_F(RingDialogTest, PlayWithoutASelectionShowsTheNotice) {
  AddRingFiles({"a.wav"});
  char path[200] = "";
  std::u16string notice;
  RunWithPerson([&] { return RunRingDialog(nullptr, path, sizeof(path)); },
                [&] {
                  platform::TextRecorder recorder;
                  HWND dialog = dialogs_test::WaitForDialog(IDC_RING_LIST);
                  if (dialog == nullptr) return GiveUp();
                  // Nothing is selected when the dialog opens, so the play command has no row to
                  // work on and must answer with the notice.
                  notice = dialogs_test::NoticeAfter([&] { pw::SendCommand(dialog, ID_RING_PLAY); },
                                                     recorder);
                  pw::SendCommand(dialog, ID_BAR_CANCEL);
                });
  EXPECT_EQ(dialogs_test::Squeeze(notice), dialogs_test::Squeeze(u"항목을 선택해 주세요"));
}

TEST_F(RingDialogTest, ToolsMenuPlaysTheSelectionInALoopAndStopEndsIt) {
  AddRingFiles({"a.wav", "b.wav"});
  platform::PopupMenuScript menus;
  CRingDlg dialog;
  dialog.m_nRingVolume = 150;
  ASSERT_TRUE(dialog.Create(IDD_RING));
  ASSERT_NE(dialog.GetCommandBar(), nullptr);
  pw::SelectRow(dialog.m_hWnd, IDC_RING_LIST, 1);
  // This is a copy, so it still holds the path from before the preview when the two are compared
  // below.
  const std::string chosen = dialog.m_szRingPath;
  // The choice is queued before the menu opens, because the script answers the menu in the
  // person's place.
  menus.PushChoice(ID_RING_PLAY);
  dialog.GetCommandBar()->OpenMenu(0);
  // No dialog loop runs in this test, so messages waiting for this thread are flushed before the
  // checks look at the outcome.
  pw::Flush(GetCurrentThreadId());
  EXPECT_TRUE(dialog.IsPlaying());
  EXPECT_TRUE(dialog.Player().IsOpen());
  EXPECT_EQ(std::string(dialog.m_szRingPath), chosen) << "playing leaves the chosen path";
  const std::vector<platform::TrackedMenu> tracked = menus.Tracked();
  // The size is asserted first because the loop below reads element 0.
  ASSERT_EQ(tracked.size(), 1u);
  bool play_enabled = false;
  for (const auto& item : tracked[0].items) {
    // The flag starts false, so a menu without the play item fails just as one with the item
    // greyed does.
    if (item.id == ID_RING_PLAY) play_enabled = (item.state & MF_GRAYED) == 0;
  }
  EXPECT_TRUE(play_enabled);
  pw::SendCommand(dialog.m_hWnd, ID_RING_STOP);
  EXPECT_FALSE(dialog.IsPlaying());
  // Stopping must also close the player, not merely clear the playing state.
  EXPECT_FALSE(dialog.Player().IsOpen());
  // A preview still playing stops with the window.
  pw::SendCommand(dialog.m_hWnd, ID_RING_PLAY);
  // The selection is still in place after the stop, so play starts again without choosing a row.
  EXPECT_TRUE(dialog.Player().IsOpen());
  dialog.DestroyWindow();
  // The dialog object outlives its window, so its player can still be asked after the window is
  // destroyed.
  EXPECT_FALSE(dialog.IsPlaying());
  EXPECT_FALSE(dialog.Player().IsOpen());
}

}  // namespace
