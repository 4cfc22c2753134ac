// The pictures: every bitmap, the icon and the cursors decode through the drawing
// layer's BMP reader at their stated size and depth, with the transparent colour
// their users expect around a picture that is not empty.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/gdi/bmp_decoder.h"
#include "platform/gdi/gdi.h"
#include "resources/havrin/resource_ids.h"
#include "resources/havrin/tests/havrin_fixture.h"

namespace havrin {
namespace {

using testing::HavrinTest;

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kYellow = 0x00FFFF;  // 0x00BBGGRR
constexpr COLORREF kNone = 0xFFFFFFFF;  // background is not fixed

WORD DepthInHeader(const platform::ResourceSpan<BYTE>& bmp) {
  return bmp.size > 29 ? static_cast<WORD>(bmp.data[28] | (bmp.data[29] << 8)) : 0;
}

struct PictureCase {
  WORD id;
  int width;
  int height;
  int bits;
  int image_width;      // pictures are strips of images this wide
  COLORREF background;  // the transparent colour of the picture's users
};

TEST_F(HavrinTest, EveryBitmapDecodesAtItsSizeAndDepth) {
  const PictureCase cases[] = {
      {132, 112, 15, 8, 16, kNone},    {133, 64, 16, 24, 16, kWhite},
      {135, 116, 16, 8, 58, kNone},    {136, 116, 16, 8, 58, kNone},
      {137, 116, 16, 8, 58, kNone},    {138, 48, 15, 8, 16, kNone},
      {139, 32, 15, 8, 16, kNone},     {146, 210, 68, 24, 210, kNone},
      {1205, 48, 16, 24, 16, kWhite},  {1206, 40, 32, 24, 40, kNone},
      {1207, 8, 9, 24, 8, kYellow},    {1208, 8, 9, 24, 8, kYellow},
      {1209, 16, 16, 8, 16, kMagenta}, {1210, 16, 16, 8, 16, kMagenta},
      {1211, 16, 16, 8, 16, kMagenta}, {1212, 16, 16, 8, 16, kMagenta},
      {1213, 16, 16, 8, 16, kMagenta}, {1214, 16, 16, 8, 16, kMagenta},
      {1215, 16, 16, 8, 16, kMagenta},
  };
  ASSERT_EQ(table_->bitmaps.size, std::size(cases));
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.id);
    const platform::BitmapResource* bitmap = platform::FindBitmapResource(module_, c.id);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, c.width);
    EXPECT_EQ(bitmap->height, c.height);
    EXPECT_EQ(bitmap->bits_per_pixel, c.bits);
    EXPECT_EQ(DepthInHeader(bitmap->bmp), c.bits);
    std::string error;
    std::optional<platform::DecodedBmp> picture =
        platform::DecodeBmp(bitmap->bmp.data, bitmap->bmp.size, &error);
    ASSERT_TRUE(picture.has_value()) << error;
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    // Each image of the strip has a picture on its background.
    for (int left = 0; left < c.width; left += c.image_width) {
      const COLORREF corner = picture->At(left, 0);
      if (c.background != kNone) {
        EXPECT_EQ(corner, c.background) << "image at " << left;
      }
      int drawn = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = left; x < left + c.image_width; ++x) drawn += picture->At(x, y) != corner;
      }
      EXPECT_GT(drawn, c.image_width * c.height / 20) << "image at " << left;
    }
  }
}

TEST_F(HavrinTest, ProgramIconIsOneThirtyTwoPixelPicture) {
  const platform::IconGroup* icon = platform::FindIconGroup(module_, IDI_SOFTPHONE);
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->images.size, 1u);
  const platform::IconImage& image = icon->images.data[0];
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 32);
  EXPECT_EQ(DepthInHeader(image.bmp), image.bits_per_pixel);
  auto picture = platform::DecodeBmp(image.bmp.data, image.bmp.size);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 32);
  EXPECT_EQ(picture->height, 32);
  EXPECT_NE(LoadIconW(module_, MAKEINTRESOURCE(IDI_SOFTPHONE)), nullptr);
}

TEST_F(HavrinTest, CursorsAreOneBitMaskAndPictureWithAnOpaqueHotSpot) {
  for (WORD id : {IDCUR_POINTER, IDCUR_HAND}) {
    SCOPED_TRACE(id);
    const platform::IconGroup* cursor = platform::FindCursorGroup(module_, id);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(cursor->images.size, 1u);
    const platform::IconImage& image = cursor->images.data[0];
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(image.bits_per_pixel, 1);
    EXPECT_EQ(DepthInHeader(image.bmp), 1);
    auto picture = platform::DecodeBmp(image.bmp.data, image.bmp.size);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->width, 32);
    ASSERT_EQ(picture->height, 64);
    // The AND mask (upper half) is black where the cursor covers the screen; the
    // hot spot is on the cursor, and most of the square is transparent.
    EXPECT_EQ(picture->At(image.hotspot_x, image.hotspot_y), 0u);
    int opaque = 0;
    int white = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const bool covers = picture->At(x, y) == 0;
        opaque += covers;
        white += covers && picture->At(x, y + 32) == kWhite;
        // Outside the cursor the picture is black, so the screen stays as it is.
        if (!covers) {
          EXPECT_EQ(picture->At(x, y + 32), 0u) << x << "," << y;
        }
      }
    }
    EXPECT_GT(opaque, 40);
    EXPECT_LT(opaque, 32 * 32 / 2);
    EXPECT_GT(white, 20);  // a white body inside a black outline
    EXPECT_NE(LoadCursorW(module_, MAKEINTRESOURCE(id)), nullptr);
  }
}

TEST_F(HavrinTest, CursorDrawsItsOutlineAndBodyAndLeavesTheRestOfTheScreen) {
  constexpr COLORREF kGrey = 0x808080;
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HBITMAP target = CreateBitmap(32, 32, 1, 24, nullptr);
  ASSERT_NE(target, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  HBRUSH grey = CreateSolidBrush(kGrey);
  const RECT all{0, 0, 32, 32};
  FillRect(dc, &all, grey);

  HCURSOR hand = LoadCursorW(module_, MAKEINTRESOURCE(IDCUR_HAND));
  ASSERT_NE(hand, nullptr);
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, hand, 0, 0, 0, nullptr, 0));
  const platform::IconImage* image = platform::IconImageOf(hand);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(GetPixel(dc, image->hotspot_x, image->hotspot_y), 0u);  // the fingertip's outline
  EXPECT_EQ(GetPixel(dc, 6, 3), kWhite);                            // inside the finger
  EXPECT_EQ(GetPixel(dc, 0, 0), kGrey);                             // beside it
  EXPECT_EQ(GetPixel(dc, 31, 31), kGrey);

  SelectObject(dc, old);
  DeleteObject(grey);
  DeleteObject(target);
  DeleteDC(dc);
}

TEST_F(HavrinTest, ButtonStripWordsAreKorean) {
  // Each 58-pixel button: a 16-pixel glyph, then its word from x = 20. The Korean
  // syllables stand 12 rows high, where a Latin word of the 5 x 7 font is 7.
  for (WORD id : {WORD{135}, WORD{136}, WORD{137}}) {
    SCOPED_TRACE(id);
    const platform::BitmapResource* bitmap = platform::FindBitmapResource(module_, id);
    ASSERT_NE(bitmap, nullptr);
    std::optional<platform::DecodedBmp> picture = platform::DecodeBmp(bitmap->bmp.data, bitmap->bmp.size);
    ASSERT_TRUE(picture.has_value());
    for (int button = 0; button < 2; ++button) {
      const int left = 58 * button + 20;
      const COLORREF back = picture->At(58 * button + 57, 0);
      int top = picture->height;
      int bottom = -1;
      int columns = 0;
      for (int x = left; x < left + 24; ++x) {
        bool inked = false;
        for (int y = 0; y < picture->height; ++y) {
          if (picture->At(x, y) == back) continue;
          top = std::min(top, y);
          bottom = std::max(bottom, y);
          inked = true;
        }
        columns += inked ? 1 : 0;
      }
      EXPECT_GE(bottom - top + 1, 11) << "button " << button;
      EXPECT_GE(columns, 16) << "two syllables side by side";
    }
  }
}

}  // namespace
}  // namespace havrin
