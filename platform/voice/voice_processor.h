// Microphone processing of the voice engine through speexdsp: echo canceller fed
// with what the playout played, noise reduction and automatic gain control.
// Settings, OnPlayed and Process may come from different threads; the processor
// keeps its own lock (innermost in the engine's lock order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace platform::voice {

class VoiceProcessor {
 public:
  static constexpr int kFrameSamples = 80;  // 10 ms at 8 kHz
  static constexpr int kSampleRate = 8000;

  VoiceProcessor();
  ~VoiceProcessor();
  VoiceProcessor(const VoiceProcessor&) = delete;
  VoiceProcessor& operator=(const VoiceProcessor&) = delete;

  // Echo type 1 normal, 2 high, 3 weak suppression of the residual echo (0 reads
  // as not chosen and works as normal). Noise policy 0 low, 1 normal, 2 high.
  void SetEcho(bool on, int type);
  void SetNoiseReduction(bool on, int policy);
  void SetGainControl(bool on);

  // The far end's samples as they are played (any length).
  void OnPlayed(const int16_t* samples, size_t count);
  // Processes `count` microphone samples in place (whole 10 ms frames; a tail
  // shorter than a frame passes unchanged).
  void Process(int16_t* samples, size_t count);
  // Forgets the echo path and the played samples (a new call).
  void Reset();

 private:
  void ApplySettings();  // REQUIRES: mutex_

  std::mutex mutex_;
  SpeexEchoState_* echo_ = nullptr;
  SpeexPreprocessState_* preprocess_ = nullptr;
  std::deque<int16_t> played_;
  bool echo_on_ = false;
  int echo_type_ = 0;
  bool noise_on_ = false;
  int noise_policy_ = 0;
  bool gain_on_ = false;
};

}  // namespace platform::voice
