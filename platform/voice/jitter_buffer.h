// Playout buffer of received voice packets, ordered by extended sequence number.
// Playout starts once 40 ms are buffered; more than 60 ms drops the oldest; a gap
// with later packets waiting is played as a loss; running dry starts buffering
// again. The media thread puts and takes; the control calls clear; thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace platform::voice {

struct BufferedPacket {
  uint32_t sequence = 0;  // extended
  uint8_t payload_type = 0;
  uint32_t samples = 0;  // playout duration of the payload
  std::vector<uint8_t> payload;
};

class JitterBuffer {
 public:
  enum class Take { kPacket, kLost, kEmpty };

  static constexpr uint32_t kStartSamples = 320;  // 40 ms at 8 kHz
  static constexpr uint32_t kMaxSamples = 480;    // 60 ms at 8 kHz

  // Adds a packet; a packet already played or already held is dropped.
  void Put(BufferedPacket packet);
  // The next packet in order (kPacket, *out filled), a lost one in its place
  // (kLost; *lost_samples the duration to conceal), or nothing to play (kEmpty).
  Take Next(BufferedPacket* out, uint32_t* lost_samples);
  // Forgets everything (a new stream).
  void Clear();

  size_t size() const;
  uint64_t dropped() const;

 private:
  uint32_t BufferedSamples() const;  // REQUIRES: mutex_

  mutable std::mutex mutex_;
  std::map<uint32_t, BufferedPacket> packets_;
  bool playing_ = false;
  bool have_next_ = false;
  uint32_t next_ = 0;
  uint32_t last_samples_ = 160;
  uint64_t dropped_ = 0;
};

}  // namespace platform::voice
