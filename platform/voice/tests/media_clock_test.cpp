// The media thread's frame schedule on a manual clock: each packet leaves when its
// frame is due, a late wake-up does not move the frames after it, and a long stall
// starts the schedule again instead of sending a burst.
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/time.h"
#include "platform/voice/rtp_packet.h"
#include "platform/voice/tests/engine_fixture.h"
#include "platform/voice/voice_engine.h"

namespace {

using platform::voice::VoiceEngine;
namespace vt = platform::voice::testing;

class MediaClockTest : public ::testing::Test {
 protected:
  void SetUp() override { vt::UseHeadlessAudio(); }

  // Returns once the media thread waits for the clock again (after a move of the
  // clock it has handled that move); false when it never does.
  bool MediaThreadWaits() {
    return vt::WaitUntil([&] { return clock_.SleeperCount() >= 1; });
  }

  platform::ManualClock clock_{platform::ManualClock::SleepMode::kWaitForAdvance};
  std::unique_ptr<VoiceEngine> engine_;  // stopped before the clock goes
};

TEST_F(MediaClockTest, PacketsLeaveWhenTheirFrameIsDueWithoutDrift) {
  vt::UdpPeer far_end;
  platform::voice::EngineOptions options;
  options.microphone.kind = platform::audio::CaptureOptions::Kind::kTone;
  options.clock = &clock_;
  engine_ = std::make_unique<VoiceEngine>(options);
  const std::u16string own = platform::testing::OwnLoopbackU16();
  const GIPS_CodecInst codec = vt::CodecRecord(*engine_, "PCMU");
  ASSERT_EQ(engine_->SetSendCodec(0, &codec), 0);
  ASSERT_EQ(engine_->SetRecPort(0, 0, own.c_str()), 0);
  ASSERT_EQ(engine_->SetSendIP(0, own.c_str()), 0);
  ASSERT_EQ(engine_->SetSendPort(0, far_end.port()), 0);
  ASSERT_EQ(engine_->StartSend(0), 0);  // frames due at 20, 40, 60 ... ms of the clock
  ASSERT_TRUE(MediaThreadWaits());

  struct Step {
    uint64_t advance_ms;
    size_t packets;
    const char* what;
  };
  const Step steps[] = {
      {19, 0, "at 19 ms nothing is due"},
      {8, 1, "at 27 ms the first frame leaves, 7 ms late"},
      {13, 1, "at 40 ms the second leaves: the late one did not move it"},
      {45, 2, "at 85 ms the frames of 60 and 80 ms both leave"},
      {15, 1, "at 100 ms the next is on time again"},
      {1000, 1, "after a stall of a second one frame leaves, not fifty"},
      {19, 0, "the schedule starts again from the stall's end"},
      {1, 1, "20 ms after it"},
  };
  std::vector<std::vector<uint8_t>> packets;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    clock_.Advance(step.advance_ms);
    ASSERT_TRUE(MediaThreadWaits());
    const auto arrived = far_end.TakeArrived();
    EXPECT_EQ(arrived.size(), step.packets);
    packets.insert(packets.end(), arrived.begin(), arrived.end());
  }
  // Every frame sent is the next one of the stream: one packet of 160 samples each.
  for (size_t i = 1; i < packets.size(); ++i) {
    const auto previous = platform::voice::ParseRtpPacket(packets[i - 1].data(), packets[i - 1].size());
    const auto current = platform::voice::ParseRtpPacket(packets[i].data(), packets[i].size());
    ASSERT_TRUE(previous && current);
    EXPECT_EQ(static_cast<uint16_t>(current->header.sequence - previous->header.sequence), 1);
    EXPECT_EQ(current->header.timestamp - previous->header.timestamp, 160u);
  }
  ASSERT_EQ(engine_->StopSend(0), 0);
}

}  // namespace
