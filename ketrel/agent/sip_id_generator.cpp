// The tag and branch generator: the system's random source, with a 64-bit
// engine seeded from it for when the source cannot answer.
#include "ketrel/agent/sip_id_generator.h"

#include <sys/random.h>

#include <array>

namespace {

// 256 bits from the system's random source (the random device when that call
// fails).
std::array<uint32_t, 8> SeedWords() {
  std::array<uint32_t, 8> words{};
  ssize_t got = getrandom(words.data(), sizeof(words), 0);
  if (got != static_cast<ssize_t>(sizeof(words))) {
    std::random_device device;
    for (uint32_t& word : words) word = device();
  }
  return words;
}

}  // namespace

CSipIdGenerator::CSipIdGenerator() {
  const std::array<uint32_t, 8> words = SeedWords();
  std::seed_seq seed(words.begin(), words.end());
  engine_.seed(seed);
}

CSipIdGenerator::~CSipIdGenerator() = default;

uint64_t CSipIdGenerator::Next() {
  std::lock_guard<std::mutex> hold(lock_);
  if (next_ == pool_.size()) {
    // One call to the system's source serves the next ids: a call per answer
    // costs more than the answer's own send.
    if (getrandom(pool_.data(), sizeof(pool_), GRND_NONBLOCK) !=
        static_cast<ssize_t>(sizeof(pool_))) {
      return engine_();
    }
    next_ = 0;
  }
  const uint64_t value = pool_[next_];
  pool_[next_++] = 0;  // a value is handed out once and not kept
  return value;
}
