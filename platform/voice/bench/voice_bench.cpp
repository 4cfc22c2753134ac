// CPU cost of the voice engine's work per second of one call: each codec's
// encode and decode, the echo canceller with noise and gain control, and the
// whole chain of one direction (process, encode, decode, play reference).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/voice/voice_codec.h"
#include "platform/voice/voice_processor.h"

namespace {

constexpr int kPacketSamples = 160;
constexpr int kPacketsPerSecond = 50;

std::vector<int16_t> Speechlike() {
  std::vector<int16_t> samples(8000);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / 8000.0;
    samples[i] = static_cast<int16_t>(4000 * std::sin(2 * std::numbers::pi * 300 * t) +
                                      2000 * std::sin(2 * std::numbers::pi * 1100 * t) *
                                          std::sin(2 * std::numbers::pi * 3 * t));
  }
  return samples;
}

// One second of audio encoded and decoded with the codec of the payload type.
void BM_CodecSecond(benchmark::State& state) {
  const int payload_type = static_cast<int>(state.range(0));
  auto encoder = platform::voice::MakeEncoder(payload_type);
  auto decoder = platform::voice::MakeDecoder(payload_type);
  const std::vector<int16_t> input = Speechlike();
  uint8_t payload[kPacketSamples];
  int16_t output[kPacketSamples];
  for (auto _ : state) {
    for (int p = 0; p < kPacketsPerSecond; ++p) {
      const size_t size = encoder->Encode(input.data() + p * kPacketSamples, kPacketSamples, payload, sizeof(payload));
      benchmark::DoNotOptimize(decoder->Decode(payload, size, output, kPacketSamples));
    }
  }
  state.SetLabel(payload_type == 0 ? "PCMU" : payload_type == 8 ? "PCMA" : "G729");
}
BENCHMARK(BM_CodecSecond)->Arg(0)->Arg(8)->Arg(18)->Unit(benchmark::kMicrosecond);

// One second of microphone through the echo canceller, noise reduction and gain
// control, with the far end's second as reference.
void BM_ProcessorSecond(benchmark::State& state) {
  platform::voice::VoiceProcessor processor;
  processor.SetEcho(true, 1);
  processor.SetNoiseReduction(true, 1);
  processor.SetGainControl(true);
  const std::vector<int16_t> far = Speechlike();
  std::vector<int16_t> near(far.size());
  for (size_t i = 40; i < near.size(); ++i) near[i] = static_cast<int16_t>(far[i - 40] / 2);
  std::vector<int16_t> frame(kPacketSamples);
  for (auto _ : state) {
    for (int p = 0; p < kPacketsPerSecond; ++p) {
      processor.OnPlayed(far.data() + p * kPacketSamples, kPacketSamples);
      frame.assign(near.begin() + p * kPacketSamples, near.begin() + (p + 1) * kPacketSamples);
      processor.Process(frame.data(), frame.size());
    }
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_ProcessorSecond)->Unit(benchmark::kMicrosecond);

// One second of one call's audio work on one end: the microphone processed and
// encoded, the far end's packets decoded and played as reference.
void BM_CallSecond(benchmark::State& state) {
  const int payload_type = static_cast<int>(state.range(0));
  platform::voice::VoiceProcessor processor;
  processor.SetEcho(true, 1);
  processor.SetNoiseReduction(true, 1);
  processor.SetGainControl(true);
  auto encoder = platform::voice::MakeEncoder(payload_type);
  auto far_encoder = platform::voice::MakeEncoder(payload_type);
  auto decoder = platform::voice::MakeDecoder(payload_type);
  const std::vector<int16_t> audio = Speechlike();
  std::vector<std::vector<uint8_t>> far_packets;
  for (int p = 0; p < kPacketsPerSecond; ++p) {
    uint8_t payload[kPacketSamples];
    const size_t size = far_encoder->Encode(audio.data() + p * kPacketSamples, kPacketSamples, payload, sizeof(payload));
    far_packets.emplace_back(payload, payload + size);
  }
  std::vector<int16_t> frame(kPacketSamples);
  int16_t played[kPacketSamples];
  uint8_t payload[kPacketSamples];
  for (auto _ : state) {
    for (int p = 0; p < kPacketsPerSecond; ++p) {
      decoder->Decode(far_packets[static_cast<size_t>(p)].data(), far_packets[static_cast<size_t>(p)].size(), played,
                      kPacketSamples);
      processor.OnPlayed(played, kPacketSamples);
      frame.assign(audio.begin() + p * kPacketSamples, audio.begin() + (p + 1) * kPacketSamples);
      processor.Process(frame.data(), frame.size());
      benchmark::DoNotOptimize(encoder->Encode(frame.data(), frame.size(), payload, sizeof(payload)));
    }
  }
  state.SetLabel(payload_type == 0 ? "PCMU" : payload_type == 8 ? "PCMA" : "G729");
}
BENCHMARK(BM_CallSecond)->Arg(0)->Arg(8)->Arg(18)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
