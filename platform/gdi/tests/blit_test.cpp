// Blits, masks and colour conversion checked pixel by pixel on small bitmaps.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

namespace {

// A memory context with a fresh 24-bit DIB section selected; frees both.
class MemoryCanvas {
 public:
  // Builds the section first and then selects it into a new context, where it stays for the life
  // of the object. A positive height makes the rows bottom-up and a negative one top-down. The
  // bitmap that the selection displaces is kept in old_ for the destructor.
  MemoryCanvas(int width, int height, bool top_down = false) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = top_down ? -height : height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_),
                               nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~MemoryCanvas() {
    // The order matters: a selected bitmap cannot be deleted, so the context gets its first bitmap
    // back, then the context goes, and the section last.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  uint8_t* bits() const { return bits_; }

 private:
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  // Points into the section's own memory, so it is valid only while bitmap_ exists and is not
  // freed separately.
  uint8_t* bits_ = nullptr;
};

// A memory context holding a monochrome bitmap.
class MonoCanvas {
 public:
  MonoCanvas(int width, int height) {
    // One plane with one bit per pixel makes the bitmap monochrome. No initial bits are given; the
    // tests write the pixels before they read them.
    bitmap_ = CreateBitmap(width, height, 1, 1, nullptr);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~MonoCanvas() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC dc() const { return dc_; }

 private:
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Fills columns l to r - 1 and rows t to b - 1, since the right and bottom edges of a RECT are
// exclusive. The brush is passed directly and not selected, so it can be deleted at once.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT rect{l, t, r, b};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

TEST(DibSection, BottomUpRowsArePaddedToFourBytes) {
  MemoryCanvas canvas(3, 2);
  ASSERT_NE(canvas.bitmap(), nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObject(canvas.bitmap(), sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
  // Three pixels of 3 bytes are 9 bytes, rounded up to the next multiple of four: 12.
  EXPECT_EQ(bm.bmWidthBytes, 12);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmBits, canvas.bits());
  // The first row in memory is the bottom row; bytes are blue, green, red.
  SetPixel(canvas.dc(), 0, 1, RGB(0x30, 0x20, 0x10));
  EXPECT_EQ(canvas.bits()[0], 0x10);
  EXPECT_EQ(canvas.bits()[1], 0x20);
  EXPECT_EQ(canvas.bits()[2], 0x30);
  // Writing the bits shows through GetPixel: the top row starts at byte 12.
  canvas.bits()[12 + 3] = 0xFF;
  // Byte 12 begins the top row and 3 more skip pixel 0, so the byte written above is the blue one
  // of pixel (1, 0).
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 0), RGB(0, 0, 0xFF));
}

TEST(DibSection, TwentyFourBitsAcceptTheBitfieldsCompressionValue) {
  // The skin loader describes its sections with compression field 3.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_BITFIELDS;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_NE(bits, nullptr);
  DIBSECTION ds{};
  ASSERT_EQ(GetObject(bitmap, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
  // Two pixels take 6 bytes, padded to 8 per row; two such rows give the image size of 16.
  EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);
  EXPECT_EQ(ds.dsBmih.biSizeImage, 16u);
  DeleteObject(bitmap);
}

TEST(DibSection, NegativeHeightIsTopDown) {
  MemoryCanvas canvas(2, 2, /*top_down=*/true);
  SetPixel(canvas.dc(), 1, 0, RGB(1, 2, 3));
  // In a top-down section row 0 comes first in memory, so pixel (1, 0) starts at byte 3. The bytes
  // run blue, green, red, hence 3, 2, 1.
  EXPECT_EQ(canvas.bits()[3], 3);
  EXPECT_EQ(canvas.bits()[4], 2);
  EXPECT_EQ(canvas.bits()[5], 1);
}

TEST(DibSection, RefusesUnsupportedDepthsAndBadSizes) {
  // Other depths, zero sizes and a negative width are refused. The last row is about the byte
  // count: 100000 pixels take 300000 bytes a row, and 100000 rows make 30,000,000,000 bytes, far
  // beyond 32 bits.
  struct Row {
    LONG width;
    LONG height;
    WORD bits;
  } rows[] = {{4, 4, 16}, {4, 4, 32}, {0, 4, 24}, {4, 0, 24}, {-1, 4, 24}, {100000, 100000, 24}};
  for (const Row& row : rows) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = row.width;
    info.bmiHeader.biHeight = row.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = row.bits;
    // Starts as a non-null value, so the check after the call proves that a refusal resets the
    // pointer to null.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
        << row.width << "x" << row.height << "x" << row.bits;
    EXPECT_EQ(bits, nullptr);
  }
}

TEST(CompatibleBitmap, IsZeroFilledAndAllowsNoPixels) {
  // Supplies a 24-bit context for the new bitmaps to be compatible with; its single pixel is not
  // looked at.
  MemoryCanvas screen_like(1, 1);
  // A size of 0 x 0 still yields a real handle, which has to be deleted like any other.
  HBITMAP empty = CreateCompatibleBitmap(screen_like.dc(), 0, 0);
  ASSERT_NE(empty, nullptr);
  DeleteObject(empty);
  HBITMAP colour = CreateCompatibleBitmap(screen_like.dc(), 4, 3);
  HDC dc = CreateCompatibleDC(screen_like.dc());
  HGDIOBJ old = SelectObject(dc, colour);
  BITMAP bm{};
  GetObject(colour, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(dc, x, y), 0u);
  // A fresh memory context holds a monochrome bitmap, so bitmaps compatible with
  // it are monochrome.
  HDC fresh = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateCompatibleBitmap(fresh, 4, 4);
  GetObject(mono, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(mono);
  DeleteDC(fresh);
  // The colour bitmap was selected until here, so it must leave the context before it can be
  // deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(colour);
}

TEST(Blit, CopyAndAndOrFollowTheRasterOperation) {
  MemoryCanvas src(2, 1);
  MemoryCanvas dst(2, 1);
  SetPixel(src.dc(), 0, 0, RGB(0xF0, 0x0F, 0xFF));
  SetPixel(src.dc(), 1, 0, RGB(0x00, 0xFF, 0x00));
  // Each row gives an operation and the two pixels it must leave. For the red byte of the first
  // pixel, source 0xF0 and target 0x33: AND gives 0x30, OR 0xF3, XOR 0xC3, and the inverted source
  // 0x0F.
  struct Row {
    DWORD rop;
    COLORREF expect0;
    COLORREF expect1;
  } rows[] = {
      {SRCCOPY, RGB(0xF0, 0x0F, 0xFF), RGB(0x00, 0xFF, 0x00)},
      {SRCAND, RGB(0x30, 0x0F, 0x0F), RGB(0x00, 0x3C, 0x00)},
      {SRCPAINT, RGB(0xF3, 0x3F, 0xFF), RGB(0x33, 0xFF, 0x0F)},
      {SRCINVERT, RGB(0xC3, 0x30, 0xF0), RGB(0x33, 0xC3, 0x0F)},
      {BLACKNESS, RGB(0, 0, 0), RGB(0, 0, 0)},
      {WHITENESS, RGB(0xFF, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF)},
      {NOTSRCCOPY, RGB(0x0F, 0xF0, 0x00), RGB(0xFF, 0x00, 0xFF)},
  };
  for (const Row& row : rows) {
    // The operations overwrite the target and some combine with it, so both pixels are set afresh
    // for each row.
    SetPixel(dst.dc(), 0, 0, RGB(0x33, 0x3F, 0x0F));
    SetPixel(dst.dc(), 1, 0, RGB(0x33, 0x3C, 0x0F));
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, row.rop));
    EXPECT_EQ(GetPixel(dst.dc(), 0, 0), row.expect0) << std::hex << row.rop;
    EXPECT_EQ(GetPixel(dst.dc(), 1, 0), row.expect1) << std::hex << row.rop;
  }
}

TEST(Blit, ClipsToTargetAndSourceBounds) {
  MemoryCanvas src(4, 4);
  MemoryCanvas dst(4, 4);
  Fill(src.dc(), 0, 0, 4, 4, RGB(255, 0, 0));
  Fill(dst.dc(), 0, 0, 4, 4, RGB(0, 0, 255));
  // Target at (2, 2), 4 x 4 from the source's (1, 1): only the source's 3 x 3
  // part exists and only 2 x 2 of it lands inside the target.
  ASSERT_TRUE(BitBlt(dst.dc(), 2, 2, 4, 4, src.dc(), 1, 1, SRCCOPY));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool copied = x >= 2 && y >= 2;
      EXPECT_EQ(GetPixel(dst.dc(), x, y), copied ? RGB(255, 0, 0) : RGB(0, 0, 255)) << x << "," << y;
    }
  }
  // A source rectangle partly left of the source: those target pixels stay.
  Fill(dst.dc(), 0, 0, 4, 4, RGB(0, 0, 255));
  // Target column 0 maps to source column -1, which does not exist, and target column 1 maps to
  // source column 0. Only the second pixel may turn red.
  BitBlt(dst.dc(), 0, 0, 2, 1, src.dc(), -1, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dst.dc(), 1, 0), RGB(255, 0, 0));
}

TEST(Blit, ClipRectangleOfTheTargetContextLimitsDrawing) {
  MemoryCanvas dst(6, 6);
  // Columns 1 and 2 and rows 1 to 3; the right and bottom edges are exclusive.
  HRGN region = CreateRectRgn(1, 1, 3, 4);
  EXPECT_EQ(SelectClipRgn(dst.dc(), region), SIMPLEREGION);
  Fill(dst.dc(), 0, 0, 6, 6, RGB(9, 9, 9));
  int inside = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool in = x >= 1 && x < 3 && y >= 1 && y < 4;
      if (in) ++inside;
      // GetPixel outside the clip answers CLR_INVALID, as a window context does.
      EXPECT_EQ(GetPixel(dst.dc(), x, y), in ? RGB(9, 9, 9) : CLR_INVALID) << x << "," << y;
    }
  // (3 - 1) * (4 - 1) = 6 pixels. The count makes sure that the loop really met pixels inside the
  // clip.
  EXPECT_EQ(inside, 6);
  RECT box{};
  EXPECT_EQ(GetClipBox(dst.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.bottom, 4);
  // The new rectangle is cut with the present clip, not put in its place: columns 1 to 3 and 2 to
  // 6 share only 2 to 3.
  EXPECT_EQ(IntersectClipRect(dst.dc(), 2, 0, 6, 6), SIMPLEREGION);
  GetClipBox(dst.dc(), &box);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 3);
  SelectClipRgn(dst.dc(), nullptr);
  // With the clip gone the corner can be read again, and it is still black, so the fill above did
  // not reach it.
  EXPECT_EQ(GetPixel(dst.dc(), 5, 5), 0u);
  DeleteObject(region);
}

// The transparent drawing of the skinned widgets: a mask made from a colour
// picture with its key colour, the key pixels blackened, then AND and OR.
TEST(Mask, MaskThenAndThenOrDrawsOnlyTheOpaquePixels) {
  const COLORREF key = RGB(0, 255, 0);
  const COLORREF ink = RGB(200, 10, 30);
  const COLORREF back = RGB(5, 60, 120);
  MemoryCanvas picture(3, 2);
  Fill(picture.dc(), 0, 0, 3, 2, key);
  SetPixel(picture.dc(), 1, 0, ink);
  SetPixel(picture.dc(), 2, 1, ink);

  MonoCanvas mask(3, 2);
  // A blit from colour to monochrome turns pixels of the source context's background colour into 1
  // and the others into 0. Making the key the background colour therefore yields the mask.
  SetBkColor(picture.dc(), key);
  ASSERT_TRUE(BitBlt(mask.dc(), 0, 0, 3, 2, picture.dc(), 0, 0, SRCCOPY));
  // 1 (white) where the picture has the key colour.
  EXPECT_EQ(GetPixel(mask.dc(), 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(mask.dc(), 1, 0), RGB(0, 0, 0));

  // Going from monochrome to colour, 0 bits take the target's text colour and 1 bits its
  // background colour. With white text on black, key pixels are ANDed with black and vanish, while
  // ink pixels are ANDed with white and stay.
  SetBkColor(picture.dc(), RGB(0, 0, 0));
  SetTextColor(picture.dc(), RGB(255, 255, 255));
  ASSERT_TRUE(BitBlt(picture.dc(), 0, 0, 3, 2, mask.dc(), 0, 0, SRCAND));
  EXPECT_EQ(GetPixel(picture.dc(), 0, 0), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(picture.dc(), 1, 0), ink);

  MemoryCanvas screen(3, 2);
  Fill(screen.dc(), 0, 0, 3, 2, back);
  // Target context: black text, white background (the defaults).
  ASSERT_TRUE(BitBlt(screen.dc(), 0, 0, 3, 2, mask.dc(), 0, 0, SRCAND));
  // The AND before this left the back colour at the key pixels and black at the ink pixels. The OR
  // adds ink to black, and adds black to the back colour, so neither colour is mixed with the
  // other.
  ASSERT_TRUE(BitBlt(screen.dc(), 0, 0, 3, 2, picture.dc(), 0, 0, SRCPAINT));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const bool opaque = (x == 1 && y == 0) || (x == 2 && y == 1);
      EXPECT_EQ(GetPixel(screen.dc(), x, y), opaque ? ink : back) << x << "," << y;
    }
}

TEST(Mask, MonochromeSourceTakesTheTargetsTextAndBackgroundColours) {
  MonoCanvas mono(2, 1);
  SetPixel(mono.dc(), 0, 0, RGB(0, 0, 0));
  SetPixel(mono.dc(), 1, 0, RGB(255, 255, 255));
  MemoryCanvas colour(2, 1);
  // The text and background colours differ in every channel, so swapped colours or swapped
  // channels would show in the checks below.
  SetTextColor(colour.dc(), RGB(1, 2, 3));
  SetBkColor(colour.dc(), RGB(4, 5, 6));
  BitBlt(colour.dc(), 0, 0, 2, 1, mono.dc(), 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(colour.dc(), 0, 0), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(colour.dc(), 1, 0), RGB(4, 5, 6));
}

TEST(Stretch, NearestNeighbourDoublesAndHalves) {
  MemoryCanvas src(2, 2);
  // The red values follow 10 + 10 * x + 20 * y, so a pixel read later tells which source pixel it
  // came from.
  SetPixel(src.dc(), 0, 0, RGB(10, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(20, 0, 0));
  SetPixel(src.dc(), 0, 1, RGB(30, 0, 0));
  SetPixel(src.dc(), 1, 1, RGB(40, 0, 0));
  MemoryCanvas big(4, 4);
  // Each source pixel fills a block of 2 x 2. Target (3, 1) comes from source (1, 0) and must be
  // 10 + 10 + 0 = 20.
  ASSERT_TRUE(StretchBlt(big.dc(), 0, 0, 4, 4, src.dc(), 0, 0, 2, 2, SRCCOPY));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(GetPixel(big.dc(), x, y), RGB(10 + 10 * (x / 2) + 20 * (y / 2), 0, 0)) << x << "," << y;
  MemoryCanvas small(1, 1);
  // Sixteen pixels shrink to one by picking, not by mixing: 40 belongs to the lower right block,
  // while an average would give 25.
  ASSERT_TRUE(StretchBlt(small.dc(), 0, 0, 1, 1, big.dc(), 0, 0, 4, 4, SRCCOPY));
  EXPECT_EQ(GetPixel(small.dc(), 0, 0), RGB(40, 0, 0));
  // A negative target width mirrors.
  MemoryCanvas mirror(2, 1);
  ASSERT_TRUE(StretchBlt(mirror.dc(), 1, 0, -2, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
  // The source's top row is 10, 20, and comes out as 20, 10.
  EXPECT_EQ(GetPixel(mirror.dc(), 0, 0), RGB(20, 0, 0));
  EXPECT_EQ(GetPixel(mirror.dc(), 1, 0), RGB(10, 0, 0));
}

TEST(Transparent, KeyColouredPixelsAreSkippedFromContextOrBitmap) {
  const COLORREF key = RGB(0, 255, 0);
  MemoryCanvas strip(4, 1);
  // After the next line the strip holds key, key, grey, key in columns 0 to 3.
  Fill(strip.dc(), 0, 0, 4, 1, key);
  SetPixel(strip.dc(), 2, 0, RGB(7, 7, 7));
  MemoryCanvas dst(2, 1);
  Fill(dst.dc(), 0, 0, 2, 1, RGB(1, 1, 1));
  // Reads source columns 1 and 2, key and grey, so only the second target pixel changes.
  ASSERT_TRUE(TransparentImage(dst.dc(), 0, 0, 2, 1, strip.dc(), 1, 0, 2, 1, key));
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(1, 1, 1));
  EXPECT_EQ(GetPixel(dst.dc(), 1, 0), RGB(7, 7, 7));
  // The source may be the bitmap handle itself (it stays selected elsewhere).
  Fill(dst.dc(), 0, 0, 2, 1, RGB(1, 1, 1));
  // Reads columns 2 and 3, grey and key, so this time only the first target pixel changes.
  ASSERT_TRUE(TransparentImage(dst.dc(), 0, 0, 2, 1, strip.bitmap(), 2, 0, 2, 1, key));
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(7, 7, 7));
  EXPECT_EQ(GetPixel(dst.dc(), 1, 0), RGB(1, 1, 1));
}

TEST(Objects, OwnershipRulesOfSelectAndDelete) {
  HBITMAP bitmap = CreateBitmap(2, 2, 1, 24, nullptr);
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(a, bitmap);
  // A fresh context already holds a bitmap, and the first selection hands that one back.
  ASSERT_NE(old, nullptr);
  // One context at a time, and no deleting while selected.
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);
  EXPECT_FALSE(DeleteObject(bitmap));
  // A refused delete must leave the handle usable.
  EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP);
  // Putting the old bitmap back returns the displaced one and frees it for deletion. The first
  // delete then succeeds and the second meets a handle that is no longer valid.
  EXPECT_EQ(SelectObject(a, old), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetObjectType(bitmap), 0u);
  // Stock objects survive DeleteObject.
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  EXPECT_TRUE(DeleteObject(white));
  EXPECT_EQ(GetObjectType(white), OBJ_BRUSH);
  // Deleting a context releases what it held.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  SelectObject(b, brush);
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_TRUE(DeleteDC(b));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_FALSE(DeleteDC(a));
}

TEST(Shapes, FrameLinesEdgesAndFocusRectangle) {
  MemoryCanvas canvas(8, 8);
  Fill(canvas.dc(), 0, 0, 8, 8, RGB(255, 255, 255));
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // The frame covers columns 1 to 4 and rows 1 to 3. So (1, 1) and (4, 3) are its opposite
  // corners, (2, 2) lies in the untouched inside and (5, 1) just beyond the right edge.
  RECT frame{1, 1, 5, 4};
  FrameRect(canvas.dc(), &frame, black);
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 1), 0u);
  EXPECT_EQ(GetPixel(canvas.dc(), 4, 3), 0u);
  EXPECT_EQ(GetPixel(canvas.dc(), 2, 2), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(canvas.dc(), 5, 1), RGB(255, 255, 255));

  // A line leaves out its end point.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HGDIOBJ old_pen = SelectObject(canvas.dc(), pen);
  MoveToEx(canvas.dc(), 0, 7, nullptr);
  LineTo(canvas.dc(), 4, 7);
  EXPECT_EQ(GetPixel(canvas.dc(), 0, 7), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc(), 3, 7), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc(), 4, 7), RGB(255, 255, 255));
  // The pen has to leave the context before it can be deleted.
  SelectObject(canvas.dc(), old_pen);
  DeleteObject(pen);

  RECT edge{0, 0, 8, 8};
  // A raised edge is two rings, each one pixel wide: (0, 0) and (7, 7) test the outer one, (1, 1)
  // and (6, 6) the inner one. BF_ADJUST moves the rectangle inside both, so left goes from 0 to 2
  // and bottom from 8 to 6.
  DrawEdge(canvas.dc(), &edge, EDGE_RAISED, BF_RECT | BF_ADJUST);
  EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(GetPixel(canvas.dc(), 7, 7), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(GetPixel(canvas.dc(), 6, 6), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(edge.left, 2);
  EXPECT_EQ(edge.bottom, 6);
  RECT sunken{0, 0, 8, 8};
  // For a sunken edge the outer ring is dark at the top left and light at the bottom right.
  DrawEdge(canvas.dc(), &sunken, EDGE_SUNKEN, BF_RECT);
  EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(GetPixel(canvas.dc(), 7, 7), GetSysColor(COLOR_BTNHIGHLIGHT));

  // Focus rectangle twice restores every pixel.
  Fill(canvas.dc(), 0, 0, 8, 8, RGB(10, 20, 30));
  RECT focus{1, 1, 7, 6};
  DrawFocusRect(canvas.dc(), &focus);
  // The dots invert the colour: 255 - 10 = 245, 255 - 20 = 235 and 255 - 30 = 225. The neighbour
  // at (2, 1) falls in a gap of the dotted line. Inverting the same dots again brings the old
  // colours back.
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 1), RGB(245, 235, 225));
  EXPECT_EQ(GetPixel(canvas.dc(), 2, 1), RGB(10, 20, 30));
  DrawFocusRect(canvas.dc(), &focus);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(canvas.dc(), x, y), RGB(10, 20, 30));
}

TEST(Objects, BadHandlesFailWithoutHarm) {
  HDC bogus = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x2FFFFFFF));
  EXPECT_FALSE(BitBlt(bogus, 0, 0, 1, 1, bogus, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(bogus, 0, 0), CLR_INVALID);
  EXPECT_EQ(SelectObject(bogus, GetStockObject(WHITE_BRUSH)), nullptr);
  RECT r{0, 0, 1, 1};
  EXPECT_EQ(DrawText(bogus, u"x", 1, &r, 0), 0);
  MemoryCanvas canvas(1, 1);
  // Here the context is good and only the object or the source is bad, so each argument is tested
  // by itself.
  EXPECT_EQ(SelectObject(canvas.dc(), bogus), nullptr);
  EXPECT_FALSE(BitBlt(canvas.dc(), 0, 0, 1, 1, bogus, 0, 0, SRCCOPY));
}

}  // namespace

namespace {

// Coordinates at the ends of the integer range are clamped, never overflowed.
TEST(Limits, ExtremeCoordinatesDrawNothingAndDoNotOverflow) {
  MemoryCanvas canvas(4, 4);
  // Logical (0, 0) now lies at device (3, 3), so the 4 x 4 canvas spans logical -3 to 0 both ways.
  // Adding this origin to INT32_MAX would overflow a plain int.
  SetViewportOrgEx(canvas.dc(), 3, 3, nullptr);
  RECT huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  EXPECT_EQ(FillRect(canvas.dc(), &huge, red), 1);
  // Logical (-3, -3) is device (0, 0), so the huge rectangle reached the far corner of the canvas.
  EXPECT_EQ(GetPixel(canvas.dc(), -3, -3), RGB(255, 0, 0));
  DeleteObject(red);
  EXPECT_TRUE(BitBlt(canvas.dc(), INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, canvas.dc(), INT32_MIN, 0, SRCCOPY));
  EXPECT_TRUE(StretchBlt(canvas.dc(), INT32_MIN, 0, INT32_MAX, 1, canvas.dc(), 0, 0, INT32_MIN, 1, SRCCOPY));
  EXPECT_TRUE(PatBlt(canvas.dc(), INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, BLACKNESS));
  EXPECT_EQ(IntersectClipRect(canvas.dc(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), SIMPLEREGION);
  RECT box{};
  EXPECT_EQ(GetClipBox(canvas.dc(), &box), SIMPLEREGION);
  // The clip box is cut to the canvas and given in logical units: device column 0 minus the origin
  // of 3.
  EXPECT_EQ(box.left, -3);
  EXPECT_GT(DrawText(canvas.dc(), u"x", 1, &huge, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  // The rectangle starts at the largest coordinate, so adding the width of the text to it would
  // overflow. The measured result is not checked.
  RECT calc{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  DrawText(canvas.dc(), u"wide", 4, &calc, DT_CALCRECT);
  EXPECT_TRUE(ExtTextOut(canvas.dc(), INT32_MAX, INT32_MIN, 0, nullptr, u"x", 1, nullptr));
  MoveToEx(canvas.dc(), INT32_MIN, 0, nullptr);
  EXPECT_TRUE(LineTo(canvas.dc(), INT32_MIN + 10, 0));
  // A level line from far away ends where it should, without its end point.
  SetViewportOrgEx(canvas.dc(), 0, 0, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(canvas.dc(), pen);
  MoveToEx(canvas.dc(), INT32_MIN, 1, nullptr);
  LineTo(canvas.dc(), 2, 1);
  MoveToEx(canvas.dc(), 3, INT32_MAX, nullptr);
  // This line runs upwards from far below the canvas to row 2. The end point is left out, so row 3
  // is the last one drawn.
  LineTo(canvas.dc(), 3, 2);
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 1), RGB(0, 0, 255));
  // The calls above left other colours on the canvas, so the end points are only checked for not
  // being blue.
  EXPECT_NE(GetPixel(canvas.dc(), 2, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(canvas.dc(), 3, 3), RGB(0, 0, 255));
  EXPECT_NE(GetPixel(canvas.dc(), 3, 2), RGB(0, 0, 255));
  SelectObject(canvas.dc(), old);
  DeleteObject(pen);
}

}  // namespace

namespace {

TEST(Objects, SaveAndRestoreBringBackSelectionsAndState) {
  MemoryCanvas canvas(2, 2);
  HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
  // SaveDC returns the new depth of the stack, 1 for the first save. That number later names the
  // state to go back to.
  const int depth = SaveDC(canvas.dc());
  EXPECT_EQ(depth, 1);
  HGDIOBJ before = SelectObject(canvas.dc(), brush);
  SetTextColor(canvas.dc(), RGB(9, 9, 9));
  IntersectClipRect(canvas.dc(), 0, 0, 1, 1);
  EXPECT_EQ(SaveDC(canvas.dc()), 2);
  SetTextColor(canvas.dc(), RGB(8, 8, 8));
  // A negative number counts back from the top: -1 undoes only the latest save, which was made
  // while the text colour was (9, 9, 9).
  ASSERT_TRUE(RestoreDC(canvas.dc(), -1));
  EXPECT_EQ(GetTextColor(canvas.dc()), RGB(9, 9, 9));
  // A positive number names a depth, so 1 goes back to the state before the brush, the text colour
  // and the clip were changed.
  ASSERT_TRUE(RestoreDC(canvas.dc(), depth));
  EXPECT_EQ(GetTextColor(canvas.dc()), RGB(0, 0, 0));
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), before);
  RECT box{};
  GetClipBox(canvas.dc(), &box);
  // The clip had been narrowed to one column; a right edge of 2 shows that the full width is back.
  EXPECT_EQ(box.right, 2);
  EXPECT_FALSE(RestoreDC(canvas.dc(), 1));  // nothing saved any more
  // The restore took the brush out of the context; while it was still selected, the delete would
  // be refused.
  EXPECT_TRUE(DeleteObject(brush));
}

}  // namespace
