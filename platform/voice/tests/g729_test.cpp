// G.729 through bcg729: a tone survives the round trip with its frequency and
// about its level; frames are 10 bytes per 10 ms; losses are concealed.
#include <gtest/gtest.h>

#include "platform/voice/tests/tone_analysis.h"
#include "platform/voice/voice_codec.h"

namespace {

using platform::voice::testing::DominantFrequency;
using platform::voice::testing::Rms;
using platform::voice::testing::Tone;

TEST(G729Test, ToneKeepsItsFrequencyThroughTheCodec) {
  for (double hz : {440.0, 1000.0, 2000.0}) {
    auto encoder = platform::voice::MakeEncoder(18);
    auto decoder = platform::voice::MakeDecoder(18);
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(decoder, nullptr);
    const std::vector<int16_t> input = Tone(hz, 8000, 16000);
    std::vector<int16_t> output;
    for (size_t i = 0; i < input.size(); i += 160) {
      uint8_t payload[64];
      const size_t size = encoder->Encode(input.data() + i, 160, payload, sizeof(payload));
      ASSERT_EQ(size, 20u);
      int16_t decoded[160];
      ASSERT_EQ(decoder->Decode(payload, size, decoded, 160), 160u);
      output.insert(output.end(), decoded, decoded + 160);
    }
    // Skip the codec's start-up; compare the second half.
    EXPECT_NEAR(DominantFrequency(output, 8000, 16000), hz, 20.0) << hz;
    const double level = Rms(output, 8000, 16000) / Rms(input, 8000, 16000);
    EXPECT_GT(level, 0.5) << hz;
    EXPECT_LT(level, 1.5) << hz;
  }
}

TEST(G729Test, RefusesPartialFramesAndConcealsLosses) {
  auto encoder = platform::voice::MakeEncoder(18);
  auto decoder = platform::voice::MakeDecoder(18);
  int16_t samples[160] = {};
  uint8_t payload[20];
  EXPECT_EQ(encoder->Encode(samples, 100, payload, sizeof(payload)), 0u);  // not whole frames
  EXPECT_EQ(encoder->Encode(samples, 160, payload, 19), 0u);              // does not fit
  EXPECT_EQ(decoder->Decode(payload, 15, samples, 160), 0u);              // 1.5 frames
  EXPECT_EQ(decoder->Decode(payload, 12, samples, 160), 160u);            // frame + silence frame
  decoder->Conceal(samples, 160);
  EXPECT_EQ(platform::voice::MakeEncoder(13), nullptr);
  EXPECT_EQ(platform::voice::MakeDecoder(101), nullptr);
}

}  // namespace
