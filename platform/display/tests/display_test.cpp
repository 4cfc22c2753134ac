// The display's mapping of desktop input to the handset's: keys and stylus points.
// No window is opened here.
#include "platform/display/display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/screen.h"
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

TEST(DisplayTest, NotOpenedUnlessAsked) {
  unsetenv(platform::display::kDisplayVariable);
  EXPECT_FALSE(platform::display::ShowIfRequested());
  EXPECT_FALSE(platform::display::DisplayRunning());
  platform::display::StopDisplay();  // nothing to stop
}

}  // namespace
