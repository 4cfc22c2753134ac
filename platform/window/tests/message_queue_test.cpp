// Queues, post and send across threads, timers, quit and nested modal loops.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/threads.h"
#include "platform/base/time.h"
#include "platform/testing/temp_device_root.h"
#include "platform/window/dialog_engine.h"
#include "platform/window/tests/test_support.h"
#include "platform/window/window_api.h"
#include "platform/window/window_testing.h"

namespace platform::window {
namespace {

using test::CreateTestWindow;
using test::kDefault;
using test::UiThread;

class MessageQueueTest : public ::testing::Test {
 protected:
  testing::TempDeviceRoot root_;
};

// Installs a manual clock for one test.
class ManualClockScope {
 public:
  // The global clock points into this object, so the scope must outlive any thread that reads the
  // time. Tests declare it before their UiThread, since locals are destroyed in reverse order.
  ManualClockScope() { SetClockForTesting(&clock_); }
  ~ManualClockScope() { SetClockForTesting(nullptr); }
  ManualClock& clock() { return clock_; }

 private:
  ManualClock clock_;
};

TEST_F(MessageQueueTest, TimerSetOnWorkerFiresOnWindowThread) {
  ManualClockScope time;
  std::atomic<DWORD> fired_on{0};
  std::atomic<UINT_PTR> fired_id{0};
  HWND window = nullptr;
  // The handle is used right after this statement, so the tests count on the setup function having
  // run by the time the constructor returns.
  UiThread ui([&] {
    window = CreateTestWindow(u"timer", [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
      if (message == WM_TIMER) {
        fired_id = wparam;
        fired_on = GetWindowThreadProcessId(hwnd, nullptr);
        // Stops the timer and then ends the thread's message loop, which is what lets ui.Join()
        // below return.
        KillTimer(hwnd, wparam);
        PostQuitMessage(0);
        return 0;
      }
      return kDefault;
    });
  });
  // The timer is set from a thread that does not own the window and has ended before the timer is
  // due. The tick must still arrive in the window's own queue.
  std::thread worker([&] { EXPECT_NE(SetTimer(window, 2258, 5000, nullptr), 0u); });
  worker.join();
  // One millisecond short of the 5000 period. The flush makes the window's thread go through its
  // queue, so a tick that came too early would be seen.
  time.clock().Advance(4999);
  FlushWindow(window);
  EXPECT_EQ(fired_id.load(), 0u);
  time.clock().Advance(1);
  ui.Join();
  EXPECT_EQ(fired_id.load(), 2258u);
  EXPECT_EQ(fired_on.load(), ui.id());
  EXPECT_NE(fired_on.load(), static_cast<DWORD>(syscall(SYS_gettid)));
}

TEST_F(MessageQueueTest, TimersNeverPileUpAndRestartWhenSetAgain) {
  ManualClockScope time;
  HWND window = CreateTestWindow(u"timers", nullptr);
  ASSERT_NE(window, nullptr);
  SetTimer(window, 1, 100, nullptr);
  // Ticks fall due at 100, 200 and 300, but an unread timer counts as one pending tick, so the
  // loop below finds a single WM_TIMER.
  time.clock().Advance(350);  // three periods pass unread
  MSG message;
  int ticks = 0;
  while (PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE)) ++ticks;
  EXPECT_EQ(ticks, 1);

  SetTimer(window, 1, 100, nullptr);  // restarts from now
  // The timer was set again at 350, so it is now due at 450. At 449 nothing has come, though the
  // old schedule would have ticked at 400.
  time.clock().Advance(99);
  EXPECT_FALSE(PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  time.clock().Advance(1);
  // PM_NOREMOVE must leave the tick in place, so the removing call right after still finds it.
  ASSERT_TRUE(PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(message.wParam, 1u);
  EXPECT_TRUE(KillTimer(window, 1));
  // The first KillTimer removed the timer, so a second one finds nothing and says so.
  EXPECT_FALSE(KillTimer(window, 1));
  time.clock().Advance(1000);
  EXPECT_FALSE(PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE));
  DestroyWindow(window);
}

TEST_F(MessageQueueTest, SendFromWorkerWaitsForTheHandlerAndReturnsItsResult) {
  std::atomic<DWORD> handled_on{0};
  HWND window = nullptr;
  UiThread ui([&] {
    window = CreateTestWindow(u"send", [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM) -> LRESULT {
      if (message == WM_USER + 1) {
        handled_on = GetWindowThreadProcessId(hwnd, nullptr);
        return static_cast<LRESULT>(wparam * 2);
      }
      return kDefault;
    });
  });
  LRESULT result = 0;
  // The send blocks the worker until the window's thread has answered 21 * 2. Joining the worker
  // then makes the plain variable result safe to read here.
  std::thread worker([&] { result = SendMessageW(window, WM_USER + 1, 21, 0); });
  worker.join();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(handled_on.load(), ui.id());
}

TEST_F(MessageQueueTest, ASendThatTimesOutBeforeHandlingIsWithdrawn) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> busy;
  std::atomic<int> handled{0};
  HWND window = nullptr;
  UiThread ui([&] {
    window = CreateTestWindow(u"busy", [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message == WM_USER + 6) {
        // A promise can be set only once, so this message must be sent to the window just one time
        // in the test.
        busy.set_value();
        released.wait();  // the thread is busy
        return 0;
      }
      if (message == WM_USER + 7) {
        ++handled;
        return 1;
      }
      return kDefault;
    });
  });
  // Posted rather than sent, because a send would keep this thread waiting on a handler that only
  // this thread can release.
  ASSERT_TRUE(PostMessageW(window, WM_USER + 6, 0, 0));
  // Waits until the handler is running. The send below then finds the thread busy for certain and
  // cannot be served before its 30 ms are over.
  busy.get_future().wait();
  // A value the handler never returns, so that a failed send can be seen to leave the result
  // alone.
  DWORD_PTR result = 99;
  SetLastError(0);
  EXPECT_FALSE(SendMessageTimeoutW(window, WM_USER + 7, 0, 0, SMTO_NORMAL, 30, &result));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(result, 99u);
  // Must come before the flush, which waits for the same thread. Once free, that thread would
  // handle the send if it were still queued, so a count of zero shows it was taken back.
  release.set_value();
  FlushWindow(window);
  EXPECT_EQ(handled.load(), 0);
  EXPECT_TRUE(SendMessageTimeoutW(window, WM_USER + 7, 0, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 1u);
}

TEST_F(MessageQueueTest, SendToOwnThreadIsADirectCall) {
  int calls = 0;
  HWND window = CreateTestWindow(u"direct", [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_USER + 2) return ++calls;
    return kDefault;
  });
  // A send that went through the queue would never return here, because this thread is not reading
  // any messages.
  EXPECT_EQ(SendMessageW(window, WM_USER + 2, 0, 0), 1);  // no message loop runs
  EXPECT_EQ(calls, 1);
  DestroyWindow(window);
}

TEST_F(MessageQueueTest, SendsBetweenTwoThreadsThatSendToEachOtherDoNotDeadlock) {
  HWND first = nullptr;
  HWND second = nullptr;
  UiThread other([&] {
    second = CreateTestWindow(u"second", [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
      // Sends back to the thread that is itself waiting for this handler. That thread must serve
      // incoming sends while it waits, or both would stand still. The inner answer 10 plus 1 gives
      // 11.
      if (message == WM_USER + 3) return SendMessageW(first, WM_USER + 4, 0, 0) + 1;
      return kDefault;
    });
  });
  // Created after the other window, whose handler holds the variable by reference and so sees this
  // handle once it runs.
  first = CreateTestWindow(u"first", [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_USER + 4) return 10;
    return kDefault;
  });
  EXPECT_EQ(SendMessageW(second, WM_USER + 3, 0, 0), 11);
  DestroyWindow(first);
}

TEST_F(MessageQueueTest, PostToADestroyedWindowFailsSoThePosterCanFreeTheParameter) {
  HWND window = CreateTestWindow(u"gone", nullptr);
  // Succeeds and stays unread, so there is a message in the queue for DestroyWindow to drop. The
  // last check looks through the whole thread's queue for it.
  ASSERT_TRUE(PostMessageW(window, WM_USER + 5, 0, 0));
  ASSERT_TRUE(DestroyWindow(window));
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(window, WM_USER + 5, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 0);
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));  // dropped with it
}

// The hook lambda captures nothing, so it reaches the vector of the running test through this
// pointer.
std::vector<LPARAM>* g_dropped = nullptr;

TEST_F(MessageQueueTest, MessagesDroppedWithTheirWindowReachTheHookSoParametersCanBeFreed) {
  std::vector<LPARAM> dropped;
  g_dropped = &dropped;
  SetDroppedMessageHook([](const MSG& message) { g_dropped->push_back(message.lParam); });
  HWND window = CreateTestWindow(u"dropping", nullptr);
  HWND other = CreateTestWindow(u"staying", nullptr);
  PostMessageW(window, WM_USER + 64, 0, 170);
  PostMessageW(other, WM_USER + 64, 0, 171);
  PostMessageW(window, WM_USER + 64, 1, 172);
  // Drops only the messages of this window, in the order they were posted: 170, then 172. Message
  // 171 belongs to the other window and can still be read.
  DestroyWindow(window);
  EXPECT_EQ(dropped, (std::vector<LPARAM>{170, 172}));
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 64, WM_USER + 64, PM_REMOVE));
  EXPECT_EQ(message.lParam, 171);
  // The hook goes before the pointer it uses is cleared. In the other order, a message dropped in
  // between would be written through null.
  SetDroppedMessageHook(nullptr);
  DestroyWindow(other);
  g_dropped = nullptr;
}

TEST_F(MessageQueueTest, HandlesAreFreshAndNeverReused) {
  HWND first = CreateTestWindow(u"a", nullptr);
  DestroyWindow(first);
  HWND second = CreateTestWindow(u"b", nullptr);
  // Handle values start at 0x40000000, and the second window must not get the value just freed by
  // the first.
  EXPECT_GE(reinterpret_cast<uintptr_t>(first), 0x40000000u);
  EXPECT_NE(first, second);
  DestroyWindow(second);
}

TEST_F(MessageQueueTest, GetAndPeekFollowTheRemovalFlagsAndFilters) {
  HWND window = CreateTestWindow(u"peek", nullptr);
  PostMessageW(window, WM_USER + 10, 1, 0);
  PostMessageW(nullptr, WM_USER + 11, 2, 0);  // a thread message
  MSG message;
  // A window filter skips thread messages, and a range of 0 to 0 lets every message number
  // through. The message stays queued, which the GetMessageW below relies on.
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(message.message, WM_USER + 10);
  // The range filter takes the later message out ahead of the earlier one, which keeps its place.
  ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_USER + 11, WM_USER + 11, PM_REMOVE));
  EXPECT_EQ(message.wParam, 2u);
  EXPECT_EQ(message.hwnd, nullptr);
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
  EXPECT_EQ(message.message, WM_USER + 10);
  PostQuitMessage(7);
  // GetMessageW returns FALSE only for the quit, and the exit code travels in wParam.
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), FALSE);
  EXPECT_EQ(message.wParam, 7u);
  DestroyWindow(window);
}

TEST_F(MessageQueueTest, PostThreadMessageReachesTheThreadAndFailsForAnUnknownThread) {
  std::atomic<UINT> seen{0};
  UiThread ui(nullptr);
  // A WM_QUIT posted straight to the thread ends its loop as PostQuitMessage would, and its wParam
  // comes back from Join as the exit code.
  EXPECT_TRUE(PostThreadMessageW(ui.id(), WM_QUIT, 3, 0));
  EXPECT_EQ(ui.Join(), 3);
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), platform::kErrorInvalidThreadId);
  (void)seen;
}

// Two dialogs, one modal inside the other, on the calling thread.
const DialogTemplate kEmptyDialog{.caption = "modal", .cx = 100, .cy = 100,
                                  .style = WS_POPUP | WS_CAPTION | WS_VISIBLE};

// Shared by both dialog procedures through the init parameter. It lives on the test's stack, which
// is long enough because the outer dialog call returns only after both dialogs are over.
struct NestedRun {
  std::vector<std::string> events;
  bool quit_inside = false;
};

INT_PTR InnerProc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWL_USER, lparam);
    auto* run = reinterpret_cast<NestedRun*>(lparam);
    run->events.push_back("inner open");
    if (run->quit_inside) {
      // The dialog is not ended here. Its modal loop meets the quit, stops and returns -1 to the
      // caller.
      PostQuitMessage(9);
    } else {
      EndDialog(dialog, 22);
    }
    return TRUE;
  }
  return FALSE;
}

INT_PTR OuterProc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWL_USER, lparam);
    // Opening the inner dialog from a posted message lets the outer dialog's own loop start first,
    // so that one modal loop really runs inside the other.
    PostMessageW(dialog, WM_USER + 20, 0, 0);
    return TRUE;
  }
  if (message == WM_USER + 20) {
    auto* run = reinterpret_cast<NestedRun*>(GetWindowLongPtrW(dialog, DWL_USER));
    // Blocks until the inner dialog is over. This dialog is its owner, so it is disabled meanwhile
    // and must be enabled again by the time the call returns.
    INT_PTR inner = DialogBoxIndirectParamW(nullptr, &kEmptyDialog, dialog, InnerProc,
                                            reinterpret_cast<LPARAM>(run));
    run->events.push_back("inner ended " + std::to_string(inner));
    EXPECT_TRUE(IsWindowEnabled(dialog));
    if (inner != -1) EndDialog(dialog, 11);  // after a quit the outer loop ends by itself
    return TRUE;
  }
  return FALSE;
}

TEST_F(MessageQueueTest, ModalInsideModalEndsInnerFirst) {
  NestedRun run;
  // The outer call returns after its procedure has noted the inner result, so the events read
  // inner open, 22 and then 11.
  INT_PTR outer = DialogBoxIndirectParamW(nullptr, &kEmptyDialog, nullptr, OuterProc,
                                          reinterpret_cast<LPARAM>(&run));
  run.events.push_back("outer ended " + std::to_string(outer));
  EXPECT_EQ(run.events, (std::vector<std::string>{"inner open", "inner ended 22", "outer ended 11"}));
}

TEST_F(MessageQueueTest, QuitUnwindsEveryModalLoop) {
  NestedRun run;
  run.quit_inside = true;
  INT_PTR outer = DialogBoxIndirectParamW(nullptr, &kEmptyDialog, nullptr, OuterProc,
                                          reinterpret_cast<LPARAM>(&run));
  // Both modal calls give -1, so each loop passed the quit on instead of using it up. The exit
  // code 9 must survive both of them.
  EXPECT_EQ(run.events, (std::vector<std::string>{"inner open", "inner ended -1"}));
  EXPECT_EQ(outer, -1);
  MSG message;
  ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), FALSE);  // the quit reached the outermost loop
  EXPECT_EQ(message.wParam, 9u);
}

TEST_F(MessageQueueTest, FlushWaitsUntilEarlierPostsAreHandled) {
  std::atomic<int> handled{0};
  HWND window = nullptr;
  UiThread ui([&] {
    window = CreateTestWindow(u"flush", [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message == WM_USER + 30) {
        ++handled;
        return 0;
      }
      return kDefault;
    });
  });
  // The posts return at once while the other thread works through them, so only the flush makes
  // the count of 50 certain.
  for (int i = 0; i < 50; ++i) PostMessageW(window, WM_USER + 30, 0, 0);
  FlushWindow(window);
  EXPECT_EQ(handled.load(), 50);
}

// A screenshot taken after a flush shows what the flushed messages changed: the
// repaint they asked for is over before the flush returns.
TEST_F(MessageQueueTest, FlushWaitsForThePaintTheEarlierPostsAskedFor) {
  std::atomic<bool> flushed{false};
  std::atomic<int> paints_before_flushed{0};
  std::atomic<int> paints_after_flushed{0};
  HWND window = nullptr;
  UiThread ui([&] {
    window = CreateTestWindow(u"flush-paint", [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message == WM_USER + 31) {
        // This only marks the window as needing a repaint. The WM_PAINT comes later, after the
        // handler has returned, and the flush has to wait for it too.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      if (message == WM_PAINT) {
        // A flush that returned without waiting for this paint shows within the bound.
        for (int i = 0; i < 100 && !flushed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Chooses the counter by whether the flush had already returned. A flush that came back
        // early would set the flag during the wait above and put this paint in the second counter.
        ++(flushed.load() ? paints_after_flushed : paints_before_flushed);
        PAINTSTRUCT paint;
        BeginPaint(hwnd, &paint);
        EndPaint(hwnd, &paint);
        return 0;
      }
      return kDefault;
    });
  });
  FlushWindow(window);  // its first paint
  // The first paint is counted away, so the checks see only the one asked for by the post.
  paints_before_flushed = 0;
  ASSERT_TRUE(PostMessageW(window, WM_USER + 31, 0, 0));
  FlushWindow(window);
  flushed = true;
  EXPECT_EQ(paints_before_flushed.load(), 1);
  EXPECT_EQ(paints_after_flushed.load(), 0);
}

// A repaint asked for while a window paints (after its BeginPaint) is kept: the
// flush that follows draws it. A handler that never calls BeginPaint is validated.
TEST_F(MessageQueueTest, ARepaintAskedForDuringAPaintIsDrawnAfterIt) {
  std::atomic<int> paints{0};
  std::atomic<int> bare_paints{0};
  std::atomic<bool> ask_during_paint{false};
  HWND window = nullptr, bare = nullptr;
  UiThread ui([&] {
    window = CreateTestWindow(u"paint-during", [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message != WM_PAINT) return kDefault;
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      ++paints;
      // The exchange clears the flag as it reads it, so one paint asks for one more. If each paint
      // asked again, the flush could never finish.
      if (ask_during_paint.exchange(false)) InvalidateRect(hwnd, nullptr, FALSE);
      EndPaint(hwnd, &paint);
      return 0;
    });
    bare = CreateTestWindow(u"paint-bare", [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message != WM_PAINT) return kDefault;
      ++bare_paints;
      return 0;
    });
  });
  FlushWindow(window);
  FlushWindow(bare);
  EXPECT_EQ(bare_paints.load(), 1);
  paints = 0;
  // Set before the repaint is asked for, because the window's thread may start painting at once.
  ask_during_paint = true;
  InvalidateRect(window, nullptr, FALSE);
  FlushWindow(window);
  // One flush covers the paint asked for here and the one asked for during it. The next flush adds
  // none, so the second request was not counted twice.
  EXPECT_EQ(paints.load(), 2);
  FlushWindow(window);
  EXPECT_EQ(paints.load(), 2);
  EXPECT_EQ(bare_paints.load(), 1);
}

TEST_F(MessageQueueTest, WaitMessageForWakesForAPostAndGivesUpWhenNothingComes) {
  MSG message;
  // Tests on the same thread share its queue, so messages left from earlier are cleared first.
  // Otherwise the short wait below could end early.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_FALSE(WaitMessageFor(10));
  const DWORD self = GetCurrentThreadId();
  // Keeps the poster back until this thread is about to wait. The post may land just before the
  // wait or during it, and the wait must succeed in both cases.
  std::atomic<bool> waiting{false};
  std::thread poster([&] {
    while (!waiting.load()) std::this_thread::yield();
    PostThreadMessageW(self, WM_USER + 40, 4, 0);
  });
  waiting = true;
  // Only the post can end this wait early.
  EXPECT_TRUE(WaitMessageFor(600000));
  poster.join();
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, WM_USER + 40u);
}


// A post wakes its thread only while that thread sleeps: posts that race with the
// thread going to sleep (in GetMessage or WaitMessageFor) must never be left
// unseen. Each poster posts in bursts with pauses, so the receiver goes to sleep
// often and busy stretches happen too.
TEST_F(MessageQueueTest, NoPostIsLeftUnseenWhileItsThreadGoesToSleep) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  const DWORD self = GetCurrentThreadId();
  constexpr int kPosters = 3;
  constexpr int kPerPoster = 6000;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    // The poster's number is captured by value, because the loop variable changes while the thread
    // runs. It travels as wParam so the receiver can tell the posters apart.
    posters.emplace_back([self, p] {
      for (int i = 0; i < kPerPoster; ++i) {
        EXPECT_TRUE(PostThreadMessageW(self, WM_USER + 41, static_cast<WPARAM>(p), i));
        // The posters pause after every 7, 8 or 9 posts, so they fall out of step and the receiver
        // meets both bursts and gaps.
        if (i % (7 + p) == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  int received = 0;
  std::vector<LPARAM> next(kPosters, 0);
  // Even turns peek and then wait, odd turns use GetMessageW, so both ways of going to sleep are
  // tried. A turn that only waited does not count as received, and the next turn fetches the
  // message.
  for (int turn = 0; received < kPosters * kPerPoster; ++turn) {
    if (turn % 2 == 0) {
      // A lost wake-up leaves this wait to run out.
      if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ASSERT_TRUE(WaitMessageFor(20000)) << received << " received";
        continue;
      }
    } else {
      ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), TRUE);
    }
    ASSERT_EQ(message.message, WM_USER + 41u);
    ASSERT_LT(message.wParam, static_cast<WPARAM>(kPosters));
    // Each poster counts up from 0 in lParam, so a lost, repeated or reordered message shows as a
    // mismatch with its own counter.
    EXPECT_EQ(message.lParam, next[message.wParam]++);  // each poster's order kept
    ++received;
  }
  for (std::thread& poster : posters) poster.join();
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}
TEST_F(MessageQueueTest, WaitMessageForLeavesAPendingFlushForTheNextRemovingRetrieval) {
  HWND window = CreateTestWindow(u"wait-flush", nullptr);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);  // its first paint
  std::atomic<bool> flushed{false};
  // The window belongs to the test's thread, so this flush stays blocked until that thread
  // retrieves messages.
  std::thread flusher([&] {
    FlushWindow(window);
    flushed = true;
  });
  // The flush's mark is no message: the wait runs out instead of spinning on it.
  for (int i = 0; i < 200 && !flushed.load(); ++i) EXPECT_FALSE(WaitMessageFor(5));
  // Waiting alone, however often, must leave the flush open.
  EXPECT_FALSE(flushed.load());
  // A removing retrieval completes it (once the flusher has posted its mark).
  for (int i = 0; i < 2000 && !flushed.load(); ++i) {
    // Returns FALSE although it completes the flush, since the mark is never handed out as a
    // message.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    if (!flushed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  flusher.join();
  EXPECT_TRUE(flushed.load());
  DestroyWindow(window);
}

TEST_F(MessageQueueTest, WaitMessageForUnderAManualClockLetsOneMillisecondPass) {
  ManualClockScope time;
  const DWORD before = GetTickCount();
  // A manual clock does not move by itself, so a full wait could never run out. The call moves it
  // by one millisecond and gives up, although 1000 were allowed.
  EXPECT_FALSE(WaitMessageFor(1000));
  EXPECT_EQ(GetTickCount() - before, 1u);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 41, 0, 0);
  // The message is already queued, so the wait succeeds at once and the clock stays where it was.
  EXPECT_TRUE(WaitMessageFor(1000));
  EXPECT_EQ(GetTickCount() - before, 1u);
  MSG message;
  EXPECT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, MessagesCarryWhereTheStylusWasWhenTheyWerePosted) {
  // A window at (20, 100): a tap lands at client (30, 5), and a command the tap's
  // handler posts still tells where the tap was.
  std::vector<POINT> seen;
  HWND window = CreateTestWindow(
      u"stylus",
      [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        // Posted while the tap is being handled, so the command is stamped with the tap's position
        // and keeps it until it is read.
        if (message == WM_LBUTTONUP) PostMessageW(hwnd, WM_COMMAND, 32791, 0);
        if (message == WM_LBUTTONUP || message == WM_COMMAND) {
          // Both positions are in screen coordinates, so the check expects (50, 105) and not the
          // client point.
          const DWORD pos = GetMessagePos();
          seen.push_back(POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)});
        }
        return kDefault;
      },
      nullptr, WS_POPUP | WS_VISIBLE);
  ASSERT_NE(window, nullptr);
  SetWindowPos(window, HWND_TOPMOST, 20, 100, 100, 50, SWP_NOACTIVATE);
  Tap(POINT{50, 105});
  Flush(0);
  // One entry for the release and one for the command. A missing one would leave the loop below
  // with too little to check.
  ASSERT_EQ(seen.size(), 2u);
  for (const POINT& p : seen) {
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 105);
  }
  DestroyWindow(window);
}

TEST_F(MessageQueueTest, WindowsOfAThreadGoAwayWithIt) {
  HWND window = nullptr;
  {
    // Leaving the block ends the thread, and its window goes with it though nobody called
    // DestroyWindow. The handle is kept outside so it can be tested afterwards.
    UiThread ui([&] { window = CreateTestWindow(u"short-lived", nullptr); });
    EXPECT_TRUE(IsWindow(window));
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
}

}  // namespace
}  // namespace platform::window
