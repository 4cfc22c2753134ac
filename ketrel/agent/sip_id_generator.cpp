// The tag generator: two 16-bit counters advanced in turn.
#include "ketrel/agent/sip_id_generator.h"

#include "platform/base/time.h"

namespace {

// A counter never reads 0 after it has moved: 65535 wraps to 1.
uint16_t Advance(uint16_t value) { return value == 0xFFFF ? 1 : static_cast<uint16_t>(value + 1); }

}  // namespace

CSipIdGenerator::CSipIdGenerator() {
  const DWORD tick = GetTickCount();
  first_ = static_cast<uint16_t>(tick & 0xFFFF);
  second_ = static_cast<uint16_t>((tick >> 16) & 0xFFFF);
}

CSipIdGenerator::~CSipIdGenerator() = default;

uint32_t CSipIdGenerator::Next() {
  std::lock_guard<std::mutex> hold(lock_);
  if (flip_) {
    first_ = Advance(first_);
  } else {
    second_ = Advance(second_);
  }
  flip_ = !flip_;
  return static_cast<uint32_t>(first_) << 16 | second_;
}
