// speexdsp echo canceller (128 ms tail) and preprocessor (noise, gain, residual
// echo) over 10 ms frames.
#include "platform/voice/voice_processor.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <cstring>

namespace platform::voice {
namespace {

// Cleans microphone samples in place, 80 at a time: first the speexdsp echo canceller, then its
// preprocessor. OnPlayed queues the far end's samples in played_, and Process takes one queued
// sample per microphone sample as the echo reference, so both sides must advance at the same rate
// for the two to line up. The setters store their values and send the whole set again through
// ApplySettings. One mutex guards the speex states, the queue and the settings.
constexpr int kTailSamples = 1024;         // 128 ms of echo path
constexpr size_t kMaxPlayedSamples = 8000;  // a second of reference at most

int EchoSuppressDb(int type) {
  switch (type) {
    case 2:
      return -60;  // high
    case 3:
      return -20;  // weak
    default:
      return -40;  // normal
  }
}

int NoiseSuppressDb(int policy) {
  switch (policy) {
    case 0:
      return -10;
    case 2:
      return -30;
    default:
      return -20;
  }
}

}  // namespace

VoiceProcessor::VoiceProcessor() {
  echo_ = speex_echo_state_init(kFrameSamples, kTailSamples);
  int rate = kSampleRate;
  speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  preprocess_ = speex_preprocess_state_init(kFrameSamples, kSampleRate);
  // ApplySettings requires the mutex, so it is taken even here.
  std::lock_guard<std::mutex> lock(mutex_);
  ApplySettings();
}

VoiceProcessor::~VoiceProcessor() {
  // The preprocessor may still point at echo_, so it is destroyed before the canceller.
  speex_preprocess_state_destroy(preprocess_);
  speex_echo_state_destroy(echo_);
}

void VoiceProcessor::ApplySettings() {
  int denoise = noise_on_ ? 1 : 0;
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
  int noise_db = NoiseSuppressDb(noise_policy_);
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noise_db);
  int agc = gain_on_ ? 1 : 0;
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC, &agc);
  float level = 8000.0f;
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level);
  // The preprocessor borrows the canceller's state to estimate residual echo; null detaches it
  // while echo cancelling is off.
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_on_ ? echo_ : nullptr);
  int echo_db = EchoSuppressDb(echo_type_);
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &echo_db);
  // While the near end speaks, suppression is 25 dB milder: -60 gives -35 and -40 gives -15. For
  // -20 the sum would be +5, a gain, so -5 is used.
  int echo_active_db = echo_db + 25 < 0 ? echo_db + 25 : -5;
  speex_preprocess_ctl(preprocess_, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &echo_active_db);
}

void VoiceProcessor::SetEcho(bool on, int type) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only switching from off to on forgets the learned echo path; a change of type while on keeps
  // it.
  if (on && !echo_on_) speex_echo_state_reset(echo_);
  echo_on_ = on;
  echo_type_ = type;
  ApplySettings();
}

void VoiceProcessor::SetNoiseReduction(bool on, int policy) {
  std::lock_guard<std::mutex> lock(mutex_);
  noise_on_ = on;
  noise_policy_ = policy;
  ApplySettings();
}

void VoiceProcessor::SetGainControl(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  gain_on_ = on;
  ApplySettings();
}

void VoiceProcessor::OnPlayed(const int16_t* samples, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!echo_on_) return;
  // The oldest samples go first when the queue is over its cap: 7900 queued plus 160 new drops 60.
  played_.insert(played_.end(), samples, samples + count);
  while (played_.size() > kMaxPlayedSamples) played_.pop_front();
}

void VoiceProcessor::Process(int16_t* samples, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!echo_on_ && !noise_on_ && !gain_on_) return;
  int16_t reference[kFrameSamples];
  int16_t cleaned[kFrameSamples];
  for (size_t offset = 0; offset + kFrameSamples <= count; offset += kFrameSamples) {
    int16_t* frame = samples + offset;
    if (echo_on_) {
      for (int i = 0; i < kFrameSamples; ++i) {
        if (played_.empty()) {
          // With nothing played the reference is silence, so the canceller still gets a full
          // frame.
          reference[i] = 0;
        } else {
          reference[i] = played_.front();
          played_.pop_front();
        }
      }
      speex_echo_cancellation(echo_, frame, reference, cleaned);
      // The preprocessor works in place, so the cancelled frame must be back in the caller's
      // buffer before it runs.
      std::memcpy(frame, cleaned, sizeof(cleaned));
    }
    speex_preprocess_run(preprocess_, frame);
  }
}

void VoiceProcessor::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  speex_echo_state_reset(echo_);
  played_.clear();
}

}  // namespace platform::voice
