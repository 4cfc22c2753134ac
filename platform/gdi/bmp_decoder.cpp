// Bounded BMP decoding.
#include "platform/gdi/bmp_decoder.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/gdi/gdi.h"

namespace platform {

namespace {

// The limit is 67108864 bytes. DecodePackedDib and DecodeBmpFile apply it before they call
// DecodeBmp, which has no such check of its own; it also keeps the rebuilt file size in
// DecodePackedDib within 32 bits.
constexpr size_t kMaxFileBytes = size_t{64} << 20;

// Little-endian fields at fixed offsets; callers check the bounds first.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened to unsigned before the shifts: a byte of 0x80 or more shifted by 24 as a
// plain int would run into the sign bit.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Gives the decoders a one-line exit. The reason is written only on refusal, so after a success
// *error still holds whatever the caller had in it.
std::optional<DecodedBmp> Refuse(std::string* error, const char* reason) {
  if (error != nullptr) *error = reason;
  return std::nullopt;
}

struct Header {
  int width = 0;
  int height = 0;
  bool top_down = false;
  int bits = 0;
  bool run_length = false;
  size_t pixel_offset = 0;
  // Bytes of run-length codes that Run may use up. DecodeBmp sets it only for run-length pictures;
  // plain rows are bounded by their computed size instead.
  int64_t budget = 0;
  std::vector<COLORREF> table;
};

// Run-length decoder of RLE8 and RLE4 data (rows from the bottom up).
class RunLengthReader {
 public:
  // The reader keeps a reference to the header and plain pointers to the data and the output, so
  // these must outlive it. DecodeBmp must have sized out->pixels to width * height before Run,
  // because Put writes by index.
  RunLengthReader(const uint8_t* data, size_t size, const Header& h, DecodedBmp* out)
      : data_(data), size_(size), h_(h), out_(out), pos_(h.pixel_offset) {}

  // nullptr on success, else the reason of the refusal.
  const char* Run() {
    int64_t budget = h_.budget;
    // The budget is tested only between codes, so the last code may take it below zero. Reads are
    // bounded separately by Next against the real size. Running out of budget without an end code
    // counts as success.
    while (budget > 0) {
      uint8_t count;
      uint8_t value;
      if (!Next(&count) || !Next(&value)) return "run-length data ends early";
      budget -= 2;
      if (count > 0) {
        for (int i = 0; i < count; ++i) {
          // RLE4 packs two alternating indices in the value byte, high half first: count 3 with
          // value 0x12 gives pixels 1, 2, 1. RLE8 repeats the whole byte.
          const int index = h_.bits == 8 ? value : ((i & 1) == 0 ? value >> 4 : value & 0x0F);
          if (const char* e = Put(index)) return e;
        }
        continue;
      }
      switch (value) {
        case 0:  // end of line
          x_ = 0;
          // The row stops at the height, one past the last row, where Put drops pixels. Repeated
          // end-of-line codes therefore cannot push it further.
          row_ = std::min(row_ + 1, h_.height);
          break;
        case 1:  // end of picture
          return nullptr;
        case 2: {  // delta
          uint8_t dx;
          uint8_t dy;
          if (!Next(&dx) || !Next(&dy)) return "run-length data ends early";
          budget -= 2;
          // A delta moves right and onward in file rows without writing, so skipped pixels keep
          // their initial 0. Both positions are capped at the picture's size, the values for which
          // Put drops pixels.
          x_ = std::min(x_ + dx, h_.width);
          row_ = std::min(row_ + dy, h_.height);
          break;
        }
        default: {  // literal run of `value` pixels
          const int pixels = value;
          // RLE4 literals hold two pixels a byte, rounded up: 5 pixels take 3 bytes, and the low
          // half of the third is unused, which the test on 2 * i + 1 below skips.
          const int bytes = h_.bits == 8 ? pixels : (pixels + 1) / 2;
          for (int i = 0; i < bytes; ++i) {
            uint8_t b;
            if (!Next(&b)) return "run-length data ends early";
            if (h_.bits == 8) {
              if (const char* e = Put(b)) return e;
            } else {
              if (const char* e = Put(b >> 4)) return e;
              if (2 * i + 1 < pixels) {
                if (const char* e = Put(b & 0x0F)) return e;
              }
            }
          }
          budget -= bytes;
          // Literal runs are padded to an even number of bytes. Three RLE8 pixels take 3 bytes and
          // a pad; without reading the pad the next code would start one byte early.
          if (bytes & 1) {
            uint8_t pad;
            if (!Next(&pad)) return "run-length data ends early";
            budget -= 1;
          }
          break;
        }
      }
    }
    return nullptr;
  }

 private:
  bool Next(uint8_t* b) {
    // The bound is the size of the whole buffer, and a failed read leaves *b unset, so callers
    // must return at once.
    if (pos_ >= size_) return false;
    *b = data_[pos_++];
    return true;
  }
  // Pixels that codes place outside the picture are dropped: encoders commonly
  // run a row on over its padding.
  const char* Put(int index) {
    // The index is checked before the position, so a bad index refuses the picture even where the
    // pixel itself would be dropped.
    if (index >= static_cast<int>(h_.table.size())) return "palette index beyond the colour table";
    // A run that reaches the right edge does not wrap to the next row; x_ stays at the width until
    // an end-of-line code resets it.
    if (x_ >= h_.width || row_ >= h_.height) return nullptr;
    const int y = h_.height - 1 - row_;
    out_->pixels[static_cast<size_t>(y) * h_.width + x_] = h_.table[static_cast<size_t>(index)];
    ++x_;
    return nullptr;
  }

  const uint8_t* data_;
  size_t size_;
  const Header& h_;
  DecodedBmp* out_;
  size_t pos_;
  int x_ = 0;
  int row_ = 0;
};

}  // namespace

std::optional<DecodedBmp> DecodeBmp(const uint8_t* data, size_t size, std::string* error) {
  // This check makes the fixed-offset reads below valid, the furthest of which ends at byte 50,
  // and keeps the subtraction of the file header size from wrapping.
  if (data == nullptr || size < kBitmapFileHeaderSize + kBitmapInfoHeaderSize)
    return Refuse(error, "file shorter than its headers");
  if (U16(data) != 0x4D42) return Refuse(error, "not a BMP file");
  const uint32_t file_size = U32(data + 2);
  const uint32_t pixel_offset = U32(data + 10);
  const uint32_t header_size = U32(data + 14);
  if (header_size < kBitmapInfoHeaderSize) return Refuse(error, "info header form not supported");
  if (header_size > size - kBitmapFileHeaderSize) return Refuse(error, "info header beyond the file");
  // Width and height are signed in the file and widened to 64 bits here, so negating the lowest
  // 32-bit height cannot overflow.
  const int64_t width = static_cast<int32_t>(U32(data + 18));
  const int64_t height = static_cast<int32_t>(U32(data + 22));
  const int bits = U16(data + 28);
  const uint32_t compression = U32(data + 30);
  const uint32_t image_size = U32(data + 34);
  const uint32_t colours_used = U32(data + 46);

  Header h;
  const int64_t rows = height < 0 ? -height : height;
  // Both limits apply: a picture 4096 wide may have at most 1024 rows, since 4096 * 1024 is
  // exactly kMaxBmpPixels.
  if (width <= 0 || rows == 0 || width > kMaxBmpSide || rows > kMaxBmpSide ||
      width * rows > kMaxBmpPixels)
    return Refuse(error, "picture size out of range");
  h.width = static_cast<int>(width);
  h.height = static_cast<int>(rows);
  h.top_down = height < 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return Refuse(error, "bit depth not supported");
  h.bits = bits;
  h.run_length = (bits == 8 || bits == 4) && compression != 0;
  // Put turns file rows over as bottom-up, so run-length data has no top-down path.
  if (h.run_length && h.top_down) return Refuse(error, "top-down run-length picture");

  const size_t table_start = kBitmapFileHeaderSize + header_size;
  size_t table_count = 0;
  if (bits != 24) {
    const uint32_t full = 1u << bits;
    // A count of 0 means a full table, 16 entries or 64 bytes at 4 bits. A shorter table is
    // accepted, which is why indices are checked against its real length later.
    table_count = colours_used == 0 ? full : colours_used;
    if (table_count > full) return Refuse(error, "colour table larger than the depth allows");
    if (table_count * 4 > size - table_start) return Refuse(error, "colour table beyond the file");
    for (size_t i = 0; i < table_count; ++i) {
      // Entries are stored blue, green, red and an unused byte, while COLORREF keeps red lowest:
      // 10 20 30 00 in hex becomes 0x00102030.
      const uint8_t* q = data + table_start + 4 * i;
      h.table.push_back(static_cast<COLORREF>(q[2]) | (static_cast<COLORREF>(q[1]) << 8) |
                        (static_cast<COLORREF>(q[0]) << 16));
    }
  }
  if (pixel_offset < table_start + 4 * table_count)
    return Refuse(error, "pixel data begins inside the headers or the colour table");
  if (pixel_offset > size) return Refuse(error, "pixel data beyond the file");
  h.pixel_offset = pixel_offset;

  DecodedBmp out;
  out.width = h.width;
  out.height = h.height;
  out.pixels.assign(static_cast<size_t>(h.width) * h.height, 0);

  if (h.run_length) {
    int64_t budget = image_size;
    // With no image size given, the budget is the rest of the file by the header's own file size.
    // That figure may exceed what arrived, which Next catches.
    if (budget == 0) {
      if (file_size < pixel_offset) return Refuse(error, "run-length data size missing");
      budget = static_cast<int64_t>(file_size) - pixel_offset;
    }
    h.budget = budget;
    RunLengthReader reader(data, size, h, &out);
    if (const char* e = reader.Run()) return Refuse(error, e);
    return out;
  }

  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes for 15 of data.
  const size_t row_bytes = ((static_cast<size_t>(h.width) * bits + 31) / 32) * 4;
  if (row_bytes * static_cast<size_t>(h.height) > size - pixel_offset)
    return Refuse(error, "pixel data ends early");
  const int table_size = static_cast<int>(h.table.size());
  for (int file_row = 0; file_row < h.height; ++file_row) {
    const uint8_t* row = data + pixel_offset + row_bytes * static_cast<size_t>(file_row);
    const int y = h.top_down ? file_row : h.height - 1 - file_row;
    COLORREF* dst = out.pixels.data() + static_cast<size_t>(y) * h.width;
    for (int x = 0; x < h.width; ++x) {
      int index;
      switch (bits) {
        case 24: {
          const uint8_t* p = row + 3 * x;
          dst[x] = static_cast<COLORREF>(p[2]) | (static_cast<COLORREF>(p[1]) << 8) |
                   (static_cast<COLORREF>(p[0]) << 16);
          continue;
        }
        case 8: index = row[x]; break;
        case 4: index = (x & 1) == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F; break;
        // One-bit pixels run from the highest bit down: x = 10 reads byte 1 shifted right by 5.
        default: index = (row[x / 8] >> (7 - (x & 7))) & 1; break;
      }
      if (index >= table_size) return Refuse(error, "palette index beyond the colour table");
      dst[x] = h.table[static_cast<size_t>(index)];
    }
  }
  return out;
}

std::optional<DecodedBmp> DecodePackedDib(const uint8_t* data, size_t size, std::string* error) {
  if (data == nullptr || size < kBitmapInfoHeaderSize) return Refuse(error, "picture shorter than its header");
  if (size > kMaxFileBytes) return Refuse(error, "picture too large");
  // A file header in front makes it a file; the pixels follow the colour table.
  const uint32_t header_size = U32(data);
  const int bits = U16(data + 14);
  const uint32_t colours_used = U32(data + 32);
  uint64_t table = 0;
  // Shifting by 32 or more would be undefined, hence the limit on bits. Depths that DecodeBmp does
  // not support still pass here and are refused there.
  if (bits != 24 && bits < 32) table = colours_used != 0 ? colours_used : (1u << bits);
  // The 14 bytes of file header are counted in, because DecodeBmp measures offsets from there: a
  // 40-byte header with a full 8-bit table gives 14 + 40 + 1024 = 1078.
  const uint64_t offset = kBitmapFileHeaderSize + uint64_t{header_size} + 4 * table;
  if (offset > UINT32_MAX) return Refuse(error, "colour table beyond the picture");
  std::vector<uint8_t> file(kBitmapFileHeaderSize + size);
  file[0] = 'B';
  file[1] = 'M';
  // The size must be real, since DecodeBmp derives the run-length budget from it when the image
  // size is 0.
  const uint32_t file_size = static_cast<uint32_t>(file.size());
  for (int i = 0; i < 4; ++i) {
    file[2 + i] = static_cast<uint8_t>(file_size >> (8 * i));
    file[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
  }
  std::copy(data, data + size, file.begin() + kBitmapFileHeaderSize);
  return DecodeBmp(file.data(), file.size(), error);
}

std::optional<DecodedBmp> DecodeBmpFile(const std::string& path, std::string* error) {
  struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<FILE, Closer> file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return Refuse(error, "file cannot be opened");
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
    // The limit is tested before the block is added, so the buffer never holds more than
    // kMaxFileBytes. The Closer closes the file on this and the other returns.
    if (bytes.size() + n > kMaxFileBytes) return Refuse(error, "file too large");
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // fread gives 0 both at the end of the file and on an error; only ferror tells a truncated read
  // from a complete one.
  if (std::ferror(file.get())) return Refuse(error, "file cannot be read");
  return DecodeBmp(bytes.data(), bytes.size(), error);
}

HBITMAP CreateDibSectionFromBmp(const DecodedBmp& picture) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = kBitmapInfoHeaderSize;
  info.bmiHeader.biWidth = picture.width;
  // A positive height makes the section bottom-up, which the row calculation below must match.
  info.bmiHeader.biHeight = picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  const size_t stride = ((static_cast<size_t>(picture.width) * 24 + 31) / 32) * 4;
  auto* out = static_cast<uint8_t*>(bits);
  // Bottom-up: the first row in memory is the picture's last.
  for (int y = 0; y < picture.height; ++y) {
    uint8_t* row = out + stride * static_cast<size_t>(picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      const COLORREF c = picture.At(x, y);
      // DIB pixels are blue, green, red, the reverse of COLORREF's byte order from the lowest byte
      // up.
      row[3 * x] = static_cast<uint8_t>(c >> 16);
      row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c);
    }
  }
  return bitmap;
}

}  // namespace platform
