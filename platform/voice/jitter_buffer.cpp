// Jitter buffer: a sequence-ordered map with start, cap and loss rules.
#include "platform/voice/jitter_buffer.h"

namespace platform::voice {

// Packets enter through Put in any order and leave through Next by sequence number, with next_
// marking whose turn it is. Both measure the buffer in samples, not packets: Next holds back until
// kStartSamples are waiting, and Put trims above kMaxSamples. BufferedSamples takes no lock
// because its callers already hold mutex_, which is not recursive.
uint32_t JitterBuffer::BufferedSamples() const {
  uint32_t total = 0;
  for (const auto& [sequence, packet] : packets_) total += packet.samples;
  return total;
}

void JitterBuffer::Put(BufferedPacket packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The signed difference keeps order across the 32-bit wrap: with next_ at 0xFFFFFFFF, sequence 0
  // gives 1 and is not late.
  if (have_next_ && static_cast<int32_t>(packet.sequence - next_) < 0) {
    ++dropped_;  // late: its turn has passed
    return;
  }
  if (packets_.count(packet.sequence) != 0) {
    ++dropped_;
    return;
  }
  const uint32_t sequence = packet.sequence;
  packets_.emplace(sequence, std::move(packet));
  // Keep the delay bounded: beyond the cap the oldest packets go.
  while (packets_.size() > 1 && BufferedSamples() > kMaxSamples) {
    auto oldest = packets_.begin();
    // Moving next_ past the evicted packet keeps Next from reporting it as lost.
    next_ = oldest->first + 1;
    have_next_ = true;
    packets_.erase(oldest);
    ++dropped_;
  }
}

JitterBuffer::Take JitterBuffer::Next(BufferedPacket* out, uint32_t* lost_samples) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!playing_) {
    if (packets_.empty() || BufferedSamples() < kStartSamples) return Take::kEmpty;
    playing_ = true;
    if (!have_next_ || static_cast<int32_t>(packets_.begin()->first - next_) > 0) {
      next_ = packets_.begin()->first;
      have_next_ = true;
    }
  }
  if (packets_.empty()) {
    playing_ = false;  // ran dry: buffer up again
    return Take::kEmpty;
  }
  auto first = packets_.begin();
  if (first->first != next_) {
    // The waiting packet stays held: with next_ at 5 and 7 first in the map, two calls return
    // kLost before 7 comes out.
    ++next_;
    *lost_samples = last_samples_;
    return Take::kLost;
  }
  *out = std::move(first->second);
  packets_.erase(first);
  ++next_;
  if (out->samples != 0) last_samples_ = out->samples;
  return Take::kPacket;
}

void JitterBuffer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  packets_.clear();
  playing_ = false;
  have_next_ = false;
  last_samples_ = 160;
}

size_t JitterBuffer::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return packets_.size();
}

uint64_t JitterBuffer::dropped() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

}  // namespace platform::voice
