// The keys of the skinned face as a person sees them: a tapped key comes back to its
// normal picture, a key made owner-drawn toggles like a check button, a radio key
// unchecks only the other keys of its own dialog group, and the stylus over a key
// shows the resource library's key cursor.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/gdi/screen.h"
#include "platform/resource/resource.h"
#include "platform/window/window_testing.h"
#include "softphone/client/tests/face_test_support.h"

namespace {

using face_test::TestFaceDlg;

// Key "5" in face coordinates and a point inside it.
constexpr RECT kKeyFive{60, 164, 105, 192};
constexpr POINT kInside{63, 167};

class FaceKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearScreen(RGB(0, 0, 0));
    ASSERT_TRUE(std::filesystem::exists(platform::ProgramFolder() + "/skin/default/skin.ini"))
        << "the build makes the skin (target skin_generator_run)";
    ASSERT_TRUE(dialog_.CreateIndirect(face_test::FaceTemplate()));
    normal_ = PictureColour(dialog_.NormalFace());
    pressed_ = PictureColour(dialog_.PressedFace());
    ASSERT_NE(normal_, pressed_) << "the skin's key 5 looks the same pressed and normal";
  }
  void TearDown() override {
    if (dialog_.m_hWnd != nullptr) dialog_.DestroyWindow();
  }

  // The colour of kInside in one of the face pictures.
  static COLORREF PictureColour(CBitmap& face) {
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    CBitmap* old = memory.SelectObject(&face);
    const COLORREF colour = memory.GetPixel(kInside.x, kInside.y);
    memory.SelectObject(old);
    return colour;
  }

  // What the screen shows at kInside after every window painted.
  COLORREF Shown() {
    face_test::PumpMessages();
    face_test::PaintAll(dialog_.m_hWnd);
    return platform::GetScreenPixel(kInside.x, kInside.y);
  }

  static void Tap(HWND key) {
    ::SendMessageW(key, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    ::SendMessageW(key, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  }

  platform::testing::TempDeviceRoot root_;
  TestFaceDlg dialog_;
  COLORREF normal_ = 0;
  COLORREF pressed_ = 0;
};

TEST_F(FaceKeysTest, TappedKeyComesBackToItsNormalPicture) {
  HWND key = ::GetDlgItem(dialog_.m_hWnd, 2151);  // "5"
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(dialog_.Key(5).ButtonMode(), CSkinButton::kPush);
  EXPECT_EQ(Shown(), normal_);
  ::SendMessageW(key, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  EXPECT_EQ(Shown(), pressed_) << "a held key shows its pressed picture";
  ::SendMessageW(key, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  EXPECT_EQ(Shown(), normal_) << "a released key shows its normal picture again";
  EXPECT_EQ(::SendMessageW(key, BM_GETCHECK, 0, 0), 0);
  // Every key of the keypad and the function keys behaves alike.
  for (int index = 0; index < 19; ++index) {
    HWND other = ::GetDlgItem(dialog_.m_hWnd, kSkinFirstKeyId + index);
    if (!::IsWindowVisible(other)) continue;
    Tap(other);
    EXPECT_EQ(::SendMessageW(other, BM_GETCHECK, 0, 0), 0) << index;
    EXPECT_EQ(dialog_.Key(index).ButtonMode(), CSkinButton::kPush) << index;
  }
  EXPECT_EQ(Shown(), normal_);
}

TEST_F(FaceKeysTest, OwnerDrawnKeyIsACheckButton) {
  CSkinButton key;
  ASSERT_TRUE(key.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 0, 0}, &dialog_, 2400));
  EXPECT_EQ(key.ButtonMode(), CSkinButton::kCheck);
  key.SetFaceBitmaps(&dialog_.NormalFace(), &dialog_.PressedFace(), kKeyFive.left, kKeyFive.top, kKeyFive.right,
                     kKeyFive.bottom, CSkinButton::kModeCopy, 0, 0);
  key.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  Tap(key.m_hWnd);
  EXPECT_EQ(key.SendMessage(BM_GETCHECK), 1);
  EXPECT_EQ(Shown(), pressed_) << "a checked key shows its pressed picture";
  Tap(key.m_hWnd);
  EXPECT_EQ(key.SendMessage(BM_GETCHECK), 0);
  EXPECT_EQ(Shown(), normal_);
  key.DestroyWindow();
}

TEST_F(FaceKeysTest, RadioKeyUnchecksOnlyItsOwnGroup) {
  // Two groups of two radio keys after the face's keys; each group starts with WS_GROUP.
  CSkinButton keys[4];
  const DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
  for (int i = 0; i < 4; ++i) {
    const DWORD group = (i % 2 == 0) ? WS_GROUP : 0;
    ASSERT_TRUE(keys[i].Create(u"", style | group, RECT{0, 0, 10, 10}, &dialog_, static_cast<UINT>(2500 + i)));
    EXPECT_EQ(keys[i].ButtonMode(), CSkinButton::kRadio) << i;
  }
  EXPECT_EQ(DialogGroupOf(keys[1].m_hWnd), (std::vector<HWND>{keys[0].m_hWnd, keys[1].m_hWnd}));
  keys[1].SendMessage(BM_SETCHECK, 1);
  keys[2].SendMessage(BM_SETCHECK, 1);
  face_test::PumpMessages();
  keys[0].SendMessage(BM_SETCHECK, 1);
  face_test::PumpMessages();
  EXPECT_EQ(keys[0].SendMessage(BM_GETCHECK), 1);
  EXPECT_EQ(keys[1].SendMessage(BM_GETCHECK), 0) << "the other key of the group is unchecked";
  EXPECT_EQ(keys[2].SendMessage(BM_GETCHECK), 1) << "a key of another group keeps its check";
  keys[3].SendMessage(BM_SETCHECK, 1);
  face_test::PumpMessages();
  EXPECT_EQ(keys[2].SendMessage(BM_GETCHECK), 0);
  EXPECT_EQ(keys[0].SendMessage(BM_GETCHECK), 1);
  // A tap on a radio key checks it and unchecks its partner.
  Tap(keys[1].m_hWnd);
  face_test::PumpMessages();
  EXPECT_EQ(keys[1].SendMessage(BM_GETCHECK), 1);
  EXPECT_EQ(keys[0].SendMessage(BM_GETCHECK), 0);
  EXPECT_EQ(keys[3].SendMessage(BM_GETCHECK), 1);
  for (CSkinButton& key : keys) key.DestroyWindow();
}

TEST_F(FaceKeysTest, StylusOnAKeyShowsTheResourceLibrarysKeyCursor) {
  // A resource library of the test's own with cursor group 1151 (a hand whose hot
  // spot is its finger tip), and one without it.
  static const platform::IconImage kHand[] = {
      {.width = 32, .height = 32, .bits_per_pixel = 1, .hotspot_x = 5, .hotspot_y = 0}};
  static const platform::IconGroup kCursors[] = {{.id = 1151, .images = kHand}};
  platform::ResourceTable with_cursor;
  with_cursor.cursors = kCursors;
  const platform::ResourceTable without_cursor;
  const auto library = reinterpret_cast<HINSTANCE>(0x1151A);
  const auto other_library = reinterpret_cast<HINSTANCE>(0x1151B);
  platform::RegisterResourceTable(library, &with_cursor);
  platform::RegisterResourceTable(other_library, &without_cursor);
  const HINSTANCE saved = AfxGetResourceHandle();

  HWND key = ::GetDlgItem(dialog_.m_hWnd, 2151);  // "5"
  RECT on_screen{};
  ASSERT_TRUE(::GetWindowRect(key, &on_screen));
  const POINT inside{on_screen.left + 4, on_screen.top + 4};
  struct Row {
    HINSTANCE resources;
    bool hand_shown;
  };
  for (const Row& row : {Row{library, true}, Row{other_library, false}}) {
    AfxSetResourceHandle(row.resources);
    ::SetCursor(nullptr);
    EXPECT_EQ(platform::window::Tap(inside), key);
    const platform::IconImage* shown = platform::IconImageOf(::GetCursor());
    EXPECT_EQ(shown == &kHand[0], row.hand_shown);
    EXPECT_EQ(::GetCursor() == ::LoadCursor(library, MAKEINTRESOURCE(1151)), row.hand_shown);
  }
  // The key still works as a key.
  EXPECT_EQ(dialog_.clicks, (std::vector<WPARAM>{2151, 2151}));

  AfxSetResourceHandle(saved);
  ::SetCursor(nullptr);
  platform::RegisterResourceTable(library, nullptr);
  platform::RegisterResourceTable(other_library, nullptr);
}

TEST_F(FaceKeysTest, GroupOfAControlWithoutParentIsEmpty) {
  EXPECT_TRUE(DialogGroupOf(nullptr).empty());
  EXPECT_TRUE(DialogGroupOf(dialog_.m_hWnd).empty());
}

}  // namespace
