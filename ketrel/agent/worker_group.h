// CWorkerGroup: a bounded set of joinable worker threads with one owner.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

#include "platform/base/types.h"

// The owner starts work on threads of the group and, before anything the work
// touches goes, stops the group: new work is refused, every running worker is
// woken through the wake it was started with and joined. At most `limit`
// workers run at once; finished threads are joined by the next Start or Stop.
//
// Threads: every operation from any thread but a worker of this group (a
// worker must not Start, Stop or Wait on its own group).
class CWorkerGroup {
 public:
  static constexpr int kDefaultLimit = 16;

  explicit CWorkerGroup(int limit = kDefaultLimit);
  ~CWorkerGroup();  // Stop
  CWorkerGroup(const CWorkerGroup&) = delete;
  CWorkerGroup& operator=(const CWorkerGroup&) = delete;

  // Runs `work` on a new thread; false, without running it, when the group is
  // stopped, `limit` workers run or the thread cannot start. `wake` (may be
  // empty) is called by Stop, outside the group's lock, to end a wait of the work
  // (a socket shut down, say), until the worker calls DropWake or ends.
  bool Start(std::function<void()> work, std::function<void()> wake = {});
  // From a worker: its wake is no longer called (call it before letting go of
  // what the wake touches). Waits while Stop runs wakes, so REQUIRES: the caller
  // holds nothing a wake takes.
  void DropWake();
  // Refuses new work, wakes and joins every worker. Idempotent.
  void Stop();
  // Takes work again after a Stop.
  void Reopen();
  bool IsStopped();
  int Active();
  // Waits until no worker runs or `timeout_ms` passed; true when none runs.
  bool WaitIdle(DWORD timeout_ms);

 private:
  struct Worker {
    std::thread thread;
    std::thread::id id;
    std::function<void()> wake;
    bool done = false;
  };
  // Joins finished workers. REQUIRES: lock_ held (released while joining).
  void ReapLocked(std::unique_lock<std::mutex>& lock);

  const int limit_;
  std::mutex stop_lock_;  // one Stop at a time; taken before lock_
  std::mutex lock_;
  std::condition_variable changed_;
  std::list<Worker> workers_;  // guarded by lock_
  int active_ = 0;             // workers not yet done; guarded by lock_
  bool waking_ = false;        // Stop is running wakes; guarded by lock_
  bool stopped_ = false;       // guarded by lock_
};
