// The client's calls in the orders the keyset window makes them: window opening,
// audio start commands (both directions, codec before address), stops of streams
// that never started, the re-opened send stream, the idle screen and closing; the
// fixed receive port 9000; calls from two threads at once.
#include "platform/voice/soft_ve.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/voice/tests/engine_fixture.h"

namespace {

namespace vt = platform::voice::testing;

// Engines and far ends on this process's own loopback address.
const std::u16string kOwn = platform::testing::OwnLoopbackU16();

// The window's fixed voice port stands as a port of this process's own address,
// so that a phone running beside the test or another test cannot hold it.
const int kRecPort = platform::testing::FreePortOn(platform::testing::OwnLoopback());

class SoftVeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vt::UseHeadlessAudio();
    setenv("SOFTPHONE_MIC", "tone:700", 1);
  }
  void TearDown() override {
    _SOFT_VE_Terminate();
    unsetenv("SOFTPHONE_MIC");
  }

  // The codec selection of the window: the engine's entry of that name with the
  // packet size of the frame length.
  static GIPS_CodecInst Select(const char* name, int frame_ms = 20) {
    GIPS_CodecInst codec{};
    for (int i = 0; i < _SOFT_VE_GetNofCodecs(); ++i) {
      GIPS_CodecInst entry{};
      _SOFT_VE_GetCodec(i, &entry);
      bool same = true;
      for (size_t k = 0; k <= std::char_traits<char>::length(name); ++k) same &= entry.plname[k] == static_cast<WCHAR>(name[k]);
      if (same) codec = entry;
    }
    codec.pacsize = codec.plfreq * frame_ms / 1000;
    return codec;
  }

  // GIPS_StartAudioListen and GIPS_StartAudioSend.
  static void StartBoth(int port, const GIPS_CodecInst& codec) {
    ASSERT_EQ(_SOFT_VE_StopSend(0), 0);
    ASSERT_EQ(_SOFT_VE_StopPlayout(0), 0);
    ASSERT_EQ(_SOFT_VE_StopListen(0), 0);
    ASSERT_EQ(_SOFT_VE_SetSendCodec(0, &codec), 0);
    ASSERT_EQ(_SOFT_VE_SetRecPort(0, kRecPort, kOwn.c_str()), 0);
    ASSERT_EQ(_SOFT_VE_StartListen(0), 0);
    ASSERT_EQ(_SOFT_VE_StartPlayout(0), 0);
    HWAVEOUT device = nullptr;
    ASSERT_EQ(_SOFT_VE_GetWaveOutHandle(&device), 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(waveOutMessage(device, 1024, 5, 0), MMSYSERR_NOERROR);  // the P2040's audio path
    ASSERT_EQ(_SOFT_VE_SetSendPort(0, port), 0);
    ASSERT_EQ(_SOFT_VE_SetSendIP(0, kOwn.c_str()), 0);
    ASSERT_EQ(_SOFT_VE_SetSendCodec(0, &codec), 0);
    ASSERT_EQ(_SOFT_VE_StartSend(0), 0);
  }
};

TEST_F(SoftVeTest, EveryCallFailsBeforeInitAndAfterTerminate) {
  GIPS_CodecInst codec{};
  HWAVEOUT device = nullptr;
  WCHAR text[8];
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(_SOFT_VE_GetNofCodecs(), -1);
    EXPECT_EQ(_SOFT_VE_GetCodec(0, &codec), -1);
    EXPECT_EQ(_SOFT_VE_GetVersion(text, 8), -1);
    EXPECT_EQ(_SOFT_VE_SetECStatus(1), -1);
    EXPECT_EQ(_SOFT_VE_GetECType(), -1);
    EXPECT_EQ(_SOFT_VE_SetRecPort(0, kRecPort, kOwn.c_str()), -1);
    EXPECT_EQ(_SOFT_VE_StartListen(0), -1);
    EXPECT_EQ(_SOFT_VE_GetWaveOutHandle(&device), -1);
    EXPECT_EQ(_SOFT_VE_MuteMic(1), -1);
    EXPECT_EQ(_SOFT_VE_SetWaveOutVolume(0xFF00), -1);
    EXPECT_EQ(_SOFT_VE_Terminate(), -1);
    ASSERT_EQ(_SOFT_VE_Init(), 0);
    EXPECT_EQ(_SOFT_VE_Init(), 0);
    EXPECT_EQ(_SOFT_VE_GetNofCodecs(), 3);
    ASSERT_EQ(_SOFT_VE_Terminate(), 0);
  }
}

TEST_F(SoftVeTest, WindowOrdersFromOpeningToClosing) {
  ASSERT_NE(kRecPort, 0);
  vt::UdpPeer far_end;
  ASSERT_EQ(_SOFT_VE_Init(), 0);
  // Window opening: the voice settings from the option record, TOS and mute
  // before any stream.
  EXPECT_EQ(_SOFT_VE_SetECStatus(1), 0);
  EXPECT_EQ(_SOFT_VE_SetNRStatus(1), 0);
  EXPECT_EQ(_SOFT_VE_SetECType(0), 0);
  EXPECT_EQ(_SOFT_VE_SetNRPolicy(1), 0);
  EXPECT_EQ(_SOFT_VE_SetAGCStatus(0), 0);
  EXPECT_EQ(_SOFT_VE_SetSendTOS(0, 0xB8), 0);
  EXPECT_EQ(_SOFT_VE_MuteMic(1), 0);  // page answer mode mutes before the call connects
  EXPECT_EQ(_SOFT_VE_SetWaveOutVolume(200 * 256), 0);

  // LARGE_AUDIO_CTRL RX_START with PCMA: both directions start.
  StartBoth(far_end.port(), Select("PCMA"));
  EXPECT_EQ(platform::voice::ProcessVoiceEngine()->LocalPort(), kRecPort);
  int tos = 0;
  std::vector<uint8_t> packet = far_end.Receive(&tos);
  ASSERT_GE(packet.size(), 12u + 160u);
  EXPECT_EQ(packet[1] & 0x7F, 8);
  EXPECT_EQ(packet[12], 0xD5);  // muted: A-law silence
  EXPECT_EQ(tos, 0xB8);

  // TX_START with G729 while running: stop both, start both again.
  EXPECT_EQ(_SOFT_VE_MuteMic(0), 0);  // CALL_STATE_CONNECT
  StartBoth(far_end.port(), Select("G729"));
  // Packets of the old stream may still be queued; a G.729 one comes soon.
  bool g729 = false;
  for (int i = 0; i < 200 && !g729; ++i) {
    packet = far_end.Receive();
    g729 = packet.size() == 12u + 20u && (packet[1] & 0x7F) == 18;
  }
  EXPECT_TRUE(g729);

  // TX_STOP, then the send stream re-opened after a cellular call, 30 ms frames.
  EXPECT_EQ(_SOFT_VE_StopSend(0), 0);
  EXPECT_EQ(_SOFT_VE_StopSend(0), 0);
  const GIPS_CodecInst pcmu30 = Select("PCMU", 30);
  _SOFT_VE_SetSendCodec(0, &pcmu30);
  ASSERT_EQ(_SOFT_VE_SetSendPort(0, far_end.port()), 0);
  ASSERT_EQ(_SOFT_VE_SetSendIP(0, kOwn.c_str()), 0);
  ASSERT_EQ(_SOFT_VE_SetSendCodec(0, &pcmu30), 0);
  ASSERT_EQ(_SOFT_VE_StartSend(0), 0);
  bool pcmu = false;
  for (int i = 0; i < 200 && !pcmu; ++i) {
    packet = far_end.Receive(&tos);
    pcmu = packet.size() == 12u + 240u && (packet[1] & 0x7F) == 0;
  }
  EXPECT_TRUE(pcmu);
  EXPECT_EQ(tos, 0xB8);  // kept across restarts

  // RX_STOP, the idle screen's stops, then closing.
  EXPECT_EQ(_SOFT_VE_StopSend(0), 0);
  EXPECT_EQ(_SOFT_VE_StopPlayout(0), 0);
  EXPECT_EQ(_SOFT_VE_StopListen(0), 0);
  EXPECT_EQ(_SOFT_VE_StopSend(0), 0);
  EXPECT_EQ(_SOFT_VE_StopPlayout(0), 0);
  EXPECT_EQ(_SOFT_VE_StopListen(0), 0);
  EXPECT_EQ(_SOFT_VE_GetECStatus(), 1);  // settings outlive the streams
  EXPECT_EQ(_SOFT_VE_GetNRPolicy(), 1);
  EXPECT_EQ(_SOFT_VE_Terminate(), 0);
}

// The receive thread's audio commands and the window thread's idle screen and
// voice page run at once.
TEST_F(SoftVeTest, WindowAndReceiveThreadsCallAtOnce) {
  vt::UdpPeer far_end;
  ASSERT_EQ(_SOFT_VE_Init(), 0);
  std::atomic<bool> failed{false};
  std::thread receive([&] {
    const GIPS_CodecInst codecs[] = {Select("PCMU"), Select("PCMA"), Select("G729")};
    for (int i = 0; i < 15; ++i) {
      const GIPS_CodecInst& codec = codecs[i % 3];
      if (_SOFT_VE_StopSend(0) != 0 || _SOFT_VE_SetSendCodec(0, &codec) != 0 ||
          _SOFT_VE_SetRecPort(0, 0, kOwn.c_str()) != 0 ||
          _SOFT_VE_SetSendPort(0, far_end.port()) != 0 ||
          _SOFT_VE_SetSendIP(0, kOwn.c_str()) != 0) {
        failed = true;
      }
      // The window may have stopped listening between these calls; both orders work.
      _SOFT_VE_StartListen(0);
      _SOFT_VE_StartPlayout(0);
      _SOFT_VE_StartSend(0);
    }
  });
  std::thread window([&] {
    for (int i = 0; i < 15; ++i) {
      _SOFT_VE_StopSend(0);
      _SOFT_VE_StopPlayout(0);
      _SOFT_VE_StopListen(0);
      _SOFT_VE_SetECStatus(i % 2);
      _SOFT_VE_SetNRPolicy(i % 3);
      _SOFT_VE_MuteMic(i % 2);
      _SOFT_VE_SetWaveOutVolume(static_cast<unsigned>(i) * 256);
      HWAVEOUT device;
      _SOFT_VE_GetWaveOutHandle(&device);
    }
  });
  receive.join();
  window.join();
  EXPECT_FALSE(failed);
  EXPECT_EQ(_SOFT_VE_Terminate(), 0);
}

}  // namespace
