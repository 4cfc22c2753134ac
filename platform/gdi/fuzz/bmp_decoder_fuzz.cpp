// Fuzz target of the BMP reader: any bytes are decoded or refused, never read past.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/bmp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto picture = platform::DecodeBmp(data, size);
  if (picture.has_value()) {
    volatile COLORREF sink = 0;
    for (COLORREF c : picture->pixels) sink = sink ^ c;
  }
  return 0;
}
