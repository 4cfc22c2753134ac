// The file-open dialog driven as a person does: folders opened and files chosen by
// tapping rows, the type chooser, cancel, and a buffer too small for the path.
#include "platform/window/file_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/base/device_root.h"
#include "platform/base/files.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/messages.h"
#include "platform/window/styles.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace {

namespace pw = platform::window;

constexpr char16_t kFilter[] = u"웨이브 파일(*.wav)\0*.wav\0모든 파일(*.*)\0*.*\0";

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path root(root_.path());
    std::filesystem::create_directories(root / "snd" / "sub");
    for (const char* name : {"snd/b.wav", "snd/a.WAV", "snd/notes.txt", "snd/sub/c.wav"}) {
      std::ofstream(root / name) << "x";
    }
  }

  OPENFILENAMEW Open(LPCWSTR folder) {
    OPENFILENAMEW open{};
    open.lStructSize = sizeof(open);
    open.lpstrFilter = kFilter;
    open.lpstrFile = path_;
    open.nMaxFile = 260;
    open.lpstrInitialDir = folder;
    return open;
  }

  // Runs the dialog on this thread while `person` drives it from another; a dialog
  // the person leaves open is cancelled.
  BOOL Run(OPENFILENAMEW* open, const std::function<void(HWND dialog)>& person) {
    std::thread driver([&] {
      HWND dialog = pw::WaitForWindow(u"열기", nullptr, 10000);
      if (dialog == nullptr) {
        ADD_FAILURE() << "the dialog did not open";
        return;
      }
      person(dialog);
      if (!pw::WaitForWindowGone(dialog, 5000)) {
        ADD_FAILURE() << "the person left the dialog open";
        pw::ClickControl(dialog, IDCANCEL);
      }
    });
    const BOOL result = GetOpenFileNameW(open);
    driver.join();
    return result;
  }

  static std::vector<std::u16string> Rows(HWND dialog) {
    std::vector<std::u16string> rows;
    for (int i = 0; i < pw::RowCount(dialog, pw::kFileDialogList); ++i) {
      rows.push_back(pw::RowText(dialog, pw::kFileDialogList, i));
    }
    return rows;
  }

  // A stylus tap on row `row` of the list (rows of 16 pixels from its top).
  static void TapRow(HWND dialog, int row) {
    RECT list{};
    GetWindowRect(GetDlgItem(dialog, pw::kFileDialogList), &list);
    pw::Tap(POINT{list.left + 20, list.top + row * 16 + 8});
  }

  platform::testing::TempDeviceRoot root_;
  WCHAR path_[260] = {};
};

TEST_F(FileDialogTest, APersonOpensAFolderAndChoosesAFileByTapping) {
  platform::TextRecorder recorder;
  OPENFILENAMEW open = Open(u"\\snd");
  const BOOL chosen = Run(&open, [&](HWND dialog) {
    EXPECT_EQ(pw::ControlText(dialog, pw::kFileDialogFolder), u"\\snd");
    EXPECT_EQ(Rows(dialog), (std::vector<std::u16string>{u"[..]", u"[sub]", u"a.WAV", u"b.wav"}));
    TapRow(dialog, 1);
    EXPECT_EQ(pw::ControlText(dialog, pw::kFileDialogFolder), u"\\snd\\sub");
    EXPECT_EQ(Rows(dialog), (std::vector<std::u16string>{u"[..]", u"c.wav"}));
    // What a person sees: the folder and its rows drawn.
    HWND list = GetDlgItem(dialog, pw::kFileDialogList);
    bool file_drawn = false;
    for (int i = 0; i < 500 && !file_drawn; ++i) {
      pw::FlushWindow(dialog);
      for (const platform::TextRecord& record : recorder.Records()) {
        if (record.hwnd == list && record.text == u"c.wav") file_drawn = true;
      }
      if (!file_drawn) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(file_drawn);
    EXPECT_TRUE(platform::SaveWindowPng(dialog, ::testing::TempDir() + "file_dialog.png"));
    TapRow(dialog, 1);
    EXPECT_EQ(pw::SelectedRow(dialog, pw::kFileDialogList), 1);
    pw::ClickControl(dialog, IDOK);
  });
  EXPECT_TRUE(chosen);
  const std::u16string path(path_);
  EXPECT_EQ(path, u"\\snd\\sub\\c.wav");
  EXPECT_EQ(open.nFileOffset, path.find(u"c.wav"));
  EXPECT_EQ(open.nFileExtension, path.find(u"wav"));
  EXPECT_EQ(open.nFilterIndex, 1u);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogTest, TheTypeChooserShowsOtherFilesAndTheFolderAboveIsReached) {
  OPENFILENAMEW open = Open(u"\\snd\\sub");
  const BOOL chosen = Run(&open, [&](HWND dialog) {
    TapRow(dialog, 0);  // [..]
    EXPECT_EQ(pw::ControlText(dialog, pw::kFileDialogFolder), u"\\snd");
    pw::SelectRow(dialog, pw::kFileDialogType, 1);
    EXPECT_EQ(Rows(dialog), (std::vector<std::u16string>{u"[..]", u"[sub]", u"a.WAV", u"b.wav", u"notes.txt"}));
    TapRow(dialog, 4);
    pw::ClickControl(dialog, IDOK);
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(std::u16string(path_), u"\\snd\\notes.txt");
  EXPECT_EQ(open.nFilterIndex, 2u);
}

TEST_F(FileDialogTest, CancelAMissingFolderAndAShortBufferReturnNothing) {
  OPENFILENAMEW open = Open(u"\\nowhere");
  EXPECT_FALSE(Run(&open, [&](HWND dialog) {
    EXPECT_EQ(pw::ControlText(dialog, pw::kFileDialogFolder), u"\\");  // the root instead
    const std::vector<std::u16string> rows = Rows(dialog);
    // The handset's folders, not the layer's own bookkeeping.
    EXPECT_NE(std::find(rows.begin(), rows.end(), u"[Windows]"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), u"[run]"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), u"[devices]"), rows.end());
    const auto snd = std::find(rows.begin(), rows.end(), u"[snd]");
    ASSERT_NE(snd, rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), u"[..]"), rows.end());  // nothing above the root
    TapRow(dialog, static_cast<int>(snd - rows.begin()));
    EXPECT_EQ(pw::ControlText(dialog, pw::kFileDialogFolder), u"\\snd");
    pw::ClickControl(dialog, IDOK);  // nothing chosen: the dialog stays
    EXPECT_TRUE(IsWindow(dialog));
    pw::ClickControl(dialog, IDCANCEL);
  }));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(path_[0], 0);

  open = Open(u"\\snd");
  open.nMaxFile = 8;  // "\snd\a.WAV" needs 11
  EXPECT_FALSE(Run(&open, [&](HWND dialog) {
    TapRow(dialog, 2);
    pw::ClickControl(dialog, IDOK);
  }));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_EQ(path_[0], 0);
}

// A relative folder lies in the program's folder (shown as "."), whose folder above
// is the root; a missing one opens the program's folder; the buttons speak the
// device's language.
TEST_F(FileDialogTest, ARelativeFolderIsTheProgramsOwnAndTheButtonsSpeakTheDevicesLanguage) {
  // A folder of this test's own beside the test program, gone at the end.
  const std::string name = "snd-test-" + std::to_string(getpid());
  const std::filesystem::path own = std::filesystem::path(platform::ProgramFolder()) / name;
  std::filesystem::create_directories(own);
  std::ofstream(own / "alarm.wav") << "x";
  struct Removed {
    std::filesystem::path path;
    ~Removed() {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  } removed{own};
  const std::u16string wide_name(name.begin(), name.end());
  const std::u16string relative = u".\\" + wide_name;
  OPENFILENAMEW open = Open(relative.c_str());
  const BOOL chosen = Run(&open, [&](HWND dialog) {
    EXPECT_EQ(pw::ControlText(dialog, IDOK), u"확인");
    EXPECT_EQ(pw::ControlText(dialog, IDCANCEL), u"취소");
    EXPECT_EQ(pw::ControlText(dialog, pw::kFileDialogFolder), relative);
    EXPECT_EQ(Rows(dialog), (std::vector<std::u16string>{u"[..]", u"alarm.wav"}));
    TapRow(dialog, 0);
    EXPECT_EQ(pw::ControlText(dialog, pw::kFileDialogFolder), u".");
    const std::vector<std::u16string> rows = Rows(dialog);
    const auto mine = std::find(rows.begin(), rows.end(), u"[" + wide_name + u"]");
    ASSERT_NE(mine, rows.end());
    TapRow(dialog, 0);
    EXPECT_EQ(pw::ControlText(dialog, pw::kFileDialogFolder), u"\\");
    const std::vector<std::u16string> root = Rows(dialog);
    EXPECT_NE(std::find(root.begin(), root.end(), u"[snd]"), root.end());
    pw::ClickControl(dialog, IDCANCEL);
  });
  EXPECT_FALSE(chosen);
  open = Open(u".\\no-such-folder");
  EXPECT_TRUE(Run(&open, [&](HWND dialog) {
    EXPECT_EQ(pw::ControlText(dialog, pw::kFileDialogFolder), u".");
    const std::vector<std::u16string> rows = Rows(dialog);
    const auto mine = std::find(rows.begin(), rows.end(), u"[" + wide_name + u"]");
    ASSERT_NE(mine, rows.end());
    TapRow(dialog, static_cast<int>(mine - rows.begin()));
    TapRow(dialog, 1);
    pw::ClickControl(dialog, IDOK);
  }));
  // The path chosen names the file where it lies.
  EXPECT_TRUE(std::filesystem::exists(platform::HostPath(path_)));
  EXPECT_EQ(std::u16string(path_).substr(std::u16string(path_).size() - 9), u"alarm.wav");
}

}  // namespace
