// The volume dialog driven as a person does: the values it is given, the trackbars
// and the microphone step read back after OK, cancel and the closing keys, and the
// default step stored at once.
#include "softphone/screens/volume_dlg.h"

#include <memory>

#include "resources/havrin/resource_ids.h"
#include "softphone/client/option_records.h"
#include "softphone/client/softphone_app.h"
#include "softphone/client/softphone_dlg.h"
#include "softphone/client/wave_player.h"
#include "softphone/screens/dialogs_common.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

// Each test sets the global handset model, opens the volume dialog through RunWithPerson and
// checks what came back once it has closed. One callback runs the modal dialog and the other acts
// as the person: it finds the dialog by a control id, works its controls and closes it. The
// fixture's window owns the option record that the dialog can write to directly, while values_ is
// the block that is copied in and, after OK only, copied back. The tests therefore check the
// record and the block separately. The model is global, so SetUp saves it and TearDown restores
// it.
class VolumeDialogTest : public dialogs_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    saved_model_ = g_nHandsetModel;
    window_ = std::make_unique<CSoftphoneDlg>();
    // RunVolumeDialog asks the handset for the step and does not read values_.mic_step, so this
    // stored 4 is what reaches the list. The 4 put into values_ below only shows whether a step
    // was written back.
    SetRecordDword(window_->m_tagLocalOption.bytes, local_option::kMicrophoneStep, 4);
    // Every byte of the two values differs, so a swap or a lost half on the way through the dialog
    // would show.
    values_.value_a = 0x11223344;
    values_.value_b = 0x55667788;
    // Three different volumes, so that a trackbar wired to the wrong value is noticed.
    values_.speaker = 10;
    values_.handset = 20;
    values_.ring = 30;
    values_.mic_step = 4;
  }
  // The window was created after the base SetUp, so it is destroyed before the base TearDown.
  void TearDown() override {
    g_nHandsetModel = saved_model_;
    window_.reset();
    DialogTest::TearDown();
  }

  // Asks the trackbar itself. The dialog's volume members would not do, because they follow the
  // thumbs only in OnOK.
  static int Position(HWND dialog, int id) {
    return static_cast<int>(SendMessageW(GetDlgItem(dialog, id), TBM_GETPOS, 0, 0));
  }

  int saved_model_ = 0;
  // The dialog keeps a pointer into this window's option record, so the window has to live until
  // the modal run has returned.
  std::unique_ptr<CSoftphoneDlg> window_;
  VolumeDialogValues values_;
};

TEST_F(VolumeDialogTest, ShowsTheValuesAndOkWritesTheTrackbarsAndStepBack) {
  g_nHandsetModel = kHandsetModelP2080;
  // The first callback returns only when the dialog has ended, so the person has to close it, and
  // the checks after this call see the final values.
  const int result = RunWithPerson([&] { return RunVolumeDialog(window_.get(), &values_); },
                                   [&] {
                                     HWND dialog = dialogs_test::WaitForDialog(IDC_VOLUME_CALL);
                                     if (dialog == nullptr) return GiveUp();
                                     EXPECT_EQ(pw::WindowText(dialog), u"Softphone 설정창");
                                     EXPECT_EQ(Position(dialog, IDC_VOLUME_CALL), 10);
                                     EXPECT_EQ(Position(dialog, IDC_VOLUME_TONE), 20);
                                     EXPECT_EQ(Position(dialog, IDC_VOLUME_RING), 30);
                                     // The stored step 4 stands for the driver's: item "4".
                                     EXPECT_EQ(pw::SelectedRow(dialog, IDC_VOLUME_MIC), 5);
                                     EXPECT_TRUE(pw::IsShown(dialog, IDC_VOLUME_MIC));
                                     // The middle and both ends of the 0 to 255 range, each
                                     // different from its starting value, so a trackbar that is
                                     // not read back fails.
                                     pw::MoveSlider(dialog, IDC_VOLUME_CALL, 200);
                                     pw::MoveSlider(dialog, IDC_VOLUME_TONE, 0);
                                     pw::MoveSlider(dialog, IDC_VOLUME_RING, 255);
                                     // Row 1 is item "8": the dialog computes 10 - 1 - 1 = 8, the
                                     // step expected after OK.
                                     pw::SelectRow(dialog, IDC_VOLUME_MIC, 1);
                                     pw::SendCommand(dialog, ID_BAR_OK);
                                   });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(values_.speaker, 200);
  EXPECT_EQ(values_.handset, 0);
  EXPECT_EQ(values_.ring, 255);
  EXPECT_EQ(values_.mic_step, 8);
  EXPECT_EQ(values_.value_a, 0x11223344u);
  EXPECT_EQ(values_.value_b, 0x55667788u);
}

// Taps the real bar buttons instead of sending their commands, which proves that the bar is shown
// and wired. The same slider move must arrive with OK and be discarded with cancel.
TEST_F(VolumeDialogTest, ThePersonConfirmsAndCancelsWithTheButtonsOfItsCommandBar) {
  g_nHandsetModel = kHandsetModelP2080;
  struct Case {
    UINT button;
    int result;
    // The speaker volume expected afterwards: the moved 200 after OK, the untouched 10 after
    // cancel.
    int speaker;
  };
  for (const Case& c : {Case{ID_BAR_OK, IDOK, 200}, Case{ID_BAR_CANCEL, IDCANCEL, 10}}) {
    // The OK pass leaves 200 here, so without this reset the cancel pass would start from the
    // wrong volume.
    values_.speaker = 10;
    bool tapped = false;
    const int result = RunWithPerson([&] { return RunVolumeDialog(window_.get(), &values_); },
                                     [&] {
                                       HWND dialog = dialogs_test::WaitForDialog(IDC_VOLUME_CALL);
                                       if (dialog == nullptr) return GiveUp();
                                       pw::MoveSlider(dialog, IDC_VOLUME_CALL, 200);
                                       tapped = dialogs_test::TapBarButton(dialog, c.button);
                                       // If the tap fails or the dialog is still there after 5
                                       // seconds, the cancel command ends the modal run, so that
                                       // the test fails instead of hanging.
                                       if (!tapped || !pw::WaitForWindowGone(dialog, 5000)) {
                                         pw::SendCommand(dialog, ID_BAR_CANCEL);
                                       }
                                     });
    EXPECT_TRUE(tapped) << "the dialog shows no command bar with button " << c.button;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(values_.speaker, c.speaker);
  }
}

// Uses stylus and key input in place of slider messages, so the trackbars' own handling is part of
// what is checked.
TEST_F(VolumeDialogTest, TheThreeSlidersMoveUnderTheStylusAndKeysAndOkKeepsWhereTheyStand) {
  g_nHandsetModel = kHandsetModelP2080;
  // Where a slider's thumb stands on the screen: its centre runs along the slider
  // half a thumb (5 pixels) in from each end, 0 to 255.
  const auto thumb = [](HWND dialog, int id) {
    HWND slider = GetDlgItem(dialog, id);
    RECT place{};
    GetWindowRect(slider, &place);
    // The thumb's centre can travel the width less 5 pixels at each end. A slider 110 pixels wide
    // gives 100, so position 0 lies at left + 5 and position 255 at left + 105.
    const int length = place.right - place.left - 10;
    // The multiplication comes first: dividing the position by 255 first would give 0 for every
    // position below 255.
    return POINT{place.left + 5 + Position(dialog, id) * length / 255, (place.top + place.bottom) / 2};
  };
  const int result = RunWithPerson([&] { return RunVolumeDialog(window_.get(), &values_); },
                                   [&] {
                                     HWND dialog = dialogs_test::WaitForDialog(IDC_VOLUME_CALL);
                                     if (dialog == nullptr) return GiveUp();
                                     // The call volume's thumb dragged to the channel's right end.
                                     RECT call{};
                                     GetWindowRect(GetDlgItem(dialog, IDC_VOLUME_CALL), &call);
                                     const POINT from = thumb(dialog, IDC_VOLUME_CALL);
                                     // The drag ends 20 pixels beyond the control, so the thumb
                                     // must stop at the end of its range, 255.
                                     pw::Drag(from, POINT{call.right + 20, from.y}, 4);
                                     // A tap on the tone volume's channel, right of its thumb.
                                     const POINT tone = thumb(dialog, IDC_VOLUME_TONE);
                                     // A tap on the channel beside the thumb moves it by a page
                                     // and not to the tapped point; 20 is expected to become 40.
                                     pw::Tap(POINT{tone.x + 30, tone.y});
                                     // The ring volume: a tap on its thumb gives it the keys.
                                     pw::Tap(thumb(dialog, IDC_VOLUME_RING));
                                     // Each key moves the thumb by one, from 30 to 32. The left
                                     // key would not do here, because the dialog takes it as
                                     // cancel.
                                     pw::TapKey(VK_RIGHT);
                                     pw::TapKey(VK_RIGHT);
                                     // Read while the dialog is still open, since the trackbars
                                     // are gone once it closes.
                                     EXPECT_EQ(Position(dialog, IDC_VOLUME_CALL), 255);
                                     EXPECT_EQ(Position(dialog, IDC_VOLUME_TONE), 40);
                                     EXPECT_EQ(Position(dialog, IDC_VOLUME_RING), 32);
                                     if (!dialogs_test::TapBarButton(dialog, ID_BAR_OK) ||
                                         !pw::WaitForWindowGone(dialog, 5000)) {
                                       pw::SendCommand(dialog, ID_BAR_CANCEL);
                                     }
                                   });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(values_.speaker, 255);
  EXPECT_EQ(values_.handset, 40);
  EXPECT_EQ(values_.ring, 32);
}

// The list runs from "9" down to "0", so item and step always add up to 9. The rows cover both
// ends and one item between them.
TEST_F(VolumeDialogTest, MicrophoneItemsGiveNineMinusTheirIndex) {
  g_nHandsetModel = kHandsetModelP2080;
  const struct {
    int item;
    int step;
  } rows[] = {{0, 9}, {3, 6}, {9, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.item);
    // A fresh copy for each row, so no step is carried from one run into the next.
    VolumeDialogValues values = values_;
    // The result needs no check of its own: a cancelled run would leave step 4, which none of the
    // rows expects.
    RunWithPerson([&] { return RunVolumeDialog(window_.get(), &values); },
                  [&] {
                    HWND dialog = dialogs_test::WaitForDialog(IDC_VOLUME_MIC);
                    if (dialog == nullptr) return GiveUp();
                    // The digits are consecutive characters, so '9' - 3 is '6' for item 3.
                    EXPECT_EQ(pw::RowText(dialog, IDC_VOLUME_MIC, row.item),
                              std::u16string(1, u'9' - row.item));
                    pw::SelectRow(dialog, IDC_VOLUME_MIC, row.item);
                    // The dialog's own OK command this time, not the bar's; both end in OnOK.
                    pw::SendCommand(dialog, IDOK);
                  });
    EXPECT_EQ(values.mic_step, row.step);
  }
}

// The default button writes to the window's record at once, past the copy-back that cancel skips.
// The record must therefore hold 6 while values_ keeps its 4.
TEST_F(VolumeDialogTest, DefaultStoresStepSixAtOnceAndCancelKeepsIt) {
  g_nHandsetModel = kHandsetModelP2080;
  const int result = RunWithPerson([&] { return RunVolumeDialog(window_.get(), &values_); },
                                   [&] {
                                     HWND dialog = dialogs_test::WaitForDialog(IDC_VOLUME_DEFAULT);
                                     if (dialog == nullptr) return GiveUp();
                                     // A change that only OK would return; the ring volume must
                                     // still be 30 after cancel.
                                     pw::MoveSlider(dialog, IDC_VOLUME_RING, 99);
                                     pw::ClickControl(dialog, IDC_VOLUME_DEFAULT);
                                     // Step 6 is row 10 - 1 - 6 = 3.
                                     EXPECT_EQ(pw::SelectedRow(dialog, IDC_VOLUME_MIC), 3);
                                     pw::SendCommand(dialog, ID_BAR_CANCEL);
                                   });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(GetRecordDword(window_->m_tagLocalOption.bytes, local_option::kMicrophoneStep), 6u);
  // Cancel reads nothing back.
  EXPECT_EQ(values_.ring, 30);
  EXPECT_EQ(values_.mic_step, 4);
}

TEST_F(VolumeDialogTest, OtherModelsHideTheMicrophoneAndReportNoStep) {
  g_nHandsetModel = kHandsetModelOther;
  const int result = RunWithPerson([&] { return RunVolumeDialog(window_.get(), &values_); },
                                   [&] {
                                     HWND dialog = dialogs_test::WaitForDialog(IDC_VOLUME_CALL);
                                     if (dialog == nullptr) return GiveUp();
                                     for (int id : {IDC_VOLUME_MIC_LABEL, IDC_VOLUME_MIC,
                                                    IDC_VOLUME_DEFAULT, IDC_VOLUME_MIC_GROUP}) {
                                       EXPECT_FALSE(pw::IsShown(dialog, id)) << id;
                                     }
                                     // A control that stays visible shows that the checks above
                                     // did not pass merely because the whole dialog was hidden.
                                     EXPECT_TRUE(pw::IsShown(dialog, IDC_VOLUME_RING));
                                     pw::SendCommand(dialog, IDOK);
                                   });
  // Only OK copies the step back, so this result is what lets the -1 replace the starting 4.
  EXPECT_EQ(result, IDOK);
  // -1: the window keeps its stored step.
  EXPECT_EQ(values_.mic_step, -1);
}

// Delete, Back and Left close the dialog when pressed, F4 when released, so each key needs a full
// tap.
TEST_F(VolumeDialogTest, DeleteBackLeftAndEndKeysCloseAsCancelled) {
  g_nHandsetModel = kHandsetModelP2080;
  for (UINT key : {VK_DELETE, VK_BACK, VK_LEFT, VK_F4}) {
    SCOPED_TRACE(key);
    VolumeDialogValues values = values_;
    const int result = RunWithPerson([&] { return RunVolumeDialog(window_.get(), &values); },
                                     [&] {
                                       HWND dialog = dialogs_test::WaitForDialog(IDC_VOLUME_CALL);
                                       if (dialog == nullptr) return GiveUp();
                                       // Moved so that a key that closed the dialog as OK would
                                       // return 77 instead of 10.
                                       pw::MoveSlider(dialog, IDC_VOLUME_CALL, 77);
                                       pw::TapKey(key);
                                     });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(values.speaker, 10);
  }
}

// The keyset window's volume command through a launcher that opens this dialog.
class VolumeLauncher : public DialogLauncher {
 public:
  // Puts the real dialog behind the interface that the window calls, so the test covers the
  // window's command and the dialog together.
  int OpenVolume(CSoftphoneDlg* window, VolumeDialogValues* values) override {
    return RunVolumeDialog(window, values);
  }
};

TEST_F(VolumeDialogTest, TheKeysetWindowsVolumeCommandStoresWhatOkReturns) {
  g_nHandsetModel = kHandsetModelP2080;
  // Points into the window's own record, so the checks at the end read what the command stored
  // there.
  BYTE* options = window_->m_tagLocalOption.bytes;
  options[local_option::kSpeakerVolume] = 40;
  options[local_option::kHandsetVolume] = 50;
  options[local_option::kRingVolume] = 60;
  VolumeLauncher launcher;
  // The launcher lives on this test's stack while the window belongs to the fixture, so the
  // pointer is cleared again before the test returns.
  window_->SetDialogLauncher(&launcher);
  RunWithPerson(
      [&] {
        // OnVolumeDialog gives no result to pass on, so the callback returns a 0 that nothing
        // checks.
        window_->OnVolumeDialog();
        return 0;
      },
      [&] {
        HWND dialog = dialogs_test::WaitForDialog(IDC_VOLUME_CALL);
        if (dialog == nullptr) return GiveUp();
        EXPECT_EQ(Position(dialog, IDC_VOLUME_CALL), 40);
        EXPECT_EQ(Position(dialog, IDC_VOLUME_TONE), 50);
        EXPECT_EQ(Position(dialog, IDC_VOLUME_RING), 60);
        pw::MoveSlider(dialog, IDC_VOLUME_CALL, 180);
        pw::MoveSlider(dialog, IDC_VOLUME_RING, 5);
        // Row 7 gives step 10 - 1 - 7 = 2, which the window must store in its record.
        pw::SelectRow(dialog, IDC_VOLUME_MIC, 7);
        pw::SendCommand(dialog, ID_BAR_OK);
      });
  window_->SetDialogLauncher(nullptr);
  EXPECT_EQ(options[local_option::kSpeakerVolume], 180);
  // The tone slider was not moved, so its byte must come back unchanged.
  EXPECT_EQ(options[local_option::kHandsetVolume], 50);
  EXPECT_EQ(options[local_option::kRingVolume], 5);
  EXPECT_EQ(GetRecordDword(options, local_option::kMicrophoneStep), 2u);
}

}  // namespace
