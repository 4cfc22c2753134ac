// Clocks, time conversions, the reported version and debug output.
#include "platform/base/system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"

namespace {

// Puts a manual clock in place of the real one for the length of a test. The layer is given a
// pointer to a member of the fixture, so TearDown has to remove it before the fixture is
// destroyed.
class ManualTime : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetClockForTesting(&clock_); }
  void TearDown() override { platform::SetClockForTesting(nullptr); }
  platform::ManualClock clock_;
};

// Leaves wDayOfWeek at zero. The tests expect the right weekday back, so it has to be worked out
// from the date and not copied from here.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
  SYSTEMTIME time{};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  time.wMilliseconds = ms;
  return time;
}

// The weekday follows the day in the argument list and counts from Sunday as 0. EXPECT is used
// throughout, so one failure still shows the other fields.
void ExpectTime(const SYSTEMTIME& time, WORD year, WORD month, WORD day, WORD day_of_week,
                WORD hour, WORD minute, WORD second, WORD ms) {
  EXPECT_EQ(time.wYear, year);
  EXPECT_EQ(time.wMonth, month);
  EXPECT_EQ(time.wDay, day);
  EXPECT_EQ(time.wDayOfWeek, day_of_week);
  EXPECT_EQ(time.wHour, hour);
  EXPECT_EQ(time.wMinute, minute);
  EXPECT_EQ(time.wSecond, second);
  EXPECT_EQ(time.wMilliseconds, ms);
}

TEST_F(ManualTime, LocalAndSystemTimeFollowTheClock) {
  // Nine hours ahead of UTC, 23:59:59.999 local time is 14:59:59.999 UTC on the same day.
  clock_.SetLocalOffsetSeconds(9 * 3600);
  clock_.SetLocalTime(Time(2024, 2, 29, 23, 59, 59, 999));
  SYSTEMTIME local;
  SYSTEMTIME utc;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  ExpectTime(local, 2024, 2, 29, 4, 23, 59, 59, 999);  // a Thursday
  ExpectTime(utc, 2024, 2, 29, 4, 14, 59, 59, 999);
  // One millisecond carries through every field up to the month. As 2024 is a leap year, the day
  // after 28 February was the 29th, and the next is Friday 1 March.
  clock_.Advance(1);
  GetLocalTime(&local);
  ExpectTime(local, 2024, 3, 1, 5, 0, 0, 0, 0);
}

TEST_F(ManualTime, TicksAndSleepMoveWithoutWaiting) {
  clock_.SetTickMilliseconds(1000);
  EXPECT_EQ(GetTickCount(), 1000u);
  // On this clock Sleep moves the time forward by its argument and returns without blocking.
  Sleep(100);
  EXPECT_EQ(GetTickCount(), 1100u);
  // Two milliseconds past 0xFFFFFFFF is 0x100000001, whose low 32 bits are 1.
  clock_.SetTickMilliseconds(0xFFFFFFFFull);
  clock_.Advance(2);
  EXPECT_EQ(GetTickCount(), 1u);  // wraps as a 32-bit count
}

// The counter goes up only after a sleep has returned, so it tells the test how many sleeps are
// over.
DWORD SleepInSteps(LPVOID parameter) {
  auto* steps = static_cast<std::atomic<int>*>(parameter);
  for (int i = 0; i < 3; ++i) {
    Sleep(50);
    steps->fetch_add(1);
  }
  return 0;
}

TEST(ManualClockSleep, WaitsForTheTestToAdvance) {
  // In this mode Sleep blocks until the test advances the clock. The clock lives on this stack, so
  // the thread must have ended before it is removed and destroyed.
  platform::ManualClock clock(platform::ManualClock::SleepMode::kWaitForAdvance);
  platform::SetClockForTesting(&clock);
  std::atomic<int> steps{0};
  HANDLE thread = CreateThread(nullptr, 0, SleepInSteps, &steps, 0, nullptr);
  // Each round first waits until the thread is asleep, since time advanced earlier would not count
  // towards that sleep. After 49 of the 50 ms it must still be sleeping; the last millisecond
  // wakes it, and the round ends once the counter has moved.
  for (int expected = 0; expected < 3; ++expected) {
    while (clock.SleeperCount() == 0) sched_yield();
    EXPECT_EQ(steps.load(), expected);
    clock.Advance(49);  // not yet
    EXPECT_EQ(clock.SleeperCount(), 1u);
    clock.Advance(1);
    while (steps.load() == expected) sched_yield();
  }
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  platform::SetClockForTesting(nullptr);
}

TEST(Time, RealClockRunsForward) {
  DWORD first = GetTickCount();
  DWORD second = GetTickCount();
  // Unsigned subtraction gives the right distance even if the count wraps between the two calls.
  // The bound is wide so that a slow machine does not fail the test.
  EXPECT_LE(second - first, 60000u);
  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2024);
}

TEST(Time, FileTimeConversions) {
  FILETIME file{};
  SYSTEMTIME epoch = Time(1970, 1, 1, 0, 0, 0, 0);
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &file));
  // A FILETIME counts units of 100 ns since 1601, split into two 32-bit halves. From 1601 to 1970
  // there are 134774 days, or 11644473600 seconds, and ten million units per second give the
  // number below.
  uint64_t units = (static_cast<uint64_t>(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  EXPECT_EQ(units, 116444736000000000ull);

  SYSTEMTIME start = Time(1601, 1, 1, 0, 0, 0, 0);
  ASSERT_TRUE(SystemTimeToFileTime(&start, &file));
  EXPECT_EQ(file.dwLowDateTime, 0u);
  EXPECT_EQ(file.dwHighDateTime, 0u);

  SYSTEMTIME back{};
  SYSTEMTIME some = Time(2031, 12, 31, 13, 14, 15, 678);
  ASSERT_TRUE(SystemTimeToFileTime(&some, &file));
  ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
  ExpectTime(back, 2031, 12, 31, 3, 13, 14, 15, 678);  // a Wednesday

  // Each entry breaks one rule: a 29 February outside a leap year, month 13, 31 April, hour 24,
  // minute 60, millisecond 1000, a year before the FILETIME range and month 0.
  const SYSTEMTIME invalid[] = {
      Time(2023, 2, 29, 0, 0, 0, 0),  Time(2024, 13, 1, 0, 0, 0, 0),
      Time(2024, 4, 31, 0, 0, 0, 0),  Time(2024, 1, 1, 24, 0, 0, 0),
      Time(2024, 1, 1, 0, 60, 0, 0),  Time(2024, 1, 1, 0, 0, 0, 1000),
      Time(1600, 12, 31, 0, 0, 0, 0), Time(2024, 0, 1, 0, 0, 0, 0),
  };
  for (const SYSTEMTIME& time : invalid) {
    EXPECT_FALSE(SystemTimeToFileTime(&time, &file)) << time.wYear << "-" << time.wMonth;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // Only the high half differs, so the comparison cannot be decided by the low half.
  FILETIME later = file;
  later.dwHighDateTime += 1;
  EXPECT_EQ(CompareFileTime(&file, &later), -1);
  EXPECT_EQ(CompareFileTime(&later, &file), 1);
  EXPECT_EQ(CompareFileTime(&file, &file), 0);
}

TEST_F(ManualTime, LocalFileTimeUsesTheClocksOffset) {
  // One hour behind UTC turns 12:00 into 11:00. FileTimeToSystemTime applies no offset of its own,
  // so it shows the shifted hour as stored.
  clock_.SetLocalOffsetSeconds(-3600);
  SYSTEMTIME noon = Time(2024, 6, 1, 12, 0, 0, 0);
  FILETIME utc{};
  FILETIME local{};
  SYSTEMTIME shown{};
  ASSERT_TRUE(SystemTimeToFileTime(&noon, &utc));
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  ASSERT_TRUE(FileTimeToSystemTime(&local, &shown));
  EXPECT_EQ(shown.wHour, 11);
  FILETIME round{};
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &round));
  EXPECT_EQ(CompareFileTime(&round, &utc), 0);
}

TEST(System, VersionIsASetting) {
  OSVERSIONINFO info{};
  // The caller states the structure's size before the call, and the call leaves it unchanged.
  info.dwOSVersionInfoSize = sizeof(info);
  ASSERT_TRUE(GetVersionEx(&info));
  EXPECT_EQ(info.dwMajorVersion, 5u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_CE);
  EXPECT_EQ(info.dwOSVersionInfoSize, sizeof(info));
  // The version is shared by the whole process, so the old one is kept and put back for the tests
  // that follow.
  platform::SystemVersion old = platform::GetSystemVersion();
  platform::SetSystemVersion({4, 21, 1088, VER_PLATFORM_WIN32_CE});
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 4u);
  EXPECT_EQ(info.dwMinorVersion, 21u);
  EXPECT_EQ(info.dwBuildNumber, 1088u);
  platform::SetSystemVersion(old);
  EXPECT_FALSE(GetVersionEx(nullptr));
}

TEST(System, DebugOutputReachesTheSink) {
  std::vector<std::u16string> texts;
  // The sink gets only a view, so each text is copied into the vector. The lambda refers to a
  // local variable and must be removed before the test returns.
  platform::SetDebugOutputSinkForTesting(
      [&](std::u16string_view text) { texts.emplace_back(text); });
  OutputDebugString(u"[SDK] one\n");
  OutputDebugStringW(u"two");
  // A null text must not reach the sink as an empty entry; the vector below holds just two texts.
  OutputDebugString(nullptr);
  platform::SetDebugOutputSinkForTesting(nullptr);
  OutputDebugString(u"not captured");
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"[SDK] one\n", u"two"}));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

}  // namespace
