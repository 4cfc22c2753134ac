// CWorkerGroup: bounded, owned, joinable worker threads.
#include "ketrel/agent/worker_group.h"

#include <chrono>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

// Runs each piece of work on its own thread and keeps a list entry for it until that thread is
// joined. A worker's last step is to mark its entry done and lower active_; a later Start or Stop
// does the join, since a thread cannot join itself. Entries, count and flags are shared under
// lock_, and changed_ signals both a finished worker and the end of Stop's wakes. A limit below 1
// counts as 1.
CWorkerGroup::CWorkerGroup(int limit) : limit_(limit < 1 ? 1 : limit) {}

CWorkerGroup::~CWorkerGroup() { Stop(); }

void CWorkerGroup::ReapLocked(std::unique_lock<std::mutex>& lock) {
  std::vector<std::thread> finished;
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      finished.push_back(std::move(it->thread));
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  if (finished.empty()) return;
  // Joined unlocked, so other workers can finish and other callers get in while this one waits for
  // threads to exit.
  lock.unlock();
  for (std::thread& thread : finished) thread.join();
  lock.lock();
}

bool CWorkerGroup::Start(std::function<void()> work, std::function<void()> wake) {
  std::unique_lock<std::mutex> lock(lock_);
  ReapLocked(lock);
  // Checked after the reap, which may have let go of the lock: a Stop or another Start in between
  // is seen here.
  if (stopped_ || active_ >= limit_) return false;
  workers_.emplace_back();
  auto entry = std::prev(workers_.end());
  entry->wake = std::move(wake);
  ++active_;
  try {
    entry->thread = std::thread([this, entry, work = std::move(work)]() {
      work();
      std::unique_lock<std::mutex> done(lock_);
      changed_.wait(done, [this] { return !waking_; });
      entry->wake = nullptr;
      entry->done = true;
      --active_;
      changed_.notify_all();
    });
  } catch (const std::system_error&) {
    workers_.erase(entry);
    --active_;
    return false;
  }
  // Stop moves the thread object out of the entry, which empties its get_id(); this copy lets
  // DropWake still find its own entry.
  entry->id = entry->thread.get_id();
  return true;
}

void CWorkerGroup::DropWake() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(lock_);
  // A wake that Stop is running may still touch what the worker lets go of next.
  changed_.wait(lock, [this] { return !waking_; });
  for (Worker& worker : workers_) {
    if (worker.thread.get_id() == self || worker.id == self) worker.wake = nullptr;
  }
}

void CWorkerGroup::Stop() {
  std::lock_guard<std::mutex> stopping(stop_lock_);
  std::vector<std::thread> running;
  std::vector<std::function<void()>> wakes;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopped_ = true;
    for (Worker& worker : workers_) {
      if (!worker.done && worker.wake) wakes.push_back(worker.wake);
      running.push_back(std::move(worker.thread));
    }
    // Until the wakes have run, no worker drops its wake or ends.
    waking_ = !wakes.empty();
  }
  for (const std::function<void()>& wake : wakes) wake();
  if (!wakes.empty()) {
    std::lock_guard<std::mutex> lock(lock_);
    waking_ = false;
    changed_.notify_all();
  }
  for (std::thread& thread : running) {
    if (thread.joinable()) thread.join();
  }
  std::lock_guard<std::mutex> lock(lock_);
  // Only after the joins: each worker writes to its entry through a list iterator until it ends.
  workers_.clear();
}

void CWorkerGroup::Reopen() {
  std::lock_guard<std::mutex> lock(lock_);
  stopped_ = false;
}

bool CWorkerGroup::IsStopped() {
  std::lock_guard<std::mutex> lock(lock_);
  return stopped_;
}

int CWorkerGroup::Active() {
  std::lock_guard<std::mutex> lock(lock_);
  return active_;
}

bool CWorkerGroup::WaitIdle(DWORD timeout_ms) {
  std::unique_lock<std::mutex> lock(lock_);
  // True means that all work functions have returned; their threads may still be waiting for a
  // join.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this] { return active_ == 0; });
}
