// The one reader of BMP pictures: bounded decoding of a whole file held in
// memory into top-down colour pixels, and the 24-bit DIB section made from them.
// Every field of the headers is checked against what arrived; a file the reader
// does not understand is refused, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform {

// Pictures larger than this on a side are refused.
inline constexpr int kMaxBmpSide = 4096;
// ... and pictures of more pixels than this (so a small run-length file cannot
// ask for a huge buffer).
inline constexpr int64_t kMaxBmpPixels = int64_t{4} << 20;

struct DecodedBmp {
  int width = 0;
  int height = 0;
  // width * height colours 0x00BBGGRR, top row first.
  std::vector<COLORREF> pixels;

  COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Accepted: the "BM" file header, an info header of 40 bytes or more (the colour
// table follows it), 1, 4, 8 and 24 bits per pixel, plain rows bottom-up or (with a
// negative height) top-down, and run-length data for 8 bits (RLE8) and 4 bits
// (RLE4), where any compression other than 0 means run-length; compression is
// ignored for 1 and 24 bits. Pixels that run-length data leaves unset are black;
// run-length pixels placed outside the picture (a row run on over its padding, as
// some encoders write) are dropped.
//
// Refused (nullopt, and *error says why when given): a short file or header, a
// bad signature, a size of 0 or above kMaxBmpSide, other depths, a colour table of
// more than 2^depth or 256 entries or beyond the file, pixel data that begins
// inside the headers or the table or ends beyond the file, a palette index beyond
// the table, run-length data that ends before its end code or budget.
std::optional<DecodedBmp> DecodeBmp(const uint8_t* data, size_t size, std::string* error = nullptr);

// The same for a packed DIB as resource tables hold pictures: the info header
// first (no file header), then the colour table, then the pixels.
std::optional<DecodedBmp> DecodePackedDib(const uint8_t* data, size_t size,
                                          std::string* error = nullptr);

// Reads a whole file (at most 64 MB) and decodes it; nullopt when it cannot be
// read or is refused. path is a host path (UTF-8).
std::optional<DecodedBmp> DecodeBmpFile(const std::string& path, std::string* error = nullptr);

// A 24-bit bottom-up DIB section holding the picture (rows padded to 4 bytes with
// zeros). The caller owns the handle. NULL when the section cannot be made.
HBITMAP CreateDibSectionFromBmp(const DecodedBmp& picture);

}  // namespace platform
