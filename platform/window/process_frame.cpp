// Encoding and decoding of the frames between processes' window systems.
#include "platform/window/process_frame.h"

namespace platform::window {
namespace {

// Puts the low byte first whatever the machine's own byte order is: kFrameMagic, 0x314D5750, goes
// out as 50 57 4D 31. It overwrites and never grows the vector, so the caller must size it first.
void Put32(std::vector<BYTE>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
}
void Put64(std::vector<BYTE>& out, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[at + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
}
uint32_t Get32(const BYTE* at) {
  uint32_t value = 0;
  // The cast comes before the shift because a BYTE promotes to signed int, where 0x80 << 24 does
  // not fit.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}
uint64_t Get64(const BYTE* at) {
  uint64_t value = 0;
  // Without widening first, the shifts of 32 to 56 would exceed the width of an int.
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

}  // namespace

std::vector<BYTE> EncodeFrame(const Frame& frame) {
  std::vector<BYTE> out(kFrameHeaderSize);
  Put32(out, 0, kFrameMagic);
  out[4] = frame.kind;
  Put32(out, 5, frame.target);
  Put32(out, 9, frame.message);
  Put64(out, 13, frame.wparam);
  Put64(out, 21, frame.lparam);
  out[29] = frame.copy_data ? 1 : 0;
  Put64(out, 30, frame.copy_number);
  // The caller keeps bytes within kMaxCopyDataBytes, and empty unless copy_data is set;
  // DecodeFrameHeader refuses other frames.
  Put32(out, 38, static_cast<uint32_t>(frame.bytes.size()));
  out.insert(out.end(), frame.bytes.begin(), frame.bytes.end());
  return out;
}

std::optional<Frame> DecodeFrameHeader(const BYTE* data, size_t size, uint32_t* byte_count) {
  // The null and size tests must stay ahead of Get32, which reads without checking.
  if (data == nullptr || size < kFrameHeaderSize || Get32(data) != kFrameMagic) return std::nullopt;
  Frame frame;
  frame.kind = data[4];
  frame.target = Get32(data + 5);
  frame.message = Get32(data + 9);
  frame.wparam = Get64(data + 13);
  frame.lparam = Get64(data + 21);
  frame.copy_data = data[29] != 0;
  frame.copy_number = Get64(data + 30);
  uint32_t count = Get32(data + 38);
  if (frame.kind != kFramePost && frame.kind != kFrameSend) return std::nullopt;
  if (data[29] > 1) return std::nullopt;  // the flag is 0 or 1, nothing else
  if (count > kMaxCopyDataBytes || (!frame.copy_data && count != 0)) return std::nullopt;
  *byte_count = count;
  return frame;
}

std::optional<Frame> DecodeFrame(const BYTE* data, size_t size) {
  uint32_t count = 0;
  std::optional<Frame> frame = DecodeFrameHeader(data, size, &count);
  // The subtraction cannot wrap, since the header decoder has already required 42 bytes. A 45-byte
  // buffer passes only when the header announces 3.
  if (!frame || size - kFrameHeaderSize != count) return std::nullopt;
  frame->bytes.assign(data + kFrameHeaderSize, data + size);
  return frame;
}

}  // namespace platform::window
