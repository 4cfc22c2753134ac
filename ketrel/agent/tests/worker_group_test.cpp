// Worker groups: the bound on running workers, the stop that wakes and joins
// them, and the refusal of work after a stop.
#include "ketrel/agent/worker_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A gate workers wait at until it opens.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(lock_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void WaitForWaiting(int count) {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

TEST(WorkerGroupTest, AtMostTheLimitRunsAndAFinishedWorkerMakesRoom) {
  CWorkerGroup group(2);
  Gate gate;
  std::atomic<int> ran{0};
  auto work = [&] {
    gate.Wait();
    ++ran;
  };
  EXPECT_TRUE(group.Start(work));
  EXPECT_TRUE(group.Start(work));
  EXPECT_FALSE(group.Start(work));
  EXPECT_EQ(group.Active(), 2);
  gate.Open();
  EXPECT_TRUE(group.WaitIdle(60000));
  EXPECT_EQ(ran.load(), 2);
  EXPECT_TRUE(group.Start(work));
  EXPECT_TRUE(group.WaitIdle(60000));
  EXPECT_EQ(ran.load(), 3);
}

TEST(WorkerGroupTest, StopWakesAndJoinsEveryWorkerAndRefusesWorkUntilReopened) {
  CWorkerGroup group;
  Gate gate;
  std::atomic<int> woken{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(group.Start(
        [&] {
          gate.Wait();
          ++finished;
        },
        [&] {
          ++woken;
          gate.Open();
        }));
  }
  gate.WaitForWaiting(3);
  group.Stop();
  EXPECT_EQ(finished.load(), 3);  // joined: nothing runs after the stop
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(group.Active(), 0);
  EXPECT_TRUE(group.IsStopped());
  std::atomic<bool> ran{false};
  EXPECT_FALSE(group.Start([&] { ran = true; }));
  group.Stop();  // again: nothing to do
  group.Reopen();
  EXPECT_TRUE(group.Start([&] { ran = true; }));
  group.Stop();
  EXPECT_TRUE(ran.load());
}

TEST(WorkerGroupTest, AWorkerThatDroppedItsWakeIsNotWoken) {
  CWorkerGroup group;
  Gate dropped;
  Gate release;
  std::atomic<int> woken{0};
  ASSERT_TRUE(group.Start(
      [&] {
        group.DropWake();
        dropped.Open();
        release.Wait();
      },
      [&] { ++woken; }));
  dropped.Wait();  // until the worker dropped its wake
  std::thread opener([&] { release.Open(); });
  group.Stop();
  opener.join();
  EXPECT_EQ(woken.load(), 0);
}

// A wake runs outside the group's lock, so it may ask the group about itself.
TEST(WorkerGroupTest, AWakeMayCallIntoTheGroup) {
  CWorkerGroup group;
  Gate gate;
  std::atomic<int> active_seen{-1};
  ASSERT_TRUE(group.Start([&] { gate.Wait(); },
                          [&] {
                            active_seen = group.Active();
                            gate.Open();
                          }));
  gate.WaitForWaiting(1);
  group.Stop();
  EXPECT_EQ(active_seen.load(), 1);
  EXPECT_EQ(group.Active(), 0);
}

}  // namespace
