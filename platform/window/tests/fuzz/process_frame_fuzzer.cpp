// Frames from another process: any bytes decode or are refused without reading past
// them, and a decoded frame encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/window/process_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<platform::window::Frame> frame = platform::window::DecodeFrame(data, size);
  if (frame) {
    std::vector<BYTE> encoded = platform::window::EncodeFrame(*frame);
    if (encoded.size() != size || std::memcmp(encoded.data(), data, size) != 0) __builtin_trap();
  }
  uint32_t count = 0;
  platform::window::DecodeFrameHeader(data, size, &count);
  return 0;
}
