// Two engines in a call over loopback with file audio, for every codec; mute,
// TOS and far-end checks against a plain UDP peer; the engine's settings.
#include "platform/voice/voice_engine.h"

#include <gtest/gtest.h>

#include "platform/audio/wav_file.h"
#include "platform/voice/rtp_packet.h"
#include "platform/voice/tests/engine_fixture.h"
#include "platform/voice/tests/tone_analysis.h"

namespace {

using platform::audio::CaptureOptions;
using platform::voice::EngineOptions;
using platform::voice::VoiceEngine;
namespace vt = platform::voice::testing;

// Engines and far ends on this process's own loopback address.
const std::u16string kOwn = platform::testing::OwnLoopbackU16();
const WCHAR* const kLoopback = kOwn.c_str();

EngineOptions ToneMicrophone(double hz) {
  EngineOptions options;
  options.microphone.kind = CaptureOptions::Kind::kTone;
  options.microphone.tone_hz = hz;
  options.microphone.tone_amplitude = 8000;
  return options;
}

class EngineCallTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { vt::UseHeadlessAudio(); }
};

// A speaks a tone file, B plays it out into a WAV file: the same tone comes out,
// and B gets every packet A sent but the first (RTP source probation).
TEST_P(EngineCallTest, ToneCrossesTheCallWithItsFrequencyAndLevel) {
  const auto dir = vt::TestDir();
  const std::vector<int16_t> tone = vt::Tone(1000, 8000, 8000 * 3);
  ASSERT_TRUE(platform::audio::WriteWavFile((dir / "mic.wav").string(), 8000, tone));
  EngineOptions a_options;
  a_options.microphone.kind = CaptureOptions::Kind::kWavFile;
  a_options.microphone.path = (dir / "mic.wav").string();
  EngineOptions b_options;
  b_options.microphone.kind = CaptureOptions::Kind::kSilence;
  b_options.playout_record_path = (dir / "playout.wav").string();
  VoiceEngine a(a_options), b(b_options);

  const GIPS_CodecInst codec = vt::CodecRecord(a, GetParam());
  ASSERT_NE(codec.plfreq, 0);
  for (VoiceEngine* engine : {&a, &b}) {
    ASSERT_EQ(engine->SetSendCodec(0, &codec), 0);
    ASSERT_EQ(engine->SetRecPort(0, 0, kOwn.c_str()), 0);
    ASSERT_EQ(engine->StartListen(0), 0);
    ASSERT_EQ(engine->SetSendIP(0, kLoopback), 0);
  }
  ASSERT_EQ(a.SetSendPort(0, b.LocalPort()), 0);
  ASSERT_EQ(b.SetSendPort(0, a.LocalPort()), 0);
  ASSERT_EQ(b.StartPlayout(0), 0);
  ASSERT_EQ(a.StartSend(0), 0);
  ASSERT_EQ(b.StartSend(0), 0);
  ASSERT_TRUE(vt::WaitUntil([&] { return a.Stats().packets_sent >= 150; }));  // 3 s of tone
  ASSERT_EQ(a.StopSend(0), 0);
  const uint64_t sent = a.Stats().packets_sent;
  ASSERT_TRUE(vt::WaitUntil([&] { return b.Stats().packets_received + 1 >= sent; }));
  // Let the jitter buffer play out what it holds.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(b.StopPlayout(0), 0);
  ASSERT_EQ(b.StopSend(0), 0);
  EXPECT_EQ(b.Stats().packets_received, sent - 1);
  EXPECT_EQ(b.Stats().last_payload_type, codec.pltype);
  EXPECT_EQ(b.Stats().packets_rejected, 0u);
  EXPECT_GT(a.Stats().packets_received, 0u);  // B's silence reached A too

  const auto played = platform::audio::ReadWavFile((dir / "playout.wav").string());
  ASSERT_TRUE(played.has_value());
  const std::vector<int16_t> out = platform::audio::WavToMono16(*played);
  // Find where the tone begins and measure one second well inside it.
  size_t start = 0;
  while (start < out.size() && std::abs(out[start]) < 2000) ++start;
  ASSERT_LT(start + 8000 + 4000, out.size());
  const size_t begin = start + 2000, end = begin + 8000;
  EXPECT_NEAR(vt::DominantFrequency(out, begin, end), 1000.0, 20.0);
  const double level = vt::Rms(out, begin, end) / vt::Rms(tone, 0, 8000);
  EXPECT_GT(level, 0.7);
  EXPECT_LT(level, 1.3);
  // The tone lasts as long as the file: 3 s. A starved playout thread makes the
  // jitter buffer drop packets to keep its delay (each one counted), never add
  // tone: what was played and what was dropped make up the whole tone.
  size_t loud = 0;
  for (size_t i = start; i + 80 <= out.size(); i += 80) loud += vt::Rms(out, i, i + 80) > 1000.0 ? 80 : 0;
  const size_t dropped = b.Stats().packets_dropped * static_cast<size_t>(codec.pacsize);
  EXPECT_LE(loud, 24000u + 160u);
  EXPECT_GE(loud + dropped, 24000u * 95 / 100) << "dropped " << dropped << " samples";
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, EngineCallTest, ::testing::Values("PCMU", "PCMA", "G729"),
                         [](const auto& info) { return std::string(info.param); });

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { vt::UseHeadlessAudio(); }
};

// Mute before any stream sends silence and keeps RTP flowing; unmute brings the
// voice back in the same stream. The TOS byte set before the stream is on it.
TEST_F(EngineTest, MutedStreamCarriesSilencePayloadsAndTheTosByte) {
  struct Case {
    const char* codec;
    uint8_t silence;
  };
  for (Case c : {Case{"PCMU", 0xFF}, Case{"PCMA", 0xD5}}) {
    vt::UdpPeer peer;
    VoiceEngine engine(ToneMicrophone(700));
    ASSERT_EQ(engine.MuteMic(1), 0);
    ASSERT_EQ(engine.SetSendTOS(0, 0xB8), 0);
    const GIPS_CodecInst codec = vt::CodecRecord(engine, c.codec);
    ASSERT_EQ(engine.SetSendCodec(0, &codec), 0);
    ASSERT_EQ(engine.SetSendIP(0, kLoopback), 0);
    ASSERT_EQ(engine.SetSendPort(0, peer.port()), 0);
    ASSERT_EQ(engine.StartSend(0), 0);
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    // 10 muted packets; after unmuting, packets already on their way may still be
    // silent, then the tone comes and stays.
    int voiced_in_a_row = 0;
    for (int i = 0; i < 200 && voiced_in_a_row < 10; ++i) {
      if (i == 10) {
        ASSERT_EQ(engine.MuteMic(0), 0);
      }
      int tos = -1;
      const std::vector<uint8_t> datagram = peer.Receive(&tos);
      const auto view = platform::voice::ParseRtpPacket(datagram.data(), datagram.size());
      ASSERT_TRUE(view.has_value()) << c.codec << " packet " << i;
      EXPECT_EQ(tos, 0xB8);
      EXPECT_EQ(view->header.payload_type, codec.pltype);
      EXPECT_EQ(view->header.marker, i == 0);
      ASSERT_EQ(view->payload_size, 160u);
      if (i > 0) {
        EXPECT_EQ(view->header.sequence, static_cast<uint16_t>(sequence + 1));
        EXPECT_EQ(view->header.timestamp, timestamp + 160);
      }
      sequence = view->header.sequence;
      timestamp = view->header.timestamp;
      size_t silent = 0;
      for (size_t k = 0; k < view->payload_size; ++k) silent += view->payload[k] == c.silence;
      if (i < 10) {
        EXPECT_EQ(silent, 160u) << c.codec << " muted packet " << i;
      } else if (voiced_in_a_row > 0 || silent < 160) {
        EXPECT_LT(silent, 40u) << c.codec << " unmuted packet " << i;
        ++voiced_in_a_row;
      }
    }
    EXPECT_EQ(voiced_in_a_row, 10) << c.codec;
    ASSERT_EQ(engine.StopSend(0), 0);
  }
}

// Sending may start before the receive port is known; listening then moves the
// stream onto the receive socket, which sends from the receive port.
TEST_F(EngineTest, SendBeforeListenMovesOntoTheReceivePort) {
  vt::UdpPeer peer;
  VoiceEngine engine(ToneMicrophone(700));
  ASSERT_EQ(engine.SetSendIP(0, kLoopback), 0);
  ASSERT_EQ(engine.SetSendPort(0, peer.port()), 0);
  ASSERT_EQ(engine.StartSend(0), 0);
  ASSERT_FALSE(peer.Receive().empty());
  ASSERT_EQ(engine.SetRecPort(0, 0, kOwn.c_str()), 0);
  ASSERT_EQ(engine.StartListen(0), 0);
  const int port = engine.LocalPort();
  bool from_receive_port = false;
  for (int i = 0; i < 200 && !from_receive_port; ++i) {
    sockaddr_in from{};
    from_receive_port = !peer.Receive(nullptr, &from).empty() && ntohs(from.sin_port) == port;
  }
  EXPECT_TRUE(from_receive_port);
  ASSERT_EQ(engine.StopListen(0), 0);
  ASSERT_FALSE(peer.Receive().empty());  // still sending
  ASSERT_EQ(engine.StopSend(0), 0);
  EXPECT_EQ(engine.LocalPort(), 0);  // both stopped: the socket is closed
}

// Voice is accepted only from the far end's address; other senders and bad
// packets are counted and dropped.
TEST_F(EngineTest, OnlyTheFarEndsAddressIsHeard) {
  VoiceEngine engine(EngineOptions{});
  ASSERT_EQ(engine.SetRecPort(0, 0, kOwn.c_str()), 0);
  ASSERT_EQ(engine.StartListen(0), 0);
  vt::UdpPeer stranger(platform::testing::OwnLoopback(2));
  std::vector<uint8_t> packet(12 + 160, 0xFF);
  platform::voice::RtpHeader header;
  for (uint16_t i = 0; i < 5; ++i) {
    header.sequence = i;
    platform::voice::WriteRtpHeader(header, packet.data());
    stranger.SendTo(engine.LocalPort(), packet);
  }
  ASSERT_TRUE(vt::WaitUntil([&] { return engine.Stats().packets_rejected == 5; }));
  ASSERT_EQ(engine.SetSendIP(0, platform::testing::OwnLoopbackU16(2).c_str()), 0);
  for (uint16_t i = 5; i < 10; ++i) {
    header.sequence = i;
    platform::voice::WriteRtpHeader(header, packet.data());
    stranger.SendTo(engine.LocalPort(), packet);
  }
  std::vector<uint8_t> unknown_type = packet;
  unknown_type[1] = 13;  // comfort noise: not a codec of the list
  stranger.SendTo(engine.LocalPort(), unknown_type);
  stranger.SendTo(engine.LocalPort(), {0x80, 0x00, 0x01});  // shorter than a header
  ASSERT_TRUE(vt::WaitUntil([&] { return engine.Stats().packets_rejected == 7; }));
  EXPECT_EQ(engine.Stats().packets_received, 4u);  // 5 valid, the first on probation
  ASSERT_EQ(engine.StopListen(0), 0);
}

TEST_F(EngineTest, SettingsTakeTheirRangesAndKeepTheirValues) {
  VoiceEngine engine(EngineOptions{});
  EXPECT_EQ(engine.GetECType(), 0);  // not chosen yet: the voice page sets 1
  struct Case {
    int (VoiceEngine::*set)(int);
    int (VoiceEngine::*get)();
    int low, high;
  };
  for (Case c : {Case{&VoiceEngine::SetECStatus, &VoiceEngine::GetECStatus, 0, 1},
                 Case{&VoiceEngine::SetECType, &VoiceEngine::GetECType, 0, 3},
                 Case{&VoiceEngine::SetNRStatus, &VoiceEngine::GetNRStatus, 0, 1},
                 Case{&VoiceEngine::SetNRPolicy, &VoiceEngine::GetNRPolicy, 0, 2},
                 Case{&VoiceEngine::SetAGCStatus, &VoiceEngine::GetAGCStatus, 0, 1}}) {
    for (int v = c.low; v <= c.high; ++v) {
      EXPECT_EQ((engine.*c.set)(v), 0);
      EXPECT_EQ((engine.*c.get)(), v);
    }
    EXPECT_EQ((engine.*c.set)(c.high + 1), -1);
    EXPECT_EQ((engine.*c.set)(-1), -1);
    EXPECT_EQ((engine.*c.get)(), c.high);
  }

  ASSERT_EQ(engine.GetNofCodecs(), 3);
  const int types[] = {0, 8, 18};
  for (int i = 0; i < 3; ++i) {
    GIPS_CodecInst codec{};
    ASSERT_EQ(engine.GetCodec(i, &codec), 0);
    EXPECT_EQ(codec.pltype, types[i]);
    EXPECT_EQ(codec.plfreq, 8000);
    EXPECT_EQ(codec.pacsize, 160);
    EXPECT_EQ(engine.SetSendCodec(0, &codec), 0);
    codec.pacsize = 240;  // 30 ms frames
    EXPECT_EQ(engine.SetSendCodec(0, &codec), 0);
    codec.pacsize = 100;
    EXPECT_EQ(engine.SetSendCodec(0, &codec), -1);
  }
  EXPECT_EQ(engine.GetCodec(3, nullptr), -1);
  GIPS_CodecInst wrong = vt::CodecRecord(engine, "PCMU");
  wrong.pltype = 8;  // PCMA's type under PCMU's name
  EXPECT_EQ(engine.SetSendCodec(0, &wrong), -1);
  GIPS_CodecInst unknown{};  // a record the client left empty: no codec of that name
  EXPECT_EQ(engine.SetSendCodec(0, &unknown), -1);

  WCHAR version[1024];
  ASSERT_EQ(engine.GetVersion(version, 1024), 0);
  EXPECT_NE(version[0], 0);
  WCHAR tiny[4];
  ASSERT_EQ(engine.GetVersion(tiny, 4), 0);
  EXPECT_EQ(tiny[3], 0);

  for (const char16_t* bad : {u"", u"1.2.3", u"256.1.1.1", u"0.0.0.0", u"127.0.0.1 ", u"\u0661.1.1.1"}) {
    EXPECT_EQ(engine.SetSendIP(0, bad), -1);
  }
  EXPECT_EQ(engine.SetSendIP(0, nullptr), -1);
  EXPECT_EQ(engine.SetSendIP(1, kLoopback), -1);  // channel 0 only
  EXPECT_EQ(engine.SetSendPort(0, 0), -1);
  EXPECT_EQ(engine.SetSendPort(0, 65536), -1);
  EXPECT_EQ(engine.SetRecPort(0, -1, nullptr), -1);
  EXPECT_EQ(engine.SetSendTOS(0, 256), -1);
  EXPECT_EQ(engine.MuteMic(2), -1);
  EXPECT_EQ(engine.StartSend(0), -1);  // no far end yet
  EXPECT_EQ(engine.StartListen(0), -1);  // no receive port yet
  HWAVEOUT handle = nullptr;
  EXPECT_EQ(engine.GetWaveOutHandle(&handle), -1);
}

// The playout volume scales what the wave-out device plays.
TEST_F(EngineTest, VolumeScalesPlayout) {
  const auto dir = vt::TestDir();
  for (unsigned volume : {0xFF00u, 0x8000u}) {
    EngineOptions listener;
    listener.playout_record_path = (dir / ("out" + std::to_string(volume) + ".wav")).string();
    VoiceEngine a(ToneMicrophone(500)), b(listener);
    ASSERT_EQ(b.SetWaveOutVolume(volume), 0);
    ASSERT_EQ(a.SetRecPort(0, 0, kOwn.c_str()), 0);
    ASSERT_EQ(b.SetRecPort(0, 0, kOwn.c_str()), 0);
    ASSERT_EQ(b.StartListen(0), 0);
    ASSERT_EQ(b.StartPlayout(0), 0);
    ASSERT_EQ(b.SetSendIP(0, kLoopback), 0);
    ASSERT_EQ(a.SetSendIP(0, kLoopback), 0);
    ASSERT_EQ(a.SetSendPort(0, b.LocalPort()), 0);
    ASSERT_EQ(a.StartSend(0), 0);
    ASSERT_TRUE(vt::WaitUntil([&] { return b.Stats().packets_received >= 40; }));
    ASSERT_EQ(b.StopPlayout(0), 0);
    a.StopSend(0);
    const auto out = platform::audio::WavToMono16(*platform::audio::ReadWavFile(listener.playout_record_path));
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
    const double expected = 8000.0 * volume / 0xFF00;
    EXPECT_NEAR(peak, expected, expected * 0.06) << volume;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
