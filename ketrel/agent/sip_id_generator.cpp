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
  uint64_t value = 0;
  if (getrandom(&value, sizeof(value), GRND_NONBLOCK) == static_cast<ssize_t>(sizeof(value))) {
    return value;
  }
  std::lock_guard<std::mutex> hold(lock_);
  return engine_();
}
