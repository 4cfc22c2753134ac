// Every secondary dialog as the handset's keys reach it: the hardware keys are
// held while it is shown and given back when it closes, the Talk key does its
// main action and the End key closes it.
#include "softphone/screens/secondary_dlg.h"

#include <cstring>
#include <functional>
#include <string>

#include "resources/havrin/resource_ids.h"
#include "softphone/client/hardware_keys.h"
#include "softphone/screens/absence_msg_dlg.h"
#include "softphone/screens/login_dlg.h"
#include "softphone/screens/password_dlg.h"
#include "softphone/screens/ring_dlg.h"
#include "softphone/screens/volume_dlg.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

class SecondaryDialogKeysTest : public dialogs_test::DialogTest {
 protected:
  struct Dialog {
    const char* name;
    int control;                 // a control that finds the dialog on the screen
    std::function<int()> run;    // runs it modally
    int talk_result;             // what the Talk key ends it with (0: not tried)
  };

  std::vector<Dialog> Dialogs() {
    return {
        {"login", IDC_LOGIN_ADDRESS, [this] { return RunLoginDialog(nullptr, &login_); }, IDOK},
        {"volume", IDC_VOLUME_CALL, [this] { return RunVolumeDialog(nullptr, &volume_); }, IDOK},
        {"ring", IDC_RING_LIST, [this] { return RunRingDialog(nullptr, ring_, sizeof(ring_)); }, IDOK},
        {"absence message", IDC_ABSENCE_LIST,
         [this] { return RunAbsenceMessageDialog(program_msg_, &selected_, editable_, &absence_result_); },
         IDOK},
        {"password input", IDC_PWINPUT_PASSWORD, [this] { return RunPasswordInputDialog(nullptr, &entered_); },
         IDOK},
        // Its main action checks the typed texts first; only the End key is tried.
        {"password change", IDC_PWCHANGE_NEW, [this] { return RunPasswordChangeDialog("1234", new_password_); }, 0},
    };
  }

  LoginDialogValues login_;
  VolumeDialogValues volume_;
  char ring_[256] = {};
  BYTE program_msg_[20][16] = {};
  int selected_ = 0;
  char editable_[5][20] = {};
  int absence_result_ = 0;
  std::string entered_;
  char new_password_[8] = {};
};

TEST_F(SecondaryDialogKeysTest, EachDialogHoldsTheKeysWhileShownTakesTalkForItsActionAndEndToClose) {
  for (const int key : {static_cast<int>(VK_TEND), static_cast<int>(VK_TTALK)}) {
    for (const Dialog& dialog : Dialogs()) {
      if (key == static_cast<int>(VK_TTALK) && dialog.talk_result == 0) continue;
      SCOPED_TRACE(std::string(dialog.name) + (key == static_cast<int>(VK_TTALK) ? ", Talk" : ", End"));
      const int holds_before = HardwareKeyHolds();
      int holds_while_shown = -1;
      const int result = RunWithPerson(dialog.run, [&] {
        HWND window = dialogs_test::WaitForDialog(dialog.control);
        if (window == nullptr) return GiveUp();
        holds_while_shown = HardwareKeyHolds();
        SetForegroundWindow(window);
        pw::FlushWindow(window);
        pw::TapKey(static_cast<UINT>(key));
      });
      EXPECT_EQ(holds_while_shown, holds_before + 1);
      EXPECT_EQ(HardwareKeyHolds(), holds_before) << "the keys are given back";
      EXPECT_EQ(result, key == static_cast<int>(VK_TTALK) ? dialog.talk_result : IDCANCEL);
    }
  }
}

}  // namespace
