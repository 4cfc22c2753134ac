// The display's mapping of desktop input to the handset's: keys and stylus points.
// No window is opened here.
#include "platform/display/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/screen.h"
#include "platform/resource/resource.h"
#include "platform/window/messages.h"

namespace {

TEST(DisplayTest, DesktopKeysBecomeHardwareKeys) {
  struct Row {
    int32_t sdl;
    bool shift;
    UINT key;
  };
  const Row rows[] = {
      {SDLK_0, false, '0'},       {SDLK_7, false, '7'},          {SDLK_KP_5, false, '5'},
      {SDLK_KP_0, false, '0'},    {SDLK_8, true, 42},            {SDLK_3, true, 32},
      {SDLK_ASTERISK, false, 42}, {SDLK_KP_MULTIPLY, false, 42}, {SDLK_HASH, false, 32},
      {SDLK_F3, false, VK_F3},    {SDLK_F4, false, VK_F4},       {SDLK_RETURN, false, VK_RETURN},
      {SDLK_LEFT, false, VK_LEFT}, {SDLK_DOWN, false, VK_DOWN},  {SDLK_a, false, 0},
      {SDLK_F5, false, 0},        {SDLK_1, true, 0},        {SDLK_DELETE, false, VK_DELETE}, {SDLK_ESCAPE, false, VK_ESCAPE},
  };
  for (const Row& row : rows) EXPECT_EQ(platform::display::HardwareKeyFor(row.sdl, row.shift), row.key) << row.sdl;
}

TEST(DisplayTest, OnlyDigitsStarAndHashArriveAsHardwareKeysWhenTyped) {
  for (char16_t typed : std::u16string(u"0189*#")) EXPECT_TRUE(platform::display::TypedAsHardwareKey(typed));
  for (char16_t typed : std::u16string(u"aZ !.@\uD55C")) EXPECT_FALSE(platform::display::TypedAsHardwareKey(typed));
}

TEST(DisplayTest, TheScaleFitsTheDesktop) {
  struct Row {
    int asked, width, height, scale;
  };
  const Row rows[] = {{2, 1920, 1080, 2}, {2, 800, 700, 2}, {2, 800, 600, 1}, {2, 800, 560, 1},
                      {4, 1920, 1300, 4}, {3, 200, 200, 1}, {9, 5000, 5000, 4}};
  for (const Row& row : rows) {
    EXPECT_EQ(platform::display::FittingScale(row.asked, row.width, row.height), row.scale)
        << row.asked << " on " << row.width << "x" << row.height;
  }
}

TEST(DisplayTest, WindowPointsBecomeScreenPoints) {
  const POINT inside = platform::display::ScreenPointFor(201, 99, 2);
  EXPECT_EQ(inside.x, 100);
  EXPECT_EQ(inside.y, 49);
  const POINT outside = platform::display::ScreenPointFor(-5, 5000, 2);
  EXPECT_EQ(outside.x, 0);
  EXPECT_EQ(outside.y, platform::kScreenHeight - 1);
  EXPECT_EQ(platform::display::ScreenPointFor(10, 10, 0).x, 10);
}

// A 2 x 2 one-bit cursor as resources hold it: a BMP twice as tall, the AND mask
// over the XOR picture, rows bottom-up and padded to 4 bytes, black and white.
std::vector<uint8_t> TwoByTwoCursorBmp() {
  std::vector<uint8_t> bmp(62 + 4 * 4, 0);
  auto put32 = [&bmp](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, 2);  // width
  put32(22, 4);  // height: mask and picture
  bmp[26] = 1;   // planes
  bmp[28] = 1;   // bits per pixel
  put32(46, 2);  // colours
  put32(58, 0x00FFFFFF);  // colour 1 white (colour 0 black)
  // Rows bottom-up: XOR row 1 (both set), XOR row 0 (none), AND row 1 (right set),
  // AND row 0 (left set).
  bmp[62] = 0xC0;
  bmp[66] = 0x00;
  bmp[70] = 0x40;
  bmp[74] = 0x80;
  return bmp;
}

TEST(DisplayTest, CursorPictureKeepsMaskAndPictureScaled) {
  const std::vector<uint8_t> bmp = TwoByTwoCursorBmp();
  const platform::IconImage images[] = {
      {.width = 2, .height = 2, .bits_per_pixel = 1, .hotspot_x = 1, .hotspot_y = 0, .bmp = {bmp.data(), bmp.size()}}};
  const platform::IconGroup cursors[] = {{.id = 1151, .images = images}};
  platform::ResourceTable table;
  table.cursors = cursors;
  const auto module = reinterpret_cast<HINSTANCE>(0xD15C);
  platform::RegisterResourceTable(module, &table);
  const std::optional<platform::display::CursorPicture> picture =
      platform::display::CursorPictureFor(LoadCursorW(module, MAKEINTRESOURCE(1151)), 2);
  platform::RegisterResourceTable(module, nullptr);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 4);
  EXPECT_EQ(picture->height, 4);
  EXPECT_EQ(picture->hotspot_x, 2);
  EXPECT_EQ(picture->hotspot_y, 0);
  // Top left: mask over black, see-through; top right: black; bottom left: white;
  // bottom right: mask over white (inverted on the handset), black.
  const uint32_t expected[2][2] = {{0x00000000u, 0xFF000000u}, {0xFFFFFFFFu, 0xFF000000u}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(picture->argb[static_cast<size_t>(y * 4 + x)], expected[y / 2][x / 2]) << x << "," << y;
    }
  }
  // No cursor, or a handle that is none: nothing to draw.
  EXPECT_FALSE(platform::display::CursorPictureFor(nullptr, 2).has_value());
  EXPECT_FALSE(platform::display::CursorPictureFor(reinterpret_cast<HCURSOR>(0x7777), 2).has_value());
}

TEST(DisplayTest, NotOpenedUnlessAsked) {
  unsetenv(platform::display::kDisplayVariable);
  EXPECT_FALSE(platform::display::ShowIfRequested());
  EXPECT_FALSE(platform::display::DisplayRunning());
  platform::display::StopDisplay();  // nothing to stop
}

}  // namespace
