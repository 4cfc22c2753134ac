// The microphone of the voice engine: mono 16-bit frames from SDL2 capture where a
// device exists, or, headless, from a WAV file, a tone generator or silence paced
// at the frame rate by the real clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::audio {

class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  // Blocks until the next frame is due and fills `count` samples. False once Stop
  // has been called (the frame is then not filled). One reading thread.
  virtual bool ReadFrame(int16_t* samples, size_t count) = 0;
  // Fills `count` samples with what is due now, without waiting, for a reader
  // that keeps its own frame clock: a generator or file gives its next samples;
  // SDL capture gives what it has captured, led by silence where it has less.
  // False once Stop has been called. One reading thread.
  virtual bool TakeFrame(int16_t* samples, size_t count) = 0;
  // Wakes a blocked ReadFrame; every later read returns false. Any thread.
  virtual void Stop() = 0;
  virtual const char* Name() const = 0;
};

struct CaptureOptions {
  enum class Kind {
    kDefault,  // SOFTPHONE_MIC: "silence", "tone:<hz>", or a WAV file path; unset:
               // SDL capture when SOFTPHONE_AUDIO selects sdl and a device opens,
               // else silence
    kSilence,
    kTone,
    kWavFile,
    kSdl,
  };
  Kind kind = Kind::kDefault;
  int sample_rate = 8000;
  double tone_hz = 1000.0;
  double tone_amplitude = 8000.0;  // peak, in sample units
  std::string path;                // kWavFile: a WAV file of sample_rate Hz, 16-bit
  bool loop = false;               // kWavFile: start again at the end, else silence
};

// Opens the source; null when the file cannot be read or is not 16-bit PCM at the
// requested rate, or when SDL capture is asked for and no device opens.
std::unique_ptr<CaptureSource> OpenCapture(const CaptureOptions& options);

}  // namespace platform::audio
