// Pop-up menus and command bars in the plain look: rows laid out for a stylus,
// texts, separators, grayed and checked rows, the lit row; bar titles, button
// images cut from their strip. Drawn into a bitmap, written to PNG and checked at
// the pixels that matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/menu_painter.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/text_recorder.h"
#include "platform/testing/png_reader.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/styles.h"

namespace platform {
namespace {

// A 24-bit top-down bitmap selected into a memory context.
class Canvas {
 public:
  Canvas(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC dc() const { return dc_; }
  // Writes the picture to PNG and reads it back, as a person's screenshot.
  testing::Png Shot(const std::string& path) const {
    testing::Png png;
    EXPECT_TRUE(SaveBitmapPng(bitmap_, path));
    EXPECT_TRUE(testing::ReadPng(path, &png));
    return png;
  }

 private:
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// A strip of `count` images of 16 x 15, image i filled with colours[i].
HBITMAP MakeStrip(const std::vector<COLORREF>& colours) {
  const int width = 16 * static_cast<int>(colours.size());
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -15;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP strip = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip);
  for (size_t i = 0; i < colours.size(); ++i) {
    HBRUSH brush = CreateSolidBrush(colours[i]);
    const RECT r{static_cast<int>(i) * 16, 0, static_cast<int>(i + 1) * 16, 15};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return strip;
}

bool HasInk(const testing::Png& png, const RECT& area, COLORREF ink) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (png.At(x, y) == ink) return true;
    }
  }
  return false;
}

class MenuPainterTest : public ::testing::Test {
 protected:
  std::string PngPath(const char* name) const { return (std::filesystem::path(root_.path()) / name).string(); }
  testing::TempDeviceRoot root_;
};

std::vector<MenuItemLook> ToolRows() {
  return {
      {u"메시지 함", 0, {}},
      {u"통화 이력", MF_CHECKED, {}},
      {u"", MF_SEPARATOR, {}},
      {u"볼륨...", MF_GRAYED, {}},
      {u"&More", MF_POPUP, {}},
  };
}

TEST_F(MenuPainterTest, RowsStackInsideTheFrameWithThinSeparators) {
  std::vector<MenuItemLook> rows = ToolRows();
  const SIZE size = LayoutPopupMenu(&rows);
  EXPECT_EQ(rows[0].rect.top, 1);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i].rect.top, rows[i - 1].rect.bottom) << i;
  const int row_height = rows[0].rect.bottom - rows[0].rect.top;
  EXPECT_GE(row_height, 16);  // a stylus can hit it
  EXPECT_LT(rows[2].rect.bottom - rows[2].rect.top, row_height / 2 + 1);
  EXPECT_EQ(size.cy, rows.back().rect.bottom + 1);
  for (const MenuItemLook& row : rows) {
    EXPECT_EQ(row.rect.left, 1);
    EXPECT_EQ(row.rect.right, size.cx - 1);
  }

  // Width follows the widest text, within the screen.
  struct Case {
    std::u16string text;
    int min_width;
    int max_width;
  };
  const Case cases[] = {
      {u"a", 48, 48},
      {u"Messages and call history", 100, kScreenWidth - 1},
      {std::u16string(200, u'W'), kScreenWidth, kScreenWidth},
  };
  for (const Case& c : cases) {
    std::vector<MenuItemLook> one{{c.text, 0, {}}};
    const SIZE s = LayoutPopupMenu(&one);
    EXPECT_GE(s.cx, c.min_width) << c.text.size();
    EXPECT_LE(s.cx, c.max_width) << c.text.size();
  }
}

TEST_F(MenuPainterTest, PopupMenuShowsTextsSeparatorsGrayedCheckedAndLitRows) {
  std::vector<MenuItemLook> rows = ToolRows();
  const SIZE size = LayoutPopupMenu(&rows);
  Canvas canvas(size.cx, size.cy);
  TextRecorder recorder;
  PaintPopupMenu(canvas.dc(), rows, /*highlight=*/0, size);
  const testing::Png png = canvas.Shot(PngPath("popup.png"));

  // Frame and background.
  EXPECT_EQ(png.At(0, 0), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(png.At(size.cx - 1, size.cy - 1), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_EQ(png.At(size.cx - 3, rows[1].rect.top + 1), GetSysColor(COLOR_MENU));
  // The lit row in the highlight colour, its text in the highlight text colour.
  EXPECT_EQ(png.At(3, rows[0].rect.top + 1), GetSysColor(COLOR_HIGHLIGHT));
  // The separator as an etched line across the row.
  const int mid = (rows[2].rect.top + rows[2].rect.bottom) / 2;
  EXPECT_EQ(png.At(size.cx / 2, mid - 1), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(png.At(size.cx / 2, mid), GetSysColor(COLOR_BTNHIGHLIGHT));
  // A tick left of the checked row's text; none beside the others.
  const RECT gutter1{rows[1].rect.left, rows[1].rect.top, rows[1].rect.left + 15, rows[1].rect.bottom};
  const RECT gutter3{rows[3].rect.left, rows[3].rect.top, rows[3].rect.left + 15, rows[3].rect.bottom};
  EXPECT_TRUE(HasInk(png, gutter1, GetSysColor(COLOR_MENUTEXT)));
  EXPECT_FALSE(HasInk(png, gutter3, GetSysColor(COLOR_MENUTEXT)));
  // The sub-menu row carries an arrow at its right end.
  const RECT arrow{rows[4].rect.right - 12, rows[4].rect.top, rows[4].rect.right, rows[4].rect.bottom};
  EXPECT_TRUE(HasInk(png, arrow, GetSysColor(COLOR_MENUTEXT)));

  struct Expect {
    std::u16string text;
    COLORREF colour;
  };
  const Expect texts[] = {
      {u"메시지 함", GetSysColor(COLOR_HIGHLIGHTTEXT)},
      {u"통화 이력", GetSysColor(COLOR_MENUTEXT)},
      {u"볼륨...", GetSysColor(COLOR_GRAYTEXT)},
      {u"More", GetSysColor(COLOR_MENUTEXT)},  // the mnemonic mark is not drawn
  };
  const auto records = recorder.Records();
  for (const Expect& e : texts) {
    const auto found = std::find_if(records.begin(), records.end(), [&](const TextRecord& r) { return r.text == e.text; });
    ASSERT_NE(found, records.end());
    EXPECT_EQ(found->colour, e.colour);
    EXPECT_GE(found->box.left, 16);  // right of the check-mark gutter
  }
}

TEST_F(MenuPainterTest, CommandBarShowsTitlesThenButtonImagesFromTheStrip) {
  HBITMAP strip = MakeStrip({RGB(255, 0, 0), RGB(0, 0, 255)});
  ASSERT_NE(strip, nullptr);
  CommandBarLook look;
  look.titles = {u"도구"};
  look.title_width = 40;
  look.button_size = SIZE{23, 21};
  look.image_size = SIZE{16, 15};
  look.buttons = {{32771, strip, 0}, {0, nullptr, -1}, {32773, strip, 1}};
  look.pressed = 2;
  const RECT client{0, 0, kScreenWidth, 26};
  Canvas canvas(kScreenWidth, 26);
  TextRecorder recorder;
  PaintCommandBar(canvas.dc(), look, client);
  const testing::Png png = canvas.Shot(PngPath("bar.png"));

  // The title centred in its cell, drawn in the menu text colour.
  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, u"도구");
  EXPECT_NEAR((records[0].box.left + records[0].box.right) / 2, 20, 2);
  EXPECT_TRUE(HasInk(png, RECT{0, 2, 40, 25}, GetSysColor(COLOR_MENUTEXT)));

  // Button 0: image 0 centred in the cell right of the title (x 40 to 63, cell
  // top 2): image from (43, 5).
  EXPECT_EQ(CommandBarButtonRect(look, 0, 26).left, 40);
  EXPECT_EQ(png.At(43, 5), RGB(255, 0, 0));
  EXPECT_EQ(png.At(58, 19), RGB(255, 0, 0));
  EXPECT_EQ(png.At(42, 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(png.At(59, 5), GetSysColor(COLOR_BTNFACE));
  // The separator takes a narrow gap; button 2 (pressed: sunken, image moved by
  // one pixel) shows image 1.
  const RECT cell2 = CommandBarButtonRect(look, 2, 26);
  EXPECT_EQ(cell2.left, 63 + kCommandBarSeparatorWidth);
  EXPECT_EQ(png.At(cell2.left + 4 + 1, 6), RGB(0, 0, 255));
  EXPECT_NE(png.At(cell2.left, cell2.top), GetSysColor(COLOR_BTNFACE));
  // Background and the line along the top.
  EXPECT_EQ(png.At(200, 12), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(png.At(200, 0), GetSysColor(COLOR_BTNSHADOW));
  DeleteObject(strip);
}

TEST_F(MenuPainterTest, CommandBarCellsOutOfRangeAreEmptyAndShortStripsAreCut) {
  CommandBarLook look;
  look.titles = {u"A", u"B"};
  look.buttons = {{1, nullptr, 0}};
  for (int index : {-1, 2}) {
    const RECT r = CommandBarTitleRect(look, index, 26);
    EXPECT_EQ(r.right - r.left, 0);
  }
  EXPECT_EQ(CommandBarTitleRect(look, 1, 26).left, 40);
  EXPECT_EQ(CommandBarButtonRect(look, 1, 26).right, 0);
  // An image index past the strip draws nothing and does not fail.
  HBITMAP strip = MakeStrip({RGB(255, 0, 0)});
  look.buttons = {{1, strip, 3}};
  Canvas canvas(kScreenWidth, 26);
  PaintCommandBar(canvas.dc(), look, RECT{0, 0, kScreenWidth, 26});
  const testing::Png png = canvas.Shot(PngPath("short.png"));
  EXPECT_FALSE(HasInk(png, RECT{0, 0, kScreenWidth, 26}, RGB(255, 0, 0)));
  DeleteObject(strip);
}

}  // namespace
}  // namespace platform
