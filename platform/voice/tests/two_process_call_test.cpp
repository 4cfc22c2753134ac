// A call between this process's engine and the process engine of a second program
// over loopback: each side hears the other's tone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/audio/wav_file.h"
#include "platform/base/device_root.h"
#include "platform/voice/tests/engine_fixture.h"
#include "platform/voice/tests/tone_analysis.h"

extern char** environ;

namespace {

namespace vt = platform::voice::testing;

// Engines and far ends on this process's own loopback address.
const std::u16string kOwn = platform::testing::OwnLoopbackU16();

TEST(TwoProcessCallTest, EachSideHearsTheOthersTone) {
  vt::UseHeadlessAudio();
  const auto dir = vt::TestDir();
  platform::voice::EngineOptions options;
  options.microphone.kind = platform::audio::CaptureOptions::Kind::kTone;
  options.microphone.tone_hz = 1200;
  options.playout_record_path = (dir / "here.wav").string();
  platform::voice::VoiceEngine here(options);
  // Port 0 leaves the choice of port open. LocalPort() supplies the real number for the peer's
  // command line below.
  ASSERT_EQ(here.SetRecPort(0, 0, kOwn.c_str()), 0);
  ASSERT_EQ(here.StartListen(0), 0);
  ASSERT_EQ(here.StartPlayout(0), 0);

  // The peer: its microphone a 600 Hz tone, its playout recorded in `dir`.
  int to_child[2], from_child[2];
  ASSERT_EQ(::pipe(to_child), 0);
  ASSERT_EQ(::pipe(from_child), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  // The child must not keep the write end of its own stdin. Otherwise closing to_child[1] here
  // would never give it end of file, and waitpid would hang.
  posix_spawn_file_actions_addclose(&actions, to_child[1]);
  posix_spawn_file_actions_addclose(&actions, from_child[0]);
  // The child receives these through environ, so they must be set before posix_spawn.
  setenv("SOFTPHONE_MIC", "tone:600", 1);
  setenv("SOFTPHONE_AUDIO_RECORD_DIR", dir.c_str(), 1);
  const std::string program = platform::ProgramFolder() + "/platform_voice_peer";
  std::string port = std::to_string(here.LocalPort());
  std::string codec = "PCMU";
  std::string address = platform::testing::OwnLoopback();
  char* argv[] = {const_cast<char*>(program.c_str()), port.data(), codec.data(), address.data(),
                  nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  vt::UseHeadlessAudio();
  ::close(to_child[0]);
  ::close(from_child[1]);
  // Checked only after this process has closed its copies of the child's pipe ends. With
  // from_child[1] closed here, the read below ends if the peer dies without printing.
  ASSERT_EQ(spawned, 0);
  char line[32] = {};
  ssize_t got = 0;
  // Reads byte by byte up to the newline, end of file or 31 bytes, so the zeroed last byte still
  // terminates the text. No output leaves an empty line, which atoi turns into 0 and the next
  // check rejects.
  for (ssize_t n; got < static_cast<ssize_t>(sizeof(line)) - 1 && (n = ::read(from_child[0], line + got, 1)) == 1;) {
    if (line[got++] == '\n') break;
  }
  ::close(from_child[0]);
  const int peer_port = std::atoi(line);
  ASSERT_GT(peer_port, 0) << "peer printed '" << line << "'";

  const GIPS_CodecInst pcmu = vt::CodecRecord(here, "PCMU");
  ASSERT_EQ(here.SetSendCodec(0, &pcmu), 0);
  ASSERT_EQ(here.SetSendIP(0, kOwn.c_str()), 0);
  ASSERT_EQ(here.SetSendPort(0, peer_port), 0);
  ASSERT_EQ(here.StartSend(0), 0);
  // 100 packets of 20 ms are about 2 s each way, enough for the 12000 samples (1.5 s at 8 kHz)
  // required of both recordings.
  ASSERT_TRUE(vt::WaitUntil([&] { return here.Stats().packets_received >= 100 && here.Stats().packets_sent >= 100; }));
  ASSERT_EQ(here.StopSend(0), 0);
  ASSERT_EQ(here.StopPlayout(0), 0);
  ::close(to_child[1]);  // the peer ends its call and exits
  int status = -1;
  // Waiting for the exit comes before reading the peer's recording, so the file is no longer being
  // written.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const auto heard_here = platform::audio::WavToMono16(*platform::audio::ReadWavFile((dir / "here.wav").string()));
  ASSERT_GT(heard_here.size(), 12000u);
  // Measures 6000 samples ending a quarter second before the end, which avoids the start of the
  // call and its last moments. The 20 Hz tolerance is two steps of the scan.
  EXPECT_NEAR(vt::DominantFrequency(heard_here, heard_here.size() - 8000, heard_here.size() - 2000), 600.0, 20.0);

  std::vector<int16_t> heard_there;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The directory also holds here.wav, so the name prefix picks out the peer's recording. If
    // several match, the last one visited is used.
    if (entry.path().filename().string().rfind("waveout-", 0) == 0) {
      heard_there = platform::audio::WavToMono16(*platform::audio::ReadWavFile(entry.path().string()));
    }
  }
  ASSERT_GT(heard_there.size(), 12000u);
  // The last second of the peer's playout held this side's tone.
  size_t loud_end = heard_there.size();
  while (loud_end > 0 && std::abs(heard_there[loud_end - 1]) < 2000) --loud_end;
  // loud_end is one past the last sample that reaches 2000, so trailing silence is cut off. The
  // check also keeps the unsigned subtraction below from wrapping: with loud_end at 20000, samples
  // 14000 to 18999 are measured.
  ASSERT_GT(loud_end, 8000u);
  EXPECT_NEAR(vt::DominantFrequency(heard_there, loud_end - 6000, loud_end - 1000), 1200.0, 20.0);
  std::filesystem::remove_all(dir);
}

}  // namespace
