// CSipPacket and CSipPacketQueue.
#include "ketrel/agent/sip_packet.h"

#include <cstring>
#include <utility>

#include "ketrel/agent/sip_connection.h"
#include "platform/base/handles.h"

CSipPacket::CSipPacket(const char* bytes, int length, CSipConnection* connection)
    : length_(bytes != nullptr && length > 0 ? length : 0), connection_(connection) {
  if (length_ > 0) bytes_.assign(bytes, static_cast<size_t>(length_));
  if (connection_ != nullptr) connection_->AddUse();
}

CSipPacket::CSipPacket(std::string&& bytes, CSipConnection* connection)
    : bytes_(std::move(bytes)), length_(static_cast<int>(bytes_.size())), connection_(connection) {
  if (connection_ != nullptr) connection_->AddUse();
}

CSipPacket::~CSipPacket() {
  if (connection_ != nullptr) connection_->Release();
}

CSipPacketQueue::CSipPacketQueue() : CPtrList(10) {
  InitializeCriticalSection(&lock_);
  event_ = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

CSipPacketQueue::~CSipPacketQueue() {
  Clear();
  CloseHandle(event_);
  DeleteCriticalSection(&lock_);
}

void CSipPacketQueue::Clear() {
  ResetEvent(event_);
  EnterCriticalSection(&lock_);
  CPtrList held;
  while (!IsEmpty()) held.AddTail(RemoveHead());
  bytes_ = 0;
  LeaveCriticalSection(&lock_);
  // Deleting an item may release a connection, which takes the manager's lock:
  // that lock comes before this queue's, so items are deleted outside it.
  while (!held.IsEmpty()) DeleteItem(static_cast<CSipPacket*>(held.RemoveHead()));
}

void CSipPacketQueue::Push(CSipPacket* item) {
  bool was_empty = true;
  if (item != nullptr) {
    EnterCriticalSection(&lock_);
    was_empty = IsEmpty() != FALSE;
    AddTail(item);
    bytes_ += item->GetLength();
    LeaveCriticalSection(&lock_);
  }
  // The consumer waits only on an empty list: only the first item wakes it.
  if (was_empty) SetEvent(event_);
}

bool CSipPacketQueue::PushBounded(CSipPacket* item, int max_count, int64_t max_bytes) {
  if (item == nullptr) return false;
  EnterCriticalSection(&lock_);
  const bool room = static_cast<int>(GetCount()) < max_count &&
                    bytes_ + item->GetLength() <= max_bytes;
  const bool was_empty = IsEmpty() != FALSE;
  if (room) {
    AddTail(item);
    bytes_ += item->GetLength();
  }
  LeaveCriticalSection(&lock_);
  if (!room) {
    DeleteItem(item);
    return false;
  }
  if (was_empty) SetEvent(event_);
  return true;
}

CSipPacket* CSipPacketQueue::TakeHead() {
  CSipPacket* item = nullptr;
  EnterCriticalSection(&lock_);
  if (!IsEmpty()) {
    item = static_cast<CSipPacket*>(RemoveHead());
    bytes_ -= item->GetLength();
  }
  LeaveCriticalSection(&lock_);
  return item;
}

CSipPacket* CSipPacketQueue::Pop(DWORD timeout_ms) {
  // Items queued behind the first are taken without waiting: a busy consumer
  // costs its producer no wake-up per item.
  if (CSipPacket* item = TakeHead()) return item;
  if (WaitForSingleObject(event_, timeout_ms) != WAIT_OBJECT_0) return nullptr;
  return TakeHead();
}

int CSipPacketQueue::Count() {
  EnterCriticalSection(&lock_);
  int count = static_cast<int>(GetCount());
  LeaveCriticalSection(&lock_);
  return count;
}

void CSipPacketQueue::DeleteItem(CSipPacket* item) { delete item; }
