// CSipSubscriptionTable: the active subscriptions of the library by dialog key,
// each with an expiry timer on the transaction table's timer queue.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/sync.h"
#include "platform/base/types.h"

class CTimerQueue;

// Which side of a subscription this side is.
enum class SubscriptionSide { kSubscriber, kNotifier };

// One subscription of a dialog.
struct SIP_SUBSCRIPTION_RECORD {
  int kind = 0;
  CString eventId;  // may be empty
  UINT timerId = 0; // 0 when its timer could not be scheduled (never expires)
  SubscriptionSide side = SubscriptionSide::kSubscriber;
};

// Owned by the settings object. Thread safety: every operation takes the
// table's own lock, so the dispatch thread, the application's threads and the
// timer worker may call it at the same time. Lock order: taken inside the
// transaction-table and dialog-table locks, outside the timer queue's lock.
class CSipSubscriptionTable {
 public:
  CSipSubscriptionTable();
  virtual ~CSipSubscriptionTable();  // RemoveAll
  CSipSubscriptionTable(const CSipSubscriptionTable&) = delete;
  CSipSubscriptionTable& operator=(const CSipSubscriptionTable&) = delete;

  // The queue the expiry timers go to (not owned; it must outlive its use here).
  void SetTimerQueue(CTimerQueue* queue);

  // Adds a subscription that expires (expires + 5) s from now. Always true; a
  // timer that cannot be scheduled leaves the record with timer id 0.
  bool Add(const WCHAR* dialog_key, int kind, int expires_s, const WCHAR* event_id,
           SubscriptionSide side = SubscriptionSide::kSubscriber);
  // Whether the dialog has a subscription of this kind and event id (exact
  // text; a null event id asks only whether the dialog has any record array).
  bool Exists(const WCHAR* dialog_key, int kind, const WCHAR* event_id);
  // A later NOTIFY's expiry: the subscription of this kind and event id now
  // expires (expires + 5) s from now. False when there is no such
  // subscription.
  bool Refresh(const WCHAR* dialog_key, int kind, int expires_s, const WCHAR* event_id);
  // Removes the subscription and cancels its timer. Returns the number of
  // subscriptions left for the dialog, or -1 when there was none to remove.
  // Both sides end the dialog only on 0: the terminating NOTIFY ended its last
  // subscription (an unknown one leaves the dialog as it is).
  int Remove(const WCHAR* dialog_key, int kind, const WCHAR* event_id);
  // The timer with this item id has fired: removes its subscription and writes
  // the dialog key to dialog_key. Returns the number of subscriptions left for
  // the dialog, or -1 when the id or its dialog is unknown (dialog_key is
  // still written when the id is known). The owner deletes the dialog when the
  // result is below 1 and dialog_key is not empty.
  // With `expired`, the removed record's kind, event id and side are copied
  // there (its timer id set to 0) when a record was removed.
  int OnTimerExpired(UINT item_id, CString& dialog_key, SIP_SUBSCRIPTION_RECORD* expired = nullptr);
  // Forgets the timer entry of the id. False when it is unknown.
  bool RemoveTimerEntry(UINT item_id);
  // Deletes every record and timer entry (the timers belong to the queue).
  void RemoveAll();

  // Number of subscriptions of the dialog (0 when none).
  int GetCount(const WCHAR* dialog_key);

 private:
  using RecordArray = std::vector<std::unique_ptr<SIP_SUBSCRIPTION_RECORD>>;
  struct TimerEntry {
    CString dialogKey;
    SIP_SUBSCRIPTION_RECORD* record;  // owned by the dialog's array
  };

  // REQUIRES: m_lock held. The last record of the array with the kind and the
  // event id, or null; index written when found.
  static SIP_SUBSCRIPTION_RECORD* FindRecord(RecordArray& array, int kind,
                                             const WCHAR* event_id, INT_PTR* index);
  bool RemoveTimerEntryLocked(UINT item_id);

  CCriticalSection m_lock;
  // dialog key -> records; null until the first Add. Guarded by m_lock.
  std::unique_ptr<std::map<CString, RecordArray>> m_pSubscriptions;
  std::map<UINT, TimerEntry> m_timers;  // guarded by m_lock
  CTimerQueue* m_pQueue = nullptr;      // guarded by m_lock
};
