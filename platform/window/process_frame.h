// The frame one process sends another's window system over its socket, one per
// connection (little-endian):
//   0 u32 magic "PWM1"   4 u8 kind (1 post, 2 send)   5 u32 target window
//   9 u32 message        13 u64 wparam                21 u64 lparam
//   29 u8 copy-data flag 30 u64 copy-data number      38 u32 byte count, then bytes
// A send is answered with the u64 result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/types.h"

namespace platform::window {

inline constexpr size_t kFrameHeaderSize = 42;
inline constexpr uint32_t kFrameMagic = 0x314D5750;
inline constexpr uint32_t kMaxCopyDataBytes = 1u << 20;
inline constexpr uint8_t kFramePost = 1;
inline constexpr uint8_t kFrameSend = 2;

struct Frame {
  uint8_t kind = kFramePost;
  uint32_t target = 0;
  uint32_t message = 0;
  uint64_t wparam = 0;
  uint64_t lparam = 0;
  bool copy_data = false;
  uint64_t copy_number = 0;
  std::vector<BYTE> bytes;
};

std::vector<BYTE> EncodeFrame(const Frame& frame);

// Decodes the fixed header; the byte count it announces goes to *byte_count. Null
// for a bad magic or kind, a copy-data flag other than 0 or 1, a byte count above
// kMaxCopyDataBytes, bytes announced without the copy-data flag, or fewer than
// kFrameHeaderSize bytes.
std::optional<Frame> DecodeFrameHeader(const BYTE* data, size_t size, uint32_t* byte_count);

// A whole frame: header and exactly the announced bytes. Null otherwise.
std::optional<Frame> DecodeFrame(const BYTE* data, size_t size);

}  // namespace platform::window
