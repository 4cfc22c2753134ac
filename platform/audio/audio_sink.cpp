// The null sink (real-clock pacing, optional WAV recording) and the SDL2 sink
// (queued audio, paced by how much SDL still holds).
#include "platform/audio/audio_sink.h"

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/audio/audio_backend.h"
#include "platform/audio/wav_file.h"

namespace platform::audio {
namespace {

using Clock = std::chrono::steady_clock;

// The process's start time and id ("20261217-204512-4711"), the same for every
// recording of one run, so that names differ between runs.
const std::string& RunStamp() {
  static const std::string stamp = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return std::string(text) + "-" + std::to_string(::getpid());
  }();
  return stamp;
}

std::chrono::nanoseconds DurationOf(const PcmFormat& format, size_t bytes) {
  const size_t rate = format.BytesPerSecond();
  if (rate == 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<int64_t>(bytes) * 1000000000 / static_cast<int64_t>(rate));
}

class NullSink : public AudioSink {
 public:
  explicit NullSink(const PcmFormat& format) : format_(format) {}

  std::chrono::nanoseconds Play(const uint8_t* data, size_t size) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (writer_.is_open()) writer_.Write(data, size);
    }
    const auto now = Clock::now();
    // After a pause or a gap the pace starts again from now rather than catching up.
    if (deadline_ < now - std::chrono::milliseconds(100)) deadline_ = now;
    deadline_ += DurationOf(format_, size);
    return deadline_ > now ? deadline_ - now : std::chrono::nanoseconds(0);
  }

  void Flush() override {}

  bool RecordTo(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.Open(path, format_.sample_rate, format_.channels, format_.bits_per_sample);
  }

  // Records into a new file of `dir` (made when missing) named after this run and
  // the device; an existing file is never replaced.
  bool RecordToNewFile(const std::string& dir, uint32_t device_id) {
    const std::string stem = dir + "/waveout-" + RunStamp() + "-" + std::to_string(device_id);
    std::error_code ignored;  // a folder that cannot be made fails the open below
    std::filesystem::create_directories(dir, ignored);
    std::lock_guard<std::mutex> lock(mutex_);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path = stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".wav";
      if (writer_.Open(path, format_.sample_rate, format_.channels, format_.bits_per_sample,
                       WavWriter::IfExists::kFail)) {
        return true;
      }
    }
    return false;
  }

  const char* Name() const override { return "null"; }

 private:
  PcmFormat format_;
  Clock::time_point deadline_{};
  std::mutex mutex_;  // guards writer_ (RecordTo comes from other threads)
  WavWriter writer_;
};

// Opens and starts an SDL output device for the format; 0 when none opens.
SDL_AudioDeviceID OpenSdlDevice(const PcmFormat& format) {
  SDL_AudioSpec want{};
  want.freq = format.sample_rate;
  want.format = format.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = static_cast<Uint16>(format.sample_rate / 50);
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device != 0) SDL_PauseAudioDevice(device, 0);
  return device;
}

// SDL's queued output. SDL's own thread feeds the device silence while the queue
// is empty, so an idle sink lets its device go (Release) and opens it again on
// the next Play. Lock: mutex_ guards device_ (Flush comes from other threads).
class SdlSink : public AudioSink {
 public:
  SdlSink(const PcmFormat& format, SDL_AudioDeviceID device) : format_(format), device_(device) {}
  ~SdlSink() override {
    std::lock_guard<std::mutex> lock(mutex_);
    CloseDevice();
    ReleaseSdlAudio();
  }

  std::chrono::nanoseconds Play(const uint8_t* data, size_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_ == 0) device_ = OpenSdlDevice(format_);
    if (device_ == 0) return DurationOf(format_, size);  // the output went away: paced silence
    SDL_QueueAudio(device_, data, static_cast<Uint32>(size));
    const size_t queued = SDL_GetQueuedAudioSize(device_);
    const size_t keep = 3 * format_.ChunkBytes();
    return queued > keep ? DurationOf(format_, queued - keep) : std::chrono::nanoseconds(0);
  }

  std::chrono::nanoseconds Unheard() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_ == 0) return std::chrono::nanoseconds(0);
    // The device's own buffer, taken from the queue last, is heard after the queue.
    return DurationOf(format_, SDL_GetQueuedAudioSize(device_) + format_.ChunkBytes());
  }

  void Flush() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_ != 0) SDL_ClearQueuedAudio(device_);
  }

  // After idle seconds everything queued has long been heard: no wait.
  void Release() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  const char* Name() const override { return "sdl"; }

 private:
  // What is still queued plays out before the device closes, as the handset's
  // driver plays a buffer it has reported done (a reset has flushed the queue).
  // REQUIRES: mutex_.
  void CloseDevice() {
    if (device_ == 0) return;
    const auto deadline = Clock::now() + DurationOf(format_, SDL_GetQueuedAudioSize(device_)) +
                          std::chrono::milliseconds(200);
    while (SDL_GetQueuedAudioSize(device_) > 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The device's own buffer, taken from the queue last, plays too.
    std::this_thread::sleep_for(4 * DurationOf(format_, format_.ChunkBytes()));
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  PcmFormat format_;
  std::mutex mutex_;
  SDL_AudioDeviceID device_;
};

std::unique_ptr<AudioSink> OpenSdlSink(const PcmFormat& format) {
  if (SdlDeviceMissing(false) || !AcquireSdlAudio()) return nullptr;
  const SDL_AudioDeviceID device = OpenSdlDevice(format);
  if (device == 0) {
    ReleaseSdlAudio();
    MarkSdlDeviceMissing(false);
    return nullptr;
  }
  return std::make_unique<SdlSink>(format, device);
}

}  // namespace

std::unique_ptr<AudioSink> OpenAudioSink(const PcmFormat& format, uint32_t device_id) {
  if (RequestedBackend() == Backend::kSdl) {
    if (auto sink = OpenSdlSink(format)) return sink;
  }
  auto sink = std::make_unique<NullSink>(format);
  if (const char* dir = std::getenv(kRecordDirVariable); dir != nullptr && *dir != '\0') {
    sink->RecordToNewFile(dir, device_id);
  }
  return sink;
}

}  // namespace platform::audio
