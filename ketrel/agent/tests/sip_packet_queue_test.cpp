// The packet queue: order, wake-ups and the hand-off between threads; packets
// holding a use of their connection.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ketrel/agent/sip_connection.h"
#include "ketrel/agent/sip_packet.h"

namespace {

// Allocated with new because the queue takes the packet over on Push; whoever pops it passes it to
// DeleteItem.
CSipPacket* Text(const std::string& text) {
  return new CSipPacket(text.data(), static_cast<int>(text.size()), nullptr);
}

TEST(SipPacketTest, CopiesTheBytesWithATerminatingNul) {
  // The zero in the middle shows that the length argument counts, not the end of a C string: all
  // three bytes survive.
  const char bytes[] = {'a', 0, 'b'};
  CSipPacket packet(bytes, 3, nullptr);
  EXPECT_EQ(packet.GetLength(), 3);
  EXPECT_EQ(std::string(packet.GetBytes(), 3), std::string(bytes, 3));
  EXPECT_EQ(packet.GetBytes()[3], 0);

  // A null source overrides the given length of 5, and the packet still holds a terminator that
  // can be read.
  CSipPacket empty(nullptr, 5, nullptr);
  EXPECT_EQ(empty.GetLength(), 0);
  EXPECT_EQ(empty.GetBytes()[0], 0);
}

// The connections here never open a socket.
TEST(SipPacketTest, HoldsOneUseOfItsConnection) {
  // The count goes from 0 to 1 and back to 0 with the packet. The connection lives on the stack,
  // so reaching 0 must not delete it.
  CSipUdpConnection connection(nullptr, u"127.0.0.1", 5060);
  {
    CSipPacket packet("x", 1, &connection);
    EXPECT_EQ(connection.GetUseCount(), 1);
  }
  EXPECT_EQ(connection.GetUseCount(), 0);
}

TEST(SipPacketQueueTest, PopsInPushOrderAndWakesForEachQueuedItem) {
  CSipPacketQueue queue;
  queue.Push(Text("one"));
  queue.Push(Text("two"));
  queue.Push(Text("three"));
  for (const char* expected : {"one", "two", "three"}) {
    // A time-out of 0 never waits, so each item must still be signalled although all three pushes
    // came before the first Pop.
    CSipPacket* item = queue.Pop(0);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->GetBytes(), expected);
    CSipPacketQueue::DeleteItem(item);
  }
  EXPECT_EQ(queue.Pop(0), nullptr);
}

TEST(SipPacketQueueTest, NullPushOnlyWakesAndClearDropsEverything) {
  CSipPacketQueue queue;
  queue.Push(nullptr);
  EXPECT_EQ(queue.Pop(0), nullptr);  // woken, list empty
  EXPECT_EQ(queue.Pop(0), nullptr);  // not signalled any more: time-out

  // Declared after the queue and so destroyed before it. Clear has to delete the packet, and with
  // it the packet's use, while the connection still exists.
  CSipUdpConnection connection(nullptr, u"127.0.0.1", 5060);
  queue.Push(new CSipPacket("a", 1, &connection));
  queue.Push(Text("b"));
  EXPECT_EQ(queue.Count(), 2);
  queue.Clear();
  EXPECT_EQ(queue.Count(), 0);
  EXPECT_EQ(connection.GetUseCount(), 0);
  EXPECT_EQ(queue.Pop(0), nullptr);
}

TEST(SipPacketQueueThreadTest, HandsEveryItemOverInOrderBetweenThreads) {
  CSipPacketQueue queue;
  constexpr int kCount = 2000;
  // Only the consumer touches this until join, so it needs no lock.
  std::vector<std::string> popped;
  std::thread consumer([&] {
    while (static_cast<int>(popped.size()) < kCount) {
      CSipPacket* item = queue.Pop(INFINITE);
      // A bare wake returns null even with an infinite wait, so null means try again and not the
      // end.
      if (item == nullptr) continue;
      popped.emplace_back(item->GetBytes(), static_cast<size_t>(item->GetLength()));
      CSipPacketQueue::DeleteItem(item);
    }
  });
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      queue.Push(Text(std::to_string(i)));
      // Adds 20 bare wakes, at 0, 100 and so on up to 1900, which must neither lose nor reorder
      // items.
      if (i % 100 == 0) queue.Push(nullptr);
    }
  });
  producer.join();
  consumer.join();
  ASSERT_EQ(static_cast<int>(popped.size()), kCount);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(popped[static_cast<size_t>(i)], std::to_string(i));
}

}  // namespace
