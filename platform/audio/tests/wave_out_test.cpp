// Wave-out devices on the null backend: blocks played and returned, loops, reset,
// pause, close rules, volume, driver messages and recording to WAV.
#include "platform/audio/wave_out.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/audio/wav_file.h"

namespace {

// Tests open a device with CALLBACK_Proc as its callback and one of these logs as the instance
// value, queue blocks, and wait until enough of them have come back. What was played is then read
// from a WAV recording, after waveOutClose has completed it. The mutex guards the log because
// callbacks arrive while the test thread is waiting, and a log must outlive its device. Pushed
// devices take another path: the test hands them samples directly and no callback is involved.
struct DoneLog {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<WAVEHDR*> done;
  int opens = 0;
  int closes = 0;
  bool rewrite = false;  // write the block again from the callback, as a looping player does
  // Counts down to zero, so a requeued block comes to an end and the device can be closed.
  int rewrites_left = 0;

  // Counts every block returned since the log was made, not since the last call, so a fresh log is
  // needed to start from one. A callback that never comes gives false after the time limit instead
  // of a hang.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return done.size() >= count; });
  }
};

void CALLBACK_Proc(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  auto* log = reinterpret_cast<DoneLog*>(instance);
  // Held for the whole callback, also across the waveOutWrite below. That call must therefore
  // return without calling back on this thread, which would lock the mutex twice.
  std::lock_guard<std::mutex> lock(log->mutex);
  if (message == WOM_OPEN) ++log->opens;
  if (message == WOM_CLOSE) ++log->closes;
  if (message == WOM_DONE) {
    auto* header = reinterpret_cast<WAVEHDR*>(param1);
    // The flags must already be settled when the callback runs: a block still marked as queued
    // could not be written again from here.
    EXPECT_TRUE(header->dwFlags & WHDR_DONE);
    EXPECT_FALSE(header->dwFlags & WHDR_INQUEUE);
    // Logged before any requeue, so a block written twice appears twice.
    log->done.push_back(header);
    if (log->rewrite && log->rewrites_left > 0) {
      --log->rewrites_left;
      EXPECT_EQ(waveOutWrite(device, header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    log->cv.notify_all();
  }
}

WAVEFORMATEX Mono16(DWORD rate) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = 16;
  // One channel of 2 bytes makes a 2-byte frame, hence rate * 2 bytes a second: 16000 at 8 kHz.
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = rate * 2;
  return format;
}

std::vector<int16_t> Ramp(size_t count) {
  std::vector<int16_t> samples(count);
  // Climbs by 37 from -10000 and wraps after i = 540 (9980) to -9983. Neighbours always differ, so
  // a dropped or repeated sample shifts the comparison.
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  return samples;
}

class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SOFTPHONE_AUDIO", "null", 1);
    // Recording is started by the tests that want it, into a path they choose; an inherited
    // setting must not add to that.
    unsetenv("SOFTPHONE_AUDIO_RECORD_DIR");
    // Process id and test name keep tests running at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("waveout-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Returns null when opening fails, besides reporting it. The log is passed to the device as a
  // bare pointer and must stay alive until the close.
  HWAVEOUT Open(DoneLog* log, DWORD rate = 8000) {
    WAVEFORMATEX format = Mono16(rate);
    HWAVEOUT device = nullptr;
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&CALLBACK_Proc),
                          reinterpret_cast<DWORD_PTR>(log), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return device;
  }

  // Records device into path, plays one block of 160 samples at level 10000, closes
  // the device and returns what it played; empty on failure.
  static std::vector<int16_t> PlayLevelBlockAndClose(HWAVEOUT device, DoneLog* log, const std::string& path) {
    // Recording starts before the write, so the file has the block from its first sample. The log
    // must be new, or the wait for one block would end at once.
    if (!platform::audio::RecordWaveOut(device, path)) return {};
    std::vector<int16_t> samples(160, 10000);
    WAVEHDR h{};
    h.lpData = reinterpret_cast<LPSTR>(samples.data());
    h.dwBufferLength = 320;
    // The order matters: the close is refused while a block is queued, so it follows the wait, and
    // the file is read only after the close.
    if (waveOutPrepareHeader(device, &h, sizeof(h)) != MMSYSERR_NOERROR ||
        waveOutWrite(device, &h, sizeof(h)) != MMSYSERR_NOERROR || !log->WaitFor(1) ||
        waveOutClose(device) != MMSYSERR_NOERROR) {
      return {};
    }
    auto played = platform::audio::ReadWavFile(path);
    return played ? platform::audio::WavToMono16(*played) : std::vector<int16_t>();
  }

  std::filesystem::path dir_;
};

TEST_F(WaveOutTest, PlaysBlocksInOrderIntoTheRecordingAndReturnsEach) {
  DoneLog log;
  HWAVEOUT device = Open(&log);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(platform::audio::WaveOutBackend(device), "null");
  const std::string path = (dir_ / "out.wav").string();
  ASSERT_TRUE(platform::audio::RecordWaveOut(device, path));

  // Blocks of uneven lengths, also shorter than one 20 ms chunk.
  std::vector<int16_t> first = Ramp(500), second = Ramp(70);
  WAVEHDR a{}, b{};
  a.lpData = reinterpret_cast<LPSTR>(first.data());
  a.dwBufferLength = static_cast<DWORD>(first.size() * 2);
  b.lpData = reinterpret_cast<LPSTR>(second.data());
  b.dwBufferLength = static_cast<DWORD>(second.size() * 2);
  // A refused block must not be played either: the recording compared below holds it once.
  EXPECT_EQ(waveOutWrite(device, &a, sizeof(a)), WAVERR_UNPREPARED);
  ASSERT_EQ(waveOutPrepareHeader(device, &a, sizeof(a)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPrepareHeader(device, &b, sizeof(b)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &a, sizeof(a)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &b, sizeof(b)), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(2));
  EXPECT_EQ(log.done[0], &a);
  EXPECT_EQ(log.done[1], &b);
  EXPECT_EQ(waveOutUnprepareHeader(device, &a, sizeof(a)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutUnprepareHeader(device, &b, sizeof(b)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(log.opens, 1);
  // Read directly after the close, so the close message must have been delivered before
  // waveOutClose returned.
  EXPECT_EQ(log.closes, 1);

  auto wav = platform::audio::ReadWavFile(path);
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(wav->sample_rate, 8000);
  std::vector<int16_t> expected = first;
  // The blocks must follow each other with no silence between them, though neither ends on a chunk
  // boundary.
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(platform::audio::WavToMono16(*wav), expected);
}

TEST_F(WaveOutTest, LoopedBlockPlaysItsCountAndTheCallbackMayRequeueIt) {
  DoneLog log;
  log.rewrite = true;
  log.rewrites_left = 1;
  HWAVEOUT device = Open(&log);
  const std::string path = (dir_ / "loop.wav").string();
  ASSERT_TRUE(platform::audio::RecordWaveOut(device, path));
  std::vector<int16_t> samples = Ramp(200);
  WAVEHDR h{};
  h.lpData = reinterpret_cast<LPSTR>(samples.data());
  h.dwBufferLength = 400;
  // With both flags on one block, that block is the whole loop. dwLoops is the total number of
  // passes, not the number of repeats.
  h.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  h.dwLoops = 3;
  ASSERT_EQ(waveOutPrepareHeader(device, &h, sizeof(h)), MMSYSERR_NOERROR);
  // Preparing must keep the loop flags, or the block would play only once.
  EXPECT_TRUE(h.dwFlags & WHDR_BEGINLOOP);
  ASSERT_EQ(waveOutWrite(device, &h, sizeof(h)), MMSYSERR_NOERROR);
  // A looped block comes back once per write, not once per pass, so two returns stand for six
  // passes.
  ASSERT_TRUE(log.WaitFor(2));  // 3 passes, requeued once from the callback: 3 more
  ASSERT_EQ(waveOutUnprepareHeader(device, &h, sizeof(h)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  auto played = platform::audio::WavToMono16(*platform::audio::ReadWavFile(path));
  ASSERT_EQ(played.size(), 6 * samples.size());
  for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], samples[i % samples.size()]) << i;
}

TEST_F(WaveOutTest, EndlessLoopEndsWithBreakLoopAndResetReturnsQueuedBlocks) {
  DoneLog log;
  HWAVEOUT device = Open(&log);
  std::vector<int16_t> samples = Ramp(160);
  WAVEHDR loop{}, queued{};
  loop.lpData = reinterpret_cast<LPSTR>(samples.data());
  loop.dwBufferLength = 320;
  loop.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  loop.dwLoops = 0xFFFFFFFFu;
  // Copied while neither block has been given to the device; with its flags cleared, the copy
  // plays once without looping.
  queued = loop;
  queued.dwFlags = 0;
  ASSERT_EQ(waveOutPrepareHeader(device, &loop, sizeof(loop)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPrepareHeader(device, &queued, sizeof(queued)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &loop, sizeof(loop)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &queued, sizeof(queued)), MMSYSERR_NOERROR);
  // The loop cannot end by itself, so these refusals do not depend on timing.
  EXPECT_EQ(waveOutUnprepareHeader(device, &loop, sizeof(loop)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutPrepareHeader(device, &loop, sizeof(loop)), MMSYSERR_NOERROR);  // no effect
  EXPECT_TRUE(loop.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(waveOutWrite(device, &loop, sizeof(loop)), MMSYSERR_INVALPARAM);  // already queued
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
  ASSERT_EQ(waveOutBreakLoop(device), MMSYSERR_NOERROR);
  ASSERT_TRUE(log.WaitFor(1));
  EXPECT_EQ(log.done[0], &loop);

  // Blocks that never play come back from reset, in order, before reset returns
  // (`queued` may have played before the pause).
  ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
  // Built afresh: `queued` may be in the device's hands, so it is not copied.
  WAVEHDR third{};
  third.lpData = reinterpret_cast<LPSTR>(samples.data());
  third.dwBufferLength = 320;
  ASSERT_EQ(waveOutPrepareHeader(device, &third, sizeof(third)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(device, &third, sizeof(third)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  {
    // No WaitFor here: the reset itself must have delivered all the callbacks. `queued` comes
    // before `third` whether it was played or returned by the reset.
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.done.size(), 3u);
    EXPECT_EQ(log.done[1], &queued);
    EXPECT_EQ(log.done[2], &third);
  }
  EXPECT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  // A closed handle must be recognised as such and refused.
  EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, VolumeWordScalesOutputAndMasterVolumeIsKept) {
  DoneLog log;
  HWAVEOUT device = Open(&log);
  const std::string path = (dir_ / "vol.wav").string();
  DWORD volume = 0;
  ASSERT_EQ(waveOutGetVolume(device, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0xFFFFFFFFu);
  // Each 16-bit half of the word is one channel's level. 0x8000 of 0xFFFF is about one half, so
  // 10000 becomes about 5000; the tolerance of 2 leaves room for rounding.
  ASSERT_EQ(waveOutSetVolume(device, 0x80008000u), MMSYSERR_NOERROR);
  const std::vector<int16_t> played = PlayLevelBlockAndClose(device, &log, path);
  ASSERT_EQ(played.size(), 160u);
  EXPECT_NEAR(played[0], 5000, 2);

  // A null handle addresses the master volume.
  ASSERT_EQ(waveOutSetVolume(nullptr, 0x12341234u), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0x12341234u);
  // The master volume outlives the device and this test, so it goes back to full for the tests
  // that follow.
  waveOutSetVolume(nullptr, 0xFFFFFFFFu);
}

// The handset has one output volume: a device with a volume of its own plays at it
// whatever the master is; a device without one plays at the master volume.
TEST_F(WaveOutTest, OwnVolumeReplacesTheMasterVolumeAndIsNeverMultipliedByIt) {
  // A quarter of full level: 2500 for a device without its own volume. Multiplying it with the
  // other row's half would give 1250 instead of 5000.
  ASSERT_EQ(waveOutSetVolume(nullptr, 0x40004000u), MMSYSERR_NOERROR);
  struct Row {
    bool own_volume;
    int16_t expected;
  };
  for (const Row& row : {Row{true, 5000}, Row{false, 2500}}) {
    SCOPED_TRACE(row.own_volume ? "own volume" : "master volume");
    // A new log for each row, since the helper waits for the first block ever logged.
    DoneLog log;
    HWAVEOUT device = Open(&log);
    const std::string path = (dir_ / (row.own_volume ? "own.wav" : "master.wav")).string();
    if (row.own_volume) {
      ASSERT_EQ(waveOutSetVolume(device, 0x80008000u), MMSYSERR_NOERROR);
    }
    const std::vector<int16_t> played = PlayLevelBlockAndClose(device, &log, path);
    ASSERT_EQ(played.size(), 160u);
    EXPECT_NEAR(played[0], row.expected, 2);
  }
  waveOutSetVolume(nullptr, 0xFFFFFFFFu);
}

TEST_F(WaveOutTest, DriverMessagesAreRecordedForAnyHandle) {
  // The message list is shared by the whole process, so earlier entries would upset the count.
  platform::audio::ClearDriverMessages();
  EXPECT_EQ(waveOutMessage(nullptr, 1037, 1, 0), MMSYSERR_NOERROR);
  // 7 is no handle from an open call; the message must be accepted and kept with that value all
  // the same.
  EXPECT_EQ(waveOutMessage(reinterpret_cast<HWAVEOUT>(7), 1024, 5, 0), MMSYSERR_NOERROR);
  auto messages = platform::audio::DriverMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, 1037u);
  EXPECT_EQ(messages[0].param1, 1u);
  EXPECT_EQ(messages[1].device, reinterpret_cast<HWAVEOUT>(7));
  EXPECT_EQ(messages[1].param1, 5u);
}

TEST_F(WaveOutTest, OpenRefusesBadArguments) {
  WAVEFORMATEX format = Mono16(8000);
  // A marker value: the check near the end shows that no failed open wrote to the handle.
  HWAVEOUT device = reinterpret_cast<HWAVEOUT>(1);
  EXPECT_EQ(waveOutOpen(&device, 3, &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  format.wBitsPerSample = 24;
  EXPECT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  // Rebuilding the format also restores 16 bits, so the rate alone is refused.
  format = Mono16(4000);
  EXPECT_EQ(waveOutOpen(&device, 0, &format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  // The format still has the refused rate, so this result shows that the missing handle pointer is
  // reported ahead of it.
  EXPECT_EQ(waveOutOpen(nullptr, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(device, reinterpret_cast<HWAVEOUT>(1));
  // The handle is judged before the header, which is null too.
  EXPECT_EQ(waveOutWrite(nullptr, nullptr, 0), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
}

}  // namespace

namespace {

// A pushed device plays what its owner pushes, at once and at its volume, into its
// recording; its handle takes driver messages and volume like any device, refuses
// queued blocks, and closes with no thread to wait for.
TEST_F(WaveOutTest, PushedDevicePlaysEachPushedChunkAtItsVolumeAndRefusesBlocks) {
  WAVEFORMATEX format = Mono16(8000);
  HWAVEOUT device = nullptr;
  ASSERT_EQ(platform::audio::OpenPushedWaveOut(&device, &format), MMSYSERR_NOERROR);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(platform::audio::WaveOutBackend(device), "null");
  const std::string path = (dir_ / "pushed.wav").string();
  ASSERT_TRUE(platform::audio::RecordWaveOut(device, path));

  std::vector<int16_t> block(160, 10000);
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(block.data());
  header.dwBufferLength = 320;
  ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
  // The block is prepared, so the refusal comes from the kind of device and not from the state of
  // the header.
  EXPECT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOTSUPPORTED);
  EXPECT_EQ(waveOutMessage(device, 1024, 5, 0), MMSYSERR_NOERROR);

  const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
  ASSERT_EQ(platform::audio::PushWaveOut(device, bytes, 320), MMSYSERR_NOERROR);
  // Applies to later pushes only; the samples already pushed stay at full level in the recording.
  ASSERT_EQ(waveOutSetVolume(device, 0x80008000u), MMSYSERR_NOERROR);
  ASSERT_EQ(platform::audio::PushWaveOut(device, bytes, 160), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(platform::audio::PushWaveOut(device, bytes, 320), MMSYSERR_INVALHANDLE);

  auto wav = platform::audio::ReadWavFile(path);
  ASSERT_TRUE(wav.has_value());
  const std::vector<int16_t> played = platform::audio::WavToMono16(*wav);
  // 320 bytes and then 160 make 160 + 80 samples. Index 159 is the last at full level, 160 the
  // first at half.
  ASSERT_EQ(played.size(), 240u);
  EXPECT_EQ(played[0], 10000);
  EXPECT_EQ(played[159], 10000);
  EXPECT_NEAR(played[160], 5000, 2);
  EXPECT_NEAR(played[239], 5000, 2);

  // A device fed by its own thread is no pushed device.
  DoneLog log;
  HWAVEOUT threaded = Open(&log);
  EXPECT_EQ(platform::audio::PushWaveOut(threaded, bytes, 320), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutClose(threaded), MMSYSERR_NOERROR);
}

}  // namespace
