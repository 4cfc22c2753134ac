// Headless microphones: tone, file and silence, and Stop waking a blocked read.
#include "platform/audio/capture_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/audio/wav_file.h"

namespace {

using platform::audio::CaptureOptions;

// Options of a microphone reading `samples` from an 8 kHz WAV file at `path`.
CaptureOptions FileMicrophone(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
  EXPECT_TRUE(platform::audio::WriteWavFile(path.string(), 8000, samples));
  CaptureOptions options;
  options.kind = CaptureOptions::Kind::kWavFile;
  options.path = path.string();
  return options;
}

TEST(CaptureSourceTest, FileSourcePlaysTheFileThenSilence) {
  const auto path = std::filesystem::temp_directory_path() / ("mic-" + std::to_string(::getpid()) + ".wav");
  std::vector<int16_t> samples(200);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i + 1);
  CaptureOptions options = FileMicrophone(path, samples);
  auto mic = platform::audio::OpenCapture(options);
  std::filesystem::remove(path);
  ASSERT_NE(mic, nullptr);
  std::vector<int16_t> frame(160), got;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(mic->ReadFrame(frame.data(), frame.size()));
    got.insert(got.end(), frame.begin(), frame.end());
  }
  for (size_t i = 0; i < 200; ++i) ASSERT_EQ(got[i], samples[i]);
  for (size_t i = 200; i < 320; ++i) ASSERT_EQ(got[i], 0);

  options.sample_rate = 16000;  // the file is 8 kHz
  EXPECT_EQ(platform::audio::OpenCapture(options), nullptr);
}

// A reader with a frame clock of its own takes a file's next samples at once, a
// frame the file ends in padded with silence; Stop ends taking too.
TEST(CaptureSourceTest, TakeFrameGivesTheNextSamplesWithoutWaitingUntilStopped) {
  const auto path = std::filesystem::temp_directory_path() / ("take-" + std::to_string(::getpid()) + ".wav");
  std::vector<int16_t> samples(8000 * 60);  // a minute: a reader that waited would outlast the test's time limit
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i % 3000 + 1);
  auto mic = platform::audio::OpenCapture(FileMicrophone(path, samples));
  std::filesystem::remove(path);
  ASSERT_NE(mic, nullptr);
  std::vector<int16_t> frame(80), got;
  while (got.size() < samples.size() + 80) {
    ASSERT_TRUE(mic->TakeFrame(frame.data(), frame.size()));
    got.insert(got.end(), frame.begin(), frame.end());
  }
  for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(got[i], samples[i]) << i;
  for (size_t i = samples.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0);
  mic->Stop();
  EXPECT_FALSE(mic->TakeFrame(frame.data(), frame.size()));
}

TEST(CaptureSourceTest, ToneHasItsAmplitudeAndStopWakesAReader) {
  CaptureOptions options;
  options.kind = CaptureOptions::Kind::kTone;
  options.tone_hz = 1000;
  options.tone_amplitude = 5000;
  auto mic = platform::audio::OpenCapture(options);
  ASSERT_NE(mic, nullptr);
  std::vector<int16_t> frame(160);
  ASSERT_TRUE(mic->ReadFrame(frame.data(), frame.size()));
  int peak = 0;
  for (int16_t s : frame) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_NEAR(peak, 5000, 2);
  // 1 kHz at 8 kHz repeats every 8 samples.
  for (size_t i = 8; i < frame.size(); ++i) ASSERT_NEAR(frame[i], frame[i - 8], 2);

  std::thread reader([&] {
    std::vector<int16_t> big(8000 * 60);  // a minute: only Stop ends this read early
    EXPECT_FALSE(mic->ReadFrame(big.data(), big.size()));
  });
  mic->Stop();
  reader.join();
  EXPECT_FALSE(mic->ReadFrame(frame.data(), frame.size()));
}

TEST(CaptureSourceTest, EnvironmentChoosesTheHeadlessMicrophone) {
  setenv("SOFTPHONE_AUDIO", "null", 1);
  setenv("SOFTPHONE_MIC", "tone:500", 1);
  auto mic = platform::audio::OpenCapture(CaptureOptions{});
  ASSERT_NE(mic, nullptr);
  EXPECT_STREQ(mic->Name(), "tone");
  unsetenv("SOFTPHONE_MIC");
  mic = platform::audio::OpenCapture(CaptureOptions{});
  ASSERT_NE(mic, nullptr);
  EXPECT_STREQ(mic->Name(), "silence");
}

}  // namespace
