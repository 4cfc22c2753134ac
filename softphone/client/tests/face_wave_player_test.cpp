// The wave player on the null audio device: one pass, looping until Stop, what
// reaches the device, files it refuses, and the handsets' route messages.
#include "softphone/client/wave_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio/wav_file.h"
#include "platform/testing/temp_device_root.h"

namespace {

std::vector<int16_t> Ramp(size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  return samples;
}

bool Sent(UINT message, DWORD_PTR param1) {
  for (const auto& m : platform::audio::DriverMessages()) {
    if (m.message == message && m.param1 == param1) return true;
  }
  return false;
}

class WavePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SOFTPHONE_AUDIO", "null", 1);
    record_dir_ = root_.path() + "/played";
    std::filesystem::create_directories(record_dir_);
    setenv("SOFTPHONE_AUDIO_RECORD_DIR", record_dir_.c_str(), 1);
    platform::audio::ClearDriverMessages();
    // The master volume scales every device; other tests of the process move it.
    waveOutGetVolume(nullptr, &master_volume_);
    waveOutSetVolume(nullptr, 0xFFFFFFFF);
  }
  void TearDown() override {
    waveOutSetVolume(nullptr, master_volume_);
    unsetenv("SOFTPHONE_AUDIO_RECORD_DIR");
  }

  // A canonical 44-byte-header file of `samples` 16-bit mono samples at 8 kHz.
  std::string MakeWave(const char* name, size_t samples) {
    const std::string path = root_.path() + "/" + name;
    EXPECT_TRUE(platform::audio::WriteWavFile(path, 8000, Ramp(samples)));
    return path;
  }
  // Waits (real time, bounded) for the device's completions.
  static bool WaitForBlocks(const CWavePlayer& player, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (player.CompletedBlocks() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Waits (real time, bounded) until the device has recorded this many bytes.
  bool WaitForRecording(uintmax_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& entry : std::filesystem::directory_iterator(record_dir_)) {
        std::error_code error;
        if (std::filesystem::file_size(entry.path(), error) >= bytes) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::vector<uint8_t> Recorded() {
    for (const auto& entry : std::filesystem::directory_iterator(record_dir_)) {
      auto wav = platform::audio::ReadWavFile(entry.path().string());
      if (wav) return wav->samples;
    }
    return {};
  }

  platform::testing::TempDeviceRoot root_;
  std::string record_dir_;
  DWORD master_volume_ = 0xFFFFFFFF;
};

TEST_F(WavePlayerTest, PlaysBytesFrom44ToTheLast200Once) {
  const std::string path = MakeWave("once.wav", 1000);  // 44 + 2000 bytes
  CWavePlayer player;
  ASSERT_TRUE(player.Play(200, path.c_str(), FALSE, FALSE));
  EXPECT_EQ(player.Format().nSamplesPerSec, 8000u);
  EXPECT_EQ(player.SampleBytes(), 2000u - 200u);
  ASSERT_TRUE(WaitForBlocks(player, 1));
  player.Stop();
  EXPECT_FALSE(player.IsOpen());
  const std::vector<int16_t> ramp = Ramp(1000);
  const std::vector<uint8_t> played = Recorded();
  ASSERT_GE(played.size(), 1800u);
  // The device scales by the volume word (200 << 8 on a full scale of 0xFFFF).
  const double scale = (200 << 8) / 65535.0;
  for (size_t i = 0; i < 900; ++i) {
    const int16_t sample = static_cast<int16_t>(played[2 * i] | (played[2 * i + 1] << 8));
    ASSERT_NEAR(sample, ramp[i] * scale, 2.0) << i;
  }
  // Only the block once: nothing but silence after it.
  for (size_t i = 1800; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
}

TEST_F(WavePlayerTest, LoopRepeatsUntilStop) {
  const std::string path = MakeWave("loop.wav", 500);
  CWavePlayer player;
  ASSERT_TRUE(player.Play(100, path.c_str(), TRUE, FALSE));
  // 800 bytes a pass; wait until the device has played three passes.
  ASSERT_TRUE(WaitForRecording(44 + 3 * 800));
  EXPECT_EQ(player.CompletedBlocks(), 0);  // the driver repeats it, nothing comes back
  player.Stop();
  EXPECT_FALSE(player.IsOpen());
  const size_t played = Recorded().size();
  EXPECT_GE(played, 3u * 800u);
  // Playing again after a stop works, and the destructor stops a playing loop.
  ASSERT_TRUE(player.Play(100, path.c_str(), TRUE, FALSE));
}

// A loop asked for again (a tone frame repeated) goes on where it is; another file,
// another route or a single pass starts over on a device of its own.
TEST_F(WavePlayerTest, TheSameLoopAskedAgainGoesOn) {
  const std::string tone = MakeWave("tone.wav", 500);
  const std::string other = MakeWave("other.wav", 500);
  const auto recordings = [this] {
    return std::distance(std::filesystem::directory_iterator(record_dir_), std::filesystem::directory_iterator());
  };
  CWavePlayer player;
  player.SetHandsetModel(kHandsetModelP2040);
  ASSERT_TRUE(player.Play(100, tone.c_str(), TRUE, TRUE));
  const HWAVEOUT device = player.Device();
  ASSERT_TRUE(WaitForRecording(44 + 2 * 800));
  platform::audio::ClearDriverMessages();
  ASSERT_TRUE(player.Play(150, tone.c_str(), TRUE, TRUE));
  EXPECT_EQ(player.Device(), device);
  EXPECT_EQ(recordings(), 1);
  EXPECT_FALSE(Sent(1060, 0)) << "the route went off and on";

  const struct {
    const std::string& path;
    BOOL loop;
    BOOL route;
  } kOthers[] = {{other, TRUE, TRUE}, {other, TRUE, FALSE}, {other, FALSE, FALSE}, {other, TRUE, FALSE}};
  long files = 1;
  for (const auto& row : kOthers) {
    SCOPED_TRACE(testing::Message() << row.loop << row.route);
    const HWAVEOUT before = player.Device();
    ASSERT_TRUE(player.Play(100, row.path.c_str(), row.loop, row.route));
    EXPECT_NE(player.Device(), before);
    EXPECT_EQ(recordings(), ++files);
  }
  player.Stop();
}

TEST_F(WavePlayerTest, RefusesFilesItCannotPlay) {
  CWavePlayer player;
  EXPECT_FALSE(player.Play(100, (root_.path() + "/absent.wav").c_str(), FALSE, FALSE));
  EXPECT_FALSE(player.Play(100, nullptr, FALSE, FALSE));
  // 244 bytes leave no sample once the header and the last 200 bytes are gone.
  const std::string tiny = MakeWave("tiny.wav", 100);
  EXPECT_FALSE(player.Play(100, tiny.c_str(), FALSE, FALSE));
  // A format tag other than PCM (3: floating point).
  const std::string path = MakeWave("float.wav", 1000);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(20);
    file.put(3);
  }
  EXPECT_FALSE(player.Play(100, path.c_str(), FALSE, FALSE));
  // A block alignment of 0 would never make a whole frame.
  const std::string zero = MakeWave("zero.wav", 1000);
  {
    std::fstream file(zero, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(32);
    file.put(0);
    file.put(0);
  }
  EXPECT_FALSE(player.Play(100, zero.c_str(), FALSE, FALSE));
  EXPECT_FALSE(player.IsOpen());
}

TEST_F(WavePlayerTest, RouteMessagesOfTheHandsets) {
  const std::string path = MakeWave("route.wav", 1000);
  {
    CWavePlayer player;
    player.SetHandsetModel(kHandsetModelP2080);
    ASSERT_TRUE(player.Play(100, path.c_str(), FALSE, FALSE));
    EXPECT_TRUE(Sent(1037, 2));
    EXPECT_FALSE(Sent(1037, 1));
    player.Stop();
  }
  platform::audio::ClearDriverMessages();
  {
    CWavePlayer player;
    player.SetHandsetModel(kHandsetModelP2040);
    ASSERT_TRUE(player.Play(100, path.c_str(), TRUE, TRUE));
    EXPECT_TRUE(Sent(1024, 5));
    EXPECT_TRUE(Sent(1060, 1));
    player.Stop();
    EXPECT_TRUE(Sent(1060, 0));
  }
  platform::audio::ClearDriverMessages();
  CWavePlayer idle;
  idle.SetHandsetModel(kHandsetModelP2080);
  idle.Stop();
  const auto messages = platform::audio::DriverMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, 1037u);
}

}  // namespace
