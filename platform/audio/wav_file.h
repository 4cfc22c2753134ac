// WAV files of PCM samples: a bounded reader and a writer that completes the sizes
// when it closes. The RIFF fields are read and written byte by byte, little-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace platform::audio {

struct WavData {
  int sample_rate = 0;
  int channels = 0;
  int bits_per_sample = 0;
  std::vector<uint8_t> samples;  // the data chunk, as stored
};

// Parses a RIFF WAVE image: walks the chunks, needs a PCM "fmt " chunk (format 1,
// 8 or 16 bits, 1 or 2 channels) before "data". A data chunk longer than what
// arrived is cut to what arrived. nullopt for anything else.
std::optional<WavData> ParseWav(const uint8_t* bytes, size_t size);
// Reads and parses a file (host path); nullopt when it cannot be read or parsed.
std::optional<WavData> ReadWavFile(const std::string& path);

// Mono 16-bit samples of a parsed file (the first channel of a stereo one; 8-bit
// samples widened). Empty for other formats.
std::vector<int16_t> WavToMono16(const WavData& wav);

// Writes a PCM WAV file whose header is whole after every Write: a reader finds
// the right sizes whenever the sound stops, also when Close never runs (a device
// left open at exit, a killed process). Not thread-safe; one owner.
class WavWriter {
 public:
  enum class IfExists { kReplace, kFail };

  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file with a header of no samples. False when the file cannot be
  // created, or when it exists and `if_exists` is kFail (the file is kept).
  bool Open(const std::string& path, int sample_rate, int channels, int bits_per_sample,
            IfExists if_exists = IfExists::kReplace);
  // Appends sample bytes as they are and rewrites the header's sizes. False on a
  // write error or when not open.
  bool Write(const uint8_t* data, size_t size);
  // Pads an odd data chunk, completes the header and closes; safe to call twice.
  void Close();
  bool is_open() const { return file_ != nullptr; }

 private:
  // Writes both RIFF sizes for data_bytes_ (and `pad` bytes after the data) and
  // returns to the end. False on error.
  bool WriteSizes(uint32_t pad);

  std::FILE* file_ = nullptr;
  uint32_t data_bytes_ = 0;
};

// A WAV image in memory of mono 16-bit samples, as a file would hold it.
std::vector<uint8_t> WavImage(int sample_rate, const std::vector<int16_t>& samples);

// Writes mono 16-bit samples to a WAV file in one go. False on failure.
bool WriteWavFile(const std::string& path, int sample_rate, const std::vector<int16_t>& samples);

}  // namespace platform::audio
