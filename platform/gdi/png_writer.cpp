// libpng writer for bitmap areas.
#include "platform/gdi/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <memory>
#include <cstdio>
#include <vector>

#include "platform/gdi/painter.h"

namespace platform {

namespace {

// Cuts the requested area to the bitmap, copies its pixels into a packed RGB buffer and gives
// libpng an array of pointers to the rows of that buffer. An empty area returns before the file is
// opened, so an existing file is not truncated for nothing. The closer covers the early returns
// after opening; on the good path the file is closed by hand so that the result of the close can
// be checked.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

// libpng reports errors by longjmp; everything that must be freed lives outside
// the jump's frame.
bool WriteRows(FILE* file, int width, int height, std::vector<png_bytep>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in one of the libpng calls below comes back here with a non-zero value. png and info
  // are not changed between setjmp and the jump, so both still hold the structs to free.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const Bitmap& bitmap, const RECT& area, const std::string& path) {
  const RECT r = IntersectRects(area, RECT{0, 0, bitmap.width(), bitmap.height()});
  if (IsEmptyRect(r)) {
    std::fprintf(stderr, "gdi: no pixels to write to %s\n", path.c_str());
    return false;
  }
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  std::vector<png_byte> pixels(static_cast<size_t>(width) * height * 3);
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Rows follow each other without padding: at width 10, row 2 starts at byte 2 * 10 * 3 = 60.
    png_bytep row = pixels.data() + static_cast<size_t>(y) * width * 3;
    rows[static_cast<size_t>(y)] = row;
    for (int x = 0; x < width; ++x) {
      const COLORREF c = bitmap.GetPixel(r.left + x, r.top + y);
      // COLORREF keeps red in its lowest byte, so 0x00112233 is stored as 0x33, 0x22, 0x11.
      row[x * 3] = static_cast<png_byte>(c & 0xFF);
      row[x * 3 + 1] = static_cast<png_byte>((c >> 8) & 0xFF);
      row[x * 3 + 2] = static_cast<png_byte>((c >> 16) & 0xFF);
    }
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) {
    std::fprintf(stderr, "gdi: %s cannot be opened for writing\n", path.c_str());
    return false;
  }
  if (!WriteRows(file.get(), width, height, rows)) {
    std::fprintf(stderr, "gdi: writing %s failed\n", path.c_str());
    return false;
  }
  // release() gives up ownership first, so the closer cannot close the file a second time. fclose
  // flushes what stdio still buffers, so a full disk may show up only here.
  if (std::fclose(file.release()) != 0) {
    std::fprintf(stderr, "gdi: writing %s failed\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
