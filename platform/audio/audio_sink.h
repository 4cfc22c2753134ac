// Where a wave-out device's samples go: the paced null sink (optionally into a WAV
// file) or an SDL2 output device. Used by the device thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::audio {

struct PcmFormat {
  int sample_rate = 8000;
  int channels = 1;
  int bits_per_sample = 16;

  size_t BytesPerSecond() const {
    return static_cast<size_t>(sample_rate * channels * bits_per_sample / 8);
  }
  // Bytes of one 20 ms chunk, whole sample frames.
  size_t ChunkBytes() const {
    const size_t frame = static_cast<size_t>(channels * bits_per_sample / 8);
    return static_cast<size_t>(sample_rate) / 50 * frame;
  }
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Plays one chunk and returns how long the caller waits before the next one, so
  // that output is paced at the device's rate. Called from one thread.
  virtual std::chrono::nanoseconds Play(const uint8_t* data, size_t size) = 0;
  // How long what was played and not yet heard still takes (0 for a sink that
  // paces fully in Play). Called from the thread that plays.
  virtual std::chrono::nanoseconds Unheard() { return std::chrono::nanoseconds(0); }
  // Drops what is queued and not yet heard (reset, pause). Any thread.
  virtual void Flush() {}
  // Lets the output go while nothing plays (an SDL device stops its thread); the
  // next Play takes it again. Called from the thread that plays.
  virtual void Release() {}
  // Starts recording into a WAV file; only the null sink can.
  virtual bool RecordTo(const std::string& path) {
    (void)path;
    return false;
  }
  virtual const char* Name() const = 0;
};

// Opens the backend that the environment asks for; the null sink when SDL is asked
// for but no device opens. Never null. With SOFTPHONE_AUDIO_RECORD_DIR set, the
// null sink records into "<dir>/waveout-<date>-<time>-<pid>-<device_id>.wav" (the
// process's start and id; "-<n>" added rather than replace a file).
std::unique_ptr<AudioSink> OpenAudioSink(const PcmFormat& format, uint32_t device_id);

}  // namespace platform::audio
