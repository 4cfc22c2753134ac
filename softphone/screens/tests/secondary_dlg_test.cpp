// Every secondary dialog as the handset's keys reach it: the hardware keys are
// held while it is shown and given back when it closes, the Talk key does its
// main action and the End key closes it.
#include "softphone/screens/secondary_dlg.h"

#include <cstring>
#include <functional>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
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

constexpr COLORREF kUnderColour = RGB(255, 0, 255);

LRESULT CALLBACK_UnderProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    HBRUSH brush = CreateSolidBrush(kUnderColour);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Each dialog opened over a taller one shows as one dialog: it covers the screen
// above the command bar, so nothing of the dialog under it shows or takes a tap.
TEST_F(SecondaryDialogKeysTest, EachDialogCoversTheDialogUnderItWhateverItsTemplatesHeight) {
  WNDCLASSW plain{};
  plain.lpfnWndProc = &CALLBACK_UnderProc;
  plain.lpszClassName = u"UnderDialog";
  RegisterClassW(&plain);
  HWND under = CreateWindowExW(0, u"UnderDialog", u"under", WS_POPUP | WS_VISIBLE, 0, 0, 240, 294, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(under, nullptr);
  HWND under_button = CreateWindowExW(0, u"BUTTON", u"저장", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 20, 270, 200,
                                      22, under, nullptr, nullptr, nullptr);
  ASSERT_NE(under_button, nullptr);
  pw::FlushWindow(under);
  const POINT low_corner{3, 291};
  const POINT on_button{120, 281};
  ASSERT_EQ(platform::GetScreenPixel(low_corner.x, low_corner.y), kUnderColour);
  ASSERT_EQ(WindowFromPoint(on_button), under_button);
  for (const Dialog& dialog : Dialogs()) {
    SCOPED_TRACE(dialog.name);
    RECT frame{};
    COLORREF corner = 0;
    HWND reached = nullptr;
    HWND shown = nullptr;
    RunWithPerson(dialog.run, [&] {
      shown = dialogs_test::WaitForDialog(dialog.control);
      if (shown == nullptr) return GiveUp();
      pw::FlushWindow(shown);
      GetWindowRect(shown, &frame);
      corner = platform::GetScreenPixel(low_corner.x, low_corner.y);
      reached = WindowFromPoint(on_button);
      SetForegroundWindow(shown);
      pw::TapKey(VK_TEND);
    });
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.right, 240);
    EXPECT_EQ(frame.bottom, 320 - CCeCommandBar::kHeight);
    EXPECT_NE(corner, kUnderColour) << "the dialog under it shows below it";
    EXPECT_TRUE(reached == shown || IsChild(shown, reached)) << "a tap below it reaches the dialog under it";
  }
  DestroyWindow(under);
  UnregisterClassW(u"UnderDialog", nullptr);
}

}  // namespace

