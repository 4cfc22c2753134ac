// Frame encoding and decoding for the simulator.
#include "tools/keyset_simulator/sim_frame.h"

namespace keyset_sim {
namespace {

// Builds and checks whole datagrams, and packs dial digits as BCD. EncodeFrame writes a 12-byte
// header whose length field counts the header too, and DecodeFrame accepts a datagram if the fixed
// bytes match and that length equals the bytes that arrived. StringToBcd and BcdToString do not
// depend on the frames; they share the nibble 0xF, which one writes as filler and the other takes
// as the end.
constexpr uint8_t kLead[4] = {0x7E, 0x80, 0xFF, 0xFF};
constexpr uint8_t kMark[4] = {0x06, 0x10, 0x10, 0x11};

uint8_t DigitToNibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c == '*') return 10;
  if (c == '#') return 11;
  // Any other character turns into the filler, so BcdToString stops at its place.
  return 0xF;
}

}  // namespace

uint8_t Frame::At(size_t frame_offset) const {
  // Without this check the subtraction below would wrap for offsets inside the header.
  if (frame_offset < kHeaderSize) return 0;
  size_t index = frame_offset - kHeaderSize;
  return index < payload.size() ? payload[index] : 0;
}

std::vector<uint8_t> EncodeFrame(uint8_t message_class, uint8_t id,
                                 const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out(kHeaderSize + payload.size());
  size_t length = out.size();
  for (int i = 0; i < 4; ++i) out[i] = kLead[i];
  // A two-byte payload makes a length of 14, sent as 00 0E.
  out[4] = static_cast<uint8_t>((length >> 8) & 0xFF);
  out[5] = static_cast<uint8_t>(length & 0xFF);
  for (int i = 0; i < 4; ++i) out[6 + i] = kMark[i];
  out[10] = message_class;
  out[11] = id;
  for (size_t i = 0; i < payload.size(); ++i) out[kHeaderSize + i] = payload[i];
  return out;
}

std::optional<Frame> DecodeFrame(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kHeaderSize) return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    if (data[i] != kLead[i] || data[6 + i] != kMark[i]) return std::nullopt;
  }
  size_t length = (static_cast<size_t>(data[4]) << 8) | data[5];
  if (length != size) return std::nullopt;
  Frame frame;
  frame.message_class = data[10];
  frame.id = data[11];
  frame.payload.assign(data + kHeaderSize, data + size);
  return frame;
}

std::vector<uint8_t> StringToBcd(const std::string& digits, size_t size) {
  std::vector<uint8_t> out(size, 0xFF);
  for (size_t i = 0; i < digits.size() && i / 2 < size; ++i) {
    uint8_t nibble = DigitToNibble(digits[i]);
    if (i % 2 == 0) {
      // The low nibble starts as filler, so an odd count ends cleanly: "123" in two bytes gives 12
      // 3F.
      out[i / 2] = static_cast<uint8_t>((nibble << 4) | 0x0F);
    } else {
      out[i / 2] = static_cast<uint8_t>((out[i / 2] & 0xF0) | nibble);
    }
  }
  return out;
}

std::string BcdToString(const uint8_t* bcd, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    for (uint8_t nibble : {static_cast<uint8_t>(bcd[i] >> 4), static_cast<uint8_t>(bcd[i] & 0x0F)}) {
      if (nibble == 0xF) return out;
      if (nibble <= 9) {
        out.push_back(static_cast<char>('0' + nibble));
      } else if (nibble == 10) {
        out.push_back('*');
      } else if (nibble == 11) {
        out.push_back('#');
      } else {
        return out;
      }
    }
  }
  return out;
}

}  // namespace keyset_sim
