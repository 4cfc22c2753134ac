// CSipPacket and CSipPacketQueue: one received text (or one block of bytes to
// send on a TCP connection) and the queue that hands such blocks between
// threads.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/collections.h"
#include "platform/base/sync.h"
#include "platform/base/types.h"

class CSipConnection;

// Base of the queue's items: nothing but a virtual destructor.
class CSipQueueItem {
 public:
  virtual ~CSipQueueItem() = default;
};

// `length` bytes followed by a NUL, held on the heap. When it names a connection
// it holds one use of it: the constructor adds the use, the destructor releases
// it. Immutable after construction; owned by whoever holds it (a queue, or the
// thread that popped it).
class CSipPacket : public CSipQueueItem {
 public:
  // A copy of the bytes; a null `bytes` or a negative length gives an empty
  // packet.
  CSipPacket(const char* bytes, int length, CSipConnection* connection);
  // Takes the bytes without copying them. REQUIRES: bytes.size() <= INT_MAX.
  CSipPacket(std::string&& bytes, CSipConnection* connection);
  ~CSipPacket() override;
  CSipPacket(const CSipPacket&) = delete;
  CSipPacket& operator=(const CSipPacket&) = delete;

  char* GetBytes() { return bytes_.data(); }
  const char* GetBytes() const { return bytes_.data(); }
  int GetLength() const { return length_; }
  CSipConnection* GetConnection() const { return connection_; }
  // The sender of a datagram: dotted IPv4 text and port (empty and 0 when
  // unknown or not a datagram). Set once, before the packet is queued.
  void SetSource(const char* host, int port) {
    source_host_ = host != nullptr ? host : "";
    source_port_ = port;
  }
  const std::string& GetSourceHost() const { return source_host_; }
  int GetSourcePort() const { return source_port_; }

 private:
  std::string bytes_;
  int length_;
  CSipConnection* connection_;
  std::string source_host_;
  int source_port_ = 0;
};

// First-in, first-out queue of owned items with a wake-up event. Thread-safe:
// any number of threads may push and pop. Its lock is held only for list work
// and is taken inside the TCP manager's lock (never the other way round).
class CSipPacketQueue : private CPtrList {
 public:
  CSipPacketQueue();
  ~CSipPacketQueue() override;  // deletes what it still holds
  CSipPacketQueue(const CSipPacketQueue&) = delete;
  CSipPacketQueue& operator=(const CSipPacketQueue&) = delete;

  // Resets the event; deletes every item and empties the list.
  void Clear();
  // Appends a non-null item (the queue owns it from here) and sets the event
  // when the list was empty; a null push only wakes a waiting thread.
  void Push(CSipPacket* item);
  // Appends a non-null item while the queue holds fewer than max_count items and
  // its bytes stay within max_bytes; else deletes it. True when appended.
  bool PushBounded(CSipPacket* item, int max_count, int64_t max_bytes);
  // The head item (the caller owns it) at once when there is one; otherwise
  // waits up to `timeout_ms` (INFINITE allowed) for the event and takes the
  // head then. Null on a time-out, a null push or an empty list. One consumer.
  CSipPacket* Pop(DWORD timeout_ms);
  // Number of items held now.
  int Count();
  // Deletes an item through its virtual destructor; null is allowed.
  static void DeleteItem(CSipPacket* item);

 private:
  // Removes and returns the head under the lock; null when empty.
  CSipPacket* TakeHead();

  CRITICAL_SECTION lock_;
  HANDLE event_;       // auto-reset
  int64_t bytes_ = 0;  // packet bytes held; guarded by lock_
};
