// WAV parsing bounded by what arrived, and a round trip through the writer.
#include "platform/audio/wav_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Builds a 44-byte WAV header in memory from chosen fields, so that tests can hand the parser
// headers no writer would make. They append data, cut the bytes short or spoil a field, then check
// whether ParseWav accepts the result. The last test also goes through a real file to compare
// writer and reader.
std::vector<uint8_t> Header(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t data) {
  std::vector<uint8_t> h = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
  auto put16 = [&](uint32_t v) { h.push_back(v & 0xFF); h.push_back((v >> 8) & 0xFF); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  put16(tag); put16(channels); put32(rate); put32(rate * channels * bits / 8);
  put16(channels * bits / 8); put16(bits);
  h.insert(h.end(), {'d', 'a', 't', 'a'});
  put32(data);
  return h;
}

TEST(WavFileTest, ParsesEveryTruncationWithoutReadingPastTheEnd) {
  std::vector<uint8_t> file = Header(1, 1, 8000, 16, 8);
  for (int i = 0; i < 8; ++i) file.push_back(static_cast<uint8_t>(i));
  // The header promises 8 data bytes whatever the cut. A cut at 47 must yield the 3 bytes that
  // arrived; below 44 the header itself is incomplete.
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    std::vector<uint8_t> part(file.begin(), file.begin() + cut);
    auto wav = platform::audio::ParseWav(part.data(), part.size());
    if (cut < 44) {
      EXPECT_FALSE(wav.has_value()) << cut;
    } else {
      ASSERT_TRUE(wav.has_value()) << cut;
      EXPECT_EQ(wav->samples.size(), cut - 44);
    }
  }
}

TEST(WavFileTest, RefusesFormatsItDoesNotPlay) {
  struct Case { uint16_t tag, channels, bits; };
  // Each case spoils one field of a playable header: the tag, too many channels, the sample width,
  // and no channels at all.
  for (Case c : {Case{3, 1, 16}, Case{1, 3, 16}, Case{1, 1, 24}, Case{1, 0, 16}}) {
    std::vector<uint8_t> file = Header(c.tag, c.channels, 8000, c.bits, 0);
    EXPECT_FALSE(platform::audio::ParseWav(file.data(), file.size()).has_value());
  }
  std::vector<uint8_t> file = Header(1, 1, 8000, 16, 0);
  file[0] = 'X';
  EXPECT_FALSE(platform::audio::ParseWav(file.data(), file.size()).has_value());
}

TEST(WavFileTest, WriterRoundTripAndStereoTakesTheFirstChannel) {
  const auto path = std::filesystem::temp_directory_path() / ("wav-" + std::to_string(::getpid()) + ".wav");
  // Includes both ends of the 16-bit range, where a sign or clipping mistake would show.
  std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  ASSERT_TRUE(platform::audio::WriteWavFile(path.string(), 8000, samples));
  auto wav = platform::audio::ReadWavFile(path.string());
  std::filesystem::remove(path);
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(platform::audio::WavToMono16(*wav), samples);

  std::vector<uint8_t> stereo = Header(1, 2, 8000, 16, 8);
  // Two frames, (1, -1) and (2, -2); keeping the first channel gives 1, 2.
  stereo.insert(stereo.end(), {0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0xFE, 0xFF});
  auto parsed = platform::audio::ParseWav(stereo.data(), stereo.size());
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(platform::audio::WavToMono16(*parsed), (std::vector<int16_t>{1, 2}));
}

}  // namespace
