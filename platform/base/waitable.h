// Objects a thread can wait on (threads, events, mutexes, and kinds other areas add)
// and the wait that serves WaitForSingleObject, WaitForMultipleObjects and the
// window system's MsgWaitForMultipleObjects.
#pragma once

#include <mutex>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/types.h"

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

namespace platform {

struct Waiter;

// The one lock that guards the signal state of every waitable object and the lists
// of threads waiting on them. It is the innermost lock of the layer: code may take
// it while holding its own locks, and while holding it takes no other lock and calls
// no foreign code.
std::mutex& WaitLock();

// A kernel object a thread can wait on. Another area adds a kind by deriving from it:
// keep the signal state in members guarded by WaitLock(), answer IsSignaledLocked and
// AcquireLocked from that state alone, and call SignalChangedLocked (with WaitLock()
// held) after any change that may signal the object. For example, the window
// system's message queue derives from Waitable, is signaled while it holds input the
// thread has not looked at, and MsgWaitForMultipleObjects passes it to
// WaitForWaitables together with the objects of the caller's handles.
class Waitable : public KernelObject {
 public:
  Waitable() = default;
  ~Waitable() override;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;

  // REQUIRES: WaitLock() held. Whether a wait by thread `thread_id` is satisfied now.
  virtual bool IsSignaledLocked(DWORD thread_id) const = 0;

  // REQUIRES: WaitLock() held and IsSignaledLocked(thread_id). Takes what a satisfied
  // wait takes (an auto-reset event resets, a mutex becomes owned). Default: nothing.
  virtual void AcquireLocked(DWORD thread_id);

  // Number of threads waiting on the object now (tests use it to know a thread has
  // started its wait).
  size_t WaiterCount() const;

 protected:
  // REQUIRES: WaitLock() held. Completes, in the order they started, the waits on
  // this object that are now satisfied (each one acquires what it waited for).
  void SignalChangedLocked();

 private:
  friend struct WaitEngine;
  std::vector<Waiter*> waiters_;  // guarded by WaitLock()
};

// Waits until one (wait_all false) or all (wait_all true) of the objects are
// signaled, or timeout_ms passes (INFINITE waits for ever; 0 only tests). Returns
// WAIT_OBJECT_0 + index of the object that satisfied a wait for any (the lowest
// index when several are signaled), WAIT_OBJECT_0 for wait all, WAIT_TIMEOUT, or
// WAIT_FAILED with ERROR_INVALID_PARAMETER (no objects, more than
// MAXIMUM_WAIT_OBJECTS, a null object, or one object twice in a wait for all).
// The caller keeps the objects alive for the call. Time-outs run on the host's
// monotonic clock, not on the test clock of time.h. Any thread.
DWORD WaitForWaitables(const std::vector<Waitable*>& objects, bool wait_all, DWORD timeout_ms);

}  // namespace platform

// Waits on one handle of a waitable object (thread, event, mutex). WAIT_OBJECT_0,
// WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE for a handle that is not a
// waitable object.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeout_ms);

// Waits on up to MAXIMUM_WAIT_OBJECTS handles; results as WaitForWaitables, and
// WAIT_FAILED with ERROR_INVALID_HANDLE when a handle is not a waitable object.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout_ms);
