// Wall-clock time, the tick count and Sleep, read through a clock that a test can
// replace with a manual one.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/types.h"

namespace platform {

class TickWaiter;

// Where time comes from. The real clock is the default; tests install a ManualClock.
// Implementations are thread-safe.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 00:00 UTC.
  virtual int64_t UtcMilliseconds() = 0;
  // Local time minus UTC, in seconds, at the given UTC time.
  virtual int32_t LocalOffsetSeconds(int64_t utc_ms) = 0;
  // Monotonic milliseconds since an arbitrary start.
  virtual uint64_t TickMilliseconds() = 0;
  // Lets ms milliseconds pass.
  virtual void Sleep(DWORD ms) = 0;
  // Blocks until waiter is woken or the tick count reaches deadline_tick (see
  // TickWaiter::WaitUntilTick).
  virtual void WaitUntilTick(TickWaiter& waiter, uint64_t deadline_tick) = 0;
};

// A wake-up flag that one thread waits on with a deadline on the current clock's
// tick count: a worker waits for its next expiry or for new work. Thread-safe.
class TickWaiter {
 public:
  static constexpr uint64_t kNoDeadline = UINT64_MAX;

  // Makes the current wait, or the next one when none runs, return.
  void Wake();
  // Returns once woken since the last return, or once the tick count reached
  // deadline_tick (kNoDeadline: no deadline). On the real clock the deadline is an
  // absolute time of the monotonic clock, so a wait that starts late still ends on
  // it. On a manual clock it also returns whenever the clock's time moves, and
  // counts as a sleeper while it blocks.
  void WaitUntilTick(uint64_t deadline_tick);

  // For Clock implementations: blocks up to real_ms of real time (negative: no
  // bound) or until woken, or until keep_waiting() turns false (checked at least
  // every poll_ms of real time when poll_ms > 0); clears the flag.
  template <typename Pred>
  void WaitReal(int64_t real_ms, int64_t poll_ms, const Pred& keep_waiting);
  // The same up to an absolute time of the host's monotonic clock (time_point::max():
  // no bound), so that a late start of the wait does not move its end.
  template <typename Pred>
  void WaitRealUntil(std::chrono::steady_clock::time_point end, int64_t poll_ms, const Pred& keep_waiting);
  // For Clock implementations: wakes a WaitReal to check keep_waiting again.
  void Nudge() { woken_cv_.notify_all(); }
  // For Clock implementations: true while a WaitReal is blocked with no wake
  // pending, so nothing but a Wake or a moved clock can end its wait.
  bool IsBlocked() const { return blocked_.load(std::memory_order_acquire); }

 private:
  std::mutex lock_;
  std::condition_variable woken_cv_;
  bool woken_ = false;  // guarded by lock_
  std::atomic<bool> blocked_{false};  // written under lock_
};

template <typename Pred>
void TickWaiter::WaitReal(int64_t real_ms, int64_t poll_ms, const Pred& keep_waiting) {
  WaitRealUntil(real_ms < 0 ? std::chrono::steady_clock::time_point::max()
                            : std::chrono::steady_clock::now() + std::chrono::milliseconds(real_ms),
                poll_ms, keep_waiting);
}

template <typename Pred>
void TickWaiter::WaitRealUntil(std::chrono::steady_clock::time_point end, int64_t poll_ms,
                               const Pred& keep_waiting) {
  using std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(lock_);
  while (!woken_ && keep_waiting()) {
    auto until = end;
    if (poll_ms > 0) until = std::min(until, steady_clock::now() + std::chrono::milliseconds(poll_ms));
    blocked_.store(true, std::memory_order_release);
    if (until == steady_clock::time_point::max()) {
      woken_cv_.wait(lock);
    } else {
      woken_cv_.wait_until(lock, until);
    }
    blocked_.store(false, std::memory_order_release);
    if (end != steady_clock::time_point::max() && steady_clock::now() >= end) break;
  }
  woken_ = false;
}

// Time that moves only when told: Advance moves both the wall clock and the tick
// count. Thread-safe. What Sleep does is the clock's sleep mode:
//   kAdvance         Sleep moves the clock itself and returns at once (after yielding
//                    the processor), so code that sleeps on the test's own thread runs
//                    without waiting.
//   kWaitForAdvance  Sleep blocks until other threads have moved the tick count by
//                    the time asked, so a test drives a polling worker thread step by
//                    step. Stop such threads before the clock goes away.
class ManualClock : public Clock {
 public:
  enum class SleepMode { kAdvance, kWaitForAdvance };

  // Starts at 2020-01-01 00:00:00.000 UTC, local offset 0, tick count 0.
  explicit ManualClock(SleepMode mode = SleepMode::kAdvance) : mode_(mode) {}

  // Sets the local time (and with the offset, the UTC time); the tick count stays.
  void SetLocalTime(const SYSTEMTIME& local);
  void SetLocalOffsetSeconds(int32_t offset);
  void SetTickMilliseconds(uint64_t ticks);
  void Advance(uint64_t ms);
  // Number of threads now blocked in Sleep or WaitUntilTick (kWaitForAdvance)
  // that only a move of the clock (or a Wake) can release. A waiter that a move
  // or a wake has already released is not counted, even before it runs, so after
  // Advance a count of at least one means a waiter has waited again.
  size_t SleeperCount();

  int64_t UtcMilliseconds() override;
  int32_t LocalOffsetSeconds(int64_t utc_ms) override;
  uint64_t TickMilliseconds() override;
  void Sleep(DWORD ms) override;
  // kWaitForAdvance: blocks until woken or until the time moves at all, so a
  // test drives a waiting worker one pass per Advance. kAdvance: moves the
  // clock to the deadline and returns.
  void WaitUntilTick(TickWaiter& waiter, uint64_t deadline_tick) override;

 private:
  const SleepMode mode_;
  std::mutex lock_;
  // A thread in WaitUntilTick, with the tick count it started at and its deadline.
  struct Waiter {
    TickWaiter* waiter;
    uint64_t start_tick;
    uint64_t deadline_tick;
  };
  std::condition_variable advanced_;
  std::vector<uint64_t> sleeps_;  // the wake tick of each thread in Sleep; guarded by lock_
  std::vector<Waiter> waiters_;   // guarded by lock_
  int64_t utc_ms_ = 1577836800000;  // guarded by lock_
  int32_t offset_s_ = 0;            // guarded by lock_
  uint64_t ticks_ = 0;              // guarded by lock_
};

// The host's clocks: CLOCK_REALTIME, the host's time zone, CLOCK_MONOTONIC, nanosleep.
Clock& RealClock();

// Installs clock for every later time call of the process (null restores the real
// clock). The caller keeps clock alive until it is replaced. Call while no other
// thread reads the time.
void SetClockForTesting(Clock* clock);

// The clock in use.
Clock& CurrentClock();

// Conversions between milliseconds since 1970 (UTC or local, as given) and SYSTEMTIME,
// and the FILETIME count of 100-ns intervals since 1601-01-01.
SYSTEMTIME SystemTimeFromMilliseconds(int64_t ms_since_1970);
// false when a field is out of range (month 1-12, day within the month, hour < 24,
// minute and second < 60, millisecond < 1000, year 1601-30827).
bool MillisecondsFromSystemTime(const SYSTEMTIME& time, int64_t& ms_since_1970);
FILETIME FileTimeFromMilliseconds(int64_t ms_since_1970);
int64_t MillisecondsFromFileTime(const FILETIME& time);

}  // namespace platform

// Local time and UTC from the current clock, with day of week (0 Sunday) and
// milliseconds.
void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);

// FALSE with ERROR_INVALID_PARAMETER when a field is out of range.
BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time);
BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time);
// UTC file time to local file time with the clock's current offset.
BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time);
BOOL LocalFileTimeToFileTime(const FILETIME* local_file_time, LPFILETIME file_time);
// -1, 0 or 1 as first is earlier than, equal to or later than second.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);

// Milliseconds since an arbitrary start, wrapping at 2^32; monotonic.
DWORD GetTickCount();

// Suspends the calling thread for ms milliseconds (through the current clock).
void Sleep(DWORD ms);
