// The contact frame driven as a person does: the form as it opens, saving to the
// contacts on disk, cancelling, a memo too long, a store that refuses, the frame
// without a title, and scrolling the form in a short frame.
#include "softphone/screens/contact_add_dlg.h"

#include <sqlite3.h>

#include <filesystem>

#include "platform/contacts/pocket_outlook.h"
#include "resources/havrin/resource_ids.h"
#include "softphone/screens/contact_add_page.h"
#include "softphone/screens/tests/dialogs_test_support.h"

namespace {

using namespace havrin;

// Waits until the screen has not changed over a few rounds of the window's queue.
void WaitForQuietScreen(HWND window) {
  // Four unchanged rounds in a row end the wait, and one change sets the count back to 0. After
  // 2000 rounds, at least 20 s of sleep, it returns all the same and tells the caller nothing, so
  // returning is no proof that the screen settled.
  int quiet_rounds = 0;
  for (int i = 0; i < 2000 && quiet_rounds < 4; ++i) {
    // Read before the flush, so that drawing done by the flush itself or during the sleep counts
    // as a change.
    const uint64_t before = platform::ScreenChangeCount();
    platform::window::FlushWindow(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    quiet_rounds = platform::ScreenChangeCount() == before ? quiet_rounds + 1 : 0;
  }
}
namespace pw = platform::window;
using platform::contacts::ContactItem;

// Run shows the modal frame and hands `person` two windows: the frame, which takes the bar's
// commands, and the form, which owns the labels and edits. `person` has to finish by closing the
// frame, since Run returns only when the dialog has ended. What a test wants to check afterwards
// is captured by reference, or read back from disk through Stored().
class ContactAddTest : public dialogs_test::DialogTest {
 protected:
  // Runs the frame titled title for number while `person` drives the form.
  int Run(const std::u16string& title, const std::string& number,
          const std::function<void(HWND frame, HWND form)>& person) {
    // Some tests call Run twice. Without this reset, a true left by an earlier run would pass for
    // the result of a later one whose dialog never set the flag.
    saved_ = false;
    return RunWithPerson([&] { return RunContactAddDialog(title, number, &saved_); },
                         [&] {
                           // The form is the container's child; the frame holds the
                           // container.
                           HWND frame = dialogs_test::WaitForDialog(CContactAddDlg::kContainerId);
                           if (frame == nullptr) return GiveUp();
                           HWND container = GetDlgItem(frame, CContactAddDlg::kContainerId);
                           // GetDlgItem searches direct children only, so the field ids are found
                           // through this window and not through the frame.
                           HWND form = GetWindow(container, GW_CHILD);
                           if (form == nullptr) return GiveUp();
                           person(frame, form);
                         });
  }

  // Logs on afresh at each call, so it sees what has reached the store and not what the dialog
  // holds. A failed logon also gives an empty list, so an empty result alone does not tell an
  // empty store from an unreadable one.
  std::vector<ContactItem> Stored() {
    platform::contacts::PocketOutlookApp app;
    if (!app.Logon(nullptr)) return {};
    return app.GetDefaultFolder(platform::contacts::olFolderContacts)->Items();
  }

  // The dialog writes here through the pointer Run passes. It is kept apart from Run's result: the
  // result names the button, this says whether the contact was stored.
  bool saved_ = false;
};

// Positions and the picture are collected while the frame is open, and most pixel checks run after
// Run has returned, when the windows are gone. The number is passed with two trailing blanks, and
// both the office edit and the stored contact must show it without them.
TEST_F(ContactAddTest, FormOpensWithThePlaceholderAndTheNumberAndOkStoresTheContact) {
  platform::testing::Png shot;
  bool shot_taken = false;
  RECT container{};
  std::vector<LONG> icon_tops;
  std::vector<RECT> label_places;
  const int result = Run(u"연락처 저장", "0212345678  ", [&](HWND frame, HWND form) {
    HWND box = GetDlgItem(frame, CContactAddDlg::kContainerId);
    ASSERT_NE(box, nullptr);
    WCHAR class_name[64] = {};
    GetClassNameW(box, class_name, 64);
    EXPECT_EQ(std::u16string(class_name), u"PoomContactAddPageContainer");
    container = dialogs_test::RectIn(frame, box);
    for (int label : {IDC_CONTACT_LAST_NAME_LABEL, IDC_CONTACT_HOME_LABEL, IDC_CONTACT_HOME2_LABEL,
                      IDC_CONTACT_MOBILE_LABEL, IDC_CONTACT_OFFICE_LABEL, IDC_CONTACT_EMAIL_LABEL,
                      IDC_CONTACT_MEMO_LABEL}) {
      icon_tops.push_back(dialogs_test::RectIn(frame, GetDlgItem(form, label)).top);
      label_places.push_back(dialogs_test::RectIn(frame, GetDlgItem(form, label)));
    }
    // This label joins label_places only, as no icon is looked for beside it. That is why the
    // checks below count 7 icons but 8 labels.
    label_places.push_back(dialogs_test::RectIn(frame, GetDlgItem(form, IDC_CONTACT_FIRST_NAME_LABEL)));
    EXPECT_EQ(pw::ControlText(form, IDC_CONTACT_LAST_NAME), u"알수 없음");
    EXPECT_EQ(pw::ControlText(form, IDC_CONTACT_OFFICE), u"0212345678");
    platform::TextRecorder recorder;
    EXPECT_TRUE(dialogs_test::WaitForDrawn(recorder, frame, frame));
    EXPECT_TRUE(dialogs_test::WaitForDrawn(recorder, frame, GetDlgItem(form, IDC_CONTACT_OFFICE)));
    // Read the screen until all seven icons and every label show (the form paints
    // after its frame, the labels after the form).
    auto icons_shown = [&] {
      // An icon counts as drawn once one of its 16 * 16 = 256 pixels is not white. A fully white
      // square means the form has not painted there yet.
      for (LONG top : icon_tops) {
        const RECT icon{10, top, 26, top + 16};
        if (dialogs_test::PixelsOf(shot, icon, RGB(255, 255, 255)) == 16 * 16) return false;
      }
      return true;
    };
    auto labels_shown = [&] {
      for (const RECT& place : label_places) {
        // The icons cover x 10 to 25. Starting no further left than 28 keeps their black pixels
        // from being counted as label text.
        const RECT text{std::max<LONG>(place.left, 28), place.top, place.right, place.bottom};
        if (dialogs_test::PixelsOf(shot, text, RGB(0, 0, 0)) == 0) return false;
      }
      return true;
    };
    // shot_taken is tested first, so the pixel checks can end the loop only after a picture has
    // been read. The loop stops after 200 tries at the latest; a form that never finishes painting
    // then fails the checks after Run instead of holding up the test.
    for (int i = 0; i < 200 && !(shot_taken && icons_shown() && labels_shown()); ++i) {
      pw::FlushWindow(frame);
      shot_taken = platform::SaveWindowPng(frame, root_.path() + "/contact.png") &&
                   platform::testing::ReadPng(root_.path() + "/contact.png", &shot);
      if (!icons_shown() || !labels_shown()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The last name and the mobile number are typed with trailing blanks, which must be missing
    // from the stored contact. The typed name must also replace the placeholder: 홍 alone is
    // expected in the store.
    pw::TypeText(form, IDC_CONTACT_LAST_NAME, u"홍  ");
    pw::TypeText(form, IDC_CONTACT_FIRST_NAME, u"길동");
    pw::TypeText(form, IDC_CONTACT_MOBILE, u"01011112222 ");
    pw::TypeText(form, IDC_CONTACT_HOME, u"0313334444");
    pw::TypeText(form, IDC_CONTACT_HOME2, u"0705556666");
    pw::TypeText(form, IDC_CONTACT_EMAIL, u"gil@example.com");
    pw::TypeText(form, IDC_CONTACT_MEMO, u"not stored");
    pw::SendCommand(frame, ID_BAR_OK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(saved_);
  const std::vector<ContactItem> stored = Stored();
  // An assertion and not an expectation, because the lines below index stored[0].
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].last_name, u"홍");
  EXPECT_EQ(stored[0].first_name, u"길동");
  // Nobody typed this one: it is the number handed to Run, taken from the edit it was preset in.
  EXPECT_EQ(stored[0].business_telephone, u"0212345678");
  EXPECT_EQ(stored[0].mobile_telephone, u"01011112222");
  EXPECT_EQ(stored[0].home_telephone, u"0313334444");
  EXPECT_EQ(stored[0].home2_telephone, u"0705556666");
  EXPECT_EQ(stored[0].email1_address, u"gil@example.com");

  // Below the band of 22 pixels and its line; the title in blue, the line in black.
  EXPECT_EQ(container.top, CContactAddDlg::kTitleBand + 1);
  ASSERT_TRUE(shot_taken);
  EXPECT_GT(dialogs_test::PixelsOf(shot, RECT{8, 0, shot.width, 22}, RGB(0, 0, 255)), 0);
  // Row 22 must be black over the full width, one pixel per column. The title band fills rows 0 to
  // 21, so the container starts at row 23.
  EXPECT_EQ(dialogs_test::PixelsOf(shot, RECT{0, 22, shot.width, 23}, RGB(0, 0, 0)), shot.width);
  // The seven field icons at x 10 beside their labels, their magenta not drawn.
  ASSERT_EQ(icon_tops.size(), 7u);
  for (LONG top : icon_tops) {
    const RECT icon{10, top, 26, top + 16};
    EXPECT_LT(dialogs_test::PixelsOf(shot, icon, RGB(255, 255, 255)), 16 * 16) << top;
  }
  EXPECT_EQ(dialogs_test::PixelsOf(shot, RECT{0, 0, shot.width, shot.height}, RGB(255, 0, 255)), 0);
  // Each label's text in black beside its icon.
  ASSERT_EQ(label_places.size(), 8u);
  for (const RECT& place : label_places) {
    EXPECT_GT(dialogs_test::PixelsOf(shot, RECT{std::max<LONG>(place.left, 28), place.top, place.right, place.bottom},
                                     RGB(0, 0, 0)),
              0)
        << place.top;
  }
}

// The form opens with a number already in it, so a cancel that saved by mistake would leave a
// contact behind. The last check covers both runs, since they share one device root.
TEST_F(ContactAddTest, CancelAndTheEndKeyStoreNothing) {
  const int result = Run(u"연락처 저장", "1234", [&](HWND frame, HWND form) {
    pw::TypeText(form, IDC_CONTACT_FIRST_NAME, u"Ann");
    pw::SendCommand(frame, ID_BAR_CANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(saved_);
  const int by_key = Run(u"연락처 저장", "1234", [&](HWND frame, HWND) {
    // TapKey names no window, so the frame is brought to the front first to be the one that gets
    // the key.
    SetForegroundWindow(frame);
    pw::TapKey(VK_TEND);
    // If the key fails to close the frame, nothing else would end the modal dialog, so the person
    // reports the failure and gives up.
    if (!pw::WaitForWindowGone(frame, 10000)) {
      ADD_FAILURE() << "the End key left the frame open";
      GiveUp();
    }
  });
  EXPECT_EQ(by_key, IDCANCEL);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ContactAddTest, ThePersonSavesAndCancelsWithTheButtonsOfItsCommandBar) {
  struct Case {
    UINT button;
    int result;
    size_t stored;
  };
  // Cancel has to come first. The store is kept between the two runs, so the expected counts are 0
  // and then 1; the other way round, the cancelled run would still find the contact saved before
  // it.
  for (const Case& c : {Case{ID_BAR_CANCEL, IDCANCEL, 0}, Case{ID_BAR_OK, IDOK, 1}}) {
    bool tapped = false;
    const int result = Run(u"연락처 저장", "1234", [&](HWND frame, HWND form) {
      pw::TypeText(form, IDC_CONTACT_FIRST_NAME, u"Ann");
      tapped = dialogs_test::TapBarButton(frame, c.button);
      // When the button was not found or did not close the frame within 5 s, a cancel command ends
      // the run. The OK case then fails on its result instead of hanging.
      if (!tapped || !pw::WaitForWindowGone(frame, 5000)) pw::SendCommand(frame, ID_BAR_CANCEL);
    });
    EXPECT_TRUE(tapped) << "the form shows no command bar with button " << c.button;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Stored().size(), c.stored);
  }
}

TEST_F(ContactAddTest, AMemoTooLongKeepsTheFormOpenAndStoresTheContactOnlyOnce) {
  const int result = Run(u"연락처 저장", "1234", [&](HWND frame, HWND form) {
    // One character above the limit of 1023. The first OK must leave both windows standing, and
    // the store is read while they are still open, which shows that the length is checked before
    // anything is written.
    pw::TypeText(form, IDC_CONTACT_MEMO, std::u16string(1024, u'm'));
    pw::SendCommand(frame, ID_BAR_OK);
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_TRUE(IsWindow(form));
    EXPECT_TRUE(Stored().empty()) << "a form that stays open stores nothing";
    // Typing replaces the earlier text, so the memo now has exactly 1023 characters, the longest
    // that is accepted.
    pw::TypeText(form, IDC_CONTACT_MEMO, std::u16string(1023, u'm'));
    pw::SendCommand(frame, ID_BAR_OK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(saved_);
  EXPECT_EQ(Stored().size(), 1u);
  // One message for two presses of OK: the memo of 1024 characters was refused, the one of 1023
  // passed without a word.
  ASSERT_EQ(boxes_.Asked().size(), 1u);
  EXPECT_EQ(boxes_.Asked()[0].text, u"Please enter no more than 1023 characters.");
}

TEST_F(ContactAddTest, AStoreThatRefusesOrCannotOpenIsNotReportedAsSaved) {
  // A database whose table the store cannot write.
  {
    // The file is a valid database, but its contacts table has the single column x, so it opens
    // and yet cannot take the fields of a contact.
    sqlite3* db = nullptr;
    const std::string path = root_.path() + "/" + platform::contacts::kContactsFileName;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE contacts(x);", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  int result =
      Run(u"연락처 저장", "1234", [&](HWND frame, HWND) { pw::SendCommand(frame, ID_BAR_OK); });
  // IDOK only says that the person pressed OK and the frame closed. A caller that wants to know
  // whether the contact exists has to look at the saved flag.
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(saved_);

  // The database file must go before a directory can take its name. SQLite cannot open a directory
  // as a database, so this time the store already fails on opening.
  std::filesystem::remove(root_.path() + "/" + platform::contacts::kContactsFileName);
  std::filesystem::create_directories(root_.path() + "/" + platform::contacts::kContactsFileName);
  result =
      Run(u"연락처 저장", "1234", [&](HWND frame, HWND) { pw::SendCommand(frame, ID_BAR_OK); });
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(saved_);
}

TEST_F(ContactAddTest, WithoutATitleTheContainerStartsAtTheTop) {
  RECT container{};
  RECT frame_client{};
  const int result = Run(u"", "1234", [&](HWND frame, HWND) {
    container = dialogs_test::RectIn(frame, GetDlgItem(frame, CContactAddDlg::kContainerId));
    GetClientRect(frame, &frame_client);
    pw::SendCommand(frame, ID_BAR_CANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
  // With a title the container starts at 23, below the band and its line. Without one, neither
  // takes any room and the container fills the frame down to its bottom edge.
  EXPECT_EQ(container.top, 0);
  EXPECT_EQ(container.bottom, frame_client.bottom);
}

// Scrolls the form twice by one line, first by message and then by a tap on the bar, and then
// checks each text control that is wholly in sight. A control passes only if the recorder saw it
// draw text after the scroll began and the picture has black pixels at that place.
TEST_F(ContactAddTest, OneLineOfScrollingRedrawsEveryLabelAndEditInSight) {
  platform::TextRecorder recorder;
  const int result = Run(u"연락처 저장", "0212345678", [&](HWND frame, HWND form) {
    HWND box = GetDlgItem(frame, CContactAddDlg::kContainerId);
    // A frame of 200 pixels: the form scrolls, the container shows its bar.
    RECT whole{};
    GetWindowRect(frame, &whole);
    MoveWindow(frame, whole.left, whole.top, whole.right - whole.left, 200, TRUE);
    WaitForQuietScreen(frame);
    EXPECT_NE(GetWindowLongW(box, GWL_STYLE) & WS_VSCROLL, 0);
    // Taken after the resize, so the moves measured below come from scrolling alone.
    const LONG form_top = dialogs_test::RectIn(box, form).top;
    // Drops the texts drawn while the form opened and was resized. If they stayed, a control that
    // was not redrawn after the scroll could still be matched to an old record.
    recorder.Clear();
    SendMessageW(box, WM_VSCROLL, MAKEWPARAM(CContactAddContainer::kLineDown, 0), 0);
    WaitForQuietScreen(frame);
    // The form moves up while the scroll position grows, so the two checks carry opposite signs.
    EXPECT_EQ(dialogs_test::RectIn(box, form).top, form_top - CContactAddContainer::kLineStep);
    EXPECT_EQ(GetScrollPos(box, SB_VERT), CContactAddContainer::kLineStep);
    // A tap on the bar's lower arrow scrolls one more line, as the bar shows.
    RECT bar{};
    GetWindowRect(box, &bar);
    // Half a bar's width in from the right and from the bottom is the middle of the lower arrow.
    // Tap returns the window that was hit, which must be the container and not the form beside it.
    EXPECT_EQ(pw::Tap(POINT{bar.right - kScrollBarSize / 2, bar.bottom - kScrollBarSize / 2}), box);
    WaitForQuietScreen(frame);
    EXPECT_EQ(dialogs_test::RectIn(box, form).top, form_top - 2 * CContactAddContainer::kLineStep);
    EXPECT_EQ(GetScrollPos(box, SB_VERT), 2 * CContactAddContainer::kLineStep);
    platform::testing::Png shot;
    const std::string path = ::testing::TempDir() + "contact_scrolled.png";
    ASSERT_TRUE(platform::SaveWindowPng(frame, path));
    ASSERT_TRUE(platform::testing::ReadPng(path, &shot));
    const RECT in_sight = dialogs_test::RectIn(frame, box);
    const std::vector<platform::TextRecord> records = recorder.Records();
    int checked = 0;
    for (HWND child = GetWindow(form, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      // Hidden controls and edits without text draw no text, so there would be nothing to find for
      // them.
      if (!IsWindowVisible(child) || pw::WindowText(child).empty()) continue;
      const RECT place = dialogs_test::RectIn(frame, child);
      if (place.top < in_sight.top || place.bottom > in_sight.bottom) continue;  // whole ones only
      bool drawn = false;
      for (const platform::TextRecord& record : records) {
        if (record.hwnd != child) continue;
        // The record's box is relative to its control, so the control's place is added: a box
        // starting at 3 in a control at 40 starts at 43 in the picture. It is cut at the control's
        // right and bottom edges, so that black pixels of a neighbour do not count.
        const RECT cell{place.left + record.box.left, place.top + record.box.top,
                        std::min(place.right, place.left + record.box.right),
                        std::min(place.bottom, place.top + record.box.bottom)};
        if (dialogs_test::PixelsOf(shot, cell, RGB(0, 0, 0)) > 0) drawn = true;
      }
      EXPECT_TRUE(drawn) << "control " << GetDlgCtrlID(child) << " not drawn after the scroll";
      ++checked;
    }
    // Keeps the loop from passing without having checked anything, for instance if no control were
    // in sight.
    EXPECT_GE(checked, 3);
    pw::SendCommand(frame, ID_BAR_CANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(ContactAddTest, BesideItsBarTheFormShowsEveryEditWholeAndDraggingTheThumbBringsTheMemoIntoSight) {
  const int result = Run(u"연락처 저장", "0212345678", [&](HWND frame, HWND form) {
    HWND box = GetDlgItem(frame, CContactAddDlg::kContainerId);
    RECT whole{};
    GetWindowRect(frame, &whole);
    MoveWindow(frame, whole.left, whole.top, whole.right - whole.left, 200, TRUE);
    WaitForQuietScreen(frame);
    ASSERT_NE(GetWindowLongW(box, GWL_STYLE) & WS_VSCROLL, 0);
    const RECT container = dialogs_test::RectIn(frame, box);
    RECT client{};
    GetClientRect(box, &client);
    // The bar takes its width out of the container's client area, so the client is narrower than
    // the window by kScrollBarSize.
    ASSERT_EQ(client.right, container.right - container.left - kScrollBarSize);
    // The form is as wide as the room beside the bar.
    EXPECT_EQ(dialogs_test::RectIn(box, form).right, client.right);
    platform::testing::Png shot;
    const std::string path = ::testing::TempDir() + "contact_with_bar.png";
    ASSERT_TRUE(platform::SaveWindowPng(frame, path));
    ASSERT_TRUE(platform::testing::ReadPng(path, &shot));
    // Every edit in sight ends before the bar, its right border drawn.
    const LONG bar_left = container.left + client.right;
    int edits = 0;
    for (int id : {IDC_CONTACT_LAST_NAME, IDC_CONTACT_FIRST_NAME, IDC_CONTACT_HOME, IDC_CONTACT_MOBILE,
                   IDC_CONTACT_OFFICE, IDC_CONTACT_HOME2, IDC_CONTACT_EMAIL, IDC_CONTACT_MEMO}) {
      const RECT edit = dialogs_test::RectIn(frame, GetDlgItem(form, id));
      // The width checks apply to all eight edits, even those scrolled out of sight. Only the
      // pixel check further down needs the edit to be visible.
      EXPECT_LT(edit.right, bar_left) << id;
      EXPECT_GT(edit.right - edit.left, 100) << id;
      if (edit.top < container.top || edit.bottom > container.bottom) continue;
      // The rightmost column of the edit without its top and bottom rows, so a drawn border gives
      // height - 2 black pixels: 18 for an edit 20 pixels high.
      const RECT border{edit.right - 1, edit.top + 1, edit.right, edit.bottom - 1};
      EXPECT_EQ(dialogs_test::PixelsOf(shot, border, RGB(0, 0, 0)), edit.bottom - edit.top - 2) << id;
      ++edits;
    }
    EXPECT_GE(edits, 6);
    // The bar beside them: its arrows and its thumb at the top of the track.
    const LONG bar_x = bar_left + kScrollBarSize / 2;
    EXPECT_GT(dialogs_test::PixelsOf(shot, RECT{bar_left, container.top, container.right, container.top + kScrollBarSize},
                                     RGB(0, 0, 0)),
              0);
    // Three pixels straight down the middle of the bar, starting 3 below the upper arrow. The form
    // is not scrolled yet, so the thumb lies there and all three must have its grey.
    EXPECT_EQ(dialogs_test::PixelsOf(shot, RECT{bar_x, container.top + kScrollBarSize + 3, bar_x + 1,
                                                container.top + kScrollBarSize + 6},
                                     RGB(192, 192, 192)),
              3);
    EXPECT_GT(dialogs_test::PixelsOf(shot,
                                     RECT{bar_left, container.bottom - kScrollBarSize, container.right, container.bottom},
                                     RGB(0, 0, 0)),
              0);

    // The thumb held and dragged to the bottom: the memo comes whole into sight and
    // the form stays beside the bar.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    // Read before the drag: the range and page size give both the thumb's place now and the last
    // position expected afterwards.
    GetScrollInfo(box, SB_VERT, &info);
    RECT on_screen{};
    GetWindowRect(box, &on_screen);
    const platform::window::ScrollThumb thumb =
        platform::window::ThumbOf(info, static_cast<int>(on_screen.bottom - on_screen.top));
    // ThumbOf gives offsets along the bar, so the middle of the thumb is added to the container's
    // top on the screen.
    const POINT held{on_screen.right - kScrollBarSize / 2, on_screen.top + (thumb.start + thumb.end) / 2};
    // The pointer is let go 20 pixels below the container, further than the thumb can follow, so
    // the thumb must end at the bottom of its track.
    EXPECT_EQ(pw::Drag(held, POINT{held.x, on_screen.bottom + 20}), box);
    WaitForQuietScreen(frame);
    const RECT memo = dialogs_test::RectIn(frame, GetDlgItem(form, IDC_CONTACT_MEMO));
    // The last position a Windows scroll bar reaches with a page size set. With nMax 299 and nPage
    // 177 it would be 299 - 177 + 1 = 123.
    EXPECT_EQ(GetScrollPos(box, SB_VERT), info.nMax - static_cast<int>(info.nPage) + 1);
    EXPECT_LE(memo.bottom, container.bottom);
    EXPECT_GE(memo.top, container.top);
    EXPECT_EQ(dialogs_test::RectIn(box, form).top, -GetScrollPos(box, SB_VERT));
    ASSERT_TRUE(platform::SaveWindowPng(frame, path));
    ASSERT_TRUE(platform::testing::ReadPng(path, &shot));
    // The memo whole: its left border and, at its right, its own bar's two arrows.
    EXPECT_EQ(dialogs_test::PixelsOf(shot, RECT{memo.left, memo.top + 1, memo.left + 1, memo.bottom - 1},
                                     RGB(0, 0, 0)),
              memo.bottom - memo.top - 2);
    for (const LONG arrow_top : {memo.top, memo.bottom - kScrollBarSize}) {
      // Drawn in by 2 pixels on each side, so that the black border of the memo is not taken for
      // an arrow.
      EXPECT_GT(dialogs_test::PixelsOf(shot, RECT{memo.right - kScrollBarSize + 2, arrow_top + 2, memo.right - 2,
                                                  arrow_top + kScrollBarSize - 2},
                                       RGB(0, 0, 0)),
                0)
          << arrow_top;
    }
    const RECT memo_label = dialogs_test::RectIn(frame, GetDlgItem(form, IDC_CONTACT_MEMO_LABEL));
    EXPECT_GT(dialogs_test::PixelsOf(shot, RECT{28, memo_label.top, memo_label.right, memo_label.bottom},
                                     RGB(0, 0, 0)),
              0);
    pw::SendCommand(frame, ID_BAR_CANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
}

// Drives the container through its scroll codes with the expected position after each, then checks
// that a resize brings the focused field back into sight.
TEST_F(ContactAddTest, AShortFrameScrollsTheFormAndKeepsTheFocusInSight) {
  const int result = Run(u"연락처 저장", "1234", [&](HWND frame, HWND form) {
    HWND box = GetDlgItem(frame, CContactAddDlg::kContainerId);
    RECT whole{};
    GetWindowRect(frame, &whole);
    RECT page{};
    GetWindowRect(form, &page);
    const int page_height = page.bottom - page.top;
    // A frame of 100 pixels: a container of 100 - 23.
    MoveWindow(frame, whole.left, whole.top, whole.right - whole.left, 100, TRUE);
    pw::FlushWindow(frame);
    const int visible = 100 - 23;
    // The furthest the form can scroll: a page of 250 pixels in 77 visible ones would stop at 173.
    const int bottom = page_height - visible;
    // The first rows of the table scroll to 16, which they could not reach if the form ended
    // sooner.
    ASSERT_GT(bottom, 16);
    auto page_top = [&] { return dialogs_test::RectIn(box, form).top; };
    // The last-name field has the focus and is in sight at the top.
    EXPECT_EQ(page_top(), 0);

    struct Row {
      UINT code;
      UINT position;
      int expected_pos;
    };
    // Each row starts from the position the row before it left, so their order matters. Steps past
    // either end must stay there: a line up at 0 gives 0, a line down at the bottom gives the
    // bottom, and a thumb at 10000 is held at the bottom too.
    const Row rows[] = {
        {CContactAddContainer::kLineDown, 0, 8},
        {CContactAddContainer::kLineDown, 0, 16},
        {CContactAddContainer::kLineUp, 0, 8},
        {CContactAddContainer::kLineUp, 0, 0},
        {CContactAddContainer::kLineUp, 0, 0},
        {CContactAddContainer::kPageDown, 0, std::min(visible, bottom)},
        {CContactAddContainer::kBottom, 0, bottom},
        {CContactAddContainer::kLineDown, 0, bottom},
        {CContactAddContainer::kThumbTrack, 10, 10},
        {CContactAddContainer::kThumbTrack, 10000, bottom},
        {CContactAddContainer::kTop, 0, 0},
        {CContactAddContainer::kPageDown, 0, std::min(visible, bottom)},
        {CContactAddContainer::kPageUp, 0, 0},
    };
    for (const Row& row : rows) {
      SendMessageW(box, WM_VSCROLL, MAKEWPARAM(row.code, row.position), 0);
      EXPECT_EQ(page_top(), -row.expected_pos) << row.code << " " << row.position;
    }

    // A tap gives the memo the focus; at the top again, a resize brings the memo
    // into sight with a margin of 4 pixels.
    SendMessageW(box, WM_VSCROLL, MAKEWPARAM(CContactAddContainer::kBottom, 0), 0);
    HWND memo = GetDlgItem(form, IDC_CONTACT_MEMO);
    RECT on_screen{};
    GetWindowRect(memo, &on_screen);
    pw::Tap(POINT{on_screen.left + 4, on_screen.top + 4});
    SendMessageW(box, WM_VSCROLL, MAKEWPARAM(CContactAddContainer::kTop, 0), 0);
    // Measured against the form and not the frame, so the numbers do not depend on how far the
    // form is scrolled.
    const RECT memo_in_page = dialogs_test::RectIn(form, memo);
    // One pixel more than before, so that the frame's size really changes and the container is
    // laid out again.
    MoveWindow(frame, whole.left, whole.top, whole.right - whole.left, 101, TRUE);
    pw::FlushWindow(frame);
    // The scroll that puts the memo's bottom 4 pixels above the container's, but no further than
    // the end of the page. With 78 visible pixels, a memo ending at 240 on a page of 250 gives
    // min(244 - 78, 250 - 78) = 166.
    const int expected =
        std::min(static_cast<int>(memo_in_page.bottom) + 4 - (101 - 23), page_height - (101 - 23));
    EXPECT_EQ(page_top(), -expected);
    pw::SendCommand(frame, ID_BAR_CANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
