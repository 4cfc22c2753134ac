// Threads, waits, events, mutexes, critical sections and interlocked operations.
#include "platform/base/threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/base/waitable.h"

namespace {

// Spins until `count` threads wait on the event behind `handle`.
void WaitForWaiters(HANDLE handle, size_t count) {
  // The shared pointer keeps the object alive while this function spins, even if the handle is
  // closed meanwhile. A failed ASSERT leaves only this function, and the calling test goes on.
  std::shared_ptr<platform::Waitable> object = platform::LookupHandleAs<platform::Waitable>(handle);
  ASSERT_NE(object, nullptr);
  while (object->WaiterCount() < count) sched_yield();
}

// Hands the parameter back as the exit code, cut to 32 bits, so a test can choose each thread's
// result.
DWORD ReturnParameter(LPVOID parameter) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

TEST(Threads, RunAndReportTheirExitCodes) {
  std::vector<HANDLE> threads;
  // The codes 11, 22, 33, 44 and 55 all differ, so a result reported for the wrong thread would be
  // noticed.
  for (uintptr_t code = 1; code <= 5; ++code) {
    DWORD id = 0;
    HANDLE thread =
        CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(code * 11), 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(thread), id);
    threads.push_back(thread);
  }
  ASSERT_EQ(
      WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE),
      WAIT_OBJECT_0);
  for (size_t i = 0; i < threads.size(); ++i) {
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(threads[i], &code));
    EXPECT_EQ(code, (i + 1) * 11);
    EXPECT_TRUE(CloseHandle(threads[i]));
  }
}

// Lives on the test's stack and is read by the thread after it wakes. The test therefore has to
// wait for the thread before it returns.
struct BlockedThread {
  HANDLE go = nullptr;
  DWORD exit_code = 0;
};

DWORD WaitThenReturn(LPVOID parameter) {
  auto* block = static_cast<BlockedThread*>(parameter);
  WaitForSingleObject(block->go, INFINITE);
  return block->exit_code;
}

TEST(Threads, AreStillActiveUntilTheyEnd) {
  BlockedThread block;
  block.go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  block.exit_code = 77;
  HANDLE thread = CreateThread(nullptr, 0, WaitThenReturn, &block, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  // A running thread has no exit code yet; the query succeeds all the same and gives STILL_ACTIVE.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  // A zero time-out only polls, while 5 ms goes through a real wait that expires. Neither may
  // report the thread as ended.
  EXPECT_EQ(WaitForSingleObject(thread, 5), WAIT_TIMEOUT);
  SetEvent(block.go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 77u);
  CloseHandle(thread);
  CloseHandle(block.go);
}

// Its destructor is the evidence that a thread's stack was unwound.
struct Flag {
  std::atomic<bool>* set;
  ~Flag() { set->store(true); }
};

// ExitThread does not return, so no return statement follows it. The local flag is destroyed only
// if ending the thread unwinds this frame.
DWORD ExitEarly(LPVOID parameter) {
  Flag flag{static_cast<std::atomic<bool>*>(parameter)};
  ExitThread(42);
}

TEST(Threads, ExitThreadEndsWithItsCodeAndUnwinds) {
  std::atomic<bool> destroyed{false};
  HANDLE thread = CreateThread(nullptr, 0, ExitEarly, &destroyed, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  // The wait has already succeeded here, so the destructor must have run before the thread counted
  // as ended.
  EXPECT_TRUE(destroyed.load());
  CloseHandle(thread);
}

TEST(Threads, RefuseWhatTheyCannotDo) {
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Starting a thread suspended is refused with its own error, and no thread is created that would
  // run at once instead.
  EXPECT_EQ(CreateThread(nullptr, 0, ReturnParameter, nullptr, CREATE_SUSPENDED, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  DWORD code = 0;
  // The handle is valid but belongs to an event, and a handle of the wrong kind is reported as an
  // invalid one.
  EXPECT_FALSE(GetExitCodeThread(event, &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(event);
}

TEST(Handles, AreNeverReusedAndCloseOnce) {
  // Compared again at the end to show that each handle opened here, the duplicate included, was
  // given back.
  size_t open_before = platform::OpenHandleCount();
  HANDLE first = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(CloseHandle(first));
  HANDLE second = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // The new event is created right after the close, when reuse of the value would be most likely.
  // A stale handle must fail and not reach the new object.
  EXPECT_NE(first, second);
  // Ids of these objects stay below the range that starts at kFirstWindowHandleId, so the two
  // kinds cannot be confused.
  EXPECT_LT(platform::HandleId(second), platform::kFirstWindowHandleId);
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetEvent(first), FALSE);
  // A pointer value wider than 32 bits never aliases a handle through its low bits.
  HANDLE wide = reinterpret_cast<HANDLE>((uintptr_t{1} << 32) | platform::HandleId(second));
  EXPECT_EQ(SetEvent(wide), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE copy = nullptr;
  // The duplicate is a second handle to one event: setting it through the copy satisfies a wait on
  // the original.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), second, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  SetEvent(copy);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  CloseHandle(copy);
  CloseHandle(second);
  EXPECT_EQ(platform::OpenHandleCount(), open_before);
}

// One row: which events are set before a wait, the wait, and what it gives.
struct WaitCase {
  const char* name;
  bool manual[2];
  bool set[2];
  bool wait_all;
  DWORD expected;
  // Shows which events the wait consumed. An automatic event is cleared when a wait takes it,
  // while a manual one stays set.
  bool still_set_after[2];
};

TEST(Events, WaitForAnyAndAllFollowResetKinds) {
  // In "lowest index wins" both events are set, but a wait for any takes only event 0 and leaves
  // event 1 set. In "all: one missing takes none" event 0 stays set, because a wait for all takes
  // nothing until it can take everything.
  const WaitCase cases[] = {
      {"auto set is taken", {false, false}, {true, false}, false, WAIT_OBJECT_0, {false, false}},
      {"manual stays set", {true, false}, {true, false}, false, WAIT_OBJECT_0, {true, false}},
      {"lowest index wins", {false, false}, {true, true}, false, WAIT_OBJECT_0, {false, true}},
      {"second of two", {false, true}, {false, true}, false, WAIT_OBJECT_0 + 1, {false, true}},
      {"nothing set", {false, false}, {false, false}, false, WAIT_TIMEOUT, {false, false}},
      {"all set, all taken", {false, false}, {true, true}, true, WAIT_OBJECT_0, {false, false}},
      {"all: one missing takes none",
       {false, false},
       {true, false},
       true,
       WAIT_TIMEOUT,
       {true, false}},
      {"all: manual and auto", {true, false}, {true, true}, true, WAIT_OBJECT_0, {true, false}},
  };
  for (const WaitCase& row : cases) {
    SCOPED_TRACE(row.name);
    HANDLE events[2];
    for (int i = 0; i < 2; ++i) {
      events[i] = CreateEvent(nullptr, row.manual[i], row.set[i], nullptr);
      ASSERT_NE(events[i], nullptr);
    }
    // A short time-out takes the same path as a long one that expires.
    EXPECT_EQ(WaitForMultipleObjects(2, events, row.wait_all, 2), row.expected);
    for (int i = 0; i < 2; ++i) {
      std::shared_ptr<platform::EventObject> event =
          platform::LookupHandleAs<platform::EventObject>(events[i]);
      // Reads the state directly, since a wait with a zero time-out would itself clear an
      // automatic event.
      EXPECT_EQ(event->IsSet(), row.still_set_after[i]) << "event " << i;
      CloseHandle(events[i]);
    }
  }
}

TEST(Events, ResetAndPulseWithoutWaitersLeaveThemClear) {
  for (BOOL manual : {FALSE, TRUE}) {
    // The event starts out set, so the time-out below proves that ResetEvent cleared it.
    HANDLE event = CreateEvent(nullptr, manual, TRUE, nullptr);
    EXPECT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // A pulse with nobody waiting is lost; it is not kept for the next wait, whichever the reset
    // kind.
    EXPECT_TRUE(PulseEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(EventModify(event, EVENT_SET));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // A value that is none of the known event actions is refused with an error.
    EXPECT_FALSE(EventModify(event, 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(event);
  }
}

// One instance is shared by all the waiting threads, so it has to outlive them.
struct Waiting {
  HANDLE event;
  std::atomic<int>* released;
};

// Counts only waits that ended with the event, so a failed wait cannot pass for a release.
DWORD WaitAndCount(LPVOID parameter) {
  auto* waiting = static_cast<Waiting*>(parameter);
  DWORD result = WaitForSingleObject(waiting->event, INFINITE);
  if (result == WAIT_OBJECT_0) waiting->released->fetch_add(1);
  return result;
}

// Starts `count` threads waiting on the event and returns once all wait.
std::vector<HANDLE> StartWaiters(Waiting& waiting, size_t count) {
  std::vector<HANDLE> threads;
  for (size_t i = 0; i < count; ++i) {
    threads.push_back(CreateThread(nullptr, 0, WaitAndCount, &waiting, 0, nullptr));
  }
  // A pulse reaches only threads that are already waiting. Returning earlier would let a late
  // thread miss it and wait for ever.
  WaitForWaiters(waiting.event, count);
  return threads;
}

TEST(Events, PulseReleasesAllWaitersOfAManualEventAndOneOfAnAutoEvent) {
  for (BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    std::atomic<int> released{0};
    Waiting waiting{CreateEvent(nullptr, manual, FALSE, nullptr), &released};
    std::vector<HANDLE> threads = StartWaiters(waiting, 3);
    PulseEvent(waiting.event);
    // For both kinds the event is clear straight after the pulse.
    EXPECT_EQ(WaitForSingleObject(waiting.event, 0), WAIT_TIMEOUT);
    if (manual) {
      EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
      EXPECT_EQ(released.load(), 3);
    } else {
      // Exactly one thread was released; the other two still wait. A signal hands
      // the event to a waiter at once, so each SetEvent releases exactly one more.
      std::shared_ptr<platform::Waitable> object =
          platform::LookupHandleAs<platform::Waitable>(waiting.event);
      EXPECT_EQ(object->WaiterCount(), 2u);
      SetEvent(waiting.event);
      EXPECT_EQ(object->WaiterCount(), 1u);
      SetEvent(waiting.event);
      EXPECT_EQ(object->WaiterCount(), 0u);
      // One pulse and two sets served three threads. Each signal went to a waiter, so none is left
      // over for this wait.
      EXPECT_EQ(WaitForSingleObject(waiting.event, 0), WAIT_TIMEOUT);
      EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, INFINITE), WAIT_OBJECT_0);
      EXPECT_EQ(released.load(), 3);
    }
    for (HANDLE thread : threads) CloseHandle(thread);
    CloseHandle(waiting.event);
  }
}

TEST(Events, NamedOnesAreSharedWithinTheProcess) {
  HANDLE first = CreateEvent(nullptr, TRUE, FALSE, u"Evt_MutedBell");
  ASSERT_NE(first, nullptr);
  // The last error is set on success too, because it is how a caller tells a new object from an
  // existing one.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Asks for automatic reset, but the name exists already, so the call opens the first event and
  // ignores the requested kind.
  HANDLE second = CreateEvent(nullptr, FALSE, FALSE, u"Evt_MutedBell");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE opened = OpenEvent(EVENT_ALL_ACCESS, FALSE, u"Evt_MutedBell");
  ASSERT_NE(opened, nullptr);
  SetEvent(opened);
  // The first creation's manual reset holds for every handle.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  // This would time out if the wait just above had reset the event.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  // Events and mutexes share one set of names, so a name held by the other kind makes the creation
  // fail.
  EXPECT_EQ(CreateMutex(nullptr, FALSE, u"Evt_MutedBell"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(opened);
  // The name lasts as long as some handle to the event is open. With all three closed there is
  // nothing left to open.
  EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, u"Evt_MutedBell"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Waits, RejectBadArguments) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE twice[2] = {event, event};
  // A wait for all may not list one object twice; an automatic event, for example, could not be
  // taken two times at once.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
  // One handle past the limit. Repeating the same event is allowed in a wait for any, so only the
  // count can be the reason for the failure.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
  EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0),
            WAIT_FAILED);
  // Waiting for any on one object twice is allowed.
  SetEvent(event);
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

// A kind of waitable object defined outside the layer's base, as the window system's
// message queue is: signaled while it holds unread input.
class InputQueue : public platform::Waitable {
 public:
  // The count changes and the waiters are told under the same lock. Otherwise a thread could check
  // the old count and start to wait just after the notice, and so miss it.
  void Post() {
    std::lock_guard<std::mutex> guard(platform::WaitLock());
    ++pending_;
    SignalChangedLocked();
  }
  // The state is the same for every thread, so the thread id is ignored. The caller must hold
  // WaitLock().
  bool IsSignaledLocked(DWORD /*thread_id*/) const override { return pending_ > 0; }
  // A satisfied wait takes one input, so three posts can satisfy three waits. It may be called
  // only while the object is signaled, or the count would drop below zero.
  void AcquireLocked(DWORD /*thread_id*/) override { --pending_; }

 private:
  int pending_ = 0;  // guarded by WaitLock()
};

// Plain pointers to objects on the test's stack; the test waits for the thread before they go out
// of scope.
struct QueueWaiter {
  InputQueue* queue;
  platform::Waitable* stop;
};

DWORD WaitForInputOrStop(LPVOID parameter) {
  auto* waiter = static_cast<QueueWaiter*>(parameter);
  DWORD inputs = 0;
  for (;;) {
    // The stop event comes first, so it has index 0 and wins over unread input when both are
    // signaled.
    DWORD result = platform::WaitForWaitables({waiter->stop, waiter->queue}, false, INFINITE);
    // Index 1 is the queue. Any other result, a failed wait as well as the stop event, ends the
    // loop and returns the count as the exit code.
    if (result != WAIT_OBJECT_0 + 1) return inputs;
    ++inputs;
  }
}

TEST(Waits, OtherAreasAddWaitableKinds) {
  // These objects are waited on directly and have no handles.
  InputQueue queue;
  platform::EventObject stop(true, false);
  QueueWaiter waiter{&queue, &stop};
  HANDLE thread = CreateThread(nullptr, 0, WaitForInputOrStop, &waiter, 0, nullptr);
  for (int i = 0; i < 3; ++i) {
    while (queue.WaiterCount() == 0) sched_yield();
    // Posted only when the thread is seen waiting, so each input wakes a blocked wait.
    queue.Post();
  }
  while (queue.WaiterCount() == 0) sched_yield();
  // By now the thread is waiting again after the third post, so all three inputs have been counted
  // before it is told to stop.
  stop.Set();
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD inputs = 0;
  GetExitCodeThread(thread, &inputs);
  EXPECT_EQ(inputs, 3u);
  CloseHandle(thread);
}

// Filled in by the probing thread and read by the test only after that thread has ended, so the
// fields need no lock.
struct MutexProbe {
  HANDLE mutex;
  DWORD first_try = 0;
  DWORD release_result = 0;
  DWORD release_error = 0;
};

DWORD ProbeMutex(LPVOID parameter) {
  auto* probe = static_cast<MutexProbe*>(parameter);
  probe->first_try = WaitForSingleObject(probe->mutex, 0);
  probe->release_result = ReleaseMutex(probe->mutex);
  // Taken in the probing thread, straight after the failed release, before another call can
  // replace it.
  probe->release_error = GetLastError();
  return 0;
}

// Releases the mutex itself, because ownership belongs to the thread whose wait took it and the
// test could not release it in its place.
DWORD TakeMutex(LPVOID parameter) {
  auto* probe = static_cast<MutexProbe*>(parameter);
  DWORD result = WaitForSingleObject(probe->mutex, INFINITE);
  ReleaseMutex(probe->mutex);
  return result;
}

TEST(Mutexes, AreOwnedRecursivelyByOneThread) {
  // The TRUE makes this thread the owner from the start, with a count of 1.
  MutexProbe probe{CreateMutex(nullptr, TRUE, nullptr)};
  ASSERT_NE(probe.mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(probe.mutex, 0), WAIT_OBJECT_0);  // owner again: count 2
  HANDLE thread = CreateThread(nullptr, 0, ProbeMutex, &probe, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(probe.first_try, WAIT_TIMEOUT);
  EXPECT_EQ(probe.release_result, static_cast<DWORD>(FALSE));
  EXPECT_EQ(probe.release_error, ERROR_NOT_OWNER);

  thread = CreateThread(nullptr, 0, TakeMutex, &probe, 0, nullptr);
  // Makes sure the thread is blocked before the first release. That release lowers the count from
  // 2 to 1 and must not let the thread in; the second frees the mutex.
  WaitForWaiters(probe.mutex, 1);
  EXPECT_TRUE(ReleaseMutex(probe.mutex));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);  // still owned once
  EXPECT_TRUE(ReleaseMutex(probe.mutex));
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  // This thread has released as often as it acquired, so it is no longer the owner and a further
  // release fails.
  EXPECT_FALSE(ReleaseMutex(probe.mutex));
  CloseHandle(thread);
  CloseHandle(probe.mutex);
}

// The first test uses the lock and the two counters, the second the section and the flag, and then
// the lock again. The flag starts as TRUE so that a probe that never ran cannot look like a
// refusal.
struct Shared {
  CCriticalSection lock;
  CRITICAL_SECTION section;
  long plain_counter = 0;
  LONG interlocked_counter = 0;
  BOOL other_thread_entered = TRUE;
};

DWORD CountUnderLocks(LPVOID parameter) {
  auto* shared = static_cast<Shared*>(parameter);
  for (int i = 0; i < 2000; ++i) {
    CSingleLock lock(&shared->lock, TRUE);
    // Were the lock not recursive, the thread would block on itself here. Both guards let go at
    // the end of each pass, which gives the other threads a turn.
    CSingleLock again(&shared->lock, TRUE);  // recursive
    ++shared->plain_counter;
    InterlockedIncrement(&shared->interlocked_counter);
  }
  return 0;
}

TEST(CriticalSections, GuardCountersAcrossThreads) {
  Shared shared;
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(CreateThread(nullptr, 0, CountUnderLocks, &shared, 0, nullptr));
  }
  WaitForMultipleObjects(4, threads.data(), TRUE, INFINITE);
  for (HANDLE thread : threads) CloseHandle(thread);
  // Four threads with 2000 passes each give 8000; an update lost between threads would leave less.
  EXPECT_EQ(shared.plain_counter, 8000);
  EXPECT_EQ(shared.interlocked_counter, 8000);
}

DWORD TryEnter(LPVOID parameter) {
  auto* shared = static_cast<Shared*>(parameter);
  shared->other_thread_entered = TryEnterCriticalSection(&shared->section);
  // Leaves only what it entered, so a successful probe does not keep the section owned by a thread
  // that is about to end.
  if (shared->other_thread_entered) LeaveCriticalSection(&shared->section);
  return 0;
}

TEST(CriticalSections, AreRecursiveForTheirOwner) {
  Shared shared;
  InitializeCriticalSection(&shared.section);
  EnterCriticalSection(&shared.section);
  EXPECT_TRUE(TryEnterCriticalSection(&shared.section));
  // Uses a new thread because the owner's own attempts always succeed. It waits for that thread to
  // end before reading the flag.
  auto try_from_other_thread = [&] {
    HANDLE thread = CreateThread(nullptr, 0, TryEnter, &shared, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return shared.other_thread_entered;
  };
  EXPECT_FALSE(try_from_other_thread());
  LeaveCriticalSection(&shared.section);
  EXPECT_FALSE(try_from_other_thread());  // entered twice, left once
  LeaveCriticalSection(&shared.section);
  // Two entries have now been matched by two leaves, so another thread can get in.
  EXPECT_TRUE(try_from_other_thread());
  DeleteCriticalSection(&shared.section);

  // Without the second argument the guard starts unlocked, unlike the guards in CountUnderLocks.
  CSingleLock lock(&shared.lock);
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_TRUE(lock.Lock(0));
  EXPECT_TRUE(lock.IsLocked());
  EXPECT_TRUE(lock.Unlock());
  // The guard knows that it holds nothing any more, so a second unlock reports failure.
  EXPECT_FALSE(lock.Unlock());
}

TEST(Interlocked, ReturnValuesFollowTheirRules) {
  LONG value = 5;
  // Increment and decrement return the new value, while the exchange functions below return the
  // old one: adding 3 to 9 returns 9 and leaves 12.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  // The new value comes before the one to compare with. Here 12 is compared with 0, so the 1 is
  // not stored and the current 12 is returned.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 0), 12);  // no match: unchanged
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
  EXPECT_EQ(value, 1);
  int a = 0;
  int b = 0;
  PVOID pointer = &a;
  // The pointer form has the same argument order: the target equals &a, so it becomes &b and the
  // old &a is returned.
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, &a), &a);
  EXPECT_EQ(pointer, &b);
  EXPECT_EQ(InterlockedExchangePointer(&pointer, nullptr), &b);
}

}  // namespace
