// CTimerQueue: the SIP library's timer list, sorted by expiry, served by one
// worker thread that waits for the head's expiry. CTimerItem is one scheduled
// timer; CSipTimerPayload is what the owner of the queue attaches to it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/collections.h"
#include "platform/base/sync.h"
#include "platform/base/time.h"
#include "platform/base/types.h"

// What a timer carries to its handler. Owned by its CTimerItem.
class CSipTimerPayload {
 public:
  explicit CSipTimerPayload(int kind) : m_nKind(kind) {}
  virtual ~CSipTimerPayload() = default;
  CSipTimerPayload(const CSipTimerPayload&) = delete;
  CSipTimerPayload& operator=(const CSipTimerPayload&) = delete;

  int GetKind() const { return m_nKind; }

 private:
  int m_nKind;
};

// One scheduled timer. Expiry time = start tick + interval; the item is due once
// the interval has passed since the start tick (tick wrap-around is allowed for).
class CTimerItem {
 public:
  // Takes ownership of payload (may be null).
  CTimerItem(UINT id, DWORD interval_ms, DWORD start_tick, CSipTimerPayload* payload);
  virtual ~CTimerItem();  // deletes the payload
  CTimerItem(const CTimerItem&) = delete;
  CTimerItem& operator=(const CTimerItem&) = delete;

  UINT GetId() const { return m_nId; }
  DWORD GetInterval() const { return m_dwInterval; }
  DWORD GetStartTick() const { return m_dwStartTick; }
  CSipTimerPayload* GetPayload() const { return m_pPayload; }
  void SetInterval(DWORD interval_ms) { m_dwInterval = interval_ms; }
  void SetStartTick(DWORD tick) { m_dwStartTick = tick; }

  // Milliseconds since the start tick at `now` (modulo 2^32, so a wrapped tick
  // count still gives the true elapsed time).
  DWORD Elapsed(DWORD now) const { return now - m_dwStartTick; }
  bool IsDue(DWORD now) const { return Elapsed(now) >= m_dwInterval; }
  // Milliseconds until expiry at `now`; negative once overdue.
  int64_t Remaining(DWORD now) const {
    return static_cast<int64_t>(m_dwInterval) - static_cast<int64_t>(Elapsed(now));
  }

 private:
  UINT m_nId;
  DWORD m_dwInterval;
  DWORD m_dwStartTick;
  CSipTimerPayload* m_pPayload;
};

// The next timer item id of the library: one counter for every queue, never 0.
// Thread-safe.
UINT NextTimerItemId();

// A list of timers with one worker thread. The worker waits (on the platform
// clock, so a test's manual clock drives it) until the head item expires or a
// new head is inserted; each pass then serves every item due, one at a time in
// expiry order: it takes the item out and calls OnTimer without holding the
// queue's lock; true puts the item back by its (possibly updated) expiry, false
// deletes it. An idle worker wakes for nothing else.
//
// Thread safety: every operation may be called from any thread. The queue's lock
// guards only the list and is taken inside any lock of the callers (it is the
// innermost lock of the transaction layer; OnTimer never runs under it).
// A derived class must call Stop in its own destructor, before its state goes,
// because the worker calls its OnTimer.
class CTimerQueue {
 public:
  CTimerQueue();
  virtual ~CTimerQueue();  // Stop
  CTimerQueue(const CTimerQueue&) = delete;
  CTimerQueue& operator=(const CTimerQueue&) = delete;

  // Stops the worker (waits for it without limit) and deletes every item,
  // including those a running handler schedules meanwhile. The next Schedule
  // starts a new worker. Must not be called from OnTimer.
  virtual void Stop();
  // Stop, and Schedule and Insert refuse (deleting what they are given) until
  // Open: the owner's threads that go on a little after it stopped the queue
  // start no new worker.
  void Close();
  void Open();
  bool IsClosed();

  // Called on the worker thread for a due item, which the queue has already
  // taken out of its list. Return true to keep the item (it is inserted again by
  // its start tick and interval, which the handler may change), false to have
  // it deleted. The handler may Schedule, Reschedule and Insert.
  virtual bool OnTimer(CTimerItem* item) = 0;

  // Schedules payload (ownership passes to the queue, also on failure, when it
  // is deleted) to fire interval_ms from now. Starts the worker when none runs.
  // Returns the item id, or 0 when the worker cannot be started or the queue is
  // closed.
  UINT Schedule(DWORD interval_ms, CSipTimerPayload* payload);

  // Takes the item with this id out of the list; interval 0 deletes it (cancel),
  // any other interval re-arms it from now. Unknown ids change nothing.
  void Reschedule(UINT id, DWORD interval_ms);

  // Inserts item (ownership passes to the queue) by expiry: after every item
  // that expires at the same time or earlier, so equal expiries keep their
  // insertion order.
  void Insert(CTimerItem* item);

  // The head item (the queue keeps it), or null.
  CTimerItem* Peek();
  // The head item, taken out of the list (the caller owns it), or null.
  CTimerItem* PopHead();

  // Number of items in the list.
  int GetItemCount();
  // Whether a worker thread exists.
  bool IsRunning();
  // Number of worker passes made since construction; a test that drives the
  // worker with a manual clock waits on it to know a pass is complete.
  uint64_t GetPassCount() const { return m_nPasses.load(std::memory_order_acquire); }

 private:
  struct WorkerStart;
  static DWORD WorkerThread(LPVOID start);
  void RunWorker(uint32_t generation);
  // REQUIRES: m_lock held. True when the item became the head.
  bool InsertLocked(CTimerItem* item);
  template <typename StopFn>
  void ServeDue(const StopFn& stopped);

  CPtrList m_items{10};  // CTimerItem*, owned; guarded by m_lock
  CCriticalSection m_lock;
  // Stop flag: a worker runs while the generation it started with is current.
  std::atomic<uint32_t> m_nGeneration{0};
  HANDLE m_hWorker = nullptr;  // guarded by m_lock
  bool m_bStopping = false;    // Stop is waiting for the worker; guarded by m_lock
  bool m_bClosed = false;      // guarded by m_lock
  std::atomic<uint64_t> m_nPasses{0};
  platform::TickWaiter m_wake;  // woken by a new head and by Stop
};
