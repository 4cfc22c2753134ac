// CWorkerGroup: bounded, owned, joinable worker threads.
#include "ketrel/agent/worker_group.h"

#include <chrono>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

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
  lock.unlock();
  for (std::thread& thread : finished) thread.join();
  lock.lock();
}

bool CWorkerGroup::Start(std::function<void()> work, std::function<void()> wake) {
  std::unique_lock<std::mutex> lock(lock_);
  ReapLocked(lock);
  if (stopped_ || active_ >= limit_) return false;
  workers_.emplace_back();
  auto entry = std::prev(workers_.end());
  entry->wake = std::move(wake);
  ++active_;
  try {
    entry->thread = std::thread([this, entry, work = std::move(work)]() {
      work();
      std::lock_guard<std::mutex> done(lock_);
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
  entry->id = entry->thread.get_id();
  return true;
}

void CWorkerGroup::DropWake() {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard<std::mutex> lock(lock_);
  for (Worker& worker : workers_) {
    if (worker.thread.get_id() == self || worker.id == self) worker.wake = nullptr;
  }
}

void CWorkerGroup::Stop() {
  std::lock_guard<std::mutex> stopping(stop_lock_);
  std::vector<std::thread> running;
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopped_ = true;
    for (Worker& worker : workers_) {
      if (!worker.done && worker.wake) worker.wake();
      running.push_back(std::move(worker.thread));
    }
  }
  for (std::thread& thread : running) {
    if (thread.joinable()) thread.join();
  }
  std::lock_guard<std::mutex> lock(lock_);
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
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this] { return active_ == 0; });
}
