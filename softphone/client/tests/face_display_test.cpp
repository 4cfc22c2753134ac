// The display panel's idle screen and the search list as a person reads them: the
// date line whole on the panel, the idle layout's lines, and the search list's
// icon, count and arrows, its pictures decoded once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/utf.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/resource/resource.h"
#include "platform/resource/resource_table.h"
#include "platform/testing/temp_device_root.h"
#include "platform/testing/test_pictures.h"
#include "platform/window/framework.h"
#include "softphone/client/lcd_ctrl.h"
#include "softphone/client/lcd_search_list.h"
#include "softphone/client/tests/face_test_support.h"

namespace {

constexpr COLORREF kIdleColour = 0xF2E2BD;       // lines 1 and 2 of the idle layout
constexpr COLORREF kIdleDateColour = 0xD0FFD0;   // line 3 of the idle layout

// The pixels of one colour inside a screen rectangle, as rows of 0/1 cut to their
// bounding box (empty when the colour is absent).
std::vector<std::vector<int>> Ink(const RECT& area, COLORREF colour) {
  int top = area.bottom, bottom = area.top - 1, left = area.right, right = area.left - 1;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (platform::GetScreenPixel(x, y) != colour) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  std::vector<std::vector<int>> rows;
  for (int y = top; y <= bottom; ++y) {
    std::vector<int> row;
    for (int x = left; x <= right; ++x) row.push_back(platform::GetScreenPixel(x, y) == colour ? 1 : 0);
    rows.push_back(row);
  }
  return rows;
}

class IdleScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearScreen(RGB(0, 0, 0));
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, u"parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
  }
  void TearDown() override { parent_.DestroyWindow(); }

  // A panel at (10, 12) of the keyset window's size, or taller, in the idle layout.
  void MakePanel(CLcdCtrl* lcd, int top, int height) {
    ASSERT_TRUE(lcd->CreateChild(&parent_, static_cast<UINT>(top), RECT{10, top, 218, top + height}));
    lcd->SetBackColor(RGB(6, 75, 200));
    lcd->SetLayout(CLcdCtrl::kLayoutIdle);
  }
  void Paint() { face_test::PaintAll(parent_.m_hWnd); }

  platform::testing::TempDeviceRoot root_;
  CWnd parent_;
};

TEST_F(IdleScreenTest, DateLineIsWholeOnThePanel) {
  // The date line as the idle screen shows it, in Korean and in English.
  for (const char16_t* date : {u"2026-12-17 (\ubaa9) ", u"Thu 17-12-2026 "}) {
    CLcdCtrl panel;
    MakePanel(&panel, 12, 73);
    panel.SetLcdText(u"PM 03:05", u"", date, 0);
    // The same line on a panel with room to spare.
    CLcdCtrl roomy;
    MakePanel(&roomy, 150, 140);
    roomy.SetLcdText(u"PM 03:05", u"", date, 0);
    Paint();
    const auto shown = Ink(RECT{10, 12, 218, 85}, kIdleDateColour);
    const auto whole = Ink(RECT{10, 150, 218, 290}, kIdleDateColour);
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(shown.size(), whole.size()) << "rows of the date line on the panel";
    EXPECT_EQ(shown, whole) << "the date line is drawn whole";
    if (const char* keep = std::getenv("FACE_KEEP_PNG")) platform::SaveScreenPng(keep);
    panel.DestroyWindow();
    roomy.DestroyWindow();
  }
}

// The idle screen's third line is the date text and the time text together, as the
// telephone system's date frame and the local clock form them: drawn in the panel's
// own idle fonts, the whole line lies inside the panel's text margins, its last
// character drawn to its end, with or without the sub-line.
TEST_F(IdleScreenTest, DateAndTimeLineIsWholeInsideThePanel) {
  const char16_t* const lines[] = {
      u"\ubaa9 17-12-2026 \uc624\ud6c4 02:37",    // weekday first (the idle form)
      u"2026-12-17 (\ubaa9) \uc624\ud6c4 12:59",  // year first (language byte 1)
      u"Wed 30-09-2026 PM 08:08",
  };
  for (int sub_line : {0, 1}) {
    for (const char16_t* line : lines) {
      SCOPED_TRACE(::testing::Message()
                   << "sub-line " << sub_line << " line " << platform::ToUtf8(line));
      CLcdCtrl panel;
      MakePanel(&panel, 12, 73);
      panel.SetIdleSubLine(sub_line, u"");
      panel.SetLcdText(u"1001", u"\ud64d\uae38\ub3d9", line, 0);
      platform::TextRecorder recorder;
      Paint();
      const platform::TextRecord* drawn = nullptr;
      std::vector<platform::TextRecord> records = recorder.Records();
      for (const auto& record : records) {
        if (record.hwnd == panel.m_hWnd && record.text == line) drawn = &record;
      }
      ASSERT_NE(drawn, nullptr) << "the line is drawn";
      EXPECT_EQ(drawn->face, u"\uad74\ub9bc") << "in the small idle font";
      EXPECT_EQ(drawn->font_height, 19);
      // Its measured extent fits the text margins (5 pixels each side).
      EXPECT_EQ(drawn->box.left, 5);
      EXPECT_LE(drawn->box.right, 208 - 5)
          << "the line is " << drawn->box.right - drawn->box.left << " pixels";
      EXPECT_LE(drawn->box.bottom, 73);
      // Its ink on the screen: inside the panel, and reaching the end of the last
      // character (the "7", "9" or "8" is not cut).
      const auto ink = Ink(RECT{10, 12, 218, 85}, kIdleDateColour);
      ASSERT_FALSE(ink.empty());
      int rightmost = -1;
      for (int x = 217; x >= 10 && rightmost < 0; --x) {
        for (int y = 12; y < 85; ++y) {
          if (platform::GetScreenPixel(x, y) == kIdleDateColour) rightmost = x;
        }
      }
      EXPECT_LT(rightmost, 10 + 208 - 5) << "ink inside the margin";
      EXPECT_GE(rightmost, 10 + drawn->box.right - 3) << "the last character drawn whole";
      if (const char* keep = std::getenv("FACE_KEEP_PNG")) platform::SaveScreenPng(keep);
      panel.DestroyWindow();
    }
  }
}

// The longest line each layout of the panel holds, drawn in the panel's own fonts:
// 16 dialled digits, a station number of 8 digits, a station name of 11 bytes,
// and 28 columns of a display line in the display font's 7-pixel columns (14
// Hangul or 28 Latin characters; a line of 32 bytes runs past the right margin).
// Each lies whole inside the panel's text margins: its measured box, and its ink
// up to the end of its last character.
TEST_F(IdleScreenTest, LongestLineOfEachLayoutIsWholeInsideThePanel) {
  constexpr COLORREF kDiallingColour = 0xB3CBFF;  // lines 1 and 2 of the dialling layout
  constexpr COLORREF kSystemColour = 0xF0F0F0;    // lines 1 and 2 of the system layout
  constexpr COLORREF kLine3Colour = 0xF0F000;     // line 3 of layouts 0 and 1
  const char16_t* const kSystemFace = u"SYSTEM";
  const char16_t* const kSmallFace = u"\uad74\ub9bc";          // 굴림
  const char16_t* const kDisplayFace = u"\uad74\ub9bc\uccb4";  // 굴림체
  const char16_t* const kFourteenHangul =
      u"\uac00\ub098\ub2e4\ub77c\ub9c8\ubc14\uc0ac\uc544\uc790\ucc28\uce74\ud0c0\ud30c\ud558";
  struct Row {
    const char* what;
    int layout;
    int sub_line;
    int line;  // 1 to 3
    const char16_t* text;
    const char16_t* face;
    int font_height;
    COLORREF colour;
    COLORREF line1_colour;  // for line 3: the same text drawn as line 1 beside it
  };
  const Row rows[] = {
      {"dialled digits", CLcdCtrl::kLayoutDialling, 0, 1, u"0212345678901234", kSystemFace, 23,
       kDiallingColour, 0},
      {"a Latin line", CLcdCtrl::kLayoutDialling, 0, 2, u"2002 KIM MINSU 7", kSystemFace, 23,
       kDiallingColour, 0},
      {"a number as line 3", CLcdCtrl::kLayoutDialling, 0, 3, u"0101234567890123", kSystemFace, 23,
       kLine3Colour, kDiallingColour},
      {"station number", CLcdCtrl::kLayoutIdle, 0, 1, u"12345678", kSystemFace, 30, kIdleColour, 0},
      {"missed-call title", CLcdCtrl::kLayoutIdle, 0, 1, u"\ubd80\uc7ac\uc911 \ud1b5\ud654",
       kSystemFace, 30, kIdleColour, 0},
      {"station number over the name", CLcdCtrl::kLayoutIdle, 1, 1, u"12345678", kSmallFace, 19,
       kIdleColour, 0},
      {"station name of 11 bytes", CLcdCtrl::kLayoutIdle, 1, 2, u"\uc601\uc5c5\ubd80\uc804\ud6541",
       kSmallFace, 19, kIdleColour, 0},
      {"missed-call count", CLcdCtrl::kLayoutIdle, 1, 2, u"255 \ud1b5\ud654", kSmallFace, 19,
       kIdleColour, 0},
      {"14 Hangul", CLcdCtrl::kLayoutSystem, 0, 1, kFourteenHangul, kDisplayFace, 19, kSystemColour,
       0},
      {"28 Latin", CLcdCtrl::kLayoutSystem, 0, 2, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01", kDisplayFace,
       19, kSystemColour, 0},
      {"14 Hangul as line 3", CLcdCtrl::kLayoutSystem, 0, 3, kFourteenHangul, kDisplayFace, 19,
       kLine3Colour, kSystemColour},
      {"call duration", CLcdCtrl::kLayoutSystem, 0, 1, u"2002 \ud64d\uae38\ub3d9        00:15",
       kDisplayFace, 19, kSystemColour, 0},
      {"status address", CLcdCtrl::kLayoutSystem, 0, 1, u"\uc11c\ubc84 IP : 192.168.100.200",
       kDisplayFace, 19, kSystemColour, 0},
      {"status retries", CLcdCtrl::kLayoutSystem, 0, 2,
       u" ID : [1001] \uc7ac\uc2dc\ub3c4 : 99 \ud68c", kDisplayFace, 19, kSystemColour, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.what << ": " << platform::ToUtf8(row.text));
    CLcdCtrl panel;
    MakePanel(&panel, 12, 73);
    panel.SetLayout(row.layout);
    panel.SetIdleSubLine(row.sub_line, u"");
    const char16_t* empty = u"";
    panel.SetLcdText(row.line != 2 ? row.text : empty, row.line == 2 ? row.text : empty,
                     row.line == 3 ? row.text : empty, 0);
    platform::TextRecorder recorder;
    Paint();
    const platform::TextRecord* drawn = nullptr;
    std::vector<platform::TextRecord> records = recorder.Records();
    for (const auto& record : records) {
      if (record.hwnd != panel.m_hWnd || record.text != row.text) continue;
      if (drawn == nullptr || record.box.top > drawn->box.top) drawn = &record;
    }
    ASSERT_NE(drawn, nullptr) << "the line is drawn";
    EXPECT_EQ(drawn->face, row.face);
    EXPECT_EQ(drawn->font_height, row.font_height);
    const LONG width = drawn->box.right - drawn->box.left;
    EXPECT_GE(drawn->box.left, 5) << "the line is " << width << " pixels";
    EXPECT_LE(drawn->box.right, 208 - 5) << "the line is " << width << " pixels";
    // Its ink: inside the margins, from its first character to the end of its last.
    int leftmost = -1;
    int rightmost = -1;
    for (int x = 10; x < 218; ++x) {
      for (int y = 12; y < 85; ++y) {
        if (platform::GetScreenPixel(x, y) != row.colour) continue;
        if (leftmost < 0) leftmost = x;
        rightmost = x;
      }
    }
    ASSERT_GE(leftmost, 0) << "ink of the line";
    EXPECT_GE(leftmost, 10 + drawn->box.left - 1) << "the first character drawn whole";
    EXPECT_LT(rightmost, 10 + 208 - 5) << "ink inside the margin";
    EXPECT_GE(rightmost, 10 + drawn->box.right - 4) << "the last character drawn whole";
    if (row.line == 3) {
      // Line 3's cell reaches below the panel: its ink is as tall as the same text's
      // on line 1, not cut at the bottom edge.
      const auto bottom = Ink(RECT{10, 12, 218, 85}, row.colour);
      const auto top = Ink(RECT{10, 12, 218, 85}, row.line1_colour);
      ASSERT_FALSE(top.empty());
      EXPECT_EQ(bottom.size(), top.size()) << "rows of ink";
    }
    if (const char* keep = std::getenv("FACE_KEEP_PNG")) {
      platform::SaveScreenPng(std::string(keep) + "-" + std::to_string(&row - rows) + ".png");
    }
    panel.DestroyWindow();
  }
}

TEST_F(IdleScreenTest, IdleLayoutShowsItsLines) {
  CLcdCtrl panel;
  MakePanel(&panel, 12, 73);
  const RECT area{10, 12, 218, 85};
  // Without the sub-line line 2 never shows.
  panel.SetLcdText(u"PM 03:05", u"", u"2026-12-17", 0);
  Paint();
  const auto without_line2 = Ink(area, kIdleColour);
  ASSERT_FALSE(without_line2.empty());
  panel.SetLcdText(u"PM 03:05", u"SECOND LINE", u"2026-12-17", 0);
  Paint();
  EXPECT_EQ(Ink(area, kIdleColour), without_line2);
  EXPECT_FALSE(Ink(area, kIdleDateColour).empty());
  // Line 3 disappears while the ticker runs.
  panel.RunTicker(TRUE);
  Paint();
  EXPECT_TRUE(Ink(area, kIdleDateColour).empty());
  EXPECT_EQ(Ink(area, kIdleColour), without_line2);
  // The sub-line: line 2 (or the sub-line text when line 2 is empty) in the middle
  // band, and line 3 even while the ticker runs.
  panel.SetIdleSubLine(1, u"SUB");
  panel.SetLcdText(u"PM 03:05", u"", u"2026-12-17", 0);
  Paint();
  const RECT middle{10, 12 + 37, 218, 12 + 54};
  const auto sub = Ink(middle, kIdleColour);
  EXPECT_FALSE(sub.empty());
  EXPECT_FALSE(Ink(area, kIdleDateColour).empty());
  panel.SetLcdText(u"PM 03:05", u"SECOND LINE", u"2026-12-17", 0);
  Paint();
  const auto second = Ink(middle, kIdleColour);
  EXPECT_FALSE(second.empty());
  EXPECT_NE(second, sub);
  EXPECT_GT(second.front().size(), sub.front().size()) << "the longer line 2 replaces the sub-line";
  panel.RunTicker(FALSE);
}

constexpr COLORREF kIconColour = RGB(200, 0, 200);
constexpr COLORREF kBackColour = RGB(0, 160, 0);
constexpr COLORREF kNextColour = RGB(0, 0, 230);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// Pictures 1206 to 1208 in a resource table of a module of the test's own.
class SearchListPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearScreen(RGB(0, 0, 0));
    auto arrow = [](COLORREF ink) {
      // An 11 x 8 arrow: its ink in the middle, yellow (transparent) round it.
      return platform::testing::MakeBmp24(
          11, 8, [ink](int x, int y) { return x >= 2 && x < 9 && y >= 2 && y < 6 ? ink : kYellow; });
    };
    icon_ = platform::testing::MakeBmp24(40, 32, [](int, int) { return kIconColour; });
    back_ = arrow(kBackColour);
    next_ = arrow(kNextColour);
    bitmaps_[0] = {.id = 1206, .width = 40, .height = 32, .bits_per_pixel = 24, .bmp = {icon_.data(), icon_.size()}};
    bitmaps_[1] = {.id = 1207, .width = 11, .height = 8, .bits_per_pixel = 24, .bmp = {back_.data(), back_.size()}};
    bitmaps_[2] = {.id = 1208, .width = 11, .height = 8, .bits_per_pixel = 24, .bmp = {next_.data(), next_.size()}};
    table_.bitmaps = bitmaps_;
    platform::RegisterResourceTable(module_, &table_);
    saved_resources_ = AfxGetResourceHandle();
    AfxSetResourceHandle(module_);
    ASSERT_TRUE(main_.CreateEx(0, nullptr, u"main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, nullptr, 0));
    ASSERT_TRUE(list_.CreateChild(&main_, 3, RECT{10, 15, 220, 49}, WS_CHILD));
  }
  void TearDown() override {
    main_.DestroyWindow();
    AfxSetResourceHandle(saved_resources_);
    platform::RegisterResourceTable(module_, nullptr);
  }

  // What the list shows: its counter text and which pictures are on the screen.
  struct Shown {
    std::u16string counter;
    bool icon = false;
    bool back = false;
    bool next = false;
  };
  Shown Look() {
    platform::TextRecorder recorder;
    face_test::PaintAll(main_.m_hWnd);
    Shown shown;
    for (const auto& record : recorder.Records()) {
      if (record.hwnd == list_.m_hWnd && record.text.find(u'/') != std::u16string::npos) shown.counter = record.text;
    }
    shown.icon = platform::GetScreenPixel(10 + 20, 15 + 16) == kIconColour;
    // Arrows at (185, 20) and (200, 20) of the list; their ink from (2, 2).
    shown.back = platform::GetScreenPixel(10 + 185 + 4, 15 + 20 + 3) == kBackColour;
    shown.next = platform::GetScreenPixel(10 + 200 + 4, 15 + 20 + 3) == kNextColour;
    // Round the ink the list's own colour shows through (yellow is transparent).
    EXPECT_NE(platform::GetScreenPixel(10 + 200, 15 + 20), kYellow);
    return shown;
  }
  void Right() {
    MSG key{list_.m_hWnd, WM_KEYDOWN, VK_RIGHT, 0, 0, {0, 0}};
    list_.PreTranslateMessage(&key);
  }

  platform::testing::TempDeviceRoot root_;
  CWinApp app_{u"face"};
  HINSTANCE module_ = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x3119));
  HINSTANCE saved_resources_ = nullptr;
  std::vector<BYTE> icon_, back_, next_;
  platform::BitmapResource bitmaps_[3];
  platform::ResourceTable table_;
  CWnd main_;
  CLcdSearchList list_;
};

TEST_F(SearchListPicturesTest, CountAndArrowsFollowTheCurrentItem) {
  list_.AddItem(u"Kim", u"0212345678");
  list_.AddItem(u"Lee", u"0311234567");
  list_.AddItem(u"Park", u"01098765432");
  list_.Show(TRUE);
  Shown first = Look();
  if (const char* keep = std::getenv("FACE_KEEP_PNG")) platform::SaveScreenPng(keep);
  EXPECT_EQ(first.counter, u"1/3");
  EXPECT_TRUE(first.icon);
  EXPECT_FALSE(first.back) << "no back arrow on the first item";
  EXPECT_TRUE(first.next);
  // The pictures are decoded once: the list keeps showing them after the resource
  // library has gone.
  platform::RegisterResourceTable(module_, nullptr);
  Right();
  Shown second = Look();
  EXPECT_EQ(second.counter, u"2/3");
  EXPECT_TRUE(second.icon);
  EXPECT_TRUE(second.back);
  EXPECT_TRUE(second.next);
  Right();
  Shown last = Look();
  EXPECT_EQ(last.counter, u"3/3");
  EXPECT_TRUE(last.back);
  EXPECT_FALSE(last.next) << "no next arrow on the last item";
}

TEST_F(SearchListPicturesTest, OneItemShowsNoArrows) {
  list_.AddItem(u"Kim", u"0212345678");
  list_.Show(TRUE);
  Shown only = Look();
  EXPECT_EQ(only.counter, u"1/1");
  EXPECT_TRUE(only.icon);
  EXPECT_FALSE(only.back);
  EXPECT_FALSE(only.next);
}

}  // namespace
