// Sequence validation and jitter after RFC 3550 appendices A.1 and A.8.
#include "platform/voice/rtp_source.h"

namespace platform::voice {

void RtpSource::Reset(uint32_t ssrc, uint16_t sequence) {
  ssrc_ = ssrc;
  InitSequence(sequence);
  max_seq_ = static_cast<uint16_t>(sequence - 1);
  offset_ = 0;
  highest_extended_ = 0;
  probation_ = kMinSequential;
  have_transit_ = false;
  jitter_ = 0;
}

void RtpSource::InitSequence(uint16_t sequence) {
  base_seq_ = sequence;
  max_seq_ = sequence;
  bad_seq_ = kSeqMod + 1;
  cycles_ = 0;
  received_ = 0;
}

bool RtpSource::Update(uint16_t sequence, uint32_t* extended) {
  const uint16_t udelta = static_cast<uint16_t>(sequence - max_seq_);
  if (probation_ > 0) {
    if (sequence == static_cast<uint16_t>(max_seq_ + 1)) {
      --probation_;
      max_seq_ = sequence;
      if (probation_ == 0) {
        InitSequence(sequence);
        ++received_;
        highest_extended_ = sequence;
        if (extended != nullptr) *extended = sequence;
        return true;
      }
    } else {
      probation_ = kMinSequential - 1;
      max_seq_ = sequence;
    }
    return false;
  }
  if (udelta < kMaxDropout) {
    if (sequence < max_seq_) cycles_ += kSeqMod;
    max_seq_ = sequence;
  } else if (udelta <= kSeqMod - kMaxMisorder) {
    if (sequence == bad_seq_) {
      // Two packets in a row after a jump: the source restarted its numbering.
      InitSequence(sequence);
      offset_ = highest_extended_ + 1 - sequence;
    } else {
      bad_seq_ = (sequence + 1u) & (kSeqMod - 1);
      return false;
    }
  } else {
    // A late or duplicate packet: counted as received, never played out twice
    // (the jitter buffer drops what it has already passed).
    uint32_t cycles = cycles_;
    if (sequence > max_seq_) {
      if (cycles == 0) return false;  // older than the first valid packet
      cycles -= kSeqMod;
    }
    ++received_;
    if (extended != nullptr) *extended = offset_ + cycles + sequence;
    return true;
  }
  ++received_;
  highest_extended_ = offset_ + cycles_ + sequence;
  if (extended != nullptr) *extended = highest_extended_;
  return true;
}

void RtpSource::UpdateJitter(uint32_t timestamp, uint32_t arrival) {
  const int32_t transit = static_cast<int32_t>(arrival - timestamp);
  if (have_transit_) {
    int32_t d = transit - transit_;
    if (d < 0) d = -d;
    jitter_ += static_cast<uint32_t>(d) - ((jitter_ + 8) >> 4);
  }
  transit_ = transit;
  have_transit_ = true;
}

uint64_t RtpSource::expected() const {
  if (probation_ > 0) return 0;
  return static_cast<uint64_t>(cycles_) + max_seq_ - base_seq_ + 1;
}

}  // namespace platform::voice
