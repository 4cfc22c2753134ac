// What SOFTPHONE_AUDIO_RECORD_DIR leaves behind: each run's recordings in files of
// their own, whole once the sound has played, also when the program ends with its
// device still open. Runs of a program are this test program started again.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/wav_file.h"
#include "platform/audio/wave_out.h"

// Two kinds of check share this code. RunOnce starts this same binary again with a filter that
// picks the disabled test, which plays Sound() on a recording device and leaves through _Exit. The
// parent then compares the files left in the folder with its own Sound(), so both processes must
// compute the same samples. The last test drives a WavWriter directly and reads its file back from
// disk while it is still open. Environment variables are the only channel from parent to child,
// and the exit status the only direct answer.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kSamples = 1200;  // 150 ms

std::vector<int16_t> Sound() {
  std::vector<int16_t> samples(kSamples);
  // Depends on i alone, so child and parent agree without passing data. The values run -8000,
  // -7903 and so on, wrapping at i = 165 to -7995. None of the 1200 is zero or repeated, so
  // inserted silence or a lost sample shows up.
  for (size_t i = 0; i < kSamples; ++i) samples[i] = static_cast<int16_t>((i * 97) % 16000 - 8000);
  return samples;
}

// Does no bounds check: at + 3 must lie inside bytes, which is why callers assert the size first.
// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Opens the file anew on each call, so it sees only what has reached the file. A missing file
// gives an empty vector, which the size checks then report.
std::vector<uint8_t> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Done {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};

void CALLBACK_Done(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  // The function also gets the open and close messages, which must not count as the sound having
  // played.
  if (message != WOM_DONE) return;
  auto* done = reinterpret_cast<Done*>(instance);
  std::lock_guard<std::mutex> lock(done->mutex);
  done->done = true;
  done->cv.notify_all();
}

// One run of a program that plays a sound and ends at once, its device open: no
// close, no destructor completes the file. Started by the test below.
TEST(RecordingRun, DISABLED_PlaysOneSoundAndEndsWithTheDeviceOpen) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 16000;
  Done done;
  HWAVEOUT device = nullptr;
  ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&CALLBACK_Done),
                        reinterpret_cast<DWORD_PTR>(&done), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<int16_t> samples = Sound();
  WAVEHDR block{};
  block.lpData = reinterpret_cast<LPSTR>(samples.data());
  // The length is in bytes: 1200 samples make 2400.
  block.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
  ASSERT_EQ(waveOutPrepareHeader(device, &block, sizeof(block)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &block, sizeof(block)), MMSYSERR_NOERROR);
  std::unique_lock<std::mutex> lock(done.mutex);
  // The predicate covers a block that came back before the wait began. Waiting also releases the
  // mutex, which the callback needs to set the flag.
  ASSERT_TRUE(done.cv.wait_for(lock, std::chrono::seconds(20), [&] { return done.done; }));
  // Skips destructors and exit handlers, so nothing gets a late chance to complete the file.
  // Status 0 tells the parent that every step above passed.
  std::_Exit(0);
}

// Returns the child's exit status, or -1 when it could not be started or waited for, or was ended
// by a signal.
int RunOnce(const fs::path& record_dir) {
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RecordingRun.DISABLED_PlaysOneSoundAndEndsWithTheDeviceOpen";
  // Without this flag the child would skip the test because of its DISABLED_ prefix and leave no
  // recording.
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {const_cast<char*>(program.c_str()), filter.data(), disabled.data(), nullptr};
  setenv("SOFTPHONE_AUDIO", "null", 1);
  setenv("SOFTPHONE_AUDIO_RECORD_DIR", record_dir.c_str(), 1);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // The child already has its own copy of the environment; clearing it here keeps later tests in
  // this process from recording into the folder.
  unsetenv("SOFTPHONE_AUDIO_RECORD_DIR");
  if (spawned != 0) return -1;
  int status = -1;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecordingTest, EachRunRecordsIntoNewFilesThatAreWholeWithoutAClose) {
  const fs::path dir = fs::temp_directory_path() / ("recordings-" + std::to_string(::getpid()));
  fs::remove_all(dir);  // the first run makes the folder
  ASSERT_EQ(RunOnce(dir), 0);
  ASSERT_EQ(RunOnce(dir), 0);

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 2u) << "the second run replaced the first one's file";
  for (const fs::path& file : files) {
    EXPECT_EQ(file.filename().string().rfind("waveout-", 0), 0u) << file;
    const std::vector<uint8_t> bytes = FileBytes(file);
    ASSERT_EQ(bytes.size(), 44 + kSamples * 2) << file;
    // The RIFF size leaves out the first 8 bytes of the file: 2444 in all gives 2436, with 2400 of
    // them data.
    EXPECT_EQ(Le32(bytes, 4), 36 + kSamples * 2) << file;
    EXPECT_EQ(Le32(bytes, 40), kSamples * 2) << file;
    auto wav = platform::audio::ReadWavFile(file.string());
    ASSERT_TRUE(wav.has_value()) << file;
    EXPECT_EQ(platform::audio::WavToMono16(*wav), Sound()) << file;
  }
  fs::remove_all(dir);
}

TEST(RecordingTest, WriterHeaderIsRightAfterEveryWriteAndKeepsAnExistingFile) {
  const fs::path dir = fs::temp_directory_path() / ("wav-writer-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path path = dir / "sound.wav";
  platform::audio::WavWriter writer;
  ASSERT_TRUE(writer.Open(path.string(), 8000, 1, 16));
  // Sizes as a player writes them: chunks of 20 ms, a short tail, an empty write.
  const std::vector<uint8_t> chunk(320, 0x11);
  // bytes is the size of one write, total the data length expected after it; the empty write must
  // leave 640 as it was.
  struct Step {
    size_t bytes;
    uint32_t total;
  } steps[] = {{320, 320}, {320, 640}, {0, 640}, {100, 740}};
  for (const Step& step : steps) {
    ASSERT_TRUE(writer.Write(chunk.data(), step.bytes));
    const std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_EQ(bytes.size(), 44 + step.total);
    EXPECT_EQ(Le32(bytes, 4), 36 + step.total);
    EXPECT_EQ(Le32(bytes, 40), step.total);
  }
  // An odd data length is padded at the close; the RIFF size counts the pad.
  ASSERT_TRUE(writer.Write(chunk.data(), 1));
  // The data is now 740 + 1 = 741 bytes. One pad byte makes the file 786 long and the RIFF size
  // 778, while the data size stays 741.
  writer.Close();
  std::vector<uint8_t> bytes = FileBytes(path);
  ASSERT_EQ(bytes.size(), 44u + 742u);
  EXPECT_EQ(Le32(bytes, 4), 36u + 742u);
  EXPECT_EQ(Le32(bytes, 40), 741u);

  platform::audio::WavWriter second;
  EXPECT_FALSE(second.Open(path.string(), 8000, 1, 16, platform::audio::WavWriter::IfExists::kFail));
  EXPECT_EQ(FileBytes(path), bytes);
  // The default mode replaces the file, so closing without a write leaves the bare 44-byte header.
  EXPECT_TRUE(second.Open(path.string(), 8000, 1, 16));
  second.Close();
  EXPECT_EQ(FileBytes(path).size(), 44u);
  fs::remove_all(dir);
}

}  // namespace
