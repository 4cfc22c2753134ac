// Subscriptions added, found, removed and expired through the transaction
// table's timer queue on a manual clock.
#include "ketrel/agent/sip_subscription_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/agent/tests/transactions_test_support.h"

namespace {

using ketrel_test::RecordingCore;
using ketrel_test::WorkerClock;

class SubscriptionTableTest : public ::testing::Test {
 protected:
  SubscriptionTableTest() : table_(std::make_unique<CSipTransactionTable>()) {
    // The three objects are linked before a test adds anything: subscriptions_ puts its timers
    // into table_, table_ reports to core_, and core_ passes an expired timer on to
    // subscriptions_.
    table_->SetCore(&core_);
    subscriptions_.SetTimerQueue(table_.get());
    core_.SetSubscriptions(&subscriptions_);
  }
  void TearDown() override {
    // The timer worker waits on the manual clock, so the clock has to keep moving while the table
    // is destroyed, or its shutdown could wait for a tick that never comes.
    clock_.WhileAdvancing([&] { table_.reset(); });
  }

  WorkerClock clock_;
  RecordingCore core_;
  CSipSubscriptionTable subscriptions_;
  std::unique_ptr<CSipTransactionTable> table_;
};

TEST_F(SubscriptionTableTest, SubscriptionAddedWithExpires60ExpiresAfter65Seconds) {
  EXPECT_TRUE(subscriptions_.Add(u"dialog-1", 10, 60, u"7"));
  EXPECT_TRUE(subscriptions_.Exists(u"dialog-1", 10, u"7"));
  // Expiry comes five seconds after the granted time: 60 * 1000 + 5000 = 65000. The clock stops at
  // 64995 to show that nothing fires early, and the next 5 ms reach the limit.
  clock_.Run(*table_, 64995, 64995);
  EXPECT_TRUE(core_.Expired().empty());
  clock_.Run(*table_, 5);
  ASSERT_EQ(core_.Expired().size(), 1u);
  const auto results = core_.ExpiryResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, 0);  // the dialog's last subscription: the core deletes the dialog
  EXPECT_EQ(results[0].second, CString(u"dialog-1"));
  EXPECT_FALSE(subscriptions_.Exists(u"dialog-1", 10, nullptr));
  EXPECT_EQ(table_->GetItemCount(), 0);
}

TEST_F(SubscriptionTableTest, ARefreshReArmsTheExpiryFromNow) {
  EXPECT_TRUE(subscriptions_.Add(u"dialog-1", 10, 60, u"7"));
  // The first expiry would fall at 65000. Refreshed at 50000, the subscription now ends at 50000 +
  // 65000 = 115000, and the two runs below stop at 114995 and 115000.
  clock_.Run(*table_, 50000, 50000);
  EXPECT_TRUE(subscriptions_.Refresh(u"dialog-1", 10, 60, u"7"));
  // A refresh with another event id or an unknown dialog fails and does not create a subscription.
  EXPECT_FALSE(subscriptions_.Refresh(u"dialog-1", 10, 60, u"8"));
  EXPECT_FALSE(subscriptions_.Refresh(u"dialog-2", 10, 60, u"7"));
  clock_.Run(*table_, 64995, 64995);  // past the first expiry, before the new one
  EXPECT_TRUE(core_.Expired().empty());
  EXPECT_TRUE(subscriptions_.Exists(u"dialog-1", 10, u"7"));
  clock_.Run(*table_, 5);
  ASSERT_EQ(core_.Expired().size(), 1u);
  EXPECT_FALSE(subscriptions_.Exists(u"dialog-1", 10, nullptr));
}

TEST_F(SubscriptionTableTest, NegativeExpiryCountsAsZero) {
  // A negative expiry would otherwise wrap into a timer of about 49 days.
  subscriptions_.Add(u"dialog-1", 10, -10, u"");
  // With the expiry taken as 0, just the five seconds of grace remain, so the timer is due at
  // 5000.
  clock_.Run(*table_, 4995, 4995);
  EXPECT_TRUE(core_.Expired().empty());
  clock_.Run(*table_, 5);
  EXPECT_EQ(core_.Expired().size(), 1u);
}

TEST_F(SubscriptionTableTest, ExpiryOfOneOfTwoSubscriptionsLeavesTheOther) {
  subscriptions_.Add(u"dialog-1", 10, 10, u"");
  subscriptions_.Add(u"dialog-1", 11, 100, u"3");
  // The first subscription is due at 10000 + 5000 = 15000, the second at 105000. The result 1
  // below is the number of subscriptions the dialog still has.
  clock_.Run(*table_, 15000, 5000);
  const auto results = core_.ExpiryResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].first, 1);
  EXPECT_FALSE(subscriptions_.Exists(u"dialog-1", 10, u""));
  EXPECT_TRUE(subscriptions_.Exists(u"dialog-1", 11, u"3"));
}

TEST_F(SubscriptionTableTest, RemoveCountsWhatIsLeftAndCancelsTheTimer) {
  subscriptions_.Add(u"dialog-1", 10, 60, u"7");
  // A null id is stored like an empty one: the row with u"" below removes this record.
  subscriptions_.Add(u"dialog-1", 10, 60, nullptr);
  subscriptions_.Add(u"dialog-2", 11, 60, u"1");
  EXPECT_EQ(table_->GetItemCount(), 3);
  struct Row {
    const char16_t* key;
    int kind;
    const char16_t* id;
    int result;
  };
  // The rows run in order on shared state. A result of -1 means that nothing matched and nothing
  // changed; otherwise it is the count left in the dialog, so dialog-1 goes from two records to 1
  // and then 0.
  const Row rows[] = {
      {u"dialog-1", 10, u"8", -1},   // event ids compare exactly
      {u"dialog-1", 11, u"7", -1},   // so do kinds
      {u"dialog-9", 10, u"7", -1},   // unknown dialog
      {u"dialog-1", 10, u"7", 1},
      {u"dialog-1", 10, u"", 0},     // the last one: the dialog's array goes
      {u"dialog-1", 10, u"", -1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(subscriptions_.Remove(row.key, row.kind, row.id), row.result)
        << ketrel_test::Narrow(row.key) << " " << row.kind << " " << ketrel_test::Narrow(row.id);
  }
  EXPECT_FALSE(subscriptions_.Exists(u"dialog-1", 10, nullptr));
  // For Exists a null id stands for any id: dialog-2 was added with id 1 and is still found.
  EXPECT_TRUE(subscriptions_.Exists(u"dialog-2", 11, nullptr));
  EXPECT_EQ(table_->GetItemCount(), 1);
  clock_.Run(*table_, 70000, 5000);
  EXPECT_EQ(core_.Expired().size(), 1u);  // only dialog-2's timer was left
}

TEST_F(SubscriptionTableTest, UnknownTimerIdsAndEmptyTablesAnswerMinusOne) {
  CString key(u"untouched");
  // The id 42 was never handed out. The key is an output that may be written only when a record is
  // found, so it has to keep its preset text.
  EXPECT_EQ(subscriptions_.OnTimerExpired(42, key), -1);
  EXPECT_EQ(key, CString(u"untouched"));
  EXPECT_FALSE(subscriptions_.Exists(u"dialog-1", 10, nullptr));
  EXPECT_EQ(subscriptions_.Remove(u"dialog-1", 10, u""), -1);
  EXPECT_FALSE(subscriptions_.RemoveTimerEntry(42));
}

TEST_F(SubscriptionTableTest, SubscriptionWithoutTimerQueueNeverExpires) {
  CSipSubscriptionTable alone;
  EXPECT_TRUE(alone.Add(u"dialog-1", 10, 60, u""));
  EXPECT_EQ(alone.GetCount(u"dialog-1"), 1);
  CString key;
  // The record has no timer, so id 0 must not lead to it; the Remove below still finds it.
  EXPECT_EQ(alone.OnTimerExpired(0, key), -1);
  EXPECT_EQ(alone.Remove(u"dialog-1", 10, u""), 0);
}

TEST_F(SubscriptionTableTest, RemoveAllForgetsEveryRecordAndTimerEntry) {
  subscriptions_.Add(u"dialog-1", 10, 60, u"");
  subscriptions_.Add(u"dialog-2", 10, 60, u"");
  subscriptions_.RemoveAll();
  EXPECT_EQ(subscriptions_.GetCount(u"dialog-1"), 0);
  clock_.Run(*table_, 70000, 5000);
  // The timers still fire (the queue owns them) but find nothing.
  EXPECT_EQ(core_.Expired().size(), 2u);
  for (const auto& result : core_.ExpiryResults()) EXPECT_EQ(result.first, -1);
}

TEST_F(SubscriptionTableTest, ThreadsAddAndRemoveWhileTimersExpire) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable t is captured by value, because the thread may read it after the loop has
    // moved on. Together with i it gives each pair of subscriptions its own dialog, so the threads
    // share the tables but no key.
    threads.emplace_back([this, t] {
      for (int i = 0; i < kPerThread; ++i) {
        CString key;
        key.Format(u"dialog-%d-%d", t, i);
        subscriptions_.Add(key, 10, i % 3, u"");
        subscriptions_.Add(key, 11, 1, u"");
        if (i % 2 == 0) subscriptions_.Remove(key, 11, u"");
      }
    });
  }
  clock_.Run(*table_, 3000, 100);  // timers fire while the threads work
  for (auto& thread : threads) thread.join();
  // The last Add happens at 3000 at the latest and the longest expiry is 2 + 5 seconds, so nothing
  // can be due after 10000. The clock ends at 13000, past that.
  clock_.Run(*table_, 10000, 5);
  EXPECT_EQ(table_->GetItemCount(), 0);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      CString key;
      key.Format(u"dialog-%d-%d", t, i);
      EXPECT_EQ(subscriptions_.GetCount(key), 0);
    }
  }
  // Every subscription left its dialog by expiry or removal, none twice.
  EXPECT_EQ(core_.Expired().size(), static_cast<size_t>(kThreads * (kPerThread + kPerThread / 2)));
}

}  // namespace
