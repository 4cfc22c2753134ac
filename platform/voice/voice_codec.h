// The codecs of the voice engine, with their static RTP payload types (RFC 3551):
// PCMU (0) and PCMA (8), G.711 of our own, and G729 (18) through bcg729.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::voice {

struct CodecInfo {
  int payload_type;
  const char* name;
  int clock_rate;      // Hz
  int packet_samples;  // default packet: 20 ms
  int bit_rate;        // bits per second
  int frame_samples;   // the codec's own frame; packets are whole frames
};

// The engine's codec list, in the order it reports them.
const std::vector<CodecInfo>& SupportedCodecs();
// The entry of a payload type; null for one the engine does not speak.
const CodecInfo* FindCodec(int payload_type);

// One direction of one codec; one thread at a time.
class VoiceEncoder {
 public:
  virtual ~VoiceEncoder() = default;
  // Encodes `count` samples (a multiple of the frame) into `out`; returns the bytes
  // written, 0 when they don't fit or count is no whole number of frames.
  virtual size_t Encode(const int16_t* samples, size_t count, uint8_t* out, size_t capacity) = 0;
};

class VoiceDecoder {
 public:
  virtual ~VoiceDecoder() = default;
  // Decodes one payload into at most `capacity` samples; returns the samples written
  // (0 for a payload that is no whole number of frames).
  virtual size_t Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) = 0;
  // Fills `count` samples in place of lost packets.
  virtual void Conceal(int16_t* out, size_t count) = 0;
};

// Null for an unknown payload type (or when bcg729 cannot start a channel).
std::unique_ptr<VoiceEncoder> MakeEncoder(int payload_type);
std::unique_ptr<VoiceDecoder> MakeDecoder(int payload_type);

}  // namespace platform::voice
