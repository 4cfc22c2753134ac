// The subscription table and its expiry timers.
#include "ketrel/agent/sip_subscription_table.h"

#include <algorithm>

#include "ketrel/agent/sip_transaction_table.h"
#include "ketrel/agent/timer_queue.h"

namespace {

// Keeps each dialog's subscriptions in an array under the dialog key, beside a second map that
// leads from a timer id back to its record. Add and Refresh schedule the expiry, and the id that
// fires comes back through OnTimerExpired, which takes out the record it belongs to; Remove does
// the same for a subscription that ends early. The two maps change together under m_lock, because
// the timer map holds plain pointers into records the arrays own. A dialog whose last record goes
// loses its map entry too.
constexpr int64_t kExpiryGraceS = 5;

}  // namespace

CSipSubscriptionTable::CSipSubscriptionTable() = default;

CSipSubscriptionTable::~CSipSubscriptionTable() { RemoveAll(); }

void CSipSubscriptionTable::SetTimerQueue(CTimerQueue* queue) {
  CSingleLock guard(&m_lock, TRUE);
  m_pQueue = queue;
}

bool CSipSubscriptionTable::Add(const WCHAR* dialog_key, int kind, int expires_s,
                                const WCHAR* event_id, SubscriptionSide side) {
  // The lock is held from scheduling until the timer entry is stored, so a timer that fires at
  // once waits in OnTimerExpired and then finds its id.
  CSingleLock guard(&m_lock, TRUE);
  UINT timer_id = 0;
  if (m_pQueue != nullptr) {
    // A negative expiry counts as 0; the interval is capped to what a timer holds.
    int64_t interval_ms = (std::max<int64_t>(expires_s, 0) + kExpiryGraceS) * 1000;
    // For example, 3600 s gives 3605000 ms and -1 gives 5000 ms. 2147483647 s would give
    // 2147483652000 ms, more than a DWORD holds, so the cap must come before the cast.
    if (interval_ms > 0xFFFFFFFEll) interval_ms = 0xFFFFFFFEll;
    timer_id = m_pQueue->Schedule(static_cast<DWORD>(interval_ms), new CSubscriptionTimer());
  }
  if (m_pSubscriptions == nullptr) m_pSubscriptions = std::make_unique<std::map<CString, RecordArray>>();
  // A null dialog key is stored as the empty key. Adding the same kind and event id again appends
  // a second record and leaves the first in place.
  RecordArray& records = (*m_pSubscriptions)[CString(dialog_key != nullptr ? dialog_key : u"")];
  auto record = std::make_unique<SIP_SUBSCRIPTION_RECORD>();
  record->kind = kind;
  record->eventId = event_id != nullptr ? event_id : u"";
  record->timerId = timer_id;
  record->side = side;
  // The record lives on the heap, so this pointer stays valid when the array grows or an earlier
  // element is erased.
  SIP_SUBSCRIPTION_RECORD* raw = record.get();
  records.push_back(std::move(record));
  if (timer_id != 0) {
    m_timers[timer_id] = TimerEntry{CString(dialog_key != nullptr ? dialog_key : u""), raw};
  }
  return true;
}

bool CSipSubscriptionTable::Exists(const WCHAR* dialog_key, int kind, const WCHAR* event_id) {
  CSingleLock guard(&m_lock, TRUE);
  if (m_pSubscriptions == nullptr || dialog_key == nullptr) return false;
  auto it = m_pSubscriptions->find(CString(dialog_key));
  if (it == m_pSubscriptions->end()) return false;
  if (event_id == nullptr) return true;
  return FindRecord(it->second, kind, event_id, nullptr) != nullptr;
}

SIP_SUBSCRIPTION_RECORD* CSipSubscriptionTable::FindRecord(RecordArray& array, int kind,
                                                           const WCHAR* event_id,
                                                           INT_PTR* index) {
  const CString wanted(event_id != nullptr ? event_id : u"");
  // Searching from the back makes the newest of several equal records win, so Refresh and Remove
  // act on the one added last. A null event id matches only records whose event id is empty.
  for (INT_PTR i = static_cast<INT_PTR>(array.size()) - 1; i >= 0; --i) {
    SIP_SUBSCRIPTION_RECORD* record = array[static_cast<size_t>(i)].get();
    if (record->kind == kind && record->eventId == wanted) {
      if (index != nullptr) *index = i;
      return record;
    }
  }
  return nullptr;
}

bool CSipSubscriptionTable::Refresh(const WCHAR* dialog_key, int kind, int expires_s,
                                    const WCHAR* event_id) {
  CSingleLock guard(&m_lock, TRUE);
  if (m_pSubscriptions == nullptr || dialog_key == nullptr) return false;
  auto it = m_pSubscriptions->find(CString(dialog_key));
  if (it == m_pSubscriptions->end()) return false;
  SIP_SUBSCRIPTION_RECORD* record = FindRecord(it->second, kind, event_id, nullptr);
  if (record == nullptr) return false;
  // Without a queue there is no expiry to move, but the subscription was found, so the answer is
  // still true.
  if (m_pQueue == nullptr) return true;
  int64_t interval_ms = (std::max<int64_t>(expires_s, 0) + kExpiryGraceS) * 1000;
  if (interval_ms > 0xFFFFFFFEll) interval_ms = 0xFFFFFFFEll;
  if (record->timerId != 0) {
    m_pQueue->Reschedule(record->timerId, static_cast<DWORD>(interval_ms));
  } else {
    // The record has no timer yet, for instance because no queue was set when it was added; it
    // gets its first one here.
    record->timerId =
        m_pQueue->Schedule(static_cast<DWORD>(interval_ms), new CSubscriptionTimer());
    if (record->timerId != 0) m_timers[record->timerId] = TimerEntry{it->first, record};
  }
  return true;
}

int CSipSubscriptionTable::Remove(const WCHAR* dialog_key, int kind, const WCHAR* event_id) {
  CSingleLock guard(&m_lock, TRUE);
  if (m_pSubscriptions == nullptr || dialog_key == nullptr) return -1;
  auto it = m_pSubscriptions->find(CString(dialog_key));
  if (it == m_pSubscriptions->end()) return -1;
  RecordArray& records = it->second;
  if (records.empty()) {
    m_pSubscriptions->erase(it);
    return -1;
  }
  INT_PTR index = -1;
  SIP_SUBSCRIPTION_RECORD* record = FindRecord(records, kind, event_id, &index);
  if (record == nullptr) return -1;
  // The id is copied because the erase below destroys the record. The timer entry goes before the
  // record it points to, and if the timer still fires, OnTimerExpired no longer knows the id and
  // returns -1. An id of 0 is never a key in m_timers, so forgetting it does nothing.
  const UINT timer_id = record->timerId;
  if (timer_id != 0 && m_pQueue != nullptr) m_pQueue->Reschedule(timer_id, 0);
  RemoveTimerEntryLocked(timer_id);
  records.erase(records.begin() + index);
  const int left = static_cast<int>(records.size());
  if (left == 0) m_pSubscriptions->erase(it);
  return left;
}

int CSipSubscriptionTable::OnTimerExpired(UINT item_id, CString& dialog_key,
                                          SIP_SUBSCRIPTION_RECORD* expired) {
  CSingleLock guard(&m_lock, TRUE);
  if (m_pSubscriptions == nullptr) return -1;
  auto entry = m_timers.find(item_id);
  if (entry == m_timers.end()) return -1;
  dialog_key = entry->second.dialogKey;
  SIP_SUBSCRIPTION_RECORD* record = entry->second.record;
  auto it = m_pSubscriptions->find(entry->second.dialogKey);
  if (it != m_pSubscriptions->end()) {
    RecordArray& records = it->second;
    if (!records.empty()) {
      for (auto r = records.begin(); r != records.end(); ++r) {
        // Compared by address and not by kind and event id, so that among equal records the one
        // whose own timer fired is removed.
        if (r->get() == record) {
          if (expired != nullptr) {
            *expired = *record;
            expired->timerId = 0;
          }
          records.erase(r);
          break;
        }
      }
      // With two records left, the first expiry returns 1 and the second returns 0 and drops the
      // dialog's entry. The timer entry is erased last, since the lookup above still reads its
      // key.
      const int left = static_cast<int>(records.size());
      if (left == 0) m_pSubscriptions->erase(it);
      m_timers.erase(entry);
      return left;
    }
    m_pSubscriptions->erase(it);
  }
  m_timers.erase(entry);
  return -1;
}

bool CSipSubscriptionTable::RemoveTimerEntry(UINT item_id) {
  CSingleLock guard(&m_lock, TRUE);
  return RemoveTimerEntryLocked(item_id);
}

bool CSipSubscriptionTable::RemoveTimerEntryLocked(UINT item_id) {
  return m_timers.erase(item_id) != 0;
}

void CSipSubscriptionTable::RemoveAll() {
  // Scheduled timers are not cancelled here; one that fires afterwards finds no entry, and
  // OnTimerExpired returns -1 without writing a dialog key.
  CSingleLock guard(&m_lock, TRUE);
  m_timers.clear();
  m_pSubscriptions.reset();
}

int CSipSubscriptionTable::GetCount(const WCHAR* dialog_key) {
  CSingleLock guard(&m_lock, TRUE);
  if (m_pSubscriptions == nullptr || dialog_key == nullptr) return 0;
  auto it = m_pSubscriptions->find(CString(dialog_key));
  return it == m_pSubscriptions->end() ? 0 : static_cast<int>(it->second.size());
}
