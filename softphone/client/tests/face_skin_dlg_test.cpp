// The skinned face as a person sees it: the generated skin laid out, a key tap
// reaching the derived window, the speaker slider, the display and lamps rendered
// to PNG, and a skin that cannot be loaded ending the dialog with an error.
#define FACE_TEST_DEFINE_MESSAGE_MAP
#include "softphone/client/tests/face_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/gdi/afx_window_dc.h"
#include "platform/gdi/screen.h"
#include "platform/window/message_box.h"
#include "platform/window/window_testing.h"
#include "softphone/client/lcd_ctrl.h"
#include "softphone/client/prog_key_list.h"

namespace {

using face_test::TestFaceDlg;

class SkinDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearScreen(RGB(0, 0, 0));
    ASSERT_TRUE(std::filesystem::exists(platform::ProgramFolder() + "/skin/default/skin.ini"))
        << "the build makes the skin (target skin_generator_run)";
    ASSERT_TRUE(dialog_.CreateIndirect(face_test::FaceTemplate()));
  }
  void TearDown() override {
    if (dialog_.m_hWnd != nullptr) dialog_.DestroyWindow();
  }

  platform::testing::TempDeviceRoot root_;
  TestFaceDlg dialog_;
};

TEST_F(SkinDlgTest, LaysOutTheFaceFromTheSkin) {
  RECT window;
  dialog_.GetWindowRect(&window);
  EXPECT_EQ(window.right - window.left, 240);
  EXPECT_EQ(window.bottom - window.top, 320);
  EXPECT_EQ(dialog_.SkinName(), CString(u"default"));
  EXPECT_EQ(dialog_.Picture(2), CString((face_test::SkinFolder() + u"face_spare.bmp").c_str()));
  // Key 1 sits at its rectangle; the toggle key and key 19 are hidden.
  RECT key;
  ::GetWindowRect(::GetDlgItem(dialog_.m_hWnd, 2147), &key);
  EXPECT_EQ(key.left, 9);
  EXPECT_EQ(key.top, 131);
  EXPECT_EQ(key.right, 54);
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog_.m_hWnd, kSkinToggleKeyId)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog_.m_hWnd, 2165)));
  CSkinSlider& speaker = dialog_.Slider(kSpeakerSliderId);
  EXPECT_TRUE(speaker.IsThumbLoaded());
  EXPECT_EQ(speaker.GetRangeMax(), 255);
}

TEST_F(SkinDlgTest, OnlyAClickOfAKeyIsAKeyPress) {
  EXPECT_TRUE(platform::window::ClickControl(dialog_.m_hWnd, 2147));
  face_test::PumpMessages();
  ASSERT_EQ(dialog_.clicks.size(), 1u);
  EXPECT_EQ(dialog_.clicks[0], 2147u);
  // Focus changes and other notifications of a key are not presses.
  HWND key = ::GetDlgItem(dialog_.m_hWnd, 2150);
  dialog_.SendMessage(WM_COMMAND, MAKEWPARAM(2150, BN_SETFOCUS), reinterpret_cast<LPARAM>(key));
  dialog_.SendMessage(WM_COMMAND, MAKEWPARAM(2150, BN_KILLFOCUS), reinterpret_cast<LPARAM>(key));
  EXPECT_EQ(dialog_.clicks.size(), 1u);
  // A hidden key gives nothing.
  EXPECT_FALSE(platform::window::ClickControl(dialog_.m_hWnd, kSkinToggleKeyId));
}

TEST_F(SkinDlgTest, DoubleTapIsTwoClicks) {
  HWND key = ::GetDlgItem(dialog_.m_hWnd, 2148);
  const LPARAM at = MAKELPARAM(5, 5);
  ::SendMessageW(key, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(key, WM_LBUTTONUP, 0, at);
  ::SendMessageW(key, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  ::SendMessageW(key, WM_LBUTTONUP, 0, at);
  face_test::PumpMessages();
  EXPECT_EQ(dialog_.clicks, (std::vector<WPARAM>{2148, 2148}));
}

TEST_F(SkinDlgTest, DraggingOffAKeyGivesNoClick) {
  HWND key = ::GetDlgItem(dialog_.m_hWnd, 2148);
  ::SendMessageW(key, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::SendMessageW(key, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 5));
  EXPECT_EQ(::SendMessageW(key, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  ::SendMessageW(key, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
  face_test::PumpMessages();
  EXPECT_TRUE(dialog_.clicks.empty());
}

TEST_F(SkinDlgTest, SpeakerSliderDragReportsItsValue) {
  HWND slider = ::GetDlgItem(dialog_.m_hWnd, kSpeakerSliderId);
  ASSERT_NE(slider, nullptr);
  ::SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(6, 0));
  ::SendMessageW(slider, WM_LBUTTONUP, 0, MAKELPARAM(6, 0));
  face_test::PumpMessages();
  // The top is the maximum; the stored value is 255 minus the position.
  EXPECT_EQ(dialog_.Slider(kSpeakerSliderId).GetPos(), 255);
  EXPECT_EQ(dialog_.SliderValue(kSpeakerSliderId), 0);
}

TEST_F(SkinDlgTest, StylusDragOnTheSpeakerSliderReachesTheMainWindowAtEveryStep) {
  // The dialog is its thread's main window, as the keyset window is.
  CWinThread thread;
  AfxSetThread(&thread);
  thread.m_pMainWnd = &dialog_;
  HWND slider = ::GetDlgItem(dialog_.m_hWnd, kSpeakerSliderId);
  RECT bar{};
  ASSERT_TRUE(::GetWindowRect(slider, &bar));
  const int x = (bar.left + bar.right) / 2;
  // From the thumb at the bottom (position 0) to a third of the way down.
  EXPECT_EQ(dialog_.Slider(kSpeakerSliderId).GetPos(), 0);
  EXPECT_EQ(platform::window::Drag(POINT{x, bar.bottom - 6}, POINT{x, bar.top + (bar.bottom - bar.top) / 3}, 4),
            slider);
  face_test::PumpMessages();
  const int position = dialog_.Slider(kSpeakerSliderId).GetPos();
  EXPECT_GT(position, 127);
  EXPECT_LT(position, 255);
  ASSERT_GE(dialog_.slider_values.size(), 4u) << "a message at every step";
  for (size_t i = 0; i < dialog_.slider_values.size(); ++i) {
    EXPECT_EQ(dialog_.slider_values[i], static_cast<WPARAM>(kSpeakerSliderId)) << i;
    if (i > 0) {
      EXPECT_GE(dialog_.slider_positions[i], dialog_.slider_positions[i - 1]) << i;
    }
  }
  EXPECT_EQ(dialog_.slider_positions.back(), position) << "the window reads where the thumb ended";
  EXPECT_EQ(dialog_.SliderValue(kSpeakerSliderId), 255 - position);
  thread.m_pMainWnd = nullptr;
  AfxSetThread(nullptr);
}

// The face on the screen with the display showing two lines, two indicators and
// two programmable-key lamps lit, checked in a PNG screenshot.
TEST_F(SkinDlgTest, FaceRendersDisplayAndLamps) {
  CLcdCtrl lcd;
  ASSERT_TRUE(lcd.CreateChild(&dialog_, 1001, RECT{10, 12, 218, 85}));
  lcd.SetBackground(face_test::SkinFile(u"LcdBg.bmp").c_str());
  lcd.SetIconStrip(face_test::SkinFile(u"Icons.bmp").c_str());
  lcd.SetBackColor(0xC84B06);
  lcd.SetLcdText(u"LINE ONE WWWW", u"LINE TWO", u"", 0);
  lcd.SetIcon(16, 1);
  lcd.SetBatteryIcon(22);
  CProgKeyList keys;
  ASSERT_TRUE(keys.CreateChild(&dialog_, 1002, RECT{159, 130, 231, 194}));
  keys.SetBackground(face_test::SkinFile(u"progkey.bmp").c_str());
  const char labels[4][kProgKeyLabelBytes] = {"LINE1", "LINE2", "PARK", "DND"};
  const BYTE values[4] = {11, 12, 13, 14};
  keys.FillKeys(labels, values);
  keys.SetLamp(0, 1);
  keys.SetLamp(1, 2);
  face_test::PaintAll(dialog_.m_hWnd);

  const std::string png = root_.path() + "/face.png";
  ASSERT_TRUE(platform::SaveScreenPng(png));
  face_test::Png shot;
  ASSERT_TRUE(face_test::ReadPng(png, &shot));
  ASSERT_EQ(shot.width, 240);
  // The face: the body colour and key "5" in its normal colour.
  EXPECT_EQ(shot.At(2, 300), RGB(38, 44, 58));
  EXPECT_EQ(shot.At(63, 167), RGB(200, 204, 214));
  // Display lines 1 and 2 in the system display colour.
  auto has_colour = [&](int left, int top, int right, int bottom, COLORREF colour) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        if (shot.At(x, y) == colour) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has_colour(15, 12 + 21, 210, 12 + 38, 0xF0F0F0));
  EXPECT_TRUE(has_colour(15, 12 + 38, 210, 12 + 55, 0xF0F0F0));
  EXPECT_FALSE(has_colour(15, 12 + 56, 210, 85, 0xF0F0F0));
  // Indicator 16 (slot 8) lit, indicator 13 (slot 5) not; battery on mains.
  const int slot = 208 / 11;
  EXPECT_EQ(shot.At(10 + 8 * slot + 8 + 4, 12 + 4), RGB(180, 180, 180));
  EXPECT_NE(shot.At(10 + 5 * slot + 8 + 4, 12 + 4), RGB(160, 255, 160));
  EXPECT_EQ(shot.At(10 + 10 * slot + 8 + 4, 12 + 8), RGB(255, 255, 255));
  // Lamps: state 1 in 0x0000FF (red), state 2 in 0xFF0000 (blue), key 3 off.
  EXPECT_EQ(shot.At(159 + 2, 130 + 8), RGB(255, 0, 0));
  EXPECT_EQ(shot.At(159 + 2, 130 + 16 + 8), RGB(0, 0, 255));
  EXPECT_EQ(shot.At(159 + 2, 130 + 32 + 8), RGB(0xFF, 0xEF, 0xEF));
}

TEST(SkinDlgStartTest, MissingFacePictureEndsTheDialogWithAnError) {
  platform::testing::TempDeviceRoot root;
  const std::string folder = root.path() + "/skin/default";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/skin.ini") << "missing_normal.bmp\r\nspare.bmp\r\nmissing_pressed.bmp\r\n";
  platform::MessageBoxScript boxes;
  TestFaceDlg dialog;
  dialog.m_strSkinPath = CString((platform::HandsetPath(folder) + u"\\skin.ini").c_str());
  dialog.InitModalIndirect(face_test::FaceTemplate());
  EXPECT_EQ(dialog.DoModal(), kSkinInitFailed);
  ASSERT_EQ(boxes.Asked().size(), 1u);
  EXPECT_EQ(boxes.Asked()[0].text.substr(0, 4), u"프로그램");
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(SkinDlgStartTest, SkinIniLinesAreReadWhole) {
  platform::testing::TempDeviceRoot root;
  const std::string folder = root.path() + "/skin/default";
  std::filesystem::create_directories(folder);
  const std::string long_name(300, 'b');
  std::ofstream(folder + "/skin.ini", std::ios::binary)
      << "a.bmp\r\n" << long_name << ".bmp\r\nc.bmp\r\n";
  TestFaceDlg dialog;
  dialog.m_strSkinPath = CString((platform::HandsetPath(folder) + u"\\skin.ini").c_str());
  ASSERT_TRUE(dialog.ReadSkinIni());
  const std::u16string prefix = platform::HandsetPath(folder) + u"\\";
  EXPECT_EQ(dialog.Picture(1), CString((prefix + u"a.bmp").c_str()));
  EXPECT_EQ(dialog.Picture(2), CString((prefix + std::u16string(300, u'b') + u".bmp").c_str()));
  EXPECT_EQ(dialog.Picture(3), CString((prefix + u"c.bmp").c_str()));
}

}  // namespace
