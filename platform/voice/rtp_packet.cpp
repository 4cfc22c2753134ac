// RTP header writing and bounded parsing.
#include "platform/voice/rtp_packet.h"

namespace platform::voice {

// Converts between RtpHeader and the wire layout byte by byte, so host byte order and alignment do
// not matter. ParseRtpPacket narrows the datagram from both ends: offset moves forward past the
// header, CSRC list and extension, then end moves back over the padding. The returned view points
// into the caller's buffer, which must outlive it.
void WriteRtpHeader(const RtpHeader& header, uint8_t* out) {
  out[0] = 0x80;
  out[1] = static_cast<uint8_t>((header.marker ? 0x80 : 0) | (header.payload_type & 0x7F));
  out[2] = static_cast<uint8_t>(header.sequence >> 8);
  out[3] = static_cast<uint8_t>(header.sequence);
  for (int i = 0; i < 4; ++i) {
    out[4 + i] = static_cast<uint8_t>(header.timestamp >> (24 - 8 * i));
    out[8 + i] = static_cast<uint8_t>(header.ssrc >> (24 - 8 * i));
  }
}

std::optional<RtpPacketView> ParseRtpPacket(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kRtpHeaderSize || (data[0] >> 6) != 2) return std::nullopt;
  RtpPacketView view;
  view.header.marker = (data[1] & 0x80) != 0;
  view.header.payload_type = data[1] & 0x7F;
  view.header.sequence = static_cast<uint16_t>((data[2] << 8) | data[3]);
  view.header.timestamp = (static_cast<uint32_t>(data[4]) << 24) | (static_cast<uint32_t>(data[5]) << 16) |
                          (static_cast<uint32_t>(data[6]) << 8) | data[7];
  view.header.ssrc = (static_cast<uint32_t>(data[8]) << 24) | (static_cast<uint32_t>(data[9]) << 16) |
                     (static_cast<uint32_t>(data[10]) << 8) | data[11];
  // The low four bits count 4-byte CSRC entries: a first byte of 0x82 gives 12 + 8 = 20.
  size_t offset = kRtpHeaderSize + 4u * (data[0] & 0x0F);
  if (offset > size) return std::nullopt;
  if (data[0] & 0x10) {
    if (size - offset < 4) return std::nullopt;
    const size_t words = static_cast<size_t>((data[offset + 2] << 8) | data[offset + 3]);
    offset += 4;
    // offset is at most size here, so the subtraction cannot wrap.
    if (words * 4 > size - offset) return std::nullopt;
    offset += words * 4;
  }
  size_t end = size;
  if (data[0] & 0x20) {
    if (end == offset) return std::nullopt;
    const size_t padding = data[end - 1];
    // The padding count includes its own byte, so zero is invalid; padding that fills all the
    // remaining bytes passes and leaves an empty payload.
    if (padding == 0 || padding > end - offset) return std::nullopt;
    end -= padding;
  }
  view.payload = data + offset;
  view.payload_size = end - offset;
  return view;
}

}  // namespace platform::voice
