// Time and clocks: the real and manual clocks and the SYSTEMTIME/FILETIME arithmetic.
#include "platform/base/time.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>

#include "platform/base/errors.h"

namespace platform {
namespace {

// Supplies the time functions from a replaceable clock and converts between calendar fields,
// milliseconds since 1970 and 100-nanosecond file times. The global functions ask CurrentClock(),
// which is the host's clock unless a test has installed another. Calendar conversions go through a
// day count, with floor division so that times before 1970 work too. The manual clock keeps its
// time, sleepers and waiters under one lock, and moving its time wakes them. A TickWaiter hands
// its wait to the current clock, which calls back into the waiter for the real blocking.
constexpr int64_t kFileTimeUnitsPerMs = 10000;
// Milliseconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifferenceMs = 11644473600000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so the leap day comes last and can't shift the months before it.
  // January and February belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // An era is 400 years, always 146097 days. The - 399 makes the division round down for negative
  // years.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  // (153 * m + 2) / 5 gives the days before month m counted from March: 0, 31, 61, 92 and so on.
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 719468 is the day count from 0000-03-01 to 1970-01-01. For 2000-03-01 the era is 5 and the day
  // of era 0, so the result is 5 * 146097 - 719468 = 11017.
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

// The inverse of DaysFromCivil, for days before 1970 as well. Day -1 becomes 719467, which is era
// 4, year of era 369 and day of year 305. That gives mp 9, hence 31 December 1969.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned day_of_era = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days passed so far, so that dividing by 365 can't run ahead into the next
  // year.
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, since it indexes the table unchecked.
unsigned DaysInMonth(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Rounds toward minus infinity where C++ division rounds toward zero: FloorDiv(-1, 1000) is -1,
// not 0. Otherwise the last moments before 1970 would fall on the wrong day or second.
int64_t FloorDiv(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  if ((value % divisor) != 0 && ((value < 0) != (divisor < 0))) --quotient;
  return quotient;
}

class HostClock : public Clock {
 public:
  int64_t UtcMilliseconds() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }
  // The offset in force at the given moment, daylight saving included; 0 when the host can't
  // convert the time.
  int32_t LocalOffsetSeconds(int64_t utc_ms) override {
    time_t seconds = static_cast<time_t>(FloorDiv(utc_ms, 1000));
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return 0;
    return static_cast<int32_t>(local.tm_gmtoff);
  }
  uint64_t TickMilliseconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
  }
  void Sleep(DWORD ms) override {
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    if (ms == 0) {
      sched_yield();
      return;
    }
    // A signal ends nanosleep early and leaves the rest in remaining, so the loop sleeps on for
    // just that rest.
    while (nanosleep(&remaining, &remaining) != 0) {
    }
  }
  void WaitUntilTick(TickWaiter& waiter, uint64_t deadline_tick) override {
    if (deadline_tick == TickWaiter::kNoDeadline) {
      waiter.WaitReal(-1, 0, [] { return true; });
      return;
    }
    // The tick count is CLOCK_MONOTONIC in milliseconds, steady_clock's source too:
    // the wait ends at the deadline itself, however late it began.
    const std::chrono::steady_clock::time_point end{std::chrono::milliseconds(deadline_tick)};
    waiter.WaitRealUntil(end, 0, [] { return true; });
  }
};

// Null stands for the real clock.
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

// Sets UTC through the offset in force now, so a different offset has to be set first. A date that
// doesn't validate leaves the clock as it was; ticks don't move and nobody is woken.
void ManualClock::SetLocalTime(const SYSTEMTIME& local) {
  int64_t local_ms = 0;
  if (!MillisecondsFromSystemTime(local, local_ms)) return;
  std::lock_guard<std::mutex> guard(lock_);
  utc_ms_ = local_ms - static_cast<int64_t>(offset_s_) * 1000;
}

void ManualClock::SetLocalOffsetSeconds(int32_t offset) {
  std::lock_guard<std::mutex> guard(lock_);
  offset_s_ = offset;
}

// Moves only the ticks, not UTC. Waiters are nudged under the lock because WaitUntilTick removes
// its entry under the same lock, which keeps each pointer valid during the loop.
void ManualClock::SetTickMilliseconds(uint64_t ticks) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    ticks_ = ticks;
    for (const Waiter& waiter : waiters_) waiter.waiter->Nudge();
  }
  advanced_.notify_all();
}

void ManualClock::Advance(uint64_t ms) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    utc_ms_ += static_cast<int64_t>(ms);
    ticks_ += ms;
    // A nudge that comes between a waiter's check and its wait is caught by
    // the waiter's short poll.
    for (const Waiter& waiter : waiters_) waiter.waiter->Nudge();
  }
  advanced_.notify_all();
}

// Counts threads that the present time still holds. Entries stay listed until their thread runs
// again, so being listed isn't enough: with ticks at 150, a sleeper due at 150 no longer counts. A
// waiter drops out as soon as the ticks differ from those it started with, since it is then about
// to return.
size_t ManualClock::SleeperCount() {
  std::lock_guard<std::mutex> guard(lock_);
  size_t blocked = 0;
  for (uint64_t wake : sleeps_) blocked += ticks_ < wake ? 1 : 0;
  for (const Waiter& waiter : waiters_) {
    const bool held = ticks_ == waiter.start_tick && ticks_ < waiter.deadline_tick;
    blocked += held && waiter.waiter->IsBlocked() ? 1 : 0;
  }
  return blocked;
}

int64_t ManualClock::UtcMilliseconds() {
  std::lock_guard<std::mutex> guard(lock_);
  return utc_ms_;
}

int32_t ManualClock::LocalOffsetSeconds(int64_t /*utc_ms*/) {
  std::lock_guard<std::mutex> guard(lock_);
  return offset_s_;
}

uint64_t ManualClock::TickMilliseconds() {
  std::lock_guard<std::mutex> guard(lock_);
  return ticks_;
}

// In kAdvance mode sleeping moves the clock itself and returns at once. Otherwise the thread
// blocks until another one moves the ticks: at tick 100, Sleep(50) waits for 150.
void ManualClock::Sleep(DWORD ms) {
  if (mode_ == SleepMode::kAdvance || ms == 0) {
    if (ms > 0) Advance(ms);
    sched_yield();
    return;
  }
  std::unique_lock<std::mutex> lock(lock_);
  const uint64_t wake = ticks_ + ms;
  sleeps_.push_back(wake);
  advanced_.wait(lock, [&] { return ticks_ >= wake; });
  // Two sleepers may share a wake tick. Each erases one equal value, and it doesn't matter which.
  sleeps_.erase(std::find(sleeps_.begin(), sleeps_.end(), wake));
}

void ManualClock::WaitUntilTick(TickWaiter& waiter, uint64_t deadline_tick) {
  if (mode_ == SleepMode::kAdvance) {
    const uint64_t now = TickMilliseconds();
    // Without a deadline there is no time to jump to, so the clock stays put.
    if (deadline_tick != TickWaiter::kNoDeadline && deadline_tick > now) Advance(deadline_tick - now);
    sched_yield();
    waiter.WaitReal(0, 0, [] { return false; });
    return;
  }
  uint64_t start = 0;
  {
    // The start tick is read and the entry added under one lock, so an Advance either comes before
    // both or finds the waiter to nudge.
    std::lock_guard<std::mutex> guard(lock_);
    start = ticks_;
    waiters_.push_back(Waiter{&waiter, start, deadline_tick});
  }
  // The waiter's flag and the clock's time have different locks; a short real
  // poll of the time keeps them apart (manual clocks serve tests only).
  waiter.WaitReal(-1, 1, [&] {
    std::lock_guard<std::mutex> guard(lock_);
    // Any change of the ticks ends the wait, even short of the deadline, so a return doesn't prove
    // that the deadline has passed.
    return ticks_ == start && ticks_ < deadline_tick;
  });
  // The entry holds a bare pointer to the waiter and must be gone before the caller can destroy
  // it.
  std::lock_guard<std::mutex> guard(lock_);
  waiters_.erase(std::find_if(waiters_.begin(), waiters_.end(),
                              [&](const Waiter& entry) { return entry.waiter == &waiter; }));
}

void TickWaiter::Wake() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    woken_ = true;
    // Cleared by the waking thread, so the waiter stops looking blocked before it has had a chance
    // to run.
    blocked_.store(false, std::memory_order_release);
  }
  woken_cv_.notify_one();
}

void TickWaiter::WaitUntilTick(uint64_t deadline_tick) {
  CurrentClock().WaitUntilTick(*this, deadline_tick);
}

// The clock is never deleted, so threads and destructors still running at exit can use it.
Clock& RealClock() {
  static HostClock* clock = new HostClock;
  return *clock;
}

// Takes no ownership: the clock must outlive every use, and null brings the real clock back.
void SetClockForTesting(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

Clock& CurrentClock() {
  Clock* clock = g_clock.load(std::memory_order_acquire);
  return clock != nullptr ? *clock : RealClock();
}

// Splits into whole days and a time of day that is never negative: -1 ms is day -1 plus 86399999
// ms, 1969-12-31 23:59:59.999. For the weekday, days % 7 can be as low as -6; adding 11, which is
// 4 + 7, keeps it positive. Day -1 gives 10 % 7 = 3, a Wednesday.
SYSTEMTIME SystemTimeFromMilliseconds(int64_t ms_since_1970) {
  int64_t days = FloorDiv(ms_since_1970, 86400000);
  int64_t ms_of_day = ms_since_1970 - days * 86400000;
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  CivilFromDays(days, year, month, day);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  // 1970-01-01 was a Thursday (4).
  time.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);
  time.wHour = static_cast<WORD>(ms_of_day / 3600000);
  time.wMinute = static_cast<WORD>(ms_of_day / 60000 % 60);
  time.wSecond = static_cast<WORD>(ms_of_day / 1000 % 60);
  time.wMilliseconds = static_cast<WORD>(ms_of_day % 1000);
  return time;
}

// Leaves the output untouched when a field is out of range. The month is tested before DaysInMonth
// uses it as an index. wDayOfWeek is ignored.
bool MillisecondsFromSystemTime(const SYSTEMTIME& time, int64_t& ms_since_1970) {
  if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12 ||
      time.wDay < 1 || time.wDay > DaysInMonth(time.wYear, time.wMonth) || time.wHour > 23 ||
      time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999) {
    return false;
  }
  int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay);
  ms_since_1970 = days * 86400000 + static_cast<int64_t>(time.wHour) * 3600000 +
                  static_cast<int64_t>(time.wMinute) * 60000 +
                  static_cast<int64_t>(time.wSecond) * 1000 + time.wMilliseconds;
  return true;
}

// The time must not lie before 1601, as the count is unsigned. 0 ms gives 116444736000000000
// units, split into two 32-bit halves.
FILETIME FileTimeFromMilliseconds(int64_t ms_since_1970) {
  uint64_t units = static_cast<uint64_t>(ms_since_1970 + kEpochDifferenceMs) *
                   static_cast<uint64_t>(kFileTimeUnitsPerMs);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(units & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(units >> 32);
  return time;
}

// Drops what is below a millisecond: 19999 units count as 1 ms.
int64_t MillisecondsFromFileTime(const FILETIME& time) {
  uint64_t units = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(units / kFileTimeUnitsPerMs) - kEpochDifferenceMs;
}

}  // namespace platform

void GetLocalTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  platform::Clock& clock = platform::CurrentClock();
  // Read once, so that the offset belongs to the very moment being converted.
  int64_t utc = clock.UtcMilliseconds();
  *time = platform::SystemTimeFromMilliseconds(
      utc + static_cast<int64_t>(clock.LocalOffsetSeconds(utc)) * 1000);
}

void GetSystemTime(LPSYSTEMTIME time) {
  if (time == nullptr) return;
  *time = platform::SystemTimeFromMilliseconds(platform::CurrentClock().UtcMilliseconds());
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, LPFILETIME file_time) {
  int64_t ms = 0;
  // The null tests come first because the conversion dereferences system_time.
  if (system_time == nullptr || file_time == nullptr ||
      !platform::MillisecondsFromSystemTime(*system_time, ms)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *file_time = platform::FileTimeFromMilliseconds(ms);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* file_time, LPSYSTEMTIME system_time) {
  // With the top bit clear the count stays below 2^63 units, about 29247 years after 1601. The
  // year therefore can't exceed 30828 and fits a WORD, which the later limit test relies on.
  if (file_time == nullptr || system_time == nullptr || (file_time->dwHighDateTime >> 31) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ms = platform::MillisecondsFromFileTime(*file_time);
  SYSTEMTIME result = platform::SystemTimeFromMilliseconds(ms);
  if (result.wYear > 30827) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *system_time = result;
  return TRUE;
}

namespace {

// Uses the offset of the current moment, not that of the file time, so a summer date converted in
// winter gets the winter offset. At nine hours ahead the shift is 32400 * 10000000 = 324000000000
// units. from and to may be the same object, since the value is read whole before anything is
// written.
BOOL ShiftFileTime(const FILETIME* from, LPFILETIME to, int direction) {
  if (from == nullptr || to == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::Clock& clock = platform::CurrentClock();
  int64_t offset_units = static_cast<int64_t>(clock.LocalOffsetSeconds(clock.UtcMilliseconds())) *
                         10000000 * direction;
  uint64_t units = (static_cast<uint64_t>(from->dwHighDateTime) << 32) | from->dwLowDateTime;
  // A negative offset wraps as unsigned, and the addition then subtracts it modulo 2^64.
  units += static_cast<uint64_t>(offset_units);
  to->dwLowDateTime = static_cast<DWORD>(units & 0xFFFFFFFFu);
  to->dwHighDateTime = static_cast<DWORD>(units >> 32);
  return TRUE;
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* file_time, LPFILETIME local_file_time) {
  return ShiftFileTime(file_time, local_file_time, 1);
}

BOOL LocalFileTimeToFileTime(const FILETIME* local_file_time, LPFILETIME file_time) {
  return ShiftFileTime(local_file_time, file_time, -1);
}

// Both pointers must be valid. The halves are joined first, because the low half means nothing
// while the high ones differ.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
  uint64_t a = (static_cast<uint64_t>(first->dwHighDateTime) << 32) | first->dwLowDateTime;
  uint64_t b = (static_cast<uint64_t>(second->dwHighDateTime) << 32) | second->dwLowDateTime;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the right span
// across the wrap: 5 - 4294967291 is 10.
DWORD GetTickCount() {
  return static_cast<DWORD>(platform::CurrentClock().TickMilliseconds() & 0xFFFFFFFFu);
}

void Sleep(DWORD ms) { platform::CurrentClock().Sleep(ms); }
