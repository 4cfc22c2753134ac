// RTP header layout, bounded parsing, RFC 3550 sequence validation and the
// jitter buffer's ordering, loss and delay rules.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/voice/jitter_buffer.h"
#include "platform/voice/rtp_packet.h"
#include "platform/voice/rtp_source.h"

namespace {

using platform::voice::BufferedPacket;
using platform::voice::JitterBuffer;
using platform::voice::ParseRtpPacket;
using platform::voice::RtpHeader;
using platform::voice::RtpSource;

TEST(RtpPacketTest, HeaderBytesAndRoundTrip) {
  RtpHeader header;
  header.marker = true;
  header.payload_type = 18;
  header.sequence = 0x1234;
  header.timestamp = 0x89ABCDEF;
  header.ssrc = 0x01020304;
  uint8_t bytes[14];
  platform::voice::WriteRtpHeader(header, bytes);
  const uint8_t expected[12] = {0x80, 0x92, 0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(0, std::memcmp(bytes, expected, 12));
  bytes[12] = 7;
  bytes[13] = 9;
  auto view = ParseRtpPacket(bytes, sizeof(bytes));
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(view->header.marker);
  EXPECT_EQ(view->header.payload_type, 18);
  EXPECT_EQ(view->header.sequence, 0x1234);
  EXPECT_EQ(view->header.timestamp, 0x89ABCDEFu);
  EXPECT_EQ(view->header.ssrc, 0x01020304u);
  ASSERT_EQ(view->payload_size, 2u);
  EXPECT_EQ(view->payload[1], 9);
}

TEST(RtpPacketTest, CsrcExtensionAndPaddingAreBoundedByTheDatagram) {
  // 1 CSRC, an extension of 1 word, 4 payload bytes and 3 bytes of padding.
  std::vector<uint8_t> packet = {0xB1, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,  // header
                                 9, 9, 9, 9,                                // CSRC
                                 0xBE, 0xDE, 0, 1, 5, 5, 5, 5,              // extension
                                 1, 2, 3, 4,                                // payload
                                 0, 0, 3};                                  // padding
  auto view = ParseRtpPacket(packet.data(), packet.size());
  ASSERT_TRUE(view.has_value());
  ASSERT_EQ(view->payload_size, 4u);
  EXPECT_EQ(view->payload[0], 1);
  for (size_t cut = 0; cut < packet.size(); ++cut) {
    auto part = ParseRtpPacket(packet.data(), cut);
    // Every shorter datagram is refused or yields a payload inside what arrived.
    if (part) {
      EXPECT_LE(part->payload + part->payload_size, packet.data() + cut) << cut;
    }
  }
  packet.back() = 40;  // padding longer than the packet
  EXPECT_FALSE(ParseRtpPacket(packet.data(), packet.size()).has_value());
  packet[0] = 0x40;  // version 1
  EXPECT_FALSE(ParseRtpPacket(packet.data(), packet.size()).has_value());
}

TEST(RtpSourceTest, ProbationWrapJumpAndDuplicates) {
  RtpSource source;
  source.Reset(7, 65534);
  uint32_t extended = 0;
  EXPECT_FALSE(source.Update(65534, &extended));  // first packet: probation
  ASSERT_TRUE(source.Update(65535, &extended));
  EXPECT_EQ(extended, 65535u);
  ASSERT_TRUE(source.Update(0, &extended));  // wraps: a new cycle
  EXPECT_EQ(extended, 65536u);
  ASSERT_TRUE(source.Update(2, &extended));  // one lost
  EXPECT_EQ(extended, 65538u);
  ASSERT_TRUE(source.Update(1, &extended));  // late but valid
  EXPECT_EQ(extended, 65537u);
  EXPECT_EQ(source.expected(), 4u);
  // A far jump is believed only when the next packet follows it; the extended
  // numbers then go on after the highest one, backwards jumps too.
  EXPECT_FALSE(source.Update(30000, &extended));
  ASSERT_TRUE(source.Update(30001, &extended));
  EXPECT_EQ(extended, 65539u);
  ASSERT_TRUE(source.Update(30002, &extended));
  EXPECT_EQ(extended, 65540u);
  EXPECT_FALSE(source.Update(5, &extended));
  ASSERT_TRUE(source.Update(6, &extended));
  EXPECT_EQ(extended, 65541u);
  ASSERT_TRUE(source.Update(5, &extended));  // late, within the new numbering
  EXPECT_EQ(extended, 65540u);
}

TEST(RtpSourceTest, JitterFollowsRfc3550) {
  RtpSource source;
  source.Reset(1, 10);
  // Regular packets: no jitter. One 80-unit late arrival: J = 80/16 = 5.
  for (uint32_t i = 0; i < 10; ++i) source.UpdateJitter(i * 160, 1000 + i * 160);
  EXPECT_EQ(source.jitter(), 0u);
  source.UpdateJitter(10 * 160, 1000 + 10 * 160 + 80);
  EXPECT_EQ(source.jitter(), 5u);
}

BufferedPacket Packet(uint32_t sequence, uint32_t samples = 160) {
  BufferedPacket packet;
  packet.sequence = sequence;
  packet.samples = samples;
  packet.payload.assign(samples, static_cast<uint8_t>(sequence));
  return packet;
}

TEST(JitterBufferTest, StartsAt40MsOrdersAndConcealsGaps) {
  JitterBuffer buffer;
  BufferedPacket out;
  uint32_t lost = 0;
  buffer.Put(Packet(11));
  EXPECT_EQ(buffer.Next(&out, &lost), JitterBuffer::Take::kEmpty);  // 20 ms: still buffering
  buffer.Put(Packet(10));                                           // arrives out of order
  ASSERT_EQ(buffer.Next(&out, &lost), JitterBuffer::Take::kPacket);
  EXPECT_EQ(out.sequence, 10u);
  buffer.Put(Packet(13));
  ASSERT_EQ(buffer.Next(&out, &lost), JitterBuffer::Take::kPacket);
  EXPECT_EQ(out.sequence, 11u);
  ASSERT_EQ(buffer.Next(&out, &lost), JitterBuffer::Take::kLost);  // 12 is missing
  EXPECT_EQ(lost, 160u);
  buffer.Put(Packet(12));  // too late now
  ASSERT_EQ(buffer.Next(&out, &lost), JitterBuffer::Take::kPacket);
  EXPECT_EQ(out.sequence, 13u);
  EXPECT_EQ(buffer.dropped(), 1u);
  EXPECT_EQ(buffer.Next(&out, &lost), JitterBuffer::Take::kEmpty);  // dry: buffers again
  buffer.Put(Packet(14));
  EXPECT_EQ(buffer.Next(&out, &lost), JitterBuffer::Take::kEmpty);
}

TEST(JitterBufferTest, DelayNeverExceeds60Ms) {
  JitterBuffer buffer;
  for (uint32_t s = 100; s < 110; ++s) buffer.Put(Packet(s));
  EXPECT_EQ(buffer.size(), 3u);  // 3 x 20 ms
  BufferedPacket out;
  uint32_t lost = 0;
  ASSERT_EQ(buffer.Next(&out, &lost), JitterBuffer::Take::kPacket);
  EXPECT_EQ(out.sequence, 107u);
  buffer.Put(Packet(100));  // long gone
  EXPECT_EQ(buffer.size(), 2u);
}

}  // namespace
