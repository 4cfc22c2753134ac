// Source of the 32-bit values behind From and To tags: two 16-bit counters
// seeded from the tick count, advanced in turn. Thread-safe: the request
// builders on application threads and the core's dispatch thread share one.
#pragma once

#include <cstdint>
#include <mutex>

class CSipIdGenerator {
 public:
  // Seeds the first counter with the low and the second with the high 16 bits
  // of GetTickCount.
  CSipIdGenerator();
  virtual ~CSipIdGenerator();
  CSipIdGenerator(const CSipIdGenerator&) = delete;
  CSipIdGenerator& operator=(const CSipIdGenerator&) = delete;

  // Advances the first counter when the flip flag is set, else the second (a
  // counter at 65535 goes to 1, never to 0), inverts the flag and returns
  // first << 16 | second. The first call advances the second counter.
  uint32_t Next();

 private:
  std::mutex lock_;
  bool flip_ = false;    // guarded by lock_
  uint16_t first_ = 0;   // guarded by lock_
  uint16_t second_ = 0;  // guarded by lock_
};
