// The SDL2 audio path for real, through SDL's disk driver: a ring played with the
// system's sound player lands sample for sample in the driver's output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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

// The samples the disk driver wrote to `path`, little-endian 16-bit.
std::vector<int16_t> DriverFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<int16_t> written(bytes.size() / 2);
  for (size_t i = 0; i < written.size(); ++i) {
    written[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  }
  return written;
}

// True when the whole of `played`, in order, lies in what the device wrote. A late
// feed (a loaded machine) makes the device insert silence, so silent samples are
// left out on both sides.
bool HeardWhole(const std::vector<int16_t>& written, const std::vector<int16_t>& played) {
  std::vector<int16_t> heard;
  std::copy_if(written.begin(), written.end(), std::back_inserter(heard), [](int16_t v) { return v != 0; });
  std::vector<int16_t> sound;
  std::copy_if(played.begin(), played.end(), std::back_inserter(sound), [](int16_t v) { return v != 0; });
  return sound.size() > played.size() * 9 / 10 &&
         std::search(heard.begin(), heard.end(), sound.begin(), sound.end()) != heard.end();
}

// Threads of this process that SDL's audio devices run ("SDLAudioP1", ...).
int SdlAudioThreads() {
  int count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("SDLAudio", 0) == 0) ++count;
  }
  return count;
}

class SdlDiskAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = fs::path(root_.path()) / "sdlaudio.raw";
    fs::create_directories(fs::path(root_.path()) / "Windows");
    ASSERT_TRUE(platform::audio::WriteWavFile((fs::path(root_.path()) / "Windows" / "ring.wav").string(), 8000, Ring()));
    setenv("SOFTPHONE_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
  }
  void TearDown() override {
    sndPlaySound(nullptr, 0);  // closes the device
    setenv("SOFTPHONE_AUDIO", "null", 1);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  platform::testing::TempDeviceRoot root_;
  fs::path output_;
};

TEST_F(SdlDiskAudioTest, RingLandsInTheDriversFile) {
  const bool played = sndPlaySound(u"\\Windows\\ring.wav", SND_SYNC);
  sndPlaySound(nullptr, 0);  // closes the device
  ASSERT_TRUE(played);
  ASSERT_TRUE(fs::exists(output_)) << "the disk driver wrote no file";
  const std::vector<int16_t> written = DriverFile(output_);
  EXPECT_TRUE(HeardWhole(written, Ring())) << "the ring is not in the " << written.size() << " samples written";
}

// A device kept open between sounds lets SDL's output (and its thread feeding
// silence) go once idle, and the next sound opens it again and is heard whole.
TEST_F(SdlDiskAudioTest, AnIdleDeviceLetsItsOutputGoAndTheNextSoundIsHeardWhole) {
  ASSERT_TRUE(sndPlaySound(u"\\Windows\\ring.wav", SND_SYNC));
  ASSERT_GE(SdlAudioThreads(), 1);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (SdlAudioThreads() > 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(SdlAudioThreads(), 0) << "the idle device still holds SDL's output";

  // The driver writes into a file of its own from the reopening on.
  const fs::path second = fs::path(root_.path()) / "second.raw";
  setenv("SDL_DISKAUDIOFILE", second.c_str(), 1);
  ASSERT_TRUE(sndPlaySound(u"\\Windows\\ring.wav", SND_SYNC));
  sndPlaySound(nullptr, 0);
  ASSERT_TRUE(fs::exists(second)) << "the next sound did not open the output again";
  const std::vector<int16_t> written = DriverFile(second);
  EXPECT_TRUE(HeardWhole(written, Ring())) << "the ring is not in the " << written.size() << " samples written";
}

}  // namespace
