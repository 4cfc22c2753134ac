// The library's timer queue and its worker thread.
#include "ketrel/agent/timer_queue.h"

#include "platform/base/handles.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"

namespace {

std::atomic<UINT> g_last_item_id{0};

}  // namespace

UINT NextTimerItemId() {
  UINT previous = g_last_item_id.load(std::memory_order_relaxed);
  UINT next;
  do {
    next = previous + 1;
    if (next == 0) next = 1;
  } while (!g_last_item_id.compare_exchange_weak(previous, next, std::memory_order_relaxed));
  return next;
}

CTimerItem::CTimerItem(UINT id, DWORD interval_ms, DWORD start_tick, CSipTimerPayload* payload)
    : m_nId(id), m_dwInterval(interval_ms), m_dwStartTick(start_tick), m_pPayload(payload) {}

CTimerItem::~CTimerItem() { delete m_pPayload; }

struct CTimerQueue::WorkerStart {
  CTimerQueue* queue;
  uint32_t generation;
};

CTimerQueue::CTimerQueue() = default;

CTimerQueue::~CTimerQueue() { CTimerQueue::Stop(); }

void CTimerQueue::Stop() {
  HANDLE worker = nullptr;
  {
    CSingleLock guard(&m_lock, TRUE);
    worker = m_hWorker;
    m_hWorker = nullptr;
    m_nGeneration.fetch_add(1, std::memory_order_acq_rel);
    m_bStopping = true;
  }
  m_wake.Wake();
  if (worker != nullptr) {
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
  }
  CSingleLock guard(&m_lock, TRUE);
  while (!m_items.IsEmpty()) delete static_cast<CTimerItem*>(m_items.RemoveHead());
  m_bStopping = false;
}

void CTimerQueue::Close() {
  {
    CSingleLock guard(&m_lock, TRUE);
    m_bClosed = true;
  }
  Stop();
}

void CTimerQueue::Open() {
  CSingleLock guard(&m_lock, TRUE);
  m_bClosed = false;
}

bool CTimerQueue::IsClosed() {
  CSingleLock guard(&m_lock, TRUE);
  return m_bClosed;
}

UINT CTimerQueue::Schedule(DWORD interval_ms, CSipTimerPayload* payload) {
  CSingleLock guard(&m_lock, TRUE);
  if (m_bClosed) {
    delete payload;
    return 0;
  }
  // A handler that schedules while Stop waits for its worker gets an item that
  // Stop deletes, not a new worker.
  if (m_hWorker == nullptr && !m_bStopping) {
    auto* start = new WorkerStart{this, m_nGeneration.load(std::memory_order_acquire)};
    m_hWorker = CreateThread(nullptr, 0, &CTimerQueue::WorkerThread, start, 0, nullptr);
    if (m_hWorker == nullptr) {
      delete start;
      delete payload;
      return 0;
    }
  }
  auto* item = new CTimerItem(NextTimerItemId(), interval_ms, GetTickCount(), payload);
  const UINT id = item->GetId();
  if (InsertLocked(item)) m_wake.Wake();
  return id;
}

void CTimerQueue::Reschedule(UINT id, DWORD interval_ms) {
  CSingleLock guard(&m_lock, TRUE);
  for (POSITION pos = m_items.GetHeadPosition(); pos != nullptr;) {
    const POSITION at = pos;
    auto* item = static_cast<CTimerItem*>(m_items.GetNext(pos));
    if (item->GetId() != id) continue;
    m_items.RemoveAt(at);
    if (interval_ms == 0) {
      delete item;
    } else {
      item->SetInterval(interval_ms);
      item->SetStartTick(GetTickCount());
      if (InsertLocked(item)) m_wake.Wake();
    }
    return;
  }
}

void CTimerQueue::Insert(CTimerItem* item) {
  if (item == nullptr) return;
  CSingleLock guard(&m_lock, TRUE);
  if (m_bClosed) {
    delete item;
    return;
  }
  if (InsertLocked(item)) m_wake.Wake();
}

bool CTimerQueue::InsertLocked(CTimerItem* item) {
  // Expiry compared as time left from now, which stays ordered across a wrap
  // of the 32-bit tick count.
  const DWORD now = GetTickCount();
  const int64_t remaining = item->Remaining(now);
  POSITION pos = m_items.GetTailPosition();
  while (pos != nullptr) {
    const POSITION at = pos;
    auto* other = static_cast<CTimerItem*>(m_items.GetPrev(pos));
    if (other->Remaining(now) <= remaining) {
      m_items.InsertAfter(at, item);
      return false;
    }
  }
  m_items.AddHead(item);
  return true;
}

CTimerItem* CTimerQueue::Peek() {
  CSingleLock guard(&m_lock, TRUE);
  return m_items.IsEmpty() ? nullptr : static_cast<CTimerItem*>(m_items.GetHead());
}

CTimerItem* CTimerQueue::PopHead() {
  CSingleLock guard(&m_lock, TRUE);
  return m_items.IsEmpty() ? nullptr : static_cast<CTimerItem*>(m_items.RemoveHead());
}

int CTimerQueue::GetItemCount() {
  CSingleLock guard(&m_lock, TRUE);
  return static_cast<int>(m_items.GetCount());
}

bool CTimerQueue::IsRunning() {
  CSingleLock guard(&m_lock, TRUE);
  return m_hWorker != nullptr;
}

DWORD CTimerQueue::WorkerThread(LPVOID start) {
  const WorkerStart copy = *static_cast<WorkerStart*>(start);
  delete static_cast<WorkerStart*>(start);
  copy.queue->RunWorker(copy.generation);
  return 0;
}

void CTimerQueue::RunWorker(uint32_t generation) {
  auto stopped = [&] { return m_nGeneration.load(std::memory_order_acquire) != generation; };
  while (!stopped()) {
    ServeDue(stopped);
    m_nPasses.fetch_add(1, std::memory_order_acq_rel);
    if (stopped()) break;
    uint64_t deadline = platform::TickWaiter::kNoDeadline;
    {
      CSingleLock guard(&m_lock, TRUE);
      if (!m_items.IsEmpty()) {
        // One read of the time: a second one could see it moved and put the
        // deadline past an item that is already due.
        const uint64_t now = platform::CurrentClock().TickMilliseconds();
        const int64_t left =
            static_cast<CTimerItem*>(m_items.GetHead())->Remaining(static_cast<DWORD>(now));
        deadline = now + static_cast<uint64_t>(left > 0 ? left : 0);
      }
    }
    // A Schedule or Insert that made a new head since the look above has woken
    // the waiter already, so the wait returns at once.
    m_wake.WaitUntilTick(deadline);
  }
}

template <typename StopFn>
void CTimerQueue::ServeDue(const StopFn& stopped) {
  // Items are taken out one at a time, so a handler may still cancel another due
  // item. A handler that keeps its item due at once has it served next pass.
  // The time is read under the lock: an item scheduled after an earlier read
  // would look overdue by almost 2^32 ms.
  int budget = GetItemCount();
  while (budget-- > 0 && !stopped()) {
    CTimerItem* due = nullptr;
    {
      CSingleLock guard(&m_lock, TRUE);
      if (m_items.IsEmpty()) return;
      auto* head = static_cast<CTimerItem*>(m_items.GetHead());
      if (!head->IsDue(GetTickCount())) return;
      due = static_cast<CTimerItem*>(m_items.RemoveHead());
    }
    if (OnTimer(due)) {
      Insert(due);
    } else {
      delete due;
    }
  }
}
