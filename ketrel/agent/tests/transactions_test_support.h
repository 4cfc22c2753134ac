// Test doubles of the transaction layer: a connection that records what is sent
// (or fails on command), a core that records the events it is asked to post,
// and a manual clock that drives the timer worker one pass at a time.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_subscription_table.h"
#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/agent/timer_queue.h"
#include "ketrel/message/sip_message.h"
#include "ketrel/support/wire_text.h"
#include "platform/base/time.h"

// Lets test failures show CString values as text.
inline void PrintTo(const CString& text, std::ostream* out) {
  *out << '"';
  for (int i = 0; i < text.GetLength(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x20 && c < 0x7F) {
      *out << static_cast<char>(c);
    } else {
      *out << "\\u" << std::hex << static_cast<int>(c) << std::dec;
    }
  }
  *out << '"';
}

namespace ketrel_test {

// Reads a file of the test data folder; lines end in CR LF as on the wire. A
// body left out of an example is filled with as many bytes as it announces.
std::u16string ReadTestMessage(const char* name);

// ASCII text for test traces.
inline std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

inline CString FirstLine(const CString& text) {
  const int end = text.Find(u"\r\n");
  return end < 0 ? text : text.Left(end);
}

// Spins (yielding) until done() holds; fails the test after 20 s of real time
// so that a broken hand-off cannot hang the suite.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << "condition not reached";
      return false;
    }
    sched_yield();
  }
  return true;
}

// A connection that keeps every text it is asked to send, with the tick of the
// send, and fails its sends while told to.
class RecordingConnection : public CSipConnection {
 public:
  struct Sent {
    DWORD tick;
    CString text;
  };

  explicit RecordingConnection(SIP_TRANSPORT_TYPE type = SIP_TRANSPORT_UDP)
      : CSipConnection(type, nullptr, u"192.0.2.4", 5062) {}

  bool Send(const WCHAR* text, const char* body, int body_length) override {
    std::lock_guard<std::mutex> guard(lock_);
    sent_.push_back(Sent{GetTickCount(), text != nullptr
                                             ? CString(text)
                                             : ketrel::WireToText(body, static_cast<size_t>(
                                                                            body_length))});
    return !fail_;
  }
  void SetFailing(bool fail) {
    std::lock_guard<std::mutex> guard(lock_);
    fail_ = fail;
  }
  // As a stream whose connect failed after the first send was queued.
  void FailConnect() { connect_failed_.store(true); }
  std::vector<Sent> Sends() {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
  }
  std::vector<DWORD> SendTicks() {
    std::vector<DWORD> ticks;
    for (const Sent& sent : Sends()) ticks.push_back(sent.tick);
    return ticks;
  }

 private:
  std::mutex lock_;
  std::vector<Sent> sent_;
  bool fail_ = false;
};

// A message core that records the events and log lines it is given.
class RecordingCore : public ISipTransactionCore {
 public:
  struct Event {
    int type;
    int status;
    bool inDialog;
    CString key;  // "" for none
    CString firstLine;
    DWORD tick;
  };

  void PostEvent(int event_type, int status, bool in_dialog, const WCHAR* dialog_key,
                 CSipMessage* message) override {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(Event{event_type, status, in_dialog,
                            CString(dialog_key != nullptr ? dialog_key : u""),
                            message != nullptr ? FirstLine(message->Encode()) : CString(),
                            GetTickCount()});
  }
  CString NewTag() override { return CString(u"recordingtag"); }
  bool IsDialog(const WCHAR* dialog_key) override {
    std::lock_guard<std::mutex> guard(lock_);
    return dialog_key != nullptr && dialogs_.count(std::u16string(dialog_key)) != 0;
  }
  void RaiseDialogLocalCSeq(const WCHAR* dialog_key, const WCHAR* cseq) override {
    std::lock_guard<std::mutex> guard(lock_);
    CString entry;
    entry.Format(u"%s=%s", dialog_key, cseq);
    raised_.push_back(entry);
  }
  void OnSubscriptionExpired(UINT item_id) override {
    CSipSubscriptionTable* table = nullptr;
    {
      std::lock_guard<std::mutex> guard(lock_);
      expired_.push_back(item_id);
      table = subscriptions_;
    }
    if (table != nullptr) {
      CString key;
      const int left = table->OnTimerExpired(item_id, key);
      std::lock_guard<std::mutex> guard(lock_);
      expiry_results_.push_back({left, key});
    }
  }
  bool IsAutoAction(int bits) override { return (auto_action_ & bits) != 0; }
  void WriteTransactionLog(int level, const WCHAR* line) override {
    std::lock_guard<std::mutex> guard(lock_);
    log_.push_back({level, CString(line)});
  }

  void AddDialog(const WCHAR* key) {
    std::lock_guard<std::mutex> guard(lock_);
    dialogs_.insert(std::u16string(key));
  }
  void SetAutoAction(int bits) { auto_action_ = bits; }
  void SetSubscriptions(CSipSubscriptionTable* table) {
    std::lock_guard<std::mutex> guard(lock_);
    subscriptions_ = table;
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
  }
  std::vector<CString> Raised() {
    std::lock_guard<std::mutex> guard(lock_);
    return raised_;
  }
  std::vector<UINT> Expired() {
    std::lock_guard<std::mutex> guard(lock_);
    return expired_;
  }
  std::vector<std::pair<int, CString>> ExpiryResults() {
    std::lock_guard<std::mutex> guard(lock_);
    return expiry_results_;
  }
  std::vector<std::pair<int, CString>> Log() {
    std::lock_guard<std::mutex> guard(lock_);
    return log_;
  }

 private:
  std::mutex lock_;
  std::vector<Event> events_;
  std::set<std::u16string> dialogs_;
  std::vector<CString> raised_;
  std::vector<UINT> expired_;
  std::vector<std::pair<int, CString>> expiry_results_;
  std::vector<std::pair<int, CString>> log_;
  CSipSubscriptionTable* subscriptions_ = nullptr;
  std::atomic<int> auto_action_{0x0FFFFFFF};
};

// A manual clock installed for the test whose Sleep blocks until the test moves
// time, so the timer worker makes exactly one pass per step.
class WorkerClock {
 public:
  WorkerClock() { platform::SetClockForTesting(&clock_); }
  ~WorkerClock() { platform::SetClockForTesting(nullptr); }
  WorkerClock(const WorkerClock&) = delete;
  WorkerClock& operator=(const WorkerClock&) = delete;

  platform::ManualClock& clock() { return clock_; }
  DWORD Now() { return GetTickCount(); }

  // Moves time on by ms in steps of step_ms; after each step the queue's worker
  // (when one runs) has finished its pass and sleeps again.
  void Run(CTimerQueue& queue, uint64_t ms, uint64_t step_ms = 5) {
    uint64_t done = 0;
    while (done < ms) {
      const uint64_t step = std::min(step_ms, ms - done);
      if (!queue.IsRunning()) {
        clock_.Advance(step);
      } else {
        if (!WaitUntil([&] { return clock_.SleeperCount() >= 1; })) return;
        const uint64_t passes = queue.GetPassCount();
        clock_.Advance(step);
        if (!WaitUntil([&] { return queue.GetPassCount() > passes; })) return;
      }
      done += step;
    }
    if (queue.IsRunning()) WaitUntil([&] { return clock_.SleeperCount() >= 1; });
  }

  // Runs action (which stops a worker) on another thread while moving time, so
  // a worker asleep on this clock wakes up and sees it has to stop.
  void WhileAdvancing(const std::function<void()>& action) {
    std::atomic<bool> finished{false};
    std::thread runner([&] {
      action();
      finished = true;
    });
    while (!finished) {
      clock_.Advance(5);
      sched_yield();
    }
    runner.join();
  }

 private:
  platform::ManualClock clock_{platform::ManualClock::SleepMode::kWaitForAdvance};
};

}  // namespace ketrel_test
