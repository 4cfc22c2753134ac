// Receive-side state of one RTP source: sequence validation with probation,
// dropout and misorder limits (RFC 3550 appendix A.1) and interarrival jitter
// (appendix A.8). One thread.
#pragma once

#include <cstdint>

namespace platform::voice {

class RtpSource {
 public:
  // Starts probation for a new source (first packet, or an SSRC change).
  void Reset(uint32_t ssrc, uint16_t sequence);

  // Checks a packet of this source. True when it is valid; `*extended` (if given)
  // then receives its sequence number extended by the cycle count. Packets during
  // probation, far jumps (until confirmed by the next packet) and old duplicates
  // are false. A confirmed jump (the sender restarted its numbering) continues the
  // extended numbers after the highest one given so far, so that what was already
  // taken in order never counts as ahead of the new packets.
  bool Update(uint16_t sequence, uint32_t* extended);

  // Adds one valid packet to the jitter estimate: its RTP timestamp and its arrival
  // in timestamp units.
  void UpdateJitter(uint32_t timestamp, uint32_t arrival);

  uint32_t ssrc() const { return ssrc_; }
  uint32_t jitter() const { return jitter_ >> 4; }  // timestamp units
  uint64_t received() const { return received_; }
  // Packets expected from the first valid one to the highest seen.
  uint64_t expected() const;

 private:
  static constexpr int kMinSequential = 2;
  static constexpr uint32_t kMaxDropout = 3000;
  static constexpr uint32_t kMaxMisorder = 100;
  static constexpr uint32_t kSeqMod = 1u << 16;

  void InitSequence(uint16_t sequence);

  uint32_t ssrc_ = 0;
  uint16_t max_seq_ = 0;
  uint32_t cycles_ = 0;
  uint32_t base_seq_ = 0;
  uint32_t bad_seq_ = kSeqMod + 1;
  uint32_t offset_ = 0;            // added to cycles and sequence since the last restart
  uint32_t highest_extended_ = 0;  // the highest extended number given out
  int probation_ = kMinSequential;
  uint64_t received_ = 0;
  bool have_transit_ = false;
  int32_t transit_ = 0;
  uint32_t jitter_ = 0;  // scaled by 16
};

}  // namespace platform::voice
