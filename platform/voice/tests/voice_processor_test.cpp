// The echo canceller against a synthetic echo: the far end's noise comes back
// delayed and weaker into the microphone; with the canceller on it is removed,
// with it off it passes unchanged.
#include "platform/voice/voice_processor.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/voice/tests/tone_analysis.h"

namespace {

constexpr int kFrame = platform::voice::VoiceProcessor::kFrameSamples;

// Returns the microphone signal after processing, for 8 s of far-end noise.
std::vector<int16_t> RunEcho(platform::voice::VoiceProcessor& processor, std::vector<int16_t>* near_out) {
  uint32_t state = 12345;
  auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int16_t>(static_cast<int32_t>(state >> 16) % 6000 - 3000);
  };
  const size_t total = 8000 * 8;
  const size_t delay = 40;  // 5 ms echo path
  std::vector<int16_t> far(total), near(total), out;
  for (size_t i = 0; i < total; ++i) far[i] = noise();
  for (size_t i = 0; i < total; ++i) near[i] = i >= delay ? static_cast<int16_t>(far[i - delay] / 2) : 0;
  for (size_t offset = 0; offset < total; offset += kFrame) {
    processor.OnPlayed(far.data() + offset, kFrame);
    std::vector<int16_t> frame(near.begin() + static_cast<long>(offset), near.begin() + static_cast<long>(offset + kFrame));
    processor.Process(frame.data(), frame.size());
    out.insert(out.end(), frame.begin(), frame.end());
  }
  *near_out = near;
  return out;
}

TEST(VoiceProcessorTest, EchoIsAttenuatedWithTheCancellerOnAndNotWithItOff) {
  using platform::voice::testing::Rms;
  std::vector<int16_t> near;
  platform::voice::VoiceProcessor off;
  const std::vector<int16_t> passed = RunEcho(off, &near);
  EXPECT_EQ(passed, near);

  platform::voice::VoiceProcessor on;
  on.SetEcho(true, 1);
  const std::vector<int16_t> cancelled = RunEcho(on, &near);
  const size_t tail = near.size() - 16000;  // the last 2 s, after convergence
  const double before = Rms(near, tail);
  const double after = Rms(cancelled, tail);
  ASSERT_GT(before, 500.0);
  EXPECT_LT(after, before / 10.0) << "echo " << before << " left " << after;  // at least 20 dB
}

TEST(VoiceProcessorTest, GainControlRaisesQuietSpeech) {
  using platform::voice::testing::Rms;
  using platform::voice::testing::Tone;
  platform::voice::VoiceProcessor processor;
  processor.SetGainControl(true);
  // Quiet bursts, as syllables are, raised by the gain control once it has adapted.
  std::vector<int16_t> quiet = Tone(500, 300, 8000 * 10);
  for (size_t i = 0; i < quiet.size(); ++i) {
    if ((i / 1600) % 2 == 1) quiet[i] = 0;
  }
  std::vector<int16_t> out = quiet;
  for (size_t offset = 0; offset < out.size(); offset += kFrame) processor.Process(out.data() + offset, kFrame);
  EXPECT_GT(Rms(out, out.size() - 8000), 2.0 * Rms(quiet, quiet.size() - 8000));
}

}  // namespace
