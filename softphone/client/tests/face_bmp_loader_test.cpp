// LoadBmpFile on pictures written by ImageMagick (1, 4, 8 and 24 bits, RLE8) and
// on a table of damaged headers and runs, which must give no picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/gdi/afx_gdi.h"
#include "platform/testing/temp_device_root.h"
#include "softphone/client/bmp_loader.h"

namespace {

// Checks LoadBmpFile from file to pixels: a picture is written to a temporary directory, loaded,
// read back through a memory context and compared. Good input comes from ImageMagick, fed with a
// PPM made from an Image, and from a 70-byte file built by hand. The damage tables change that
// small file one fault at a time. Each test deletes the bitmap it gets. Host paths serve the
// streams and convert, while the loader is given the handset form of the same path.
struct Image {
  int width;
  int height;
  std::vector<COLORREF> pixels;  // top row first
};

// convert is run once with its output thrown away. A result other than 0 means that it cannot be
// used, and the test is skipped instead of failing.
bool HaveConvert() { return std::system("convert -version > /dev/null 2>&1") == 0; }

// PPM rows run from the top and have no padding, which matches the order of Image::pixels. The
// stream is binary so that a colour byte of 10 is not changed as a line end.
void WritePpm(const std::string& path, const Image& image) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (COLORREF c : image.pixels) {
    out.put(static_cast<char>(GetRValue(c)));
    out.put(static_cast<char>(GetGValue(c)));
    out.put(static_cast<char>(GetBValue(c)));
  }
}

// Reads a picture back pixel by pixel through a memory context.
Image ReadBack(HBITMAP bitmap) {
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  Image image{info.bmWidth, info.bmHeight, {}};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) image.pixels.push_back(GetPixel(dc, x, y));
  }
  // A bitmap still selected into a context cannot be deleted properly, so the old one is put back
  // first. The caller keeps ownership of bitmap and deletes it afterwards.
  SelectObject(dc, old);
  DeleteDC(dc);
  return image;
}

uint16_t Le16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// A file that cannot be opened gives an empty vector, which the caller's check for at least 54
// bytes catches before any header field is read.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class BmpLoaderTest : public ::testing::Test {
 protected:
  // Handset and Host name the same file in two forms, the first for the loader and the second for
  // streams and the shell command.
  std::u16string Handset(const std::string& name) { return platform::HandsetPath(root_.path() + "/" + name); }
  std::string Host(const std::string& name) { return root_.path() + "/" + name; }

  platform::testing::TempDeviceRoot root_;
};

// bits and compression are what the written file must contain, so a case cannot pass on a format
// other than the one it is meant to test.
struct ConvertCase {
  const char* name;
  const char* options;
  int bits;
  uint32_t compression;
  Image image;
};

// Ten pixels of one bit take two bytes, the second only partly used, and each row is padded to
// four. A loader that got either wrong would shift the following rows.
Image TwoColours() {
  Image image{10, 3, {}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) image.pixels.push_back(((x + y) % 3 == 0) ? RGB(255, 255, 255) : RGB(0, 0, 0));
  }
  return image;
}

// The number of colours steers the depth. 3 x 3 gives 9 colours, which fit 4 bits, while 7 x 4
// gives 28 and needs 8. The odd widths also force row padding, for instance 9 bytes to 12 at 24
// bits.
Image Colours(int width, int height, int step) {
  Image image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels.push_back(RGB((x * step) % 256, (y * 60) % 256, ((x + y) * 20) % 256));
    }
  }
  return image;
}

TEST_F(BmpLoaderTest, ReadsPicturesMadeByImageMagick) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const ConvertCase cases[] = {
      {"mono", "-type bilevel", 1, 0, TwoColours()},
      {"four", "-type palette", 4, 0, Colours(3, 3, 90)},
      {"eight", "-type palette -compress none", 8, 0, Colours(7, 4, 35)},
      {"rle8", "-type palette -compress RLE", 8, 1, Colours(7, 4, 35)},
      {"true", "-type truecolor", 24, 0, Colours(3, 5, 77)},
  };
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ppm = Host(std::string(c.name) + ".ppm");
    const std::string bmp = std::string(c.name) + ".bmp";
    WritePpm(ppm, c.image);
    // The BMP3: prefix asks for the older header of 40 bytes. With the 14-byte file header this
    // makes the 54 bytes checked below.
    const std::string command = "convert " + ppm + " " + c.options + " BMP3:" + Host(bmp);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> bytes = ReadFile(Host(bmp));
    ASSERT_GE(bytes.size(), 54u);
    // Depth and compression are read from the file itself before loading, because convert may
    // choose another format than the options suggest.
    ASSERT_EQ(Le16(bytes, 28), c.bits) << "convert chose another depth";
    ASSERT_EQ(bytes[30], c.compression);
    HBITMAP picture = LoadBmpFile(Handset(bmp).c_str());
    ASSERT_NE(picture, nullptr);
    const Image read = ReadBack(picture);
    DeleteObject(picture);
    EXPECT_EQ(read.width, c.image.width);
    EXPECT_EQ(read.height, c.image.height);
    EXPECT_EQ(read.pixels, c.image.pixels);
  }
}

// A missing file and a null path both give a null bitmap, with nothing for the caller to delete.
TEST_F(BmpLoaderTest, MissingFileGivesNoPicture) {
  EXPECT_EQ(LoadBmpFile(Handset("absent.bmp").c_str()), nullptr);
  EXPECT_EQ(LoadBmpFile(nullptr), nullptr);
}

// A small valid file: 4 x 2 pixels, 8 bits, two table entries, plain rows.
std::vector<uint8_t> ValidEightBit() {
  std::vector<uint8_t> b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header
                            40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0,  // size, w, h, planes, bits
                            0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // compression, image size, res
                            2, 0, 0, 0, 0, 0, 0, 0,                           // colours used, important
                            0x10, 0x20, 0x30, 0, 0xFF, 0xFF, 0xFF, 0,         // table
                            0, 1, 0, 1, 1, 0, 1, 0};                          // two rows
  // The file size field is filled in from the finished vector: 14 + 40 header bytes, 8 of table
  // and 8 of pixels make 70. Rows of four one-byte pixels need no padding.
  b[2] = static_cast<uint8_t>(b.size());
  return b;
}

// Writes the low byte first, as the format wants it. 300 at offset 46 becomes 0x2C, 0x01, 0, 0.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_F(BmpLoaderTest, ValidSmallFileDecodes) {
  const std::vector<uint8_t> bytes = ValidEightBit();
  std::ofstream(Host("ok.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
  HBITMAP picture = LoadBmpFile(Handset("ok.bmp").c_str());
  ASSERT_NE(picture, nullptr);
  const Image read = ReadBack(picture);
  DeleteObject(picture);
  // The table entry with blue 0x10, green 0x20, red 0x30.
  // The first file row is the bottom row.
  EXPECT_EQ(read.pixels[4], RGB(0x30, 0x20, 0x10));
  // The second file row, 1 0 1 0, is the top of the picture, so pixel 0 has entry 1 and pixel 1
  // has entry 0. The first row, 0 1 0 1, gives pixels 4 to 7.
  EXPECT_EQ(read.pixels[5], RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(read.pixels[0], RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(read.pixels[1], RGB(0x30, 0x20, 0x10));
}

// apply is a plain function pointer, so the lambdas in the tables must not capture anything. They
// work on the vector they are given.
struct Damage {
  const char* what;
  void (*apply)(std::vector<uint8_t>&);
};

TEST_F(BmpLoaderTest, DamagedFilesGiveNoPicture) {
  // Each entry breaks one property of a file that otherwise loads, so a refusal can be traced to
  // it. 0x80000000 as a height has no positive counterpart in 32 bits, 300 table entries exceed
  // the 256 of 8-bit pixels, and index 7 points past a table of two.
  const Damage damages[] = {
      {"signature", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"2 bits", [](std::vector<uint8_t>& b) { b[28] = 2; }},
      {"16 bits", [](std::vector<uint8_t>& b) { b[28] = 16; }},
      {"32 bits", [](std::vector<uint8_t>& b) { b[28] = 32; }},
      {"zero width", [](std::vector<uint8_t>& b) { Put32(b, 18, 0); }},
      {"huge width", [](std::vector<uint8_t>& b) { Put32(b, 18, 0x7FFFFFFF); }},
      {"huge height", [](std::vector<uint8_t>& b) { Put32(b, 22, 0x40000000); }},
      {"most negative height", [](std::vector<uint8_t>& b) { Put32(b, 22, 0x80000000u); }},
      {"table too long", [](std::vector<uint8_t>& b) { Put32(b, 46, 300); }},
      {"pixels inside headers", [](std::vector<uint8_t>& b) { Put32(b, 10, 20); }},
      {"pixels past the end", [](std::vector<uint8_t>& b) { Put32(b, 10, 0xFFFFFFF0u); }},
      {"index beyond the table", [](std::vector<uint8_t>& b) { b[b.size() - 1] = 7; }},
      {"rows cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }},
      {"header cut short", [](std::vector<uint8_t>& b) { b.resize(30); }},
      {"RLE literal past the data", [](std::vector<uint8_t>& b) {
         // Compression 1 selects 8-bit run lengths, and cutting to 62 keeps the headers and table
         // but drops the plain rows. The pair 0, 200 announces 200 literal pixels, of which two
         // bytes are there.
         b[30] = 1;
         b.resize(62);
         const uint8_t runs[] = {0, 200, 1, 1};
         b.insert(b.end(), runs, runs + 4);
         Put32(b, 34, 4);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::vector<uint8_t> bytes = ValidEightBit();
    damage.apply(bytes);
    // The same name is used for each case, so the old content is truncated. The temporary stream
    // closes at the end of the statement, and the data is on disk before the loader opens it.
    std::ofstream(Host("bad.bmp"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    HBITMAP picture = LoadBmpFile(Handset("bad.bmp").c_str());
    EXPECT_EQ(picture, nullptr);
    if (picture != nullptr) DeleteObject(picture);
  }
}

// Runs that leave the picture and data that stops at its byte budget are cut:
// the picture comes back whole in size and nothing outside it is touched.
TEST_F(BmpLoaderTest, RunsOutsideThePictureAreCut) {
  const Damage damages[] = {
      {"RLE run off the picture", [](std::vector<uint8_t>& b) {
         b[30] = 1;
         b.resize(62);
         // A run of 200 pixels in a row of four, followed by the end mark 0, 1. Unlike a literal
         // without data, this is cut at the edge and still gives a picture.
         const uint8_t runs[] = {200, 1, 0, 1};
         b.insert(b.end(), runs, runs + 4);
         Put32(b, 34, 4);
       }},
      {"RLE delta off the picture", [](std::vector<uint8_t>& b) {
         b[30] = 1;
         b.resize(62);
         // The pair 0, 2 moves the position 100 pixels sideways and 100 rows on, far outside 4 x
         // 2. The two pixels drawn there must be dropped.
         const uint8_t runs[] = {0, 2, 100, 100, 2, 1, 0, 1};
         b.insert(b.end(), runs, runs + 8);
         Put32(b, 34, 8);
       }},
      {"RLE4 ending with its budget", [](std::vector<uint8_t>& b) {
         b[28] = 4;
         b[30] = 2;
         b.resize(62);
         // One run of two 4-bit pixels, indexes 0 and 1, both within the table. The data then
         // stops without an end mark, just where the stated size of 2 bytes is used up.
         const uint8_t runs[] = {2, 0x01};
         b.insert(b.end(), runs, runs + 2);
         Put32(b, 34, 2);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    std::vector<uint8_t> bytes = ValidEightBit();
    damage.apply(bytes);
    std::ofstream(Host("cut.bmp"), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    HBITMAP picture = LoadBmpFile(Handset("cut.bmp").c_str());
    ASSERT_NE(picture, nullptr);
    const Image read = ReadBack(picture);
    DeleteObject(picture);
    // The size must be that of the header, 4 x 2, however little of the picture the runs have
    // filled.
    EXPECT_EQ(read.width, 4);
    EXPECT_EQ(read.height, 2);
  }
}

}  // namespace
