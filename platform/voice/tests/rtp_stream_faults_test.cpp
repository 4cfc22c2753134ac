// A far end whose voice stream misbehaves mid-call: numbering restarts and wraps,
// a second stream interleaved from another port or SSRC, a payload type change,
// bursts and malformed packets. The engine keeps playing the tone it was sent, no
// louder than it was sent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/wav_file.h"
#include "platform/testing/own_loopback.h"
#include "platform/voice/g711.h"
#include "platform/voice/rtp_packet.h"
#include "platform/voice/tests/engine_fixture.h"
#include "platform/voice/tests/tone_analysis.h"
#include "platform/voice/voice_engine.h"

namespace {

using platform::voice::EngineOptions;
using platform::voice::RtpHeader;
using platform::voice::VoiceEngine;
namespace vt = platform::voice::testing;

const std::string kEngineAddress = platform::testing::OwnLoopback(1);
const std::string kFarAddress = platform::testing::OwnLoopback(2);
constexpr double kToneHz = 1000;
constexpr double kAmplitude = 8000;
constexpr int kSteps = 100;     // 20 ms each: 2 s of voice
constexpr int kFaultStep = 40;  // where the fault begins

// A UDP socket on the far end's address sending to the engine.
class Sender {
 public:
  Sender() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, kFarAddress.c_str(), &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  }
  ~Sender() { ::close(fd_); }
  void Send(int port, const std::vector<uint8_t>& data) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, kEngineAddress.c_str(), &to.sin_addr);
    ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }

 private:
  int fd_ = -1;
};

// One RTP stream of 20 ms G.711 packets of a continuous tone.
struct Stream {
  RtpHeader header;
  double hz = kToneHz;
  double amplitude = kAmplitude;
  uint64_t sample = 0;  // the tone's phase goes on across packets

  std::vector<uint8_t> Next() {
    std::vector<int16_t> pcm(160);
    for (int16_t& s : pcm) {
      s = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(sample) / 8000)));
      ++sample;
    }
    std::vector<uint8_t> packet(12 + 160);
    platform::voice::WriteRtpHeader(header, packet.data());
    if (header.payload_type == 8) {
      platform::voice::EncodeAlaw(pcm.data(), pcm.size(), packet.data() + 12);
    } else {
      platform::voice::EncodeUlaw(pcm.data(), pcm.size(), packet.data() + 12);
    }
    ++header.sequence;
    header.timestamp += 160;
    return packet;
  }
};

struct Peer {
  Sender main, other;  // two ports of the far end's address
  Stream voice, stranger;
  int port = 0;
};

struct Case {
  const char* name;
  std::function<void(Peer&)> setup;
  // Sends what goes out at one 20 ms step; the main voice stream is sent by the
  // case itself so that it can reorder, burst or skip it.
  std::function<void(Peer&, int step)> step;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void SendVoice(Peer& p) { p.main.Send(p.port, p.voice.Next()); }

const Case kCases[] = {
    {"NumberingRestartsBackwards", [](Peer& p) { p.voice.header.sequence = 40000; },
     [](Peer& p, int step) {
       if (step == kFaultStep) p.voice.header.sequence = 100;
       SendVoice(p);
     }},
    {"NumberingRestartsForwards", [](Peer& p) { p.voice.header.sequence = 100; },
     [](Peer& p, int step) {
       if (step == kFaultStep) p.voice.header.sequence = 40000;
       SendVoice(p);
     }},
    {"SequenceAndTimestampWrap",
     [](Peer& p) {
       p.voice.header.sequence = static_cast<uint16_t>(65536 - kFaultStep - 2);
       p.voice.header.timestamp = static_cast<uint32_t>(0u - 160u * (kFaultStep + 2));
     },
     [](Peer& p, int) { SendVoice(p); }},
    {"SecondStreamFromAnotherPort", [](Peer& p) { p.stranger.hz = 400; },
     [](Peer& p, int step) {
       SendVoice(p);
       if (step >= kFaultStep) p.other.Send(p.port, p.stranger.Next());
     }},
    {"SecondSsrcFromTheSamePort",
     [](Peer& p) {
       p.stranger.hz = 400;
       p.stranger.header.ssrc = 0x5555;
     },
     [](Peer& p, int step) {
       SendVoice(p);
       if (step >= kFaultStep) p.main.Send(p.port, p.stranger.Next());
     }},
    {"NewSsrcReplacesTheFirst", nullptr,
     [](Peer& p, int step) {
       if (step == kFaultStep) p.voice.header.ssrc = 0x9999;
       SendVoice(p);
     }},
    {"StreamMovesToAnotherPort", nullptr,
     [](Peer& p, int step) {
       if (step < kFaultStep) return SendVoice(p);
       p.other.Send(p.port, p.voice.Next());
     }},
    {"PayloadTypeChanges", nullptr,
     [](Peer& p, int step) {
       if (step == kFaultStep) p.voice.header.payload_type = 8;
       SendVoice(p);
     }},
    {"ReorderedAndDuplicated", nullptr,
     [](Peer& p, int step) {
       if (step < kFaultStep) return SendVoice(p);
       if (step % 2 == 0) return;  // held back: goes out after the next one, twice
       const std::vector<uint8_t> first = p.voice.Next();
       const std::vector<uint8_t> second = p.voice.Next();
       p.main.Send(p.port, second);
       p.main.Send(p.port, first);
       p.main.Send(p.port, first);
     }},
    {"MalformedPacketsBetween", nullptr,
     [](Peer& p, int step) {
       SendVoice(p);
       if (step < kFaultStep) return;
       // Each carries the sequence number the next voice packet will have.
       std::vector<uint8_t> bad(12 + 160, 0x00);
       platform::voice::WriteRtpHeader(p.voice.header, bad.data());
       bad[0] = 0x9F;  // 15 CSRCs and an extension longer than the packet
       bad[74] = 0xFF;
       bad[75] = 0xFF;
       p.main.Send(p.port, bad);
       bad[74] = bad[75] = 0;
       p.main.Send(p.port, {0x80, 0x00});
       bad[0] = 0x80;
       bad[1] = 13;  // comfort noise: no codec of the list
       p.main.Send(p.port, bad);
       bad[1] = 0;
       bad.resize(12 + 1000, 0x00);  // longer than any packet of the list
       p.main.Send(p.port, bad);
     }},
};

class RtpStreamFaultTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { vt::UseHeadlessAudio(); }
};

// The whole tone is heard (what the jitter buffer dropped to keep its delay
// counted in), at its frequency after the fault, and never louder than sent.
TEST_P(RtpStreamFaultTest, TheToneGoesOnAtItsLevel) {
  const Case& c = GetParam();
  const auto dir = vt::TestDir();
  EngineOptions options;
  options.microphone.kind = platform::audio::CaptureOptions::Kind::kSilence;
  options.playout_record_path = (dir / "playout.wav").string();
  VoiceEngine engine(options);
  const std::u16string own(kEngineAddress.begin(), kEngineAddress.end());
  const std::u16string far(kFarAddress.begin(), kFarAddress.end());
  ASSERT_EQ(engine.SetRecPort(0, 0, own.c_str()), 0);
  ASSERT_EQ(engine.SetSendIP(0, far.c_str()), 0);
  ASSERT_EQ(engine.StartListen(0), 0);
  ASSERT_EQ(engine.StartPlayout(0), 0);

  Peer peer;
  peer.port = engine.LocalPort();
  peer.voice.header.ssrc = 0x1234;
  peer.stranger.header.ssrc = 0x1234;
  if (c.setup) c.setup(peer);
  auto next = std::chrono::steady_clock::now();
  for (int step = 0; step < kSteps; ++step) {
    c.step(peer, step);
    next += std::chrono::milliseconds(20);
    std::this_thread::sleep_until(next);  // the stream's own pace
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // what is buffered plays out
  ASSERT_EQ(engine.StopPlayout(0), 0);
  ASSERT_EQ(engine.StopListen(0), 0);

  const auto played = platform::audio::ReadWavFile((dir / "playout.wav").string());
  ASSERT_TRUE(played.has_value());
  const std::vector<int16_t> out = platform::audio::WavToMono16(*played);
  int peak = 0;
  for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_LE(peak, kAmplitude * 1.05);

  size_t start = 0;
  while (start < out.size() && std::abs(out[start]) < 2000) ++start;
  size_t loud = 0;
  for (size_t i = start; i + 80 <= out.size(); i += 80) loud += vt::Rms(out, i, i + 80) > 1000.0 ? 80 : 0;
  const size_t dropped = engine.Stats().packets_dropped * 160;
  const size_t sent = 160u * kSteps;
  EXPECT_GE(loud + dropped, sent * 85 / 100) << "loud " << loud << ", dropped " << dropped;

  // Well after the fault the tone is the one that was playing.
  const size_t begin = start + 160u * (kFaultStep + 20);
  ASSERT_LT(begin + 4000, out.size());
  EXPECT_NEAR(vt::DominantFrequency(out, begin, begin + 4000), kToneHz, 20.0);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(HostileStreams, RtpStreamFaultTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
