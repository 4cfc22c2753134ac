// The number choice driven as a person does: rows offered by the numbers a contact
// has, the row set on opening, choosing and editing the dial line, the keys, and
// the colours on the screen.
#include "softphone/screens/select_phone_dlg.h"

#include <sys/stat.h>

#include "resources/havrin/resource_ids.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;
namespace pw = platform::window;

// The parameters follow the order of the dialog's rows (office, mobile, home, other), but
// ContactRecord is initialised with home before mobile. All four are plain strings, so a mix-up
// here would compile and only show as a number on the wrong row.
ContactRecord Contact(std::u16string office, std::u16string mobile, std::u16string home,
                      std::u16string other) {
  return ContactRecord{u"Kim Minsu", std::move(office), std::move(home), std::move(mobile),
                       std::move(other)};
}

class SelectPhoneTest : public dialogs_test::DialogTest {
 protected:
  // Runs the dialog on contact while `person` drives it; the result, and the chosen
  // number in chosen_ (left "untouched" when the dialog gives none).
  int Run(const ContactRecord& contact, const std::function<void(HWND)>& person) {
    // Set anew for each run, so that a number left by an earlier run in the same test cannot pass
    // for this one's.
    chosen_ = u"untouched";
    return RunWithPerson([&] { return RunSelectPhoneDialog(nullptr, contact, &chosen_); },
                         [&] {
                           // The dialog is recognised by its dial line. When it does not appear,
                           // GiveUp is called in place of person, which therefore gets a real
                           // window.
                           HWND dialog = dialogs_test::WaitForDialog(IDC_SELPHONE_DIAL_NUMBER);
                           if (dialog == nullptr) return GiveUp();
                           person(dialog);
                         });
  }

  std::u16string chosen_;
};

// The row set at opening is the first one with a number in the order office, mobile, other, home.
// Home comes last although it stands before other on the dialog: with both 0313334444 (home) and
// 0705556666 (other) present, the other row is set.
TEST_F(SelectPhoneTest, OpensWithTheNumbersItHasAndTheFirstRowSet) {
  struct Row {
    ContactRecord contact;
    int set_radio;  // 0: none
  };
  const Row rows[] = {
      {Contact(u"0212345678", u"01011112222", u"0313334444", u"0705556666"), IDC_SELPHONE_OFFICE},
      {Contact(u"", u"01011112222", u"0313334444", u""), IDC_SELPHONE_MOBILE},
      {Contact(u"", u"", u"0313334444", u"0705556666"), IDC_SELPHONE_OTHER},
      {Contact(u"", u"", u"0313334444", u""), IDC_SELPHONE_HOME},
      {Contact(u"", u"", u"", u""), 0},
  };
  // Same order as numbers below; the loop pairs radios[i] with numbers[i].
  const int radios[] = {IDC_SELPHONE_OFFICE, IDC_SELPHONE_MOBILE, IDC_SELPHONE_HOME,
                        IDC_SELPHONE_OTHER};
  for (const Row& row : rows) {
    const std::u16string numbers[] = {row.contact.office, row.contact.mobile, row.contact.home,
                                      row.contact.other};
    const int result = Run(row.contact, [&](HWND dialog) {
      EXPECT_EQ(pw::WindowText(dialog), u"Softphone 설정창");
      EXPECT_EQ(pw::ControlText(dialog, IDC_SELPHONE_NAME), u"Kim Minsu");
      EXPECT_EQ(pw::ControlText(dialog, IDC_SELPHONE_OFFICE_NUMBER), row.contact.office);
      EXPECT_EQ(pw::ControlText(dialog, IDC_SELPHONE_OTHER_NUMBER), row.contact.other);
      for (int i = 0; i < 4; ++i) {
        // A row can be chosen exactly when the contact has a number for it.
        EXPECT_EQ(pw::IsEnabled(dialog, radios[i]), !numbers[i].empty()) << i;
        EXPECT_EQ(pw::IsChecked(dialog, radios[i]), radios[i] == row.set_radio) << i;
      }
      // Set, not chosen: the dial line stays empty.
      EXPECT_EQ(pw::ControlText(dialog, IDC_SELPHONE_DIAL_NUMBER), u"");
      EXPECT_FALSE(pw::IsChecked(dialog, IDC_SELPHONE_PREFIX));
      pw::ClickControl(dialog, IDC_SELPHONE_CANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(chosen_, u"untouched");
  }
  // The layout of the child windows: 16 bytes each, in the device's program folder.
  struct stat layout {};
  ASSERT_EQ(stat((root_.path() + "/SelectPhone.dll").c_str(), &layout), 0);
  // An empty file would also pass the check for a multiple of 16, so the size is tested first.
  EXPECT_GT(layout.st_size, 0);
  EXPECT_EQ(layout.st_size % 16, 0);
}

// Choosing a row writes its label and the number as stored into the dial line; dialling then keeps
// the digits alone, so the label and the hyphens of "010-1111-2222" drop out and 01011112222 is
// given.
TEST_F(SelectPhoneTest, ChoosingARowFillsTheDialLineAndDialTakesItsDigits) {
  const int result = Run(Contact(u"0212345678", u"010-1111-2222", u"", u""), [&](HWND dialog) {
    pw::ClickControl(dialog, IDC_SELPHONE_MOBILE);
    EXPECT_EQ(pw::ControlText(dialog, IDC_SELPHONE_DIAL_NUMBER), u"휴대폰 : 010-1111-2222");
    EXPECT_TRUE(pw::IsChecked(dialog, IDC_SELPHONE_MOBILE));
    EXPECT_FALSE(pw::IsChecked(dialog, IDC_SELPHONE_OFFICE));
    pw::ClickControl(dialog, IDC_SELPHONE_DIAL);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(chosen_, u"01011112222");
}

TEST_F(SelectPhoneTest, DialReadsTheEditedLineUpToItsLength) {
  struct Row {
    std::u16string typed;
    std::u16string dialled;
  };
  // Besides the digits, # and * are kept and everything else is skipped: the Korean word,
  // brackets, spaces and hyphen of the first row vanish, which leaves 025551234#7*.
  const Row rows[] = {
      {u"서울 (02) 555-1234 #7*", u"025551234#7*"},
      {u"no digits at all", u"untouched"},
      // 42 bytes are read: the Korean word takes 4, the rest is cut after 38 more.
      {u"사무" + std::u16string(50, u'9'), std::u16string(38, u'9')},
  };
  for (const Row& row : rows) {
    const int result = Run(Contact(u"0212345678", u"", u"", u""), [&](HWND dialog) {
      pw::ClickControl(dialog, IDC_SELPHONE_OFFICE);
      // The typed text takes the place of the line that the office row filled in; none of the
      // digits of 0212345678 are in the expected results.
      pw::TypeText(dialog, IDC_SELPHONE_DIAL_NUMBER, row.typed);
      pw::ClickControl(dialog, IDC_SELPHONE_DIAL);
    });
    // A line without digits leaves nothing to dial: a cancel.
    EXPECT_EQ(result, row.dialled == u"untouched" ? IDCANCEL : IDOK);
    EXPECT_EQ(chosen_, row.dialled);
  }
}

// Nothing has been chosen here and the dial line is still empty, so the number comes from the row
// set at opening. In the second row that is the other number, since it goes before home.
TEST_F(SelectPhoneTest, DialRightAfterOpeningDialsTheRowSetAtOpening) {
  struct Row {
    const char* how;
    ContactRecord contact;
    std::u16string dialled;
  };
  const Row rows[] = {
      {"button", Contact(u"02-1234-5678", u"01011112222", u"", u""), u"0212345678"},
      {"Talk key", Contact(u"", u"", u"031 333 4444", u"0705556666"), u"0705556666"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    const int result = Run(row.contact, [&](HWND dialog) {
      // Made a std::string because == on two char pointers would compare addresses, not text.
      if (std::string(row.how) == "button") {
        pw::ClickControl(dialog, IDC_SELPHONE_DIAL);
      } else {
        // A key goes to the window in front rather than to a named control, so the dialog is
        // brought forward and allowed to settle before the tap.
        SetForegroundWindow(dialog);
        pw::FlushWindow(dialog);
        pw::TapKey(VK_TTALK);
      }
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(chosen_, row.dialled);
  }
}

// A contact without numbers has no row set, and then even digits typed into the dial line are not
// dialled.
TEST_F(SelectPhoneTest, DialWithNoRowSetIsACancel) {
  const int result = Run(Contact(u"", u"", u"", u""), [&](HWND dialog) {
    pw::TypeText(dialog, IDC_SELPHONE_DIAL_NUMBER, u"1234");
    pw::ClickControl(dialog, IDC_SELPHONE_DIAL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(chosen_, u"untouched");
}

TEST_F(SelectPhoneTest, KeysEndTheDialog) {
  struct Row {
    UINT key;
    bool choose_first;
    int result;
    std::u16string chosen;
  };
  // The office row's number and the typed 777 differ on purpose: the result tells whether a key
  // took the chosen row or the edited line.
  const Row rows[] = {
      // Enter before any row was chosen ends with an empty number, which the
      // keyset window takes as a cancel.
      {VK_RETURN, false, IDCANCEL, u"untouched"},
      // Enter and Right give the chosen row's number, not the edited line.
      {VK_RETURN, true, IDOK, u"0212345678"},
      {VK_RIGHT, true, IDOK, u"0212345678"},
      {VK_LEFT, true, IDCANCEL, u"untouched"},
      {VK_TEND, true, IDCANCEL, u"untouched"},
      // The Talk key dials the (edited) line.
      {VK_TTALK, true, IDOK, u"777"},
  };
  for (const Row& row : rows) {
    const int result = Run(Contact(u"0212345678", u"", u"", u""), [&](HWND dialog) {
      if (row.choose_first) {
        pw::ClickControl(dialog, IDC_SELPHONE_OFFICE);
        pw::TypeText(dialog, IDC_SELPHONE_DIAL_NUMBER, u"777");
      }
      SetForegroundWindow(dialog);
      pw::FlushWindow(dialog);
      pw::TapKey(row.key);
    });
    EXPECT_EQ(result, row.result) << row.key;
    EXPECT_EQ(chosen_, row.chosen) << row.key;
  }
}

TEST_F(SelectPhoneTest, NameIsBlueAndTheDialLineRed) {
  platform::testing::Png shot;
  bool shot_taken = false;
  RECT name{};
  RECT line{};
  const int result = Run(Contact(u"0212345678", u"", u"", u""), [&](HWND dialog) {
    pw::ClickControl(dialog, IDC_SELPHONE_OFFICE);
    platform::TextRecorder recorder;
    EXPECT_TRUE(dialogs_test::WaitForDrawn(recorder, dialog, GetDlgItem(dialog, IDC_SELPHONE_NAME)));
    EXPECT_TRUE(dialogs_test::WaitForDrawn(recorder, dialog,
                                           GetDlgItem(dialog, IDC_SELPHONE_DIAL_NUMBER)));
    dialogs_test::WaitForQuiet(dialog);  // a repaint asked while waiting has ended
    shot_taken = platform::SaveWindowPng(dialog, root_.path() + "/select.png") &&
                 platform::testing::ReadPng(root_.path() + "/select.png", &shot);
    // The places are read while the dialog still exists; the picture is examined only after it has
    // closed.
    name = dialogs_test::RectIn(dialog, GetDlgItem(dialog, IDC_SELPHONE_NAME));
    line = dialogs_test::RectIn(dialog, GetDlgItem(dialog, IDC_SELPHONE_DIAL_NUMBER));
    pw::ClickControl(dialog, IDC_SELPHONE_CANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_TRUE(shot_taken);
  EXPECT_GT(dialogs_test::PixelsOf(shot, name, RGB(0, 0, 255)), 0);
  // White beside the blue shows that the name's area is lettering on a white ground and not one
  // filled block.
  EXPECT_GT(dialogs_test::PixelsOf(shot, name, RGB(255, 255, 255)), 0);
  EXPECT_GT(dialogs_test::PixelsOf(shot, line, RGB(255, 0, 0)), 0);
  EXPECT_EQ(dialogs_test::PixelsOf(shot, line, RGB(0, 0, 255)), 0);
}

TEST_F(SelectPhoneTest, TheOutsideLineBoxShowsBothLinesOfItsTextWhole) {
  std::vector<platform::TextRecord> lines;
  RECT box{};
  platform::testing::Png shot;
  const int result = Run(Contact(u"0212345678", u"", u"", u""), [&](HWND dialog) {
    HWND check = GetDlgItem(dialog, IDC_SELPHONE_PREFIX);
    platform::TextRecorder recorder;
    EXPECT_TRUE(dialogs_test::RepaintAndWait(recorder, dialog, {IDC_SELPHONE_PREFIX}));
    for (const platform::TextRecord& record : recorder.Records()) {
      // The recorder holds lines drawn by other windows of the dialog too; just those of the check
      // box count.
      if (record.hwnd != check) continue;
      // A box painted again while the test waited starts its lines anew.
      if (!lines.empty() && record.box.top <= lines.front().box.top) lines.clear();
      lines.push_back(record);
    }
    GetClientRect(check, &box);
    const RECT in_dialog = dialogs_test::RectIn(dialog, check);
    EXPECT_TRUE(dialogs_test::Snapshot(dialog, root_.path() + "/select_prefix.png", &shot));
    // Ink on both lines' places.
    for (const platform::TextRecord& line : lines) {
      // A recorded line is placed relative to the check box, the picture relative to the dialog,
      // so the box's offset is added. The right and bottom are first cut to the box's client area,
      // so that ink outside it is not counted as the line's.
      const RECT place{in_dialog.left + line.box.left, in_dialog.top + line.box.top,
                       in_dialog.left + std::min(line.box.right, box.right),
                       in_dialog.top + std::min(line.box.bottom, box.bottom)};
      EXPECT_GT(dialogs_test::PixelsOf(shot, place, RGB(0, 0, 0)), 0) << line.box.top;
    }
    pw::ClickControl(dialog, IDC_SELPHONE_CANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(lines.size(), 2u);
  // The expected text has a line break where the drawing has two separate records, so both sides
  // are squeezed before they are compared.
  EXPECT_EQ(dialogs_test::Squeeze(lines[0].text + lines[1].text),
            dialogs_test::Squeeze(u"외부 회선 연결 번호 자동 설정 \n(시스템 설정)"));
  for (const platform::TextRecord& line : lines) {
    // A line that reached past the client area would be cut off on the screen, even though its
    // text was recorded whole.
    EXPECT_LE(line.box.right, box.right) << line.box.top;
    EXPECT_GE(line.box.top, box.top);
    EXPECT_LE(line.box.bottom, box.bottom);
  }
  EXPECT_LT(lines[0].box.top, lines[1].box.top);
}

TEST_F(SelectPhoneTest, TheNumbersStandInsideTheFrameRoundTheRowsWhichStaysWhole) {
  platform::testing::Png shot;
  RECT frame{};
  std::vector<RECT> numbers;
  const int result = Run(Contact(u"0212345678", u"01099998888", u"0311112222", u"0700001111"), [&](HWND dialog) {
    platform::TextRecorder recorder;
    EXPECT_TRUE(dialogs_test::RepaintAndWait(recorder, dialog,
                                             {IDC_SELPHONE_OFFICE_NUMBER, IDC_SELPHONE_MOBILE_NUMBER,
                                              IDC_SELPHONE_HOME_NUMBER, IDC_SELPHONE_OTHER_NUMBER}));
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      // The low style bits mean different things in different window classes; 7 is a group box for
      // a button but a black frame for a static. The class name is therefore checked as well
      // before the child is taken as the frame.
      if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && GetDlgCtrlID(child) != IDC_SELPHONE_NAME) {
        WCHAR name[16] = {};
        GetClassNameW(child, name, 16);
        if (std::u16string(name) == u"BUTTON") frame = dialogs_test::RectIn(dialog, child);
      }
    }
    for (int id : {IDC_SELPHONE_OFFICE_NUMBER, IDC_SELPHONE_MOBILE_NUMBER, IDC_SELPHONE_HOME_NUMBER,
                   IDC_SELPHONE_OTHER_NUMBER}) {
      numbers.push_back(dialogs_test::RectIn(dialog, GetDlgItem(dialog, id)));
    }
    EXPECT_TRUE(dialogs_test::Snapshot(dialog, root_.path() + "/select_frame.png", &shot));
    pw::ClickControl(dialog, IDC_SELPHONE_CANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  // frame stays all zero when no group box was found, and the checks below would then mean
  // nothing.
  ASSERT_GT(frame.right, frame.left);
  // The frame's right side is drawn in column frame.right - 1. With frame.right at 230 that is
  // column 229, and a number may have its right edge at 228 at most, which leaves column 228 free
  // between them.
  for (const RECT& number : numbers) EXPECT_LT(number.right, frame.right - 1) << number.top;
  // The frame's right side is one unbroken line beside the rows.
  const RECT side{frame.right - 1, numbers.front().top, frame.right, numbers.back().bottom};
  // The strip is one pixel wide, so the count equals its height only if each pixel has the shadow
  // colour; a number painted over the line would lower it.
  EXPECT_EQ(dialogs_test::PixelsOf(shot, side, GetSysColor(COLOR_BTNSHADOW)), side.bottom - side.top);
}

}  // namespace
