// WAV reading and writing, field by field at the RIFF offsets.
#include "platform/audio/wav_file.h"

#include <cstring>

namespace platform::audio {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of 0x80 or
// more would be shifted into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
// Stores just the low 16 bits of v, which lets Put32 pass its whole value for the low half.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// 12 bytes of RIFF and WAVE tags, 24 of "fmt " chunk (8 + 16) and the 8 that open the "data"
// chunk; samples start right after.
constexpr size_t kHeaderSize = 44;

void BuildHeader(uint8_t* h, int rate, int channels, int bits, uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36, plus the samples.
  Put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, static_cast<uint32_t>(channels));
  Put32(h + 24, static_cast<uint32_t>(rate));
  // Bytes per sample frame: 2 channels of 16 bits give 4, so at 44100 Hz the byte rate below is
  // 176400.
  const uint32_t align = static_cast<uint32_t>(channels * bits / 8);
  Put32(h + 28, static_cast<uint32_t>(rate) * align);
  Put16(h + 32, align);
  Put16(h + 34, static_cast<uint32_t>(bits));
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

}  // namespace

std::optional<WavData> ParseWav(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 ||
      std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  WavData wav;
  bool have_format = false;
  size_t pos = 12;
  // The subtraction cannot wrap: size is at least 12 on entry, and the check before each advance
  // keeps pos within size.
  while (size - pos >= 8) {
    const uint8_t* chunk = bytes + pos;
    const uint32_t length = Le32(chunk + 4);
    const size_t body = pos + 8;
    const size_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // Both the declared length and the bytes present must cover the 16 body bytes, as the fields
      // below are read up to chunk + 23.
      if (length < 16 || available < 16) return std::nullopt;
      const uint16_t tag = Le16(chunk + 8);
      wav.channels = Le16(chunk + 10);
      wav.sample_rate = static_cast<int>(Le32(chunk + 12));
      wav.bits_per_sample = Le16(chunk + 22);
      // A rate above the int range turns negative in the cast and is refused here too.
      if (tag != 1 || (wav.channels != 1 && wav.channels != 2) ||
          (wav.bits_per_sample != 8 && wav.bits_per_sample != 16) || wav.sample_rate <= 0) {
        return std::nullopt;
      }
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return std::nullopt;
      const size_t take = length < available ? length : available;
      wav.samples.assign(bytes + body, bytes + body + take);
      return wav;
    }
    // Chunks are padded to even lengths.
    const size_t advance = 8 + static_cast<size_t>(length) + (length & 1u);
    // A chunk of 5 bytes advances 8 + 5 + 1 = 14. One that claims more than remains ends the walk,
    // as no later chunk can be found.
    if (advance > size - pos) break;
    pos += advance;
  }
  return std::nullopt;
}

std::optional<WavData> ReadWavFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  std::fclose(file);
  return ParseWav(bytes.data(), bytes.size());
}

std::vector<int16_t> WavToMono16(const WavData& wav) {
  std::vector<int16_t> out;
  const size_t frame = static_cast<size_t>(wav.channels * wav.bits_per_sample / 8);
  // A default WavData has no channels or bits; leaving here avoids dividing by zero.
  if (frame == 0) return out;
  // Rounds down, so a cut last frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
  const size_t frames = wav.samples.size() / frame;
  out.reserve(frames);
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t* p = wav.samples.data() + i * frame;
    if (wav.bits_per_sample == 16) {
      out.push_back(static_cast<int16_t>(Le16(p)));
    } else {
      // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      out.push_back(static_cast<int16_t>((static_cast<int>(p[0]) - 128) * 256));
    }
  }
  return out;
}

WavWriter::~WavWriter() { Close(); }

bool WavWriter::Open(const std::string& path, int sample_rate, int channels, int bits_per_sample,
                     IfExists if_exists) {
  // Finishes any file still open while data_bytes_ still counts its samples.
  Close();
  // "x": the file is created here or not at all, so an earlier recording is kept.
  file_ = std::fopen(path.c_str(), if_exists == IfExists::kFail ? "w+bx" : "w+b");
  if (file_ == nullptr) return false;
  uint8_t header[kHeaderSize];
  BuildHeader(header, sample_rate, channels, bits_per_sample, 0);
  data_bytes_ = 0;
  if (std::fwrite(header, 1, kHeaderSize, file_) != kHeaderSize || std::fflush(file_) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool WavWriter::Write(const uint8_t* data, size_t size) {
  if (file_ == nullptr) return false;
  if (size == 0) return true;
  if (std::fwrite(data, 1, size, file_) != size) return false;
  data_bytes_ += static_cast<uint32_t>(size);
  // No pad yet, even after an odd count, since the next Write may continue the data.
  return WriteSizes(0);
}

bool WavWriter::WriteSizes(uint32_t pad) {
  uint8_t riff_size[4];
  uint8_t data_size[4];
  // The pad counts in the RIFF size but not in the data size: 3 sample bytes and 1 pad give 40 and
  // 3.
  Put32(riff_size, 36 + data_bytes_ + pad);
  Put32(data_size, data_bytes_);
  const bool ok = std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(riff_size, 1, 4, file_) == 4 &&
                  std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(data_size, 1, 4, file_) == 4;
  // Tried even when a size failed to write, since the next Write and the pad byte in Close go
  // wherever the position stands.
  const bool at_end = std::fseek(file_, 0, SEEK_END) == 0;
  return ok && at_end && std::fflush(file_) == 0;
}

void WavWriter::Close() {
  if (file_ == nullptr) return;
  // A data chunk of odd length is padded to an even one, as RIFF asks.
  const uint32_t pad = data_bytes_ & 1u;
  if (pad != 0) std::fputc(0, file_);
  WriteSizes(pad);
  std::fclose(file_);
  file_ = nullptr;
}

std::vector<uint8_t> WavImage(int sample_rate, const std::vector<int16_t>& samples) {
  // Two bytes per sample keep the data even, so no pad is needed.
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> image(kHeaderSize + data_bytes);
  BuildHeader(image.data(), sample_rate, 1, 16, data_bytes);
  for (size_t i = 0; i < samples.size(); ++i) {
    Put16(image.data() + kHeaderSize + 2 * i, static_cast<uint16_t>(samples[i]));
  }
  return image;
}

bool WriteWavFile(const std::string& path, int sample_rate, const std::vector<int16_t>& samples) {
  WavWriter writer;
  if (!writer.Open(path, sample_rate, 1, 16)) return false;
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) Put16(bytes.data() + 2 * i, static_cast<uint16_t>(samples[i]));
  // With no samples this succeeds and the file holds the header alone.
  const bool ok = writer.Write(bytes.data(), bytes.size());
  writer.Close();
  return ok;
}

}  // namespace platform::audio
