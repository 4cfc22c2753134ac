// The timer queue on a manual clock: order by expiry, cancel and re-arm, items
// kept by their handler, tick wrap-around, stop and restart.
#include "ketrel/agent/timer_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "ketrel/agent/tests/transactions_test_support.h"

namespace {

using ketrel_test::WorkerClock;

// Records every firing; keeps an item (with a new interval) while told to.
class RecordingQueue : public CTimerQueue {
 public:
  struct Fired {
    UINT id;
    DWORD tick;
  };
  // Stops the worker while this class's members still exist: OnTimer locks lock_ and appends to
  // fired_, and both are gone by the time the base destructor runs.
  ~RecordingQueue() override { Stop(); }

  // Runs on the worker thread while the test thread reads the results, hence the lock. Returning
  // true keeps the item queued under the start tick and interval set here; returning false lets
  // the queue drop it.
  bool OnTimer(CTimerItem* item) override {
    std::lock_guard<std::mutex> guard(lock_);
    fired_.push_back(Fired{item->GetId(), GetTickCount()});
    if (keep_for_ > 0) {
      --keep_for_;
      // The new interval counts from this firing, not from the original start.
      item->SetStartTick(GetTickCount());
      item->SetInterval(keep_interval_);
      return true;
    }
    return false;
  }
  void KeepFor(int times, DWORD interval) {
    std::lock_guard<std::mutex> guard(lock_);
    keep_for_ = times;
    keep_interval_ = interval;
  }
  std::vector<Fired> FiredItems() {
    std::lock_guard<std::mutex> guard(lock_);
    return fired_;
  }

 private:
  std::mutex lock_;
  std::vector<Fired> fired_;
  int keep_for_ = 0;
  DWORD keep_interval_ = 0;
};

class TimerQueueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The worker sleeps on the manual clock, so Stop needs time to move before the worker can wake
    // and end.
    clock_.WhileAdvancing([&] { queue_.Stop(); });
  }

  // Declared before queue_ so that it is destroyed after it; the queue's destructor still finds
  // the manual clock installed.
  WorkerClock clock_;
  RecordingQueue queue_;
};

TEST_F(TimerQueueTest, ShortTimerScheduledAfterLongOneFiresFirst) {
  // The long timer goes in first, so insertion order alone would give the wrong result.
  const UINT long_id = queue_.Schedule(180000, new CSipTimerPayload(1));
  const UINT short_id = queue_.Schedule(500, new CSipTimerPayload(1));
  ASSERT_NE(long_id, 0u);
  ASSERT_NE(short_id, 0u);
  // Stops one 5 ms step short of the expiry, then takes that step: the timer must fire at 500,
  // neither earlier nor later.
  clock_.Run(queue_, 495);
  EXPECT_TRUE(queue_.FiredItems().empty());
  clock_.Run(queue_, 5);
  ASSERT_EQ(queue_.FiredItems().size(), 1u);
  EXPECT_EQ(queue_.FiredItems()[0].id, short_id);
  EXPECT_EQ(queue_.FiredItems()[0].tick, 500u);
  EXPECT_EQ(queue_.GetItemCount(), 1);
  EXPECT_EQ(queue_.Peek()->GetId(), long_id);
}

TEST_F(TimerQueueTest, EqualExpiriesFireTogetherInInsertionOrder) {
  std::vector<UINT> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(queue_.Schedule(1000, new CSipTimerPayload(1)));
  clock_.Run(queue_, 1010);
  const auto fired = queue_.FiredItems();
  ASSERT_EQ(fired.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fired[i].id, ids[i]);
    EXPECT_EQ(fired[i].tick, 1000u);
  }
}

// Every timer due is served in the pass that finds it due, whatever the number:
// a burst of expiries (the 2xx repeats of a thousand calls) is never spread out.
TEST_F(TimerQueueTest, EveryTimerDueIsServedWhenDueAtAnyCount) {
  struct Row {
    int count;
    DWORD interval;
    uint64_t step;  // how far time moves at once
  };
  // The rows cover steps equal to the interval, much finer than it, and longer than it; in the
  // last, one jump of 40000 passes the expiry at 32000.
  const Row rows[] = {{1, 500, 500}, {200, 500, 500}, {5000, 500, 500}, {3000, 500, 1}, {2000, 32000, 40000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    RecordingQueue queue;
    // The clock is shared by the rows and is not reset, so expected ticks are relative to this
    // one.
    const DWORD start = GetTickCount();
    std::vector<UINT> ids;
    for (int i = 0; i < row.count; ++i) ids.push_back(queue.Schedule(row.interval, new CSipTimerPayload(1)));
    // One more far off: it must stay.
    queue.Schedule(row.interval * 4 + 100000, new CSipTimerPayload(1));
    // Runs the whole steps that fit in the interval. For 500 with step 1 that is 500 passes; for
    // 32000 with step 40000 it is 0, and the next line makes the single step that crosses the
    // expiry.
    clock_.Run(queue, (row.interval / row.step) * row.step, row.step);
    if (static_cast<uint64_t>(row.interval) % row.step != 0) clock_.Run(queue, row.step, row.step);
    // Rounds the interval up to a whole step, as the worker only sees time at step ends: (32000 +
    // 39999) / 40000 = 1 step, so the tick is start + 40000.
    const DWORD due_at = start + static_cast<DWORD>(((row.interval + row.step - 1) / row.step) * row.step);
    const auto fired = queue.FiredItems();
    ASSERT_EQ(fired.size(), ids.size());
    for (size_t i = 0; i < fired.size(); ++i) {
      EXPECT_EQ(fired[i].id, ids[i]);
      ASSERT_EQ(fired[i].tick, due_at) << "item " << i;
    }
    EXPECT_EQ(queue.GetItemCount(), 1);
    clock_.WhileAdvancing([&] { queue.Stop(); });
  }
}

TEST_F(TimerQueueTest, RescheduleWithZeroCancelsAndOtherwiseRearmsFromNow) {
  const UINT cancelled = queue_.Schedule(500, new CSipTimerPayload(1));
  const UINT rearmed = queue_.Schedule(500, new CSipTimerPayload(1));
  clock_.Run(queue_, 300);
  queue_.Reschedule(cancelled, 0);
  queue_.Reschedule(rearmed, 1000);
  queue_.Reschedule(987654321, 10);  // unknown id: nothing happens
  EXPECT_EQ(queue_.GetItemCount(), 1);
  // Ends at tick 1300, which is 300 + 1000; the cancelled timer's expiry at 500 passes on the way
  // without a firing.
  clock_.Run(queue_, 1000);
  const auto fired = queue_.FiredItems();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].id, rearmed);
  EXPECT_EQ(fired[0].tick, 1300u);
}

TEST_F(TimerQueueTest, ItemKeptByItsHandlerFiresAgainAtItsNewInterval) {
  queue_.KeepFor(2, 200);
  const UINT id = queue_.Schedule(100, new CSipTimerPayload(1));
  // Runs well past 500, so an unwanted fourth firing at 700 would show up.
  clock_.Run(queue_, 1000);
  const auto fired = queue_.FiredItems();
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[0].tick, 100u);
  EXPECT_EQ(fired[1].tick, 300u);
  EXPECT_EQ(fired[2].tick, 500u);
  for (const auto& f : fired) EXPECT_EQ(f.id, id);
  EXPECT_EQ(queue_.GetItemCount(), 0);
}

TEST_F(TimerQueueTest, TimersSpanningTickWrapFireOnTimeAndInOrder) {
  // Set before anything is scheduled, so no item spans this jump of the clock.
  clock_.clock().SetTickMilliseconds(0xFFFFFFFFull - 299);  // tick count wraps in 300 ms
  const UINT late = queue_.Schedule(900, new CSipTimerPayload(1));
  clock_.Run(queue_, 400);  // now past the wrap
  // The tick is now 100, so this one is due at 200 and the earlier timer at 600, although that
  // one's start tick is a far larger number.
  const UINT early = queue_.Schedule(100, new CSipTimerPayload(1));
  EXPECT_TRUE(queue_.FiredItems().empty());
  clock_.Run(queue_, 600);
  const auto fired = queue_.FiredItems();
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].id, early);
  EXPECT_EQ(fired[1].id, late);
  // The cast drops the carry above 32 bits, leaving 600.
  EXPECT_EQ(fired[1].tick, static_cast<DWORD>(0xFFFFFFFFull - 299 + 900));
}

TEST_F(TimerQueueTest, StopDeletesEveryItemAndScheduleStartsTheWorkerAgain) {
  // Far off, so that the time moved while stopping cannot make them due.
  queue_.Schedule(50000000, new CSipTimerPayload(1));
  queue_.Schedule(70000000, new CSipTimerPayload(1));
  EXPECT_TRUE(queue_.IsRunning());
  clock_.WhileAdvancing([&] { queue_.Stop(); });
  EXPECT_FALSE(queue_.IsRunning());
  EXPECT_EQ(queue_.GetItemCount(), 0);
  const UINT id = queue_.Schedule(50, new CSipTimerPayload(1));
  clock_.Run(queue_, 50);
  ASSERT_EQ(queue_.FiredItems().size(), 1u);
  EXPECT_EQ(queue_.FiredItems()[0].id, id);
}

TEST_F(TimerQueueTest, AClosedQueueStartsNoWorkerUntilItIsOpenedAgain) {
  // Gives Close a running worker to stop and a queued item to discard.
  queue_.Schedule(50000000, new CSipTimerPayload(1));
  clock_.WhileAdvancing([&] { queue_.Close(); });
  EXPECT_TRUE(queue_.IsClosed());
  EXPECT_FALSE(queue_.IsRunning());
  EXPECT_EQ(queue_.Schedule(50, new CSipTimerPayload(1)), 0u);
  // Insert takes a ready-made item and so bypasses Schedule; a closed queue must refuse this way
  // in too.
  queue_.Insert(new CTimerItem(NextTimerItemId(), 50, 0, new CSipTimerPayload(1)));
  EXPECT_FALSE(queue_.IsRunning());
  EXPECT_EQ(queue_.GetItemCount(), 0);
  queue_.Open();
  const UINT id = queue_.Schedule(50, new CSipTimerPayload(1));
  EXPECT_NE(id, 0u);
  clock_.Run(queue_, 50);
  ASSERT_EQ(queue_.FiredItems().size(), 1u);
  EXPECT_EQ(queue_.FiredItems()[0].id, id);
}

// Its handler waits for the test, then schedules another timer.
class SchedulingQueue : public CTimerQueue {
 public:
  ~SchedulingQueue() override { Stop(); }
  bool OnTimer(CTimerItem* /*item*/) override {
    // Tells the test that the worker is inside the handler, then holds it there until the test has
    // seen the stop begin.
    in_handler = true;
    while (!release) sched_yield();
    scheduled = Schedule(100, new CSipTimerPayload(1));
    return false;
  }

  std::atomic<bool> in_handler{false};
  std::atomic<bool> release{false};
  std::atomic<UINT> scheduled{0};
};

TEST(TimerQueueStopTest, TimerScheduledByAHandlerWhileStoppingStartsNoNewWorker) {
  WorkerClock clock;
  SchedulingQueue queue;
  queue.Schedule(5, new CSipTimerPayload(1));
  // Time may move only once the worker is asleep on the clock, so that the advance wakes it.
  ASSERT_TRUE(ketrel_test::WaitUntil([&] { return clock.clock().SleeperCount() >= 1; }));
  clock.clock().Advance(5);
  ASSERT_TRUE(ketrel_test::WaitUntil([&] { return queue.in_handler.load(); }));
  // Stop gets its own thread because it may wait for the handler, which only this thread can
  // release.
  std::thread stopper([&] { queue.Stop(); });
  ASSERT_TRUE(ketrel_test::WaitUntil([&] { return !queue.IsRunning(); }));
  queue.release = true;
  stopper.join();
  // Unlike a closed queue, which answers 0, a stopping one still hands out an id; the item itself
  // is gone once Stop is done.
  EXPECT_NE(queue.scheduled.load(), 0u);
  EXPECT_FALSE(queue.IsRunning());
  EXPECT_EQ(queue.GetItemCount(), 0);
}

TEST(TimerItemIdTest, IdsCountUpByOneAndAreNeverZero) {
  const UINT first = NextTimerItemId();
  const UINT second = NextTimerItemId();
  EXPECT_NE(first, 0u);
  // After 0xFFFFFFFF the count goes on at 1, skipping 0, which Schedule returns for a refused
  // timer.
  EXPECT_EQ(second, first == 0xFFFFFFFFu ? 1u : first + 1);
}

}  // namespace
