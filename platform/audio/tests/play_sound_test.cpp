// One-shot sounds from handset paths in the device root, recorded by the null
// device: played whole when synchronous, stopped by a null name, refused when the
// file is missing or NOSTOP finds a sound playing; one device for many sounds, each
// cut by the next and heard whole up to the cut.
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

  // A sound of its own in the device root's "\\Windows" folder.
  void AddSound(const char* name, int rate, const std::vector<int16_t>& samples) {
    ASSERT_TRUE(platform::audio::WriteWavFile((fs::path(root_.path()) / "Windows" / name).string(), rate, samples));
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

namespace {

// How many starts of `sound` `heard` holds when it is nothing but starts of it, each
// cut after whole 20 ms chunks (160 samples at 8 kHz) or played whole; -1 otherwise.
int ChunkWholeStarts(const std::vector<int16_t>& heard, const std::vector<int16_t>& sound) {
  size_t at = 0;
  int starts = 0;
  while (at < heard.size()) {
    size_t length = 0;
    while (at + length < heard.size() && length < sound.size() && heard[at + length] == sound[length]) ++length;
    if (length == 0 || (length % 160 != 0 && length != sound.size())) return -1;
    at += length;
    ++starts;
  }
  return starts;
}

TEST_F(PlaySoundTest, EachSoundCutsTheLastOnOneDeviceAndIsHeardWholeUpToTheCut) {
  // A second sound that shares no sample value with the first.
  std::vector<int16_t> second;
  for (size_t i = 0; i < 480; ++i) second.push_back(static_cast<int16_t>(20000 + (i % 7)));
  AddSound("second.wav", 8000, second);
  const uint64_t started = platform::audio::OneShotSoundsStarted();
  ASSERT_TRUE(sndPlaySound(u"\\Windows\\notify.wav", SND_ASYNC));
  ASSERT_TRUE(sndPlaySound(u"\\Windows\\notify.wav", SND_ASYNC));
  ASSERT_TRUE(sndPlaySound(u"\\Windows\\second.wav", SND_SYNC));
  EXPECT_EQ(platform::audio::OneShotSoundsStarted() - started, 3u);
  ASSERT_TRUE(sndPlaySound(nullptr, 0));
  auto recordings = Recordings();
  ASSERT_EQ(recordings.size(), 1u) << "one device for the three sounds";
  const std::vector<int16_t>& heard = recordings[0];
  // The last sound whole at the end; before it, what the two cut ones played.
  ASSERT_GE(heard.size(), second.size());
  const auto cut_end = heard.end() - static_cast<ptrdiff_t>(second.size());
  EXPECT_EQ(std::vector<int16_t>(cut_end, heard.end()), second);
  const int starts = ChunkWholeStarts(std::vector<int16_t>(heard.begin(), cut_end), samples_);
  EXPECT_GE(starts, 0) << "a cut sound was not heard whole up to its cut";
  EXPECT_LE(starts, 2);
}

TEST_F(PlaySoundTest, ManyBeepsOpenOneDeviceAndASoundOfAnotherRateItsOwn) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(MessageBeep(0));
  std::vector<int16_t> wide(1600, 1000);
  AddSound("wide.wav", 16000, wide);
  ASSERT_TRUE(sndPlaySound(u"\\Windows\\wide.wav", SND_SYNC));
  ASSERT_TRUE(sndPlaySound(nullptr, 0));
  auto recordings = Recordings();
  ASSERT_EQ(recordings.size(), 2u) << "one device for the twenty beeps, one for the 16 kHz sound";
  const bool wide_first = recordings[0] == wide;
  EXPECT_EQ(recordings[wide_first ? 0 : 1], wide);
  const int starts = ChunkWholeStarts(recordings[wide_first ? 1 : 0], platform::audio::MessageBeepSamples());
  EXPECT_GE(starts, 0) << "a beep was not heard whole up to its cut";
  EXPECT_LE(starts, 20);
}

}  // namespace
