// One-shot sounds from handset paths in the device root, recorded by the null
// device: played whole when synchronous, stopped by a null name, refused when the
// file is missing or NOSTOP finds a sound playing.
#include "platform/audio/play_sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/audio/wav_file.h"
#include "platform/testing/temp_device_root.h"

namespace {

namespace fs = std::filesystem;

class PlaySoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SOFTPHONE_AUDIO", "null", 1);
    record_dir_ = fs::path(root_.path()) / "recorded";
    fs::create_directories(record_dir_);
    setenv("SOFTPHONE_AUDIO_RECORD_DIR", record_dir_.c_str(), 1);
    fs::create_directories(fs::path(root_.path()) / "Windows");
    for (size_t i = 0; i < 800; ++i) samples_.push_back(static_cast<int16_t>(i * 40 - 16000));
    ASSERT_TRUE(platform::audio::WriteWavFile((fs::path(root_.path()) / "Windows" / "notify.wav").string(), 8000,
                                              samples_));
  }
  void TearDown() override {
    sndPlaySound(nullptr, 0);
    unsetenv("SOFTPHONE_AUDIO_RECORD_DIR");
  }

  std::vector<std::vector<int16_t>> Recordings() {
    std::vector<std::vector<int16_t>> out;
    for (const auto& entry : fs::directory_iterator(record_dir_)) {
      auto wav = platform::audio::ReadWavFile(entry.path().string());
      if (wav) out.push_back(platform::audio::WavToMono16(*wav));
    }
    return out;
  }

  platform::testing::TempDeviceRoot root_;
  fs::path record_dir_;
  std::vector<int16_t> samples_;
};

TEST_F(PlaySoundTest, SynchronousSoundPlaysWholeFromTheDeviceRoot) {
  ASSERT_TRUE(sndPlaySound(u"\\Windows\\notify.wav", SND_SYNC));
  ASSERT_TRUE(sndPlaySound(nullptr, 0));  // closes the device, completing its recording
  auto recordings = Recordings();
  ASSERT_EQ(recordings.size(), 1u);
  EXPECT_EQ(recordings[0], samples_);
  EXPECT_FALSE(sndPlaySound(u"\\Windows\\missing.wav", SND_SYNC));
  EXPECT_FALSE(PlaySound(u"SystemStart", nullptr, SND_ALIAS | SND_ASYNC));
}

TEST_F(PlaySoundTest, LoopRunsUntilStoppedAndNostopRefusesMeanwhile) {
  ASSERT_TRUE(PlaySound(u"\\windows\\NOTIFY.WAV", nullptr, SND_ASYNC | SND_LOOP | SND_FILENAME));
  EXPECT_FALSE(sndPlaySound(u"\\Windows\\notify.wav", SND_ASYNC | SND_NOSTOP));
  EXPECT_FALSE(sndPlaySound(u"\\Windows\\notify.wav", SND_SYNC | SND_LOOP));
  ASSERT_TRUE(sndPlaySound(nullptr, 0));
  auto recordings = Recordings();
  ASSERT_EQ(recordings.size(), 1u);
  // Whatever played of the loop is whole passes of the sound, possibly cut in the last.
  for (size_t i = 0; i < recordings[0].size(); ++i) ASSERT_EQ(recordings[0][i], samples_[i % samples_.size()]);
}

}  // namespace

namespace {

TEST_F(PlaySoundTest, MessageBeepPlaysTheSystemBeep) {
  ASSERT_TRUE(MessageBeep(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the null device plays in real time
  ASSERT_TRUE(sndPlaySound(nullptr, 0));
  auto recordings = Recordings();
  ASSERT_EQ(recordings.size(), 1u);
  const std::vector<int16_t>& beep = platform::audio::MessageBeepSamples();
  ASSERT_EQ(beep.size(), static_cast<size_t>(platform::audio::kMessageBeepRate *
                                             platform::audio::kMessageBeepMs / 1000));
  // A 1 kHz tone at 8 kHz: eight samples a period, loud enough to hear.
  EXPECT_EQ(beep[0], 0);
  EXPECT_GT(beep[2], 10000);
  EXPECT_LT(beep[6], -10000);
  EXPECT_EQ(recordings[0], beep);
}

}  // namespace
