// Fuzz target of the BMP reader: any bytes are decoded or refused, never read past.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/bmp_decoder.h"
#include "platform/gdi/gdi_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  volatile COLORREF sink = 0;
  if (auto picture = platform::DecodeBmp(data, size)) {
    for (COLORREF c : picture->pixels) sink = sink ^ c;
  }
  // The same bytes past a file header, as a packed DIB.
  if (size > kBitmapFileHeaderSize) {
    if (auto picture = platform::DecodePackedDib(data + kBitmapFileHeaderSize, size - kBitmapFileHeaderSize)) {
      for (COLORREF c : picture->pixels) sink = sink ^ c;
    }
  }
  return 0;
}
