// A call captured on the loopback interface by tshark and read back as RTP: every
// packet there, no sequence errors, one payload type, 160-unit timestamps and
// about 20 ms between packets. Skipped where tshark cannot capture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "platform/voice/tests/engine_fixture.h"

extern char** environ;

namespace {

namespace vt = platform::voice::testing;

// Engines and far ends on this process's own loopback address.
const std::u16string kOwn = platform::testing::OwnLoopbackU16();

// tshark capturing into a file; stopped and reaped by its owner.
class Capture {
 public:
  ~Capture() { Stop(); }

  // True once tshark reports that it captures.
  bool Start(const std::string& filter, const std::string& path) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"tshark", "-i", "lo", "-f", filter, "-w", path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "tshark", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(pipe_fds[0]);
      return false;
    }
    std::string seen;
    bool capturing = false;
    while (!capturing) {
      pollfd fd{pipe_fds[0], POLLIN, 0};
      if (::poll(&fd, 1, 15000) != 1) break;
      char buffer[256];
      const ssize_t got = ::read(pipe_fds[0], buffer, sizeof(buffer));
      if (got <= 0) break;
      seen.append(buffer, static_cast<size_t>(got));
      capturing = seen.find("Capturing on") != std::string::npos;
    }
    stderr_fd_ = pipe_fds[0];
    return capturing;
  }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGINT);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (stderr_fd_ >= 0) {
      ::close(stderr_fd_);
      stderr_fd_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int stderr_fd_ = -1;
};

struct CapturedPacket {
  unsigned sequence;
  int payload_type;
  uint32_t timestamp;
  double time;
  int marker;
};

std::vector<CapturedPacket> ReadRtp(const std::string& path, int port) {
  const std::string command = "tshark -r " + path + " -d udp.port==" + std::to_string(port) +
                              ",rtp -Y rtp -T fields -E separator=, -e rtp.seq -e rtp.p_type "
                              "-e rtp.timestamp -e frame.time_relative -e rtp.marker 2>/dev/null";
  std::vector<CapturedPacket> packets;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return packets;
  char line[256];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    CapturedPacket p{};
    std::string marker(16, '\0');
    if (std::sscanf(line, "%u,%d,%u,%lf,%15s", &p.sequence, &p.payload_type, &p.timestamp, &p.time,
                    marker.data()) == 5) {
      p.marker = marker[0] == '1' || marker[0] == 'T' ? 1 : 0;
      packets.push_back(p);
    }
  }
  ::pclose(pipe);
  return packets;
}

TEST(RtpCaptureTest, TsharkReadsTheCallAsCleanRtp) {
  vt::UseHeadlessAudio();
  if (std::system("tshark --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  const auto dir = vt::TestDir();
  platform::voice::EngineOptions a_options;
  a_options.microphone.kind = platform::audio::CaptureOptions::Kind::kTone;
  platform::voice::VoiceEngine a(a_options), b;
  ASSERT_EQ(b.SetRecPort(0, 0, kOwn.c_str()), 0);
  ASSERT_EQ(b.StartListen(0), 0);
  ASSERT_EQ(b.SetSendIP(0, kOwn.c_str()), 0);
  const int port = b.LocalPort();

  Capture capture;
  const std::string path = (dir / "call.pcap").string();
  if (!capture.Start("udp dst port " + std::to_string(port), path)) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "tshark cannot capture on the loopback interface here";
  }
  GIPS_CodecInst codec = vt::CodecRecord(a, "PCMA");
  ASSERT_EQ(a.SetSendCodec(0, &codec), 0);
  ASSERT_EQ(a.SetRecPort(0, 0, kOwn.c_str()), 0);  // sends leave from the own address, b's far end
  ASSERT_EQ(a.SetSendIP(0, kOwn.c_str()), 0);
  ASSERT_EQ(a.SetSendPort(0, port), 0);
  ASSERT_EQ(a.StartSend(0), 0);
  ASSERT_TRUE(vt::WaitUntil([&] { return a.Stats().packets_sent >= 150; }));
  ASSERT_EQ(a.StopSend(0), 0);
  const uint64_t sent = a.Stats().packets_sent;
  ASSERT_TRUE(vt::WaitUntil([&] { return b.Stats().packets_received + 1 >= sent; }));
  capture.Stop();

  // tshark says it captures a little before its capture process really does, so
  // the first packets may be missing, and its stop may drop the last few still in
  // its buffer; between the first and the last seen, nothing is.
  const std::vector<CapturedPacket> packets = ReadRtp(path, port);
  ASSERT_GE(packets.size(), 100u);
  ASSERT_LE(packets.size(), sent);
  if (packets.size() == sent) {
    EXPECT_EQ(packets.front().marker, 1);
  }
  for (size_t i = 1; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].sequence, (packets[i - 1].sequence + 1) % 65536) << i;
    EXPECT_EQ(packets[i].timestamp, packets[i - 1].timestamp + 160) << i;
    EXPECT_EQ(packets[i].payload_type, 8) << i;
    EXPECT_EQ(packets[i].marker, 0) << i;
  }
  const double spacing = (packets.back().time - packets.front().time) / static_cast<double>(packets.size() - 1);
  EXPECT_GT(spacing, 0.015);
  EXPECT_LT(spacing, 0.030);
  std::filesystem::remove_all(dir);
}

}  // namespace
