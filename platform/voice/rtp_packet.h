// RTP fixed header (RFC 3550 section 5.1), big-endian on the wire:
//   byte 0: version (2 bits) padding (1) extension (1) CSRC count (4)
//   byte 1: marker (1) payload type (7); bytes 2-3 sequence; 4-7 timestamp; 8-11 SSRC
// then CSRC list, optional extension (16-bit profile, 16-bit length in words) and
// the payload; with padding, the last byte counts the padding bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::voice {

inline constexpr size_t kRtpHeaderSize = 12;

struct RtpHeader {
  bool marker = false;
  uint8_t payload_type = 0;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
};

struct RtpPacketView {
  RtpHeader header;
  const uint8_t* payload = nullptr;  // points into the parsed datagram
  size_t payload_size = 0;
};

// Writes the 12-byte header (version 2, no padding, extension or CSRC) to `out`,
// which holds at least kRtpHeaderSize bytes.
void WriteRtpHeader(const RtpHeader& header, uint8_t* out);

// Parses a datagram; nullopt for a version other than 2 or lengths (CSRC list,
// extension, padding) that run past what arrived.
std::optional<RtpPacketView> ParseRtpPacket(const uint8_t* data, size_t size);

}  // namespace platform::voice
