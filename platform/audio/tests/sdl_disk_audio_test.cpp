// The SDL2 audio path for real, through SDL's disk driver: a ring played with the
// system's sound player lands sample for sample in the driver's output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/audio/play_sound.h"
#include "platform/audio/wav_file.h"
#include "platform/testing/temp_device_root.h"

namespace {

namespace fs = std::filesystem;

// A ring: two tones alternating every 25 ms, 300 ms at 8 kHz.
std::vector<int16_t> Ring() {
  std::vector<int16_t> samples;
  for (int i = 0; i < 2400; ++i) {
    const double hz = (i / 200) % 2 == 0 ? 440.0 : 480.0;
    samples.push_back(static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * hz * i / 8000.0))));
  }
  return samples;
}

TEST(SdlDiskAudioTest, RingLandsInTheDriversFile) {
  platform::testing::TempDeviceRoot root;
  const fs::path output = fs::path(root.path()) / "sdlaudio.raw";
  fs::create_directories(fs::path(root.path()) / "Windows");
  const std::vector<int16_t> ring = Ring();
  ASSERT_TRUE(platform::audio::WriteWavFile((fs::path(root.path()) / "Windows" / "ring.wav").string(), 8000, ring));
  setenv("SOFTPHONE_AUDIO", "sdl", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  const bool played = sndPlaySound(u"\\Windows\\ring.wav", SND_SYNC);
  sndPlaySound(nullptr, 0);  // closes the device
  setenv("SOFTPHONE_AUDIO", "null", 1);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_TRUE(played);

  std::ifstream file(output, std::ios::binary);
  ASSERT_TRUE(file.good()) << "the disk driver wrote no file";
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> written(bytes.size() / 2);
  for (size_t i = 0; i < written.size(); ++i) {
    written[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  // The whole ring, in order, in what the device played. A late feed (a loaded
  // machine) makes the device insert silence, so silent samples are left out on
  // both sides.
  std::vector<int16_t> heard;
  std::copy_if(written.begin(), written.end(), std::back_inserter(heard), [](int16_t v) { return v != 0; });
  std::vector<int16_t> sound;
  std::copy_if(ring.begin(), ring.end(), std::back_inserter(sound), [](int16_t v) { return v != 0; });
  ASSERT_GT(sound.size(), ring.size() * 9 / 10);
  EXPECT_NE(std::search(heard.begin(), heard.end(), sound.begin(), sound.end()), heard.end())
      << "the ring is not in the " << written.size() << " samples written";
}

}  // namespace
