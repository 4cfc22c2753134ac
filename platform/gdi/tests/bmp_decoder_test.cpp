// The BMP reader: hand-made files at their byte offsets, files written by
// ImageMagick, damaged and cut files, and the DIB section made from a picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gdi/afx_gdi.h"
#include "platform/gdi/bmp_decoder.h"
#include "platform/gdi/gdi.h"
#include "platform/resource/resource.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first, as BMP fields are little-endian: 0x0102 becomes 02 01. Indexing does
// not grow the vector, so b must already reach at + 1.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A file with a 40-byte info header, the table (as 0x00BBGGRR colours) right
// after it and the pixel bytes after the table.
Bytes MakeBmp(int32_t width, int32_t height, int bits, uint32_t compression,
              const std::vector<COLORREF>& table, const Bytes& pixels, uint32_t image_size = 0) {
  // 54 is the 14-byte file header plus the 40-byte info header; each table entry adds 4 bytes.
  // With two colours the pixels begin at 62. Bytes not set below stay zero.
  Bytes b(54 + 4 * table.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size() + pixels.size()));
  // The pixel offset is the size before the pixels are appended, so this has to run ahead of the
  // insert at the end.
  Put32(b, 10, static_cast<uint32_t>(b.size()));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  // The cast keeps the sign in two's complement: -2 is stored as 0xFFFFFFFE, which marks a
  // top-down picture.
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<uint32_t>(bits));
  Put32(b, 30, compression);
  // Left at 0 for uncompressed pictures. The run-length tests pass the number of compressed bytes
  // here, and the decoder takes it as its data budget.
  Put32(b, 34, image_size);
  // States exactly as many colours as the table holds, even if the depth could index more. The
  // refusals of an index beyond the table depend on this.
  Put32(b, 46, static_cast<uint32_t>(table.size()));
  for (size_t i = 0; i < table.size(); ++i) {
    // A COLORREF has red in its lowest byte, while the file wants blue first. RGB(0x30, 0x20,
    // 0x10) is 0x00102030 and is written as 10 20 30, with the fourth byte left zero.
    b[54 + 4 * i] = static_cast<uint8_t>(table[i] >> 16);
    b[54 + 4 * i + 1] = static_cast<uint8_t>(table[i] >> 8);
    b[54 + 4 * i + 2] = static_cast<uint8_t>(table[i]);
  }
  // The pixels go in unchanged, so the caller supplies the row padding and the row order.
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

std::optional<platform::DecodedBmp> Decode(const Bytes& b, std::string* error = nullptr) {
  return platform::DecodeBmp(b.data(), b.size(), error);
}

TEST(BmpDecoder, TwentyFourBitRowsArePaddedAndBottomUp) {
  // 3 x 2: file rows of 9 bytes and 3 of padding; the first is the bottom row.
  Bytes pixels = {0x10, 0x20, 0x30, 0, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA,
                  0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03, 0xAA, 0xAA, 0xAA};
  auto picture = Decode(MakeBmp(3, 2, 24, 0, {}, pixels));
  ASSERT_TRUE(picture.has_value());
  // The leading bytes 10 20 30 are blue, green and red of the bottom-left pixel.
  EXPECT_EQ(picture->At(0, 1), RGB(0x30, 0x20, 0x10));
  // Bytes 18 to 20 of the pixels. A reader stepping 9 bytes per row instead of 12 would look at
  // bytes 15 to 17 and find black.
  EXPECT_EQ(picture->At(2, 0), RGB(0x03, 0x02, 0x01));
  // A negative height is top-down.
  picture = Decode(MakeBmp(3, -2, 24, 0, {}, pixels));
  ASSERT_TRUE(picture.has_value());
  // The same bytes as before, but the first file row is now row 0, so the pixel moves from (0, 1)
  // to (0, 0).
  EXPECT_EQ(picture->At(0, 0), RGB(0x30, 0x20, 0x10));
}

TEST(BmpDecoder, PaletteDepthsIndexTheTable) {
  const std::vector<COLORREF> two = {RGB(0x30, 0x20, 0x10), RGB(1, 2, 3)};
  // 1 bit, 10 wide: rows of 2 bytes and 2 of padding; most significant bit first.
  auto picture = Decode(MakeBmp(10, 1, 1, 0, two, {0x80, 0x40, 0xFF, 0xFF}));
  ASSERT_TRUE(picture.has_value());
  // 0x80 is 1000 0000 in binary: pixel 0 has index 1 and pixel 1 has index 0.
  EXPECT_EQ(picture->At(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(picture->At(1, 0), RGB(0x30, 0x20, 0x10));
  // Pixel 9 is the second bit of the second byte, 0x40 or 0100 0000, so it has index 1. The 0xFF
  // bytes behind it are padding and take no part.
  EXPECT_EQ(picture->At(9, 0), RGB(1, 2, 3));
  // A table entry gives the same colour as a 24-bit pixel of the same bytes.
  auto direct = Decode(MakeBmp(1, 1, 24, 0, {}, {0x10, 0x20, 0x30, 0}));
  EXPECT_EQ(direct->At(0, 0), picture->At(1, 0));
  // 4 bits: high nibble first.
  picture = Decode(MakeBmp(3, 1, 4, 0, {0x0, 0x111111, 0x222222}, {0x21, 0x00, 0, 0}));
  ASSERT_TRUE(picture.has_value());
  // 0x21 splits into index 2 for pixel 0 and index 1 for pixel 1. Pixel 2 is the high nibble of
  // the next byte, and that byte's low nibble is unused.
  EXPECT_EQ(picture->At(0, 0), 0x222222u);
  EXPECT_EQ(picture->At(1, 0), 0x111111u);
  EXPECT_EQ(picture->At(2, 0), 0x0u);
  // 8 bits.
  picture = Decode(MakeBmp(2, 1, 8, 0, {0x0, 0x111111, 0x222222}, {2, 1, 0, 0}));
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->At(0, 0), 0x222222u);
}

TEST(BmpDecoder, RunLengthEightAndFour) {
  const std::vector<COLORREF> table = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
  auto picture = Decode(MakeBmp(4, 2, 8, BI_RLE8, table, {}, 0), nullptr);
  // (An empty data budget reads nothing and leaves the picture black.)
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->At(0, 0), 0u);
  Bytes rle;
  // RLE8, 6 x 2: bottom row a run of 3 x index 1 and a literal of 2, 3, 3 (with
  // its pad byte); end of line; a delta of (2, 0); one pixel of 3; end of picture.
  rle = {3, 1, 0, 3, 2, 3, 3, 0, 0, 0, 0, 2, 2, 0, 1, 3, 0, 1};
  // The budget is all 18 bytes of the stream. The run fills pixels 0 to 2 of the bottom row, the
  // literal pixels 3 to 5, and the delta then moves to x = 2 in the row above.
  picture = Decode(MakeBmp(6, 2, 8, BI_RLE8, table, rle, static_cast<uint32_t>(rle.size())));
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->At(0, 1), 0x0000FFu);
  EXPECT_EQ(picture->At(3, 1), 0x00FF00u);
  EXPECT_EQ(picture->At(4, 1), 0xFF0000u);
  // The single pixel written after the delta: it lands at x = 2 because the end of line had set x
  // back to 0.
  EXPECT_EQ(picture->At(2, 0), 0xFF0000u);
  EXPECT_EQ(picture->At(0, 0), 0u);  // left unset by the delta: black
  // A run over the row's end, a delta beyond the picture: those pixels drop.
  const Bytes overrun = {4, 2, 0, 0, 0, 2, 9, 9, 2, 3, 0, 1};
  picture = Decode(MakeBmp(2, 2, 8, BI_RLE8, table, overrun, static_cast<uint32_t>(overrun.size())));
  ASSERT_TRUE(picture.has_value());
  // The run of 4 meets a row of 2: pixels 0 and 1 take index 2 and the other two are dropped. They
  // do not wrap into the row above, which the next check shows as black.
  EXPECT_EQ(picture->At(1, 1), 0x00FF00u);
  EXPECT_EQ(picture->At(0, 0), 0u);
  // Without the end-of-picture code the budget ends it: a budget of 2 sets only
  // the first run.
  picture = Decode(MakeBmp(6, 2, 8, BI_RLE8, table, rle, 2));
  ASSERT_TRUE(picture.has_value());
  // The budget of 2 covers just the pair {3, 1}, which sets pixels 0 to 2. The literal is present
  // in the file but lies outside the budget, so pixel 3 stays black.
  EXPECT_EQ(picture->At(2, 1), 0x0000FFu);
  EXPECT_EQ(picture->At(3, 1), 0u);
  // RLE4: a run of 3 alternating nibbles 1 and 2, then a literal of 3 pixels
  // (2 bytes, no pad as 2 is even), then end of picture.
  Bytes rle4 = {3, 0x12, 0, 3, 0x31, 0x20, 0, 1};
  picture = Decode(MakeBmp(6, 1, 4, BI_RLE4, table, rle4, static_cast<uint32_t>(rle4.size())));
  ASSERT_TRUE(picture.has_value());
  // The run byte 0x12 yields indexes 1, 2, 1. The literal bytes 0x31 0x20 yield 3, 1, 2, and their
  // last nibble is filler because the count is odd.
  EXPECT_EQ(picture->At(0, 0), 0x0000FFu);
  EXPECT_EQ(picture->At(1, 0), 0x00FF00u);
  EXPECT_EQ(picture->At(2, 0), 0x0000FFu);
  EXPECT_EQ(picture->At(3, 0), 0xFF0000u);
  EXPECT_EQ(picture->At(4, 0), 0x0000FFu);
  EXPECT_EQ(picture->At(5, 0), 0x00FF00u);
}

TEST(BmpDecoder, RefusesDamagedFiles) {
  const std::vector<COLORREF> two = {0, 0xFFFFFF};
  struct Row {
    const char* name;
    Bytes file;
  };
  Bytes bad_signature = MakeBmp(1, 1, 24, 0, {}, {0, 0, 0, 0});
  // Everything else in this file stays valid, so the signature alone can be the cause of the
  // refusal.
  bad_signature[0] = 'X';
  Bytes offset_inside = MakeBmp(1, 1, 8, 0, two, {0, 0, 0, 0});
  // With two colours the pixels start at 62. An offset of 54 would make the table's own bytes
  // serve as pixels.
  Put32(offset_inside, 10, 54);  // inside the colour table
  Bytes small_header = MakeBmp(1, 1, 24, 0, {}, {0, 0, 0, 0});
  // 12 is the size of the older core header, whose fields are laid out differently from the
  // 40-byte one.
  Put32(small_header, 14, 12);
  Bytes big_table = MakeBmp(1, 1, 1, 0, two, {0, 0, 0, 0});
  // One bit per pixel can index two colours, so a count of 3 contradicts the depth.
  Put32(big_table, 46, 3);
  // Some rows turn on numbers. "rows missing" needs 2 rows of 8 bytes and has 8 in all. "literal
  // past data" announces 4 pixels and holds 2 bytes, though its budget of 10 claims more. "huge
  // run-length" asks for 16,777,216 pixels with a complete 2-byte stream, so its dimensions have
  // to be what is refused.
  std::vector<Row> rows = {
      {"signature", bad_signature},
      {"16 bits", MakeBmp(1, 1, 16, 0, {}, {0, 0, 0, 0})},
      {"32 bits", MakeBmp(1, 1, 32, 0, {}, {0, 0, 0, 0})},
      {"2 bits", MakeBmp(1, 1, 2, 0, {0, 0, 0, 0}, {0, 0, 0, 0})},
      {"zero width", MakeBmp(0, 1, 24, 0, {}, {0, 0, 0, 0})},
      {"zero height", MakeBmp(1, 0, 24, 0, {}, {0, 0, 0, 0})},
      {"huge", MakeBmp(100000, 1, 24, 0, {}, {0, 0, 0, 0})},
      {"huge run-length", MakeBmp(4096, 4096, 8, BI_RLE8, two, {0, 1}, 2)},
      {"offset inside table", offset_inside},
      {"core header", small_header},
      {"table larger than depth", big_table},
      {"index beyond table", MakeBmp(1, 1, 8, 0, two, {5, 0, 0, 0})},
      {"1-bit index beyond table", MakeBmp(1, 1, 1, 0, {0}, {0x80, 0, 0, 0})},
      {"rows missing", MakeBmp(2, 2, 24, 0, {}, {0, 0, 0, 0, 0, 0, 0, 0})},
      {"run index beyond table", MakeBmp(2, 1, 8, BI_RLE8, two, {1, 7, 0, 1}, 4)},
      {"literal past data", MakeBmp(2, 1, 8, BI_RLE8, two, {0, 4, 1, 1}, 10)},
      {"run past data", MakeBmp(2, 1, 8, BI_RLE8, two, {1, 1, 0}, 10)},
      {"top-down run-length", MakeBmp(2, -1, 8, BI_RLE8, two, {0, 1}, 2)},
  };
  for (const Row& row : rows) {
    // A fresh string for each row, so a message left by the row before cannot satisfy the second
    // check.
    std::string error;
    EXPECT_FALSE(Decode(row.file, &error).has_value()) << row.name;
    EXPECT_FALSE(error.empty()) << row.name;
  }
}

TEST(BmpDecoder, EveryCutOfAFileIsRefused) {
  const Bytes whole = MakeBmp(3, 2, 8, 0, {0, 0x111111}, {0, 1, 0, 0, 1, 0, 1, 0});
  // The uncut file has to decode first; otherwise the loop below would pass for a reason unrelated
  // to the cuts.
  ASSERT_TRUE(Decode(whole).has_value());
  // The file has 54 + 8 + 8 = 70 bytes, so n runs from 0 to 69. The longest cut lacks only the
  // last row's padding byte, and that too must be refused.
  for (size_t n = 0; n < whole.size(); ++n) {
    // Each cut is its own vector, so a read past its end leaves the buffer instead of finding the
    // rest of the file.
    const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_FALSE(platform::DecodeBmp(cut.data(), cut.size()).has_value()) << n;
  }
}

TEST(BmpDecoder, ReadsWhatImageMagickWrites) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("gdi_bmp_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  // Background #102030, red at (1, 1), green at (4, 2); ImageMagick picks the
  // depth from the number of colours.
  struct Row {
    const char* options;
    // Goes into the file name; the values differ, so each picture is written to a file of its own.
    int bits;
    // Whether the third colour is drawn. Without it two colours remain, which fit a depth of one
    // bit.
    bool green;
  } rows[] = {
      {"-type TrueColor", 24, true},
      {"-type Palette", 4, true},
      {"-type Palette -colors 256 -compress RLE", 8, true},
      {"-type Palette", 1, false},
  };
  for (const Row& row : rows) {
    const auto path = dir / (std::to_string(row.bits) + ".bmp");
    // The quotes matter to the shell: an unquoted #FF0000 standing as its own word would begin a
    // comment and cut the command off.
    std::string command = "convert -size 5x3 xc:'#102030' -fill '#FF0000' -draw 'point 1,1' ";
    if (row.green) command += "-fill '#00FF00' -draw 'point 4,2' ";
    // The BMP3 prefix asks for the version with the 40-byte info header rather than one of the
    // longer ones.
    command += std::string(row.options) + " BMP3:'" + path.string() + "' 2>/dev/null";
    // GTEST_SKIP returns from the test, so a nonzero status, whatever its cause, ends the loop and
    // the checks after it.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ImageMagick convert is missing";
    std::string error;
    auto picture = platform::DecodeBmpFile(path.string(), &error);
    ASSERT_TRUE(picture.has_value()) << row.options << ": " << error;
    EXPECT_EQ(picture->width, 5);
    EXPECT_EQ(picture->height, 3);
    EXPECT_EQ(picture->At(0, 0), RGB(0x10, 0x20, 0x30)) << row.options;
    EXPECT_EQ(picture->At(1, 1), RGB(0xFF, 0, 0)) << row.options;
    if (row.green) {
      EXPECT_EQ(picture->At(4, 2), RGB(0, 0xFF, 0)) << row.options;
    }
  }
  std::filesystem::remove_all(dir);
  // The directory is gone by now, so this covers a path that cannot be opened.
  EXPECT_FALSE(platform::DecodeBmpFile((dir / "missing.bmp").string()).has_value());
}

TEST(BmpDecoder, PackedDibIsTheFileWithoutItsFileHeader) {
  const Bytes file = MakeBmp(3, 1, 4, 0, {0x0, 0x111111, 0x222222}, {0x21, 0x00, 0, 0});
  // Dropping the 14 bytes also drops the pixel offset. The decoder has to work it out from the
  // header and table: 40 + 3 * 4 = 52.
  const Bytes packed(file.begin() + 14, file.end());
  auto picture = platform::DecodePackedDib(packed.data(), packed.size());
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->At(0, 0), 0x222222u);
  EXPECT_EQ(picture->At(1, 0), 0x111111u);
  // Just the last padding byte is missing, and the row then counts as incomplete.
  const Bytes cut(packed.begin(), packed.end() - 1);
  EXPECT_FALSE(platform::DecodePackedDib(cut.data(), cut.size()).has_value());
  // 20 bytes end inside the 40-byte info header.
  EXPECT_FALSE(platform::DecodePackedDib(packed.data(), 20).has_value());
}

TEST(ResourceBitmap, LoadBitmapDecodesTheModulesPicture) {
  // A 2 x 1 picture and a damaged one in a registered resource table.
  static const Bytes good = MakeBmp(2, 1, 24, 0, {}, {0x10, 0x20, 0x30, 1, 2, 3, 0, 0});
  // The signature is right but the file ends long before its headers do. Static, like the good
  // one, because the resource entries point at these bytes instead of holding them.
  static const Bytes bad = {'B', 'M', 1, 2, 3};
  static const platform::BitmapResource bitmaps[] = {
      {.id = 1206, .width = 2, .height = 1, .bits_per_pixel = 24, .bmp = {good.data(), good.size()}},
      {.id = 1207, .width = 8, .height = 8, .bits_per_pixel = 24, .bmp = {bad.data(), bad.size()}}};
  platform::ResourceTable table;
  table.bitmaps = bitmaps;
  // An invented handle that serves as the key of the table. The tests here use different numbers,
  // so each finds its own resources.
  HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x3100));
  platform::RegisterResourceTable(module, &table);
  // A numeric resource id travels in the pointer argument itself; the 1206 is not an address of a
  // string.
  HBITMAP bitmap = LoadBitmapW(module, reinterpret_cast<LPCWSTR>(uintptr_t{1206}));
  ASSERT_NE(bitmap, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x30, 0x20, 0x10));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(3, 2, 1));
  // The bitmap has to leave the DC before it can be deleted, so the old one is selected back
  // first.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  // Cleared so that the code read below comes from the damaged picture and not from an earlier
  // call.
  SetLastError(0);
  EXPECT_EQ(LoadBitmapW(module, reinterpret_cast<LPCWSTR>(uintptr_t{1207})), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(LoadBitmapW(module, reinterpret_cast<LPCWSTR>(uintptr_t{1208})), nullptr);
  EXPECT_EQ(LoadBitmapW(module, u"NAMED"), nullptr);
  // Done while the local table still exists, so the module does not stay tied to it after the
  // test.
  platform::RegisterResourceTable(module, nullptr);
}

TEST(ResourceBitmap, MonochromeIconDrawsThroughItsMasks) {
  // 2 x 1 icon: rows bottom-up in the file, so the XOR row comes first and the
  // AND row (upper half) last. Pixel 0: AND 1, XOR 0 (transparent); pixel 1:
  // AND 0, XOR 1 (white).
  static const Bytes icon_bmp = MakeBmp(2, 2, 1, 0, {0x000000, 0xFFFFFF}, {0x40, 0, 0, 0, 0x80, 0, 0, 0});
  // The image gives the icon's height as 1 while its BMP is 2 rows high, one for each mask. In
  // bits the XOR row 0x40 begins 01 and the AND row 0x80 begins 10.
  static const platform::IconImage images[] = {
      {.width = 2, .height = 1, .bits_per_pixel = 1, .bmp = {icon_bmp.data(), icon_bmp.size()}}};
  static const platform::IconGroup groups[] = {{.id = 1129, .images = images}};
  platform::ResourceTable table;
  table.icons = groups;
  HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x3200));
  platform::RegisterResourceTable(module, &table);
  HICON icon = LoadIconW(module, reinterpret_cast<LPCWSTR>(uintptr_t{1129}));
  ASSERT_NE(icon, nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // A new memory DC holds a 1 x 1 monochrome bitmap, so the 24-bit target must be selected before
  // colours can be set and read back.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  // The starting colour is neither black nor white, so a pixel left alone can be told from one
  // painted by either mask.
  SetPixel(dc, 0, 0, RGB(10, 20, 30));
  SetPixel(dc, 1, 0, RGB(10, 20, 30));
  ASSERT_TRUE(DrawIcon(dc, 0, 0, icon));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
  // A handle that no load returned must give FALSE rather than be followed as a pointer.
  EXPECT_FALSE(DrawIcon(dc, 0, 0, reinterpret_cast<HICON>(uintptr_t{0x2FFFFFF0})));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(target);
  platform::RegisterResourceTable(module, nullptr);
}

TEST(ResourceBitmap, LoadImagePicksTheIconSizeAndLoadsBitmaps) {
  static const Bytes small = MakeBmp(1, 1, 24, 0, {}, {0x01, 0x02, 0x03, 0});
  static const Bytes large = MakeBmp(2, 2, 24, 0, {}, {9, 9, 9, 9, 9, 9, 0, 0, 9, 9, 9, 9, 9, 9, 0, 0});
  // The 16 x 16 image stands second, so a request for 16 has to look past the first entry. The
  // sizes compared are those declared here, not the 1 x 1 and 2 x 2 of the BMP data.
  static const platform::IconImage images[] = {
      {.width = 32, .height = 32, .bits_per_pixel = 24, .bmp = {large.data(), large.size()}},
      {.width = 16, .height = 16, .bits_per_pixel = 24, .bmp = {small.data(), small.size()}}};
  static const platform::IconGroup groups[] = {{.id = 101, .images = images}};
  static const platform::BitmapResource bitmaps[] = {
      {.id = 106, .width = 1, .height = 1, .bits_per_pixel = 24, .bmp = {small.data(), small.size()}}};
  platform::ResourceTable table;
  table.icons = groups;
  table.bitmaps = bitmaps;
  HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x3300));
  platform::RegisterResourceTable(module, &table);
  auto small_icon = static_cast<HICON>(
      LoadImageW(module, reinterpret_cast<LPCWSTR>(uintptr_t{101}), IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(small_icon, nullptr);
  // Compares addresses, so it proves which entry was picked without looking at pixels.
  EXPECT_EQ(platform::IconImageOf(small_icon), &images[1]);
  auto first = static_cast<HICON>(
      LoadImageW(module, reinterpret_cast<LPCWSTR>(uintptr_t{101}), IMAGE_ICON, 0, 0, 0));
  // A size of 0 x 0 yields the first entry, which is also the one of the standard 32 x 32 icon
  // size.
  EXPECT_EQ(platform::IconImageOf(first), &images[0]);
  auto bitmap = static_cast<HBITMAP>(
      LoadImageW(module, reinterpret_cast<LPCWSTR>(uintptr_t{106}), IMAGE_BITMAP, 0, 0, 0));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info{};
  ASSERT_NE(GetObjectW(bitmap, sizeof(info), &info), 0);
  EXPECT_EQ(info.bmWidth, 1);
  DeleteObject(bitmap);
  SetLastError(0);
  EXPECT_EQ(LoadImageW(module, reinterpret_cast<LPCWSTR>(uintptr_t{102}), IMAGE_ICON, 16, 16, 0),
            nullptr);
  EXPECT_EQ(GetLastError(), platform::kErrorResourceNameNotFound);
  EXPECT_EQ(LoadImageW(module, u"NAMED", IMAGE_ICON, 16, 16, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Id 101 exists, so the refusal comes from the flag; in the next check it comes from type 7,
  // which is neither an icon nor a bitmap.
  EXPECT_EQ(LoadImageW(module, reinterpret_cast<LPCWSTR>(uintptr_t{101}), IMAGE_ICON, 16, 16,
                       LR_LOADFROMFILE),
            nullptr);
  EXPECT_EQ(LoadImageW(module, reinterpret_cast<LPCWSTR>(uintptr_t{101}), 7, 16, 16, 0), nullptr);
  platform::RegisterResourceTable(module, nullptr);
}

TEST(ResourceBitmap, SystemMetricsGiveTheScreenAndIconSizes) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 16);
  EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), 16);
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  // An unknown index gives 0 instead of failing in some other way.
  EXPECT_EQ(GetSystemMetrics(-1), 0);
}

TEST(BmpDecoder, DibSectionHoldsThePictureBottomUpWithZeroPadding) {
  platform::DecodedBmp picture;
  picture.width = 3;
  picture.height = 2;
  // Listed from the top row down, left to right: the entry at y * 3 + x is pixel (x, y).
  picture.pixels = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12), RGB(13, 14, 15),
                    RGB(16, 17, 18)};
  HBITMAP bitmap = platform::CreateDibSectionFromBmp(picture);
  ASSERT_NE(bitmap, nullptr);
  BITMAP bm{};
  GetObject(bitmap, sizeof(bm), &bm);
  // 3 pixels take 9 bytes, rounded up to a multiple of 4.
  ASSERT_EQ(bm.bmWidthBytes, 12);
  const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
  // First row in memory: the picture's bottom row, blue first.
  EXPECT_EQ(bits[0], 12);
  // The bottom-left pixel is RGB(10, 11, 12), stored as 12, 11, 10. Bytes 9 to 11 of the row are
  // the padding.
  EXPECT_EQ(bits[2], 10);
  EXPECT_EQ(bits[9], 0);
  EXPECT_EQ(bits[11], 0);
  // The second row in memory begins at 12 and is the picture's top row; offset 2 is the red of
  // RGB(1, 2, 3).
  EXPECT_EQ(bits[12 + 2], 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // GetPixel counts y from the top, so the bottom-up storage does not show here.
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(7, 8, 9));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

}  // namespace
