// Source of the random values behind tags and Via branches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>

// Values come from the system's random source (getrandom), so that tags,
// branches and Call-IDs cannot be foretold from the time or from earlier ones;
// an engine seeded from that source serves when it cannot answer at once.
// Values are read from the source 32 at a time and each is handed out once.
// Thread-safe: the request builders on application threads and the core's
// dispatch thread share one.
class CSipIdGenerator {
 public:
  CSipIdGenerator();
  virtual ~CSipIdGenerator();
  CSipIdGenerator(const CSipIdGenerator&) = delete;
  CSipIdGenerator& operator=(const CSipIdGenerator&) = delete;

  // 64 random bits.
  uint64_t Next();

 private:
  std::mutex lock_;
  std::mt19937_64 engine_;  // guarded by lock_
  // Values read from the system's source ahead of use, taken in order; guarded
  // by lock_. next_ == size: none left.
  std::array<uint64_t, 32> pool_{};
  size_t next_ = pool_.size();
};
