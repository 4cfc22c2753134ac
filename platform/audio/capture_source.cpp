// Paced generators and files, and SDL2 capture handed over from SDL's callback
// thread through a guarded sample queue.
#include "platform/audio/capture_source.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <numbers>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/wav_file.h"

namespace platform::audio {
namespace {

using Clock = std::chrono::steady_clock;

// Frames produced on the real clock; Stop wakes the wait.
class PacedSource : public CaptureSource {
 public:
  explicit PacedSource(int sample_rate) : sample_rate_(sample_rate) {}

  // The deadline moves on by one frame length per call, 160 samples at 8000 Hz making 20 ms, and
  // not from the time of waking, so small delays in the reader don't add up to drift.
  bool ReadFrame(int16_t* samples, size_t count) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto now = Clock::now();
    // A reader up to 200 ms late catches up, because waits on deadlines already past return at
    // once. Beyond that, or on the first call, the pace restarts from now instead of releasing a
    // burst of frames.
    if (!started_ || deadline_ < now - std::chrono::milliseconds(200)) {
      deadline_ = now;
      started_ = true;
    }
    deadline_ += std::chrono::nanoseconds(static_cast<int64_t>(count) * 1000000000 / sample_rate_);
    cv_.wait_until(lock, deadline_, [this] { return stopped_; });
    if (stopped_) return false;
    // Fill runs unlocked so that Stop from another thread isn't held up by it.
    lock.unlock();
    Fill(samples, count);
    return true;
  }

  // Leaves deadline_ alone, since the caller keeps the time here; only the stop flag is shared
  // with ReadFrame.
  bool TakeFrame(int16_t* samples, size_t count) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return false;
    }
    Fill(samples, count);
    return true;
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    cv_.notify_all();
  }

 protected:
  // Called without mutex_ and only from the reading thread, so a subclass can keep its position or
  // phase unguarded, but must not touch it from elsewhere.
  virtual void Fill(int16_t* samples, size_t count) = 0;
  const int sample_rate_;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  Clock::time_point deadline_{};
  bool started_ = false;
  bool stopped_ = false;
};

class SilenceSource : public PacedSource {
 public:
  using PacedSource::PacedSource;
  const char* Name() const override { return "silence"; }

 protected:
  void Fill(int16_t* samples, size_t count) override { std::memset(samples, 0, count * sizeof(int16_t)); }
};

class ToneSource : public PacedSource {
 public:
  // For example, 1000 Hz at 8000 samples per second gives a step of pi/4, so a period spans 8
  // samples.
  ToneSource(int sample_rate, double hz, double amplitude)
      : PacedSource(sample_rate), amplitude_(amplitude), step_(2.0 * std::numbers::pi * hz / sample_rate) {}
  const char* Name() const override { return "tone"; }

 protected:
  // The frame's first sample from the phase, the rest by turning a phasor one
  // step per sample: two sines a frame instead of one a sample.
  void Fill(int16_t* samples, size_t count) override {
    double sine = std::sin(phase_);
    double cosine = std::cos(phase_);
    for (size_t i = 0; i < count; ++i) {
      const double value = amplitude_ * sine;
      // The cast truncates towards zero, so half a unit is added away from zero first: 2.7 becomes
      // 3.2 and then 3, -2.7 becomes -3.2 and then -3. The amplitude has to stay within the
      // int16_t range.
      samples[i] = static_cast<int16_t>(value < 0 ? value - 0.5 : value + 0.5);
      // The new sine waits in a temporary because the cosine update below still needs the old one.
      const double next_sine = sine * step_cos_ + cosine * step_sin_;
      cosine = cosine * step_cos_ - sine * step_sin_;
      sine = next_sine;
    }
    // Carrying the phase over joins frames without a click. Starting each frame from it also
    // discards the rounding error the phasor gathered, and the fmod keeps it small however long
    // the tone runs.
    phase_ = std::fmod(phase_ + step_ * static_cast<double>(count), 2.0 * std::numbers::pi);
  }

 private:
  const double amplitude_;
  const double step_;  // radians per sample
  const double step_sin_ = std::sin(step_);
  const double step_cos_ = std::cos(step_);
  double phase_ = 0.0;
};

class FileSource : public PacedSource {
 public:
  FileSource(int sample_rate, std::vector<int16_t> samples, bool loop)
      : PacedSource(sample_rate), samples_(std::move(samples)), loop_(loop) {}
  const char* Name() const override { return "file"; }

 protected:
  void Fill(int16_t* samples, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      // With no samples at all the wrap changes nothing and the next line still yields silence, so
      // an empty looping file is never read out of bounds.
      if (position_ >= samples_.size() && loop_) position_ = 0;
      samples[i] = position_ < samples_.size() ? samples_[position_++] : 0;
    }
  }

 private:
  const std::vector<int16_t> samples_;
  const bool loop_;
  size_t position_ = 0;
};

class SdlCapture : public CaptureSource {
 public:
  SdlCapture() = default;
  // device_ is nonzero only after a successful Open, so the release here matches exactly one
  // acquire. mutex_ must not be held during the close: the callback being joined takes it.
  ~SdlCapture() override {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);  // joins SDL's callback thread
      ReleaseSdlAudio();
    }
  }

  bool Open(int sample_rate) {
    if (SdlDeviceMissing(true) || !AcquireSdlAudio()) return false;
    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(sample_rate / 50);
    want.callback = &SdlCapture::OnAudio;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The final 0 allows no format changes, so SDL converts whatever the hardware delivers and
    // OnAudio can count on mono 16-bit samples at the requested rate.
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device_ == 0) {
      ReleaseSdlAudio();
      MarkSdlDeviceMissing(true);
      return false;
    }
    // SDL opens devices paused; callbacks begin only after this call.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  bool ReadFrame(int16_t* samples, size_t count) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for a whole frame, never a partial one. OnAudio caps the queue at 4000 samples, so
    // count must not exceed that.
    cv_.wait(lock, [&] { return stopped_ || queue_.size() >= count; });
    if (stopped_) return false;
    for (size_t i = 0; i < count; ++i) {
      samples[i] = queue_.front();
      queue_.pop_front();
    }
    return true;
  }

  bool TakeFrame(int16_t* samples, size_t count) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return false;
    const size_t have = std::min(count, queue_.size());
    // With 100 samples queued and 160 wanted, 60 zeros come first and the captured samples end the
    // frame.
    std::fill(samples, samples + (count - have), int16_t{0});
    for (size_t i = count - have; i < count; ++i) {
      samples[i] = queue_.front();
      queue_.pop_front();
    }
    return true;
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    cv_.notify_all();
  }

  const char* Name() const override { return "sdl"; }

 private:
  static void OnAudio(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<SdlCapture*>(userdata);
    std::lock_guard<std::mutex> lock(self->mutex_);
    // The bound skips an odd trailing byte rather than reading past the buffer.
    for (int i = 0; i + 1 < length; i += 2) {
      int16_t sample;
      std::memcpy(&sample, stream + i, sizeof(sample));  // native order, as asked
      self->queue_.push_back(sample);
    }
    // Keep at most half a second; a reader that fell behind loses the oldest.
    while (self->queue_.size() > 4000) self->queue_.pop_front();
    self->cv_.notify_all();
  }

  SDL_AudioDeviceID device_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<int16_t> queue_;
  bool stopped_ = false;
};

std::unique_ptr<CaptureSource> OpenFile(const CaptureOptions& options) {
  auto wav = ReadWavFile(options.path);
  // Nothing here resamples, so a file at another rate is refused instead of being played at the
  // wrong speed.
  if (!wav || wav->sample_rate != options.sample_rate || wav->bits_per_sample != 16) return nullptr;
  return std::make_unique<FileSource>(options.sample_rate, WavToMono16(*wav), options.loop);
}

}  // namespace

// kDefault is resolved to a concrete kind and passed back through this function, so the recursion
// goes one level deep.
std::unique_ptr<CaptureSource> OpenCapture(const CaptureOptions& options) {
  // Checked before any source is built: the pacing divides by the rate, and a fiftieth of it must
  // fit SDL's 16-bit buffer size (960 at 48000 Hz).
  if (options.sample_rate < 8000 || options.sample_rate > 48000) return nullptr;
  switch (options.kind) {
    case CaptureOptions::Kind::kSilence:
      return std::make_unique<SilenceSource>(options.sample_rate);
    case CaptureOptions::Kind::kTone:
      return std::make_unique<ToneSource>(options.sample_rate, options.tone_hz, options.tone_amplitude);
    case CaptureOptions::Kind::kWavFile:
      return OpenFile(options);
    case CaptureOptions::Kind::kSdl: {
      auto sdl = std::make_unique<SdlCapture>();
      if (!sdl->Open(options.sample_rate)) return nullptr;
      return sdl;
    }
    case CaptureOptions::Kind::kDefault:
      break;
  }
  CaptureOptions chosen = options;
  const char* mic = std::getenv(kMicrophoneVariable);
  if (mic != nullptr && *mic != '\0') {
    if (std::strcmp(mic, "silence") == 0) {
      chosen.kind = CaptureOptions::Kind::kSilence;
    } else if (std::strncmp(mic, "tone:", 5) == 0) {
      chosen.kind = CaptureOptions::Kind::kTone;
      // "tone:440" gives 440 Hz. Text that isn't a number reads as 0 Hz, which produces silence.
      chosen.tone_hz = std::atof(mic + 5);
    } else {
      chosen.kind = CaptureOptions::Kind::kWavFile;
      chosen.path = mic;
      chosen.loop = true;
    }
    // The result is returned as it is: a microphone file that fails to open yields null and
    // doesn't fall back to SDL or silence.
    return OpenCapture(chosen);
  }
  if (RequestedBackend() == Backend::kSdl) {
    chosen.kind = CaptureOptions::Kind::kSdl;
    if (auto sdl = OpenCapture(chosen)) return sdl;
  }
  chosen.kind = CaptureOptions::Kind::kSilence;
  return OpenCapture(chosen);
}

}  // namespace platform::audio
