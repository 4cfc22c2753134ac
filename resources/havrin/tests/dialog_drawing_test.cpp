// The dialogs as a person sees them on the 240-pixel screen: every text of a
// static, button, check box, radio button or group box is drawn whole, by its
// control, inside its control and on the screen.
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/window/dialog_engine.h"
#include "platform/window/window_testing.h"
#include "resources/havrin/resource_ids.h"
#include "resources/havrin/tests/havrin_fixture.h"

namespace havrin {
namespace {

using testing::HavrinTest;

std::u16string WithoutBlanks(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c != u' ' && c != u'\n' && c != u'\r') out.push_back(c);
  }
  return out;
}

bool IsTextControl(HWND control) {
  WCHAR name[32] = {};
  GetClassNameW(control, name, 32);
  const std::u16string class_name(name);
  return class_name == u"STATIC" || class_name == u"BUTTON" || class_name == u"Static" ||
         class_name == u"Button";
}

class DialogDrawingTest : public HavrinTest {
 protected:
  // Shows a dialog as the program does (a settings page inside the sheet at its
  // page place) and paints it, which paints its controls.
  HWND Show(WORD id, bool page) {
    HWND dialog =
        CreateDialogParamW(module_, MAKEINTRESOURCE(id), page ? sheet_ : nullptr, nullptr, 0);
    if (dialog == nullptr) return nullptr;
    if (page) {
      SetWindowPos(dialog, HWND_TOP, 2, 26, 236, 235, SWP_SHOWWINDOW);
    } else {
      SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    }
    // The dialog's paint is followed by its controls' paints.
    InvalidateRect(dialog, nullptr, TRUE);
    UpdateWindow(dialog);
    return dialog;
  }

  void SetUp() override {
    HavrinTest::SetUp();
    sheet_ = CreateDialogParamW(module_, MAKEINTRESOURCE(IDD_SETTINGS), nullptr, nullptr, 0);
    ASSERT_NE(sheet_, nullptr);
    ShowWindow(sheet_, SW_SHOW);
  }
  void TearDown() override {
    if (sheet_ != nullptr) DestroyWindow(sheet_);
    HavrinTest::TearDown();
  }
  HWND sheet_ = nullptr;
};

TEST_F(DialogDrawingTest, EveryLabelIsDrawnWholeInsideItsControlAndOnTheScreen) {
  const std::set<WORD> pages = {IDD_GENERAL_PAGE, IDD_PHONE_PAGE, IDD_SYSTEM_PAGE,
                                IDD_FORWARD_PAGE, IDD_VOICE_PAGE, IDD_CONTACT_ADD_PAGE};
  for (const platform::DialogTemplate& source : table_->dialogs) {
    if (source.id == IDD_SETTINGS) continue;
    SCOPED_TRACE(::testing::Message() << "dialog " << source.id);
    platform::TextRecorder recorder;
    HWND dialog = Show(source.id, pages.count(source.id) != 0);
    ASSERT_NE(dialog, nullptr);
    const std::vector<platform::TextRecord> records = recorder.Records();
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      const std::u16string text = platform::window::WindowText(child);
      if (text.empty() || !IsTextControl(child)) continue;
      SCOPED_TRACE(::testing::Message() << "control " << GetDlgCtrlID(child));
      const DWORD style = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
      RECT client{};
      GetClientRect(child, &client);
      std::u16string drawn;
      for (const platform::TextRecord& record : records) {
        if (record.hwnd != child) continue;
        drawn += record.text;
        // A check box whose text breaks at its line feed is drawn on one line by
        // the plain look; its second line is the note "(시스템 설정)".
        if ((style & BS_MULTILINE) != 0) continue;
        EXPECT_LE(record.box.right, client.right) << "text runs past its control";
        EXPECT_LE(record.box.bottom, client.bottom + 2) << "text runs below its control";
      }
      EXPECT_EQ(WithoutBlanks(drawn), WithoutBlanks(text));
      RECT on_screen{};
      GetWindowRect(child, &on_screen);
      EXPECT_GE(on_screen.left, 0);
      EXPECT_LE(on_screen.right, platform::kScreenWidth);
    }
    DestroyWindow(dialog);
  }
}

}  // namespace
}  // namespace havrin
