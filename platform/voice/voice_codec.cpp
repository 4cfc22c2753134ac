// G.711 encoders and decoders over g711.h, G.729 over bcg729 (10 ms frames of 10
// bytes; a 2-byte tail is an Annex B silence frame).
#include "platform/voice/voice_codec.h"

#include <cstring>

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

#include "platform/voice/g711.h"

namespace platform::voice {
namespace {

constexpr size_t kG729FrameSamples = 80;
constexpr size_t kG729FrameBytes = 10;
constexpr size_t kG729SidBytes = 2;

// G.711 maps one sample to one byte, so a single count serves for both samples and bytes.
class G711Encoder : public VoiceEncoder {
 public:
  explicit G711Encoder(bool ulaw) : ulaw_(ulaw) {}
  size_t Encode(const int16_t* samples, size_t count, uint8_t* out, size_t capacity) override {
    // Space is checked before anything is written, so a packet that does not fit yields 0 rather
    // than a cut one.
    if (count > capacity) return 0;
    if (ulaw_) {
      EncodeUlaw(samples, count, out);
    } else {
      EncodeAlaw(samples, count, out);
    }
    return count;
  }

 private:
  const bool ulaw_;
};

class G711Decoder : public VoiceDecoder {
 public:
  explicit G711Decoder(bool ulaw) : ulaw_(ulaw) {}
  size_t Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) override {
    // Unlike the encoder, this side clamps: a payload of 200 bytes with room for 160 samples gives
    // the first 160.
    const size_t count = size < capacity ? size : capacity;
    if (ulaw_) {
      DecodeUlaw(payload, count, out);
    } else {
      DecodeAlaw(payload, count, out);
    }
    return count;
  }
  void Conceal(int16_t* out, size_t count) override { std::memset(out, 0, count * sizeof(int16_t)); }

 private:
  const bool ulaw_;
};

// Takes ownership of the bcg729 context and closes it in the destructor. The context carries the
// codec's state from frame to frame, so one stream must stay on one encoder.
class G729Encoder : public VoiceEncoder {
 public:
  explicit G729Encoder(bcg729EncoderChannelContextStruct* context) : context_(context) {}
  ~G729Encoder() override { closeBcg729EncoderChannel(context_); }
  size_t Encode(const int16_t* samples, size_t count, uint8_t* out, size_t capacity) override {
    // 160 samples need 160 / 80 * 10 = 20 bytes; 120 samples are refused because 40 are left over.
    if (count % kG729FrameSamples != 0 || count / kG729FrameSamples * kG729FrameBytes > capacity) return 0;
    size_t written = 0;
    for (size_t i = 0; i < count; i += kG729FrameSamples) {
      uint8_t length = 0;
      bcg729Encoder(context_, samples + i, out + written, &length);
      // Output advances by the length bcg729 reports, which keeps the frames of one packet
      // contiguous.
      written += length;
    }
    return written;
  }

 private:
  bcg729EncoderChannelContextStruct* context_;
};

class G729Decoder : public VoiceDecoder {
 public:
  explicit G729Decoder(bcg729DecoderChannelContextStruct* context) : context_(context) {}
  ~G729Decoder() override { closeBcg729DecoderChannel(context_); }
  size_t Decode(const uint8_t* payload, size_t size, int16_t* out, size_t capacity) override {
    // A payload of 22 bytes is two speech frames and a silence frame: 2 * 10 + 2, giving 3 * 80 =
    // 240 samples.
    const size_t frames = size / kG729FrameBytes;
    const size_t tail = size % kG729FrameBytes;
    if (tail != 0 && tail != kG729SidBytes) return 0;
    const size_t needed = (frames + (tail != 0 ? 1 : 0)) * kG729FrameSamples;
    if (needed > capacity) return 0;
    size_t produced = 0;
    for (size_t f = 0; f < frames; ++f) {
      bcg729Decoder(context_, payload + f * kG729FrameBytes, kG729FrameBytes, 0, 0, 0, out + produced);
      produced += kG729FrameSamples;
    }
    if (tail == kG729SidBytes) {
      // The second flag marks a silence descriptor, from which the decoder makes a frame of
      // comfort noise.
      bcg729Decoder(context_, payload + frames * kG729FrameBytes, kG729SidBytes, 0, 1, 0, out + produced);
      produced += kG729FrameSamples;
    }
    return produced;
  }
  void Conceal(int16_t* out, size_t count) override {
    size_t i = 0;
    for (; i + kG729FrameSamples <= count; i += kG729FrameSamples) {
      // With the erasure flag set, the decoder extrapolates from its earlier frames and moves its
      // state on, so the next real frame follows smoothly.
      bcg729Decoder(context_, nullptr, 0, 1, 0, 0, out + i);
    }
    // Whatever is shorter than a frame is zeroed: for 200 samples, 160 are extrapolated and 40 are
    // silent.
    std::memset(out + i, 0, (count - i) * sizeof(int16_t));
  }

 private:
  bcg729DecoderChannelContextStruct* context_;
};

}  // namespace

// The list is built once and lives until the program ends, so the pointers FindCodec returns into
// it stay valid.
const std::vector<CodecInfo>& SupportedCodecs() {
  static const std::vector<CodecInfo> codecs = {
      {0, "PCMU", 8000, 160, 64000, 1},
      {8, "PCMA", 8000, 160, 64000, 1},
      {18, "G729", 8000, 160, 8000, 80},
  };
  return codecs;
}

const CodecInfo* FindCodec(int payload_type) {
  for (const CodecInfo& codec : SupportedCodecs()) {
    if (codec.payload_type == payload_type) return &codec;
  }
  return nullptr;
}

std::unique_ptr<VoiceEncoder> MakeEncoder(int payload_type) {
  switch (payload_type) {
    case 0:
      return std::make_unique<G711Encoder>(true);
    case 8:
      return std::make_unique<G711Encoder>(false);
    case 18:
      // The argument 0 turns voice activity detection off, so each frame is encoded as full
      // speech.
      if (auto* context = initBcg729EncoderChannel(0)) return std::make_unique<G729Encoder>(context);
      return nullptr;
    default:
      return nullptr;
  }
}

std::unique_ptr<VoiceDecoder> MakeDecoder(int payload_type) {
  switch (payload_type) {
    case 0:
      return std::make_unique<G711Decoder>(true);
    case 8:
      return std::make_unique<G711Decoder>(false);
    case 18:
      if (auto* context = initBcg729DecoderChannel()) return std::make_unique<G729Decoder>(context);
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace platform::voice
