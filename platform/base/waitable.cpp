// The wait engine: waiters register with every object they wait on; a signal
// completes satisfied waiters in arrival order and wakes them.
#include "platform/base/waitable.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>

#include "platform/base/errors.h"
#include "platform/base/threads.h"

namespace platform {

// One blocked call of WaitForWaitables, living on that thread's stack. The objects' lists hold raw
// pointers to it, so it must be out of every list before the call returns. Once it is registered,
// its fields are used only under WaitLock().
struct Waiter {
  // Kept here because TryComplete often runs on the signaling thread, yet must test and acquire
  // for the waiting one.
  DWORD thread_id = 0;
  const std::vector<Waitable*>* objects = nullptr;
  bool wait_all = false;
  bool done = false;
  DWORD result = WAIT_TIMEOUT;
  std::condition_variable wake;
};

struct WaitEngine {
  // REQUIRES: WaitLock() held. Acquires and records the result when the wait is
  // satisfied now.
  static bool TryComplete(Waiter& waiter) {
    const std::vector<Waitable*>& objects = *waiter.objects;
    if (waiter.wait_all) {
      // Tests everything before acquiring anything, so a wait for all never holds just some of its
      // objects. The lock keeps the states from changing between the two loops.
      for (Waitable* object : objects) {
        if (!object->IsSignaledLocked(waiter.thread_id)) return false;
      }
      for (Waitable* object : objects) object->AcquireLocked(waiter.thread_id);
      waiter.result = WAIT_OBJECT_0;
    } else {
      size_t index = 0;
      // The lowest signaled index wins: if objects 1 and 2 are signaled, the result is
      // WAIT_OBJECT_0 + 1 and object 2 is not acquired.
      while (index < objects.size() && !objects[index]->IsSignaledLocked(waiter.thread_id)) {
        ++index;
      }
      if (index == objects.size()) return false;
      objects[index]->AcquireLocked(waiter.thread_id);
      waiter.result = WAIT_OBJECT_0 + static_cast<DWORD>(index);
    }
    waiter.done = true;
    return true;
  }

  static void Register(Waiter& waiter) {
    for (Waitable* object : *waiter.objects) object->waiters_.push_back(&waiter);
  }

  static void Unregister(Waiter& waiter) {
    for (Waitable* object : *waiter.objects) {
      auto& list = object->waiters_;
      list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
    }
  }

  static void SignalChanged(Waitable& object) {
    // Completing a waiter changes the lists, so walk a copy in arrival order.
    std::vector<Waiter*> waiting = object.waiters_;
    for (Waiter* waiter : waiting) {
      // A wait for any may list the same object twice and so appear twice in the copy; without
      // this test it would acquire again.
      if (waiter->done) continue;
      if (TryComplete(*waiter)) {
        // Done before the wake-up because a completed waiter returns without unregistering itself.
        // The pointer stays valid here, since the waiting thread needs the lock to return.
        Unregister(*waiter);
        waiter->wake.notify_one();
      }
    }
  }
};

std::mutex& WaitLock() {
  // One mutex covers all objects, which makes a wait for several of them atomic. It is never
  // deleted, so it remains usable while static objects are destroyed at exit.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

Waitable::~Waitable() = default;

// Changes nothing, so an object using this version stays signaled and one signal can complete
// several waiters.
void Waitable::AcquireLocked(DWORD /*thread_id*/) {}

size_t Waitable::WaiterCount() const {
  // The mutex is not recursive, so calling this with WaitLock() already held would deadlock.
  std::lock_guard<std::mutex> guard(WaitLock());
  return waiters_.size();
}

void Waitable::SignalChangedLocked() { WaitEngine::SignalChanged(*this); }

DWORD WaitForWaitables(const std::vector<Waitable*>& objects, bool wait_all, DWORD timeout_ms) {
  if (objects.empty() || objects.size() > MAXIMUM_WAIT_OBJECTS ||
      std::find(objects.begin(), objects.end(), nullptr) != objects.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (wait_all) {
    // Sorts a copy to find duplicates, leaving the caller's order alone.
    std::vector<Waitable*> sorted = objects;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
  }
  Waiter waiter;
  waiter.thread_id = GetCurrentThreadId();
  waiter.objects = &objects;
  waiter.wait_all = wait_all;

  std::unique_lock<std::mutex> lock(WaitLock());
  // Trying before the timeout check lets a zero timeout act as a poll that can still acquire. The
  // lock is held from here until the wait releases it, so no signal is missed in between.
  if (WaitEngine::TryComplete(waiter)) return waiter.result;
  if (timeout_ms == 0) return WAIT_TIMEOUT;

  WaitEngine::Register(waiter);
  if (timeout_ms == INFINITE) {
    waiter.wake.wait(lock, [&] { return waiter.done; });
  } else {
    // An absolute deadline keeps spurious wake-ups from lengthening the wait. It uses the host's
    // steady clock directly, so a ManualClock does not move it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    waiter.wake.wait_until(lock, deadline, [&] { return waiter.done; });
  }
  // Tests done rather than the elapsed time: a signal that completed the wait right at the
  // deadline has already acquired the objects, so its result must be reported.
  if (!waiter.done) {
    WaitEngine::Unregister(waiter);
    return WAIT_TIMEOUT;
  }
  return waiter.result;
}

}  // namespace platform

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The references keep every object alive while the thread waits, even when
  // another thread closes a handle.
  std::vector<std::shared_ptr<platform::Waitable>> held;
  std::vector<platform::Waitable*> objects;
  held.reserve(count);
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<platform::Waitable> object =
        platform::LookupHandleAs<platform::Waitable>(handles[i]);
    // One handle that does not resolve fails the whole call before any waiting starts.
    if (object == nullptr) return WAIT_FAILED;
    objects.push_back(object.get());
    held.push_back(std::move(object));
  }
  return platform::WaitForWaitables(objects, wait_all != FALSE, timeout_ms);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms) {
  return WaitForMultipleObjects(1, &handle, FALSE, timeout_ms);
}
