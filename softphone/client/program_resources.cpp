// The program's own resource table: its icon, drawn here as BMP bytes, and its
// version resource.
#include "softphone/client/program_resources.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/modules.h"
#include "platform/resource/resource.h"
#include "platform/resource/resource_table.h"

namespace {

// A 24-bit BMP file of the keyset icon: a blue key face with a white frame and a
// 3 x 3 pad of light keys.
std::vector<BYTE> IconBmp(int size) {
  // BMP rows are padded to a multiple of 4 bytes. Sizes 32 and 16 give 96 and 48 bytes and need no
  // padding; a size of 5 would go from 15 to 16.
  const int stride = (size * 3 + 3) & ~3;
  // The 54 bytes are the 14-byte file header and the 40-byte info header; the pixels follow
  // directly.
  const int bytes = 54 + stride * size;
  std::vector<BYTE> bmp(static_cast<size_t>(bytes), 0);
  // Writes the low byte first, as BMP headers require, whatever the machine's own byte order.
  auto put32 = [&bmp](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bmp[at + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bytes));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(size));
  // A positive height means that the bottom row is stored first, hence the flipped y below.
  put32(22, static_cast<uint32_t>(size));
  // Planes and bits per pixel are 16-bit fields; their high bytes are already zero from the
  // vector's fill.
  bmp[26] = 1;
  bmp[28] = 24;
  // At size 32 a cell is 8: the pad starts at pixel 4, and each key is 7 pixels wide with a
  // 1-pixel gap. At size 16 a cell is 4, the start is 2 and the keys are 3 wide.
  const int cell = size / 4;
  for (int row = 0; row < size; ++row) {
    const int y = size - 1 - row;  // bottom-up
    for (int x = 0; x < size; ++x) {
      BYTE r = 6, g = 75, b = 200;  // the display's blue
      const bool frame = x == 0 || y == 0 || x == size - 1 || y == size - 1;
      const int kx = x - cell / 2;
      const int ky = y - cell / 2;
      const bool key = kx >= 0 && ky >= 0 && kx < 3 * cell && ky < 3 * cell && (kx % cell) < cell - 1 &&
                       (ky % cell) < cell - 1;
      if (frame) {
        r = g = b = 255;
      } else if (key) {
        r = 240;
        g = 226;
        b = 189;
      }
      const size_t at = static_cast<size_t>(54 + row * stride + x * 3);
      // BMP stores a pixel as blue, green, red.
      bmp[at] = b;
      bmp[at + 1] = g;
      bmp[at + 2] = r;
    }
  }
  return bmp;
}

// The table points at members of this same object, so it must stay at its address and must not be
// copied or moved. The two bitmaps are built by their initialisers before the constructor body
// takes their data pointers.
struct ProgramResources {
  std::vector<BYTE> large = IconBmp(32);
  std::vector<BYTE> small = IconBmp(16);
  platform::IconImage images[2];
  platform::IconGroup icons[1];
  platform::VersionString strings[3] = {{.key = "FileDescription", .value = "QX Softphone"},
                                        {.key = "FileVersion", .value = "1, 0, 0, 0"},
                                        {.key = "ProductVersion", .value = "1, 0, 0, 0"}};
  platform::VersionResource version;
  platform::ResourceTable table;

  ProgramResources() {
    images[0] = {.width = 32, .height = 32, .bits_per_pixel = 24, .bmp = {large.data(), large.size()}};
    images[1] = {.width = 16, .height = 16, .bits_per_pixel = 24, .bmp = {small.data(), small.size()}};
    icons[0] = {.id = static_cast<WORD>(kProgramIconId), .images = images};
    for (int i = 0; i < 4; ++i) {
      version.file_version[i] = kProgramVersion[i];
      version.product_version[i] = kProgramVersion[i];
    }
    version.language = 0x0412;
    version.code_page = 1200;
    version.strings = strings;
    table.icons = icons;
    table.version_info = &version;
  }
};

}  // namespace

void RegisterProgramResources() {
  static ProgramResources* resources = new ProgramResources();  // lives with the process
  static std::once_flag once;
  // The flag makes later and concurrent calls register nothing more.
  std::call_once(once, [] { platform::RegisterResourceTable(GetModuleHandleW(nullptr), &resources->table); });
}
