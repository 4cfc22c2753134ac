// Fuzz target: RTP datagrams through the parser and the receive-side checks the
// engine applies (sequence validation, jitter, payload sizes, decoders).
#include <cstddef>
#include <cstdint>

#include "platform/voice/jitter_buffer.h"
#include "platform/voice/rtp_packet.h"
#include "platform/voice/rtp_source.h"
#include "platform/voice/voice_codec.h"

// Parses one input and, if it is accepted, runs the result through a fresh RtpSource, decoder and
// JitterBuffer, all built anew for each input. The two traps check that the payload view stays
// inside the input. Return values further on are ignored, so those stages can fail only by
// crashing or by a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto view = platform::voice::ParseRtpPacket(data, size);
  if (!view) return 0;
  if (view->payload_size > 0 && view->payload < data) __builtin_trap();
  if (view->payload + view->payload_size > data + size) __builtin_trap();
  platform::voice::RtpSource source;
  source.Reset(view->header.ssrc, view->header.sequence);
  uint32_t extended = 0;
  source.Update(view->header.sequence, &extended);
  // Reset asks for two packets in sequence, so this second call ends probation and sets extended;
  // after 65535 the cast wraps to 0.
  source.Update(static_cast<uint16_t>(view->header.sequence + 1), &extended);
  source.UpdateJitter(view->header.timestamp, 12345);
  auto decoder = platform::voice::MakeDecoder(view->header.payload_type);
  if (decoder != nullptr) {
    int16_t samples[480];
    decoder->Decode(view->payload, view->payload_size, samples, 480);
  }
  platform::voice::JitterBuffer buffer;
  platform::voice::BufferedPacket packet;
  packet.sequence = extended;
  packet.samples = static_cast<uint32_t>(view->payload_size);
  packet.payload.assign(view->payload, view->payload + view->payload_size);
  buffer.Put(packet);
  uint32_t lost = 0;
  buffer.Next(&packet, &lost);
  return 0;
}
