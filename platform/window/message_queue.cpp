// Per-thread message queues: post, send, get, peek, dispatch, quit, timers, and the
// default window procedure.
#include <algorithm>
#include <chrono>
#include <set>

#include "platform/base/errors.h"
#include "platform/base/time.h"
#include "platform/window/paint_hooks.h"
#include "platform/window/window_internal.h"
#include "platform/window/window_testing.h"

namespace platform::window {
namespace {

// Posted by Flush; consumed by the queue reader itself, never handed out. Once read
// it waits in ThreadQueue::flushes until no window of the thread wants painting.
constexpr UINT kFlushMessage = 0x03FE;

}  // namespace

// Carries the answer of one flush. It lives on the stack of the thread waiting in Flush, and the
// queue holds only its address, so whoever takes a token out of a queue must set done, or that
// thread waits without end.
struct FlushToken {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
};

namespace {

// Ends the thread's queue with the thread: pending sends are answered with 0 and
// the thread's windows disappear without further messages.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    // A thread that never asked for its queue has none to close.
    if (queue == nullptr) return;
    // The thread's windows are destroyed with it, as on the handset.
    std::vector<HWND> own;
    {
      // The handles are gathered under the registry's lock and destroyed after it is released. An
      // earlier destruction may already have removed a later window, hence the IsWindow test
      // before each call.
      std::lock_guard<std::mutex> lock(Windows().mutex);
      for (const auto& [hwnd, data] : Windows().windows) {
        // Child windows are left out here; those still registered are removed in the last pass
        // below.
        if (data->thread_id == queue->thread_id && (data->style & WS_CHILD) == 0) own.push_back(hwnd);
      }
    }
    for (HWND hwnd : own) {
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    std::deque<std::shared_ptr<SentMessage>> pending;
    std::deque<MSG> posted;
    std::vector<FlushToken*> flushes;
    {
      // PostTo tests alive under this same lock. A post therefore either lands before the swap and
      // is accounted for below, or finds the queue dead and is refused.
      std::lock_guard<std::mutex> lock(queue->mutex);
      queue->alive = false;
      pending.swap(queue->sent);
      posted.swap(queue->posted);
      flushes.swap(queue->flushes);
      queue->timers.clear();
    }
    std::vector<MSG> dropped;
    for (const MSG& message : posted) {
      // A marker still among the posted messages carries a waiting thread's token. It joins the
      // tokens already read, so that its thread is released, and is not reported as a dropped
      // message.
      if (message.message == kFlushMessage) {
        flushes.push_back(reinterpret_cast<FlushToken*>(message.lParam));
      } else {
        dropped.push_back(message);
      }
    }
    for (FlushToken* token : flushes) {
      std::lock_guard<std::mutex> lock(token->mutex);
      token->done = true;
      token->done_signal.notify_all();
    }
    ReportDropped(dropped);
    for (auto& sent : pending) {
      // Messages from SendNotifyMessageW have no sender: nobody waits for their answer.
      if (sent->sender == nullptr) continue;
      // The fields done and result are guarded by the sender's queue mutex, not by this queue's,
      // because the sender waits on its own queue in SendAcrossThreads. That wait then ends as
      // answered, not as failed.
      std::lock_guard<std::mutex> lock(sent->sender->mutex);
      sent->done = true;
      sent->sender->wake.notify_all();
    }
    std::vector<HWND> orphaned;
    Registry& registry = Windows();
    {
      std::lock_guard<std::mutex> lock(registry.mutex);
      registry.queues.erase(queue->thread_id);
      // Second pass over whatever the thread still has registered, children included. Setting
      // destroying first lets code that still holds the window's data see that it is going.
      for (auto it = registry.windows.begin(); it != registry.windows.end();) {
        if (it->second->thread_id == queue->thread_id) {
          it->second->destroying = true;
          if ((it->second->style & WS_CHILD) == 0) orphaned.push_back(it->first);
          registry.top_level.erase(
              std::remove(registry.top_level.begin(), registry.top_level.end(), it->first),
              registry.top_level.end());
          // Erasing returns the next position, so the iterator moves on only in the other branch.
          it = registry.windows.erase(it);
        } else {
          ++it;
        }
      }
    }
    // UnpublishTopLevel runs once the registry's lock is released, from the handles collected
    // above.
    for (HWND hwnd : orphaned) UnpublishTopLevel(hwnd);
  }
};
// Owns the thread's queue. The registry keeps a weak reference, so once this holder is gone a
// queue lasts no longer than the callers still using it.
thread_local QueueHolder t_queue;

// Compares the clocks by identity: any clock other than the real one counts as manual, and waits
// then poll instead of trusting a computed delay.
bool ClockIsManual() { return &CurrentClock() != &RealClock(); }

// Both bounds are inclusive, and 0 with 0 means no range at all. With 0x0100 to 0x0102, 0x0102
// passes and 0x0103 does not.
bool InRange(UINT message, UINT filter_min, UINT filter_max) {
  if (filter_min == 0 && filter_max == 0) return true;
  return message >= filter_min && message <= filter_max;
}

// Handles of the filter window and its descendants (empty set: no filter).
std::set<HWND> FilterSet(HWND filter) {
  std::set<HWND> handles;
  if (filter == nullptr) return handles;
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::vector<HWND> pending{filter};
  while (!pending.empty()) {
    HWND hwnd = pending.back();
    pending.pop_back();
    handles.insert(hwnd);
    auto found = registry.windows.find(hwnd);
    if (found == registry.windows.end()) continue;
    for (HWND child : found->second->children) pending.push_back(child);
  }
  return handles;
}

bool Matches(const std::set<HWND>& filter, HWND hwnd) {
  return filter.empty() || filter.count(hwnd) != 0;
}

// Copies the procedure pointer under the registry's lock and calls it after the lock is released.
// The procedure may call back into functions that take this non-recursive mutex, and would
// deadlock on it otherwise. A window that is gone, or has no procedure, answers 0.
LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC procedure = nullptr;
  {
    std::shared_ptr<WindowData> data = FindWindowData(hwnd);
    if (data == nullptr) return 0;
    std::lock_guard<std::mutex> lock(Windows().mutex);
    procedure = data->procedure;
  }
  if (procedure == nullptr) return 0;
  return procedure(hwnd, message, wparam, lparam);
}

// Handles every message sent to the calling thread. Returns whether any was.
bool HandleSentMessages(const std::shared_ptr<ThreadQueue>& queue) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      if (queue->sent.empty()) return any;
      sent = queue->sent.front();
      queue->sent.pop_front();
    }
    any = true;
    // A count and not a flag, since handlers nest: one that sends to another thread handles
    // further sent messages while it waits in SendAcrossThreads. Only the queue's own thread
    // changes it, so it needs no lock.
    ++queue->in_send;
    LRESULT result = CallProcedure(sent->hwnd, sent->message, sent->wparam, sent->lparam);
    --queue->in_send;
    if (sent->sender != nullptr) {
      // Result and done are written together under the sender's mutex, where the sender reads
      // them. Without the lock it could miss the wake between testing done and going to sleep.
      std::lock_guard<std::mutex> lock(sent->sender->mutex);
      sent->result = result;
      sent->done = true;
      sent->sender->wake.notify_all();
    }
  }
}

// A window of this thread that wants painting.
HWND FindPaintWindow(DWORD thread_id, const std::set<HWND>& filter) {
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (const auto& [hwnd, data] : registry.windows) {
    if (data->thread_id != thread_id || !data->invalid || data->destroying) continue;
    if (!Matches(filter, hwnd)) continue;
    // Visible, and no ancestor waits to paint: parents paint before their children.
    bool visible = true;
    // Climbs from the window to its top-level ancestor. One hidden window on the way rules the
    // candidate out, and so does an ancestor of the same thread that is itself invalid. If a
    // parent and its child are both invalid, the child is passed over until the parent has
    // painted.
    for (HWND current = hwnd; current != nullptr;) {
      auto found = registry.windows.find(current);
      if (found == registry.windows.end() || (found->second->style & WS_VISIBLE) == 0 ||
          (current != hwnd && found->second->invalid && !found->second->destroying &&
           found->second->thread_id == thread_id)) {
        visible = false;
        break;
      }
      // A window without WS_CHILD ends the climb; whatever its parent field holds has no say in
      // whether it is visible.
      if ((found->second->style & WS_CHILD) == 0) break;
      current = found->second->parent;
    }
    if (visible) return hwnd;
  }
  return nullptr;
}

// Notifies while the mutex is still held. The waiting thread cannot leave Flush, and so destroy
// the token on its stack, before the lock is released.
void Complete(FlushToken* token) {
  std::lock_guard<std::mutex> lock(token->mutex);
  token->done = true;
  token->done_signal.notify_all();
}

// Completes the flushes read so far when no window of the thread (whatever the
// retrieval's filter) wants painting: what they waited for is then on the screen.
void CompleteFlushesOnceIdle(const std::shared_ptr<ThreadQueue>& queue) {
  {
    // The queue's lock is let go before FindPaintWindow takes the registry's, so the two are not
    // held together here. Tokens are added to this list only by the queue's own thread, so none
    // slips in between the test and the swap.
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (queue->flushes.empty()) return;
  }
  if (FindPaintWindow(queue->thread_id, {}) != nullptr) return;
  std::vector<FlushToken*> reached;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    reached.swap(queue->flushes);
  }
  for (FlushToken* token : reached) Complete(token);
}

// Both ranges are inclusive. WM_CHAR (0x0102) lies in the first, so a character made from a key is
// held to the same rule as the key itself.
bool IsInputMessage(UINT message) {
  return (message >= WM_KEYDOWN && message <= 0x0109) || (message >= WM_MOUSEMOVE && message <= 0x020D);
}

}  // namespace

// Climbs to the top-level ancestor and lets its style alone decide: it must be visible and not
// disabled. A disabled child beneath an enabled top-level window still counts as taking input. An
// unknown handle gives true, so its message is not dropped on this ground.
bool TakesInput(HWND hwnd) {
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // The bound of 64 levels ends the climb even if parent links were to form a loop; the answer is
  // then true.
  for (int depth = 0; depth < 64 && hwnd != nullptr; ++depth) {
    auto found = registry.windows.find(hwnd);
    if (found == registry.windows.end()) return true;
    const WindowData& data = *found->second;
    if ((data.style & WS_CHILD) == 0) return (data.style & WS_DISABLED) == 0 && (data.style & WS_VISIBLE) != 0;
    hwnd = data.parent;
  }
  return true;
}

namespace {

// The heart of GetMessage and PeekMessage. Input (keys, taps) to a window that
// takes none when it is taken from the queue (hidden, or disabled beneath a modal
// box) is dropped there: it never waits to act once the window takes input again.
bool Retrieve(MSG* out, HWND filter_window, UINT filter_min, UINT filter_max, bool remove,
              bool wait) {
  // Each round looks in a fixed order: sent messages, posted messages, quit, painting, timers. A
  // source is reached only when those before it yield nothing that the filters admit. Without wait
  // the first fruitless round returns false; with wait the loop sleeps and starts over.
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  std::set<HWND> filter = FilterSet(filter_window);
  for (;;) {
    // Runs with no lock held and before anything is taken, also for a plain peek. Messages sent
    // from other threads therefore overtake the posted ones.
    HandleSentMessages(queue);
    uint64_t now = NowMs();
    std::optional<uint64_t> next_due;
    bool taken = false;
    {
      std::unique_lock<std::mutex> lock(queue->mutex);
      // The index moves on only when an entry stays. After an erase the next entry has moved into
      // place i, and advancing would skip it.
      for (size_t i = 0; i < queue->posted.size();) {
        const MSG& candidate = queue->posted[i];
        if (candidate.message == kFlushMessage) {
          if (remove) {
            // Everything posted before it has been handled; the paints those caused
            // come after the posted messages, so the flush waits for them.
            queue->flushes.push_back(reinterpret_cast<FlushToken*>(candidate.lParam));
            queue->posted.erase(queue->posted.begin() + static_cast<std::ptrdiff_t>(i));
          } else {
            // A peek that leaves messages in place also leaves the flush marker where it is, since
            // taking it out would lose its place behind the messages posted before it.
            ++i;
          }
          continue;
        }
        // A message that fails the filters stays in its place for a later retrieval, so the order
        // of the rest is kept.
        if ((filter_window != nullptr && !Matches(filter, candidate.hwnd)) ||
            !InRange(candidate.message, filter_min, filter_max)) {
          ++i;
          continue;
        }
        *out = candidate;
        if (remove) queue->posted.erase(queue->posted.begin() + static_cast<std::ptrdiff_t>(i));
        taken = true;
        break;
      }
      if (taken) {
        // Checked below, outside the queue's lock.
      } else if (queue->quit_posted && InRange(WM_QUIT, filter_min, filter_max)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quit_code), 0,
                   static_cast<DWORD>(now), {0, 0}};
        // Quit is a flag and not an entry in the list, which is why it comes after the posted
        // messages that match. A peek without removal leaves it set.
        if (remove) queue->quit_posted = false;
        return true;
      }
    }
    if (taken) {
      // TakesInput locks the registry, so the test waits until the queue's lock is released. A
      // dropped message starts a whole new round, beginning with sent messages. A peek without
      // removal skips the test and still reports the message.
      if (remove && IsInputMessage(out->message) && out->hwnd != nullptr && !TakesInput(out->hwnd)) continue;
      std::lock_guard<std::mutex> lock(queue->mutex);
      queue->last_message = *out;
      return true;
    }
    if (InRange(WM_PAINT, filter_min, filter_max)) {
      // WM_PAINT is made up here from the window's state and stored nowhere. Removal makes no
      // difference to it: it comes back on each retrieval until BeginPaint or ValidateRect has
      // dealt with the window.
      if (HWND paint = FindPaintWindow(queue->thread_id, filter)) {
        *out = MSG{paint, WM_PAINT, 0, 0, static_cast<DWORD>(now), {0, 0}};
        return true;
      }
    }
    // Reached only when no posted message, quit or paint was returned in this round. It stands
    // before the timers, so a flush does not wait for those to run out.
    if (remove) CompleteFlushesOnceIdle(queue);
    {
      std::unique_lock<std::mutex> lock(queue->mutex);
      Timer* due = nullptr;
      // Picks the timer that has been due longest and notes the earliest due time for the sleep
      // below. With timers due at 90 and 100 and the clock at 105, the one due at 90 goes first
      // and the other at the next retrieval.
      for (Timer& timer : queue->timers) {
        if (!InRange(WM_TIMER, filter_min, filter_max)) break;
        if (!filter.empty() && filter.count(timer.hwnd) == 0) continue;
        if (timer.due_ms <= now && (due == nullptr || timer.due_ms < due->due_ms)) due = &timer;
        if (!next_due || timer.due_ms < *next_due) next_due = timer.due_ms;
      }
      if (due != nullptr) {
        *out = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure),
                   static_cast<DWORD>(now), {0, 0}};
        // The next period counts from now, not from the missed due time, so a late timer does not
        // fire in a burst. With a period of 50, due at 100 and seen at 230, it is next due at 280,
        // not 150. A period of 0 becomes 1 ms; otherwise the timer would be due again at once.
        if (remove) due->due_ms = now + std::max<UINT>(due->period_ms, 1);
        queue->last_message = *out;
        return true;
      }
      if (!wait) return false;
      if (!queue->sent.empty() || !queue->posted.empty() || queue->quit_posted) continue;
      // Sleep until something arrives or the next timer is due. Under a test's
      // manual clock time moves without notice, so look again every few ms.
      auto limit = std::chrono::milliseconds(ClockIsManual() ? 2 : 60000);
      // With the clock at 1000 and the next timer due at 1250, the sleep lasts 250 ms at most. The
      // test against now keeps the unsigned difference from wrapping.
      if (next_due && !ClockIsManual()) {
        limit = std::min(limit, std::chrono::milliseconds(*next_due > now ? *next_due - now : 0));
      }
      // Counted under the queue's lock, where PostTo reads it. A poster either sees the sleeper
      // and wakes it, or has added its message before the condition below is first tested.
      ++queue->sleepers;
      queue->wake.wait_for(lock, limit, [&] {
        return !queue->sent.empty() || !queue->posted.empty() || queue->quit_posted ||
               queue->woken;
      });
      --queue->sleepers;
      // Cleared once the sleep is over, so that one Wake causes one more round. Left set, it would
      // end each later sleep at once.
      queue->woken = false;
    }
  }
}

}  // namespace

namespace {
// Atomic because the hook can be set on one thread while another thread's queue ends.
std::atomic<DroppedMessageHook> g_dropped_hook{nullptr};
}  // namespace

void SetDroppedMessageHook(DroppedMessageHook hook) { g_dropped_hook.store(hook); }

void ReportDropped(const std::vector<MSG>& dropped) {
  // Loaded once, so a whole batch goes to the same hook even if it is replaced meanwhile.
  DroppedMessageHook hook = g_dropped_hook.load();
  if (hook == nullptr) return;
  for (const MSG& message : dropped) hook(message);
}

// Creates the queue on a thread's first need and registers it under the thread's id. Until then
// QueueOfThread finds nothing, and messages posted to the thread by id are refused.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (t_queue.queue == nullptr) {
    auto queue = std::make_shared<ThreadQueue>();
    queue->thread_id = CurrentThreadId();
    Registry& registry = Windows();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.queues[queue->thread_id] = queue;
    t_queue.queue = queue;
  }
  return t_queue.queue;
}

// Gives null for a thread without a queue or whose queue is gone. A returned queue stays in
// memory, yet its thread may end at any moment, so whoever adds to it must test alive under its
// lock.
std::shared_ptr<ThreadQueue> QueueOfThread(DWORD thread_id) {
  Registry& registry = Windows();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.queues.find(thread_id);
  return found != registry.queues.end() ? found->second.lock() : nullptr;
}

void Wake(const std::shared_ptr<ThreadQueue>& queue) {
  std::lock_guard<std::mutex> lock(queue->mutex);
  // Wakes for changes that leave no trace in the message lists, such as a window that now wants
  // painting. Without the flag the sleeper would find its condition still false and go back to
  // sleep; it also preserves a wake that comes just before the sleep.
  queue->woken = true;
  queue->wake.notify_all();
}

namespace {

// Wakes the queue's thread only when it sleeps, and after the lock is let go, so
// that a busy receiver costs its posters nothing and a woken one does not block
// at once on the lock its waker still holds.
bool PostTo(const std::shared_ptr<ThreadQueue>& queue, const MSG& message) {
  bool sleeping = false;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    // Tested in the same locked step as the append. Once the ending thread has swapped out its
    // lists, nothing more may be added, for nobody would read it.
    if (!queue->alive) return false;
    queue->posted.push_back(message);
    sleeping = queue->sleepers > 0;
  }
  if (sleeping) queue->wake.notify_all();
  return true;
}

// Where the stylus last was on the screen, packed as two 32-bit halves (x low).
std::atomic<uint64_t> g_stylus_point{0};

POINT StylusPoint() {
  // One atomic load yields both halves, so x and y belong to the same posting even while another
  // thread stores a new point.
  const uint64_t packed = g_stylus_point.load();
  return POINT{static_cast<int32_t>(static_cast<uint32_t>(packed)), static_cast<int32_t>(packed >> 32)};
}

// A mouse message posted to a window of this process moves the stylus point to
// its place on the screen.
void NoteStylus(HWND hwnd, UINT message, LPARAM lparam) {
  if (message < WM_MOUSEMOVE || message > 0x020D) return;
  POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  // If the point cannot be converted, the last known one stands.
  if (!ClientToScreen(hwnd, &at)) return;
  // The casts to uint32_t keep a negative x from spreading its sign into the half of y. The point
  // (-1, 5) is stored as 0x00000005FFFFFFFF and reads back as (-1, 5).
  g_stylus_point.store((static_cast<uint64_t>(static_cast<uint32_t>(at.y)) << 32) | static_cast<uint32_t>(at.x));
}

// Every posted message carries the time and the stylus point of its posting, which
// GetMessageTime and GetMessagePos give back once it is retrieved.
MSG MakeMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The time is cut to 32 bits and so wraps after about 49.7 days; compare times by their unsigned
  // difference.
  return MSG{hwnd, message, wparam, lparam, static_cast<DWORD>(NowMs()), StylusPoint()};
}

// Returns a copy, so callers can post and send without holding the registry's lock. A handle in it
// may be gone by the time it is used and has to be looked up again.
std::vector<HWND> LocalTopLevel() {
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return Windows().top_level;
}

// Sends to a window of another thread of this process and waits for the answer.
bool SendAcrossThreads(const std::shared_ptr<WindowData>& data, UINT message, WPARAM wparam,
                       LPARAM lparam, std::optional<uint64_t> timeout_ms, LRESULT* result) {
  // No queue, or a dead one, gives false at once and leaves the result untouched. After that the
  // answer comes back through the sender's own queue: the receiver fills in the shared record
  // under that queue's mutex and wakes it.
  std::shared_ptr<ThreadQueue> target = data->queue.lock();
  if (target == nullptr) return false;
  std::shared_ptr<ThreadQueue> own = CurrentQueue();
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = data->hwnd;
  sent->message = message;
  sent->wparam = wparam;
  sent->lparam = lparam;
  sent->sender = own;
  {
    std::lock_guard<std::mutex> lock(target->mutex);
    if (!target->alive) return false;
    target->sent.push_back(sent);
    target->wake.notify_all();
  }
  // Fixed once before the loop, so handling incoming messages in between does not extend the
  // limit. It goes unused when no timeout was given.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(timeout_ms.value_or(0));
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(own->mutex);
      // An incoming sent message ends the wait as well as the answer does, so that it can be
      // handled below before waiting again.
      auto ready = [&] { return sent->done || !own->sent.empty(); };
      if (timeout_ms) {
        ++own->sleepers;
        const bool answered = own->wake.wait_until(lock, deadline, ready);
        --own->sleepers;
        if (!answered) {
          // Withdraw the message if its handling has not begun: the parameters may
          // point at the caller's memory. Once begun, wait for it to finish.
          lock.unlock();
          bool withdrawn = false;
          {
            std::lock_guard<std::mutex> target_lock(target->mutex);
            // Compares shared pointers, so it finds this very record and not another message with
            // the same contents.
            auto found = std::find(target->sent.begin(), target->sent.end(), sent);
            if (found != target->sent.end()) {
              target->sent.erase(found);
              withdrawn = true;
            }
          }
          if (withdrawn) {
            SetLastError(ERROR_TIMEOUT);
            return false;
          }
          // From here the wait has no limit. With a timeout of 100 ms and a handler that began at
          // 90 and runs for 500, the call returns after about 590 ms, and successfully.
          timeout_ms.reset();
          continue;
        }
      } else {
        ++own->sleepers;
        own->wake.wait(lock, ready);
        --own->sleepers;
      }
      if (sent->done) {
        *result = sent->result;
        return true;
      }
    }
    // Sends to this thread are handled while it waits, so two threads sending to
    // each other do not deadlock.
    HandleSentMessages(own);
  }
}

}  // namespace

// On the calling thread it pumps messages until a peek finds none. For another thread it posts a
// marker and blocks until that thread has read the marker and has nothing left to paint, or has
// ended. That thread must therefore keep retrieving messages with removal.
void Flush(DWORD thread_id) {
  if (thread_id == 0 || thread_id == CurrentThreadId()) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The peek has consumed the quit, so it is posted again for the message loop further out,
        // which would otherwise run on.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return;
  }
  std::shared_ptr<ThreadQueue> queue = QueueOfThread(thread_id);
  if (queue == nullptr) return;
  FlushToken token;
  // A refused post means the thread has ended. Nobody would complete the token then, so there must
  // be no wait.
  if (!PostTo(queue, MakeMessage(nullptr, kFlushMessage, 0, reinterpret_cast<LPARAM>(&token)))) return;
  std::unique_lock<std::mutex> lock(token.mutex);
  token.done_signal.wait(lock, [&] { return token.done; });
}

void FlushWindow(HWND hwnd) {
  DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
  // Only windows of this process have data here; for others there is no local queue to flush.
  if (FindWindowData(hwnd) != nullptr) Flush(thread);
}

}  // namespace platform::window

using platform::window::CurrentQueue;
using platform::window::FindWindowData;
using platform::window::Windows;

// A null window means the calling thread's own queue, HWND_BROADCAST the top-level windows, a
// local window its thread's queue, and a handle unknown here is tried as a window of another
// process. A broadcast reports success whatever becomes of the single posts.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  using namespace platform::window;
  if (window == nullptr) {
    // Such a message has no window, and DispatchMessageW does nothing with it unless it is a timer
    // with a procedure; the message loop has to look at it itself.
    return PostTo(CurrentQueue(), MakeMessage(nullptr, message, wparam, lparam)) ? TRUE : FALSE;
  }
  if (window == HWND_BROADCAST) {
    for (HWND hwnd : LocalTopLevel()) {
      if (auto data = FindWindowData(hwnd)) {
        if (auto queue = data->queue.lock()) PostTo(queue, MakeMessage(hwnd, message, wparam, lparam));
      }
    }
    RemoteBroadcast(message, wparam, lparam);
    return TRUE;
  }
  if (auto data = FindWindowData(window)) {
    if (message == WM_COPYDATA) {
      // The record's bytes would be gone before the message is read.
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Comes before MakeMessage, so that the message carries its own position and not that of the
    // one before.
    NoteStylus(window, message, lparam);
    auto queue = data->queue.lock();
    if (queue != nullptr && PostTo(queue, MakeMessage(window, message, wparam, lparam))) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (auto remote = FindMessageTarget(window)) {
    if (RemotePost(*remote, message, wparam, lparam)) return TRUE;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  using namespace platform::window;
  // The thread must already have a queue: posting does not create one for it.
  std::shared_ptr<ThreadQueue> queue = QueueOfThread(thread_id);
  if (queue == nullptr || !PostTo(queue, MakeMessage(nullptr, message, wparam, lparam))) {
    SetLastError(platform::kErrorInvalidThreadId);
    return FALSE;
  }
  return TRUE;
}

// Runs the procedure and returns its answer. A window of the calling thread is called directly,
// ahead of anything in the queue; one of another thread is waited for, while this thread goes on
// handling messages sent to it.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  using namespace platform::window;
  if (window == HWND_BROADCAST) {
    // The windows are taken one after the other, each answer awaited before the next send, so one
    // slow window holds up the rest.
    for (HWND hwnd : LocalTopLevel()) SendMessageW(hwnd, message, wparam, lparam);
    RemoteBroadcast(message, wparam, lparam);
    return 0;
  }
  std::shared_ptr<WindowData> data = FindWindowData(window);
  if (data == nullptr) {
    if (auto remote = FindMessageTarget(window)) {
      LRESULT result = 0;
      // Waits at most 5000 ms; without an answer the result stays 0, which the caller cannot tell
      // from a genuine 0.
      RemoteSend(*remote, message, wparam, lparam, 5000, &result);
      return result;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (data->thread_id == CurrentThreadId()) return CallProcedure(window, message, wparam, lparam);
  LRESULT result = 0;
  // If the other thread's queue is gone, the result keeps its starting value of 0.
  SendAcrossThreads(data, message, wparam, lparam, std::nullopt, &result);
  return result;
}

// The limit applies to windows of other threads and processes. A window of the calling thread is
// called directly and runs to its end, however long it takes. The unnamed flags argument has no
// effect.
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT,
                            UINT timeout_ms, DWORD_PTR* result) {
  using namespace platform::window;
  LRESULT answer = 0;
  bool done = false;
  std::shared_ptr<WindowData> data = FindWindowData(window);
  if (data == nullptr) {
    if (auto remote = FindMessageTarget(window)) {
      done = RemoteSend(*remote, message, wparam, lparam, timeout_ms, &answer);
    } else {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
  } else if (data->thread_id == CurrentThreadId()) {
    answer = CallProcedure(window, message, wparam, lparam);
    done = true;
  } else {
    done = SendAcrossThreads(data, message, wparam, lparam, timeout_ms, &answer);
  }
  // Written only after an answer arrived, so on failure the caller's variable keeps its value.
  if (done && result != nullptr) *result = static_cast<DWORD_PTR>(answer);
  return done ? TRUE : FALSE;
}

BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  using namespace platform::window;
  std::shared_ptr<WindowData> data = FindWindowData(window);
  // Without local data this is a broadcast or a window of another process, or the handle is
  // invalid; PostMessageW sorts these out.
  if (data == nullptr) return PostMessageW(window, message, wparam, lparam);
  if (data->thread_id == CurrentThreadId()) {
    CallProcedure(window, message, wparam, lparam);
    return TRUE;
  }
  auto target = data->queue.lock();
  if (target == nullptr) return FALSE;
  auto sent = std::make_shared<SentMessage>();
  sent->hwnd = window;
  sent->message = message;
  sent->wparam = wparam;
  sent->lparam = lparam;
  // No sender is set, so the handler's result is discarded. The message goes into the sent list
  // and is handled before posted ones. Since the caller does not wait, what the parameters point
  // at must outlive this call.
  sent->notify_only = true;
  std::lock_guard<std::mutex> lock(target->mutex);
  if (!target->alive) return FALSE;
  target->sent.push_back(sent);
  target->wake.notify_all();
  return TRUE;
}

BOOL InSendMessage() { return CurrentQueue()->in_send > 0 ? TRUE : FALSE; }
BOOL ReplyMessage(LRESULT) { return FALSE; }

BOOL GetMessageW(LPMSG message, HWND window, UINT filter_min, UINT filter_max) {
  // The error value is -1, which a loop testing for nonzero takes for a message; such loops should
  // test for a result above 0.
  if (message == nullptr || (window != nullptr && FindWindowData(window) == nullptr)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  platform::window::Retrieve(message, window, filter_min, filter_max, true, true);
  return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG message, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
  if (message == nullptr) return FALSE;
  // A retrieved WM_QUIT gives TRUE here, unlike in GetMessageW, so callers must check the message
  // themselves. Of the remove flags only PM_REMOVE counts.
  return platform::window::Retrieve(message, window, filter_min, filter_max,
                                    (remove & PM_REMOVE) != 0, false)
             ? TRUE
             : FALSE;
}

BOOL WaitMessage() {
  MSG message;
  // Waits without removing, so the message that ends the wait is still there for the next
  // retrieval.
  platform::window::Retrieve(&message, nullptr, 0, 0, false, true);
  return TRUE;
}

namespace platform::window {

// Returns whether a message can be retrieved, and leaves it in place. False may come before ms
// have passed: a message sent from another thread or a Wake also ends the sleep, so a caller that
// needs the full time must loop.
bool WaitMessageFor(DWORD ms) {
  MSG message;
  if (Retrieve(&message, nullptr, 0, 0, false, false)) return true;
  if (ClockIsManual()) {
    // Sleeps for 1 ms at most and looks once more, since a delay computed from a manual clock says
    // nothing about real time. The caller is expected to call again.
    Sleep(std::min<DWORD>(ms, 1));
    return Retrieve(&message, nullptr, 0, 0, false, false);
  }
  std::shared_ptr<ThreadQueue> queue = CurrentQueue();
  {
    std::unique_lock<std::mutex> lock(queue->mutex);
    // Until a message that a retrieval would take arrives, the next timer is due or
    // ms have passed. A pending flush is no message: it completes at the next
    // retrieval that removes.
    uint64_t until = NowMs() + ms;
    // With the clock at 1000, ms at 500 and a timer due at 1200, the sleep lasts 200 ms.
    for (const Timer& timer : queue->timers) until = std::min(until, timer.due_ms);
    const uint64_t now = NowMs();
    ++queue->sleepers;
    queue->wake.wait_for(lock, std::chrono::milliseconds(until > now ? until - now : 0), [&] {
      // Tested under the queue's lock, before sleeping too, so anything that arrived since the
      // first look is noticed at once.
      if (!queue->sent.empty() || queue->quit_posted || queue->woken) return true;
      return std::any_of(queue->posted.begin(), queue->posted.end(),
                         [](const MSG& posted) { return posted.message != kFlushMessage; });
    });
    --queue->sleepers;
    queue->woken = false;
  }
  return Retrieve(&message, nullptr, 0, 0, false, false);
}

}  // namespace platform::window

// Turns a key press into a WM_CHAR for the same window and returns whether it did. The key message
// itself is unchanged and still has to be dispatched.
BOOL TranslateMessage(const MSG* message) {
  if (message == nullptr || message->message != WM_KEYDOWN) return FALSE;
  WPARAM key = message->wParam;
  // The scan code sits in bits 16 to 23 of lParam: 0x00390001 gives 0x39.
  const BYTE scan = static_cast<BYTE>((static_cast<DWORD>(message->lParam) >> 16) & 0xFF);
  WCHAR ch = 0;
  // The keypad tests come first because the scan code alone tells such a key from an ordinary one
  // with the same key code. VK_SPACE would otherwise match the next branch and give a space
  // instead of '#'.
  if (key == 42 && scan == kKeypadStarScan) {
    ch = u'*';
  } else if (key == VK_SPACE && scan == kKeypadHashScan) {
    ch = u'#';
  } else if ((key >= '0' && key <= '9') || key == VK_SPACE || key == VK_BACK || key == VK_RETURN) {
    ch = static_cast<WCHAR>(key);
  } else if (key >= 'A' && key <= 'Z') {
    // Letters come out in lower case, whatever the state of shift: 'Q' gives 'q'.
    ch = static_cast<WCHAR>(key - 'A' + 'a');
  } else if (key == VK_PACKET) {
    // Here the high word of lParam is the character itself: 0x00E90001 gives 0x00E9.
    ch = static_cast<WCHAR>(HIWORD(message->lParam));
  }
  if (ch == 0) return FALSE;
  // Posted at the end of the queue, so the character arrives after anything posted before this
  // call.
  PostMessageW(message->hwnd, WM_CHAR, ch, message->lParam);
  return TRUE;
}

namespace platform::window {
namespace {

// Where a point of the screen lies along a window's bar, with the bar's state and
// its length (arrows included; the horizontal bar stops short of the vertical one).
struct BarPlace {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  int length = 0;
  int along = 0;
};

BarPlace PlaceOnBar(HWND window, bool vertical, POINT screen) {
  BarPlace place;
  RECT bounds{};
  GetWindowRect(window, &bounds);
  GetScrollInfo(window, vertical ? SB_VERT : SB_HORZ, &place.info);
  // Measured from the window's outer edge. The value may be negative or exceed the length when the
  // stylus has left the bar during a drag.
  place.along = vertical ? screen.y - bounds.top : screen.x - bounds.left;
  // The length is shortened when the window also has the other bar, which takes up the corner.
  place.length = (vertical ? bounds.bottom - bounds.top : bounds.right - bounds.left) -
                 ((GetWindowLongW(window, GWL_STYLE) & (vertical ? WS_HSCROLL : WS_VSCROLL)) != 0 ? kScrollBarSize
                                                                                                  : 0);
  return place;
}

// The thumb the stylus holds on this thread: taken by a press on it; while the
// window keeps the capture, each move sends SB_THUMBTRACK with the position under
// the stylus and the release SB_THUMBPOSITION and SB_ENDSCROLL.
struct ThumbDrag {
  HWND window = nullptr;
  bool vertical = true;
  int grab = 0;      // from the thumb's start to the press, along the bar
  int position = 0;  // the last position sent
};
thread_local ThumbDrag t_thumb_drag;

void TakeThumb(HWND window, bool vertical, int grab, int position) {
  // Starting from the bar's present position, a first move that does not change it sends nothing.
  t_thumb_drag = ThumbDrag{window, vertical, grab, position};
  SetCapture(window);
}

// A move or release of the stylus holding a thumb: true when it was the thumb's.
bool FollowThumb(const MSG& message) {
  ThumbDrag& drag = t_thumb_drag;
  if (drag.window == nullptr || message.hwnd != drag.window) return false;
  if (message.message != WM_MOUSEMOVE && message.message != WM_LBUTTONUP) return false;
  const HWND window = drag.window;
  // If the window is gone or the capture was lost, the drag ends without further scroll messages.
  // False lets the message go its usual way to the window.
  if (!IsWindow(window) || GetCapture() != window) {
    drag = ThumbDrag{};
    return false;
  }
  POINT screen{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
  ClientToScreen(window, &screen);
  const BarPlace place = PlaceOnBar(window, drag.vertical, screen);
  // Taking off the grab distance keeps the same spot of the thumb under the stylus: held 5 from
  // its start and now at 37, the thumb starts at 32.
  const int position = PositionOfThumb(place.info, place.length, place.along - drag.grab);
  const UINT scroll = drag.vertical ? WM_VSCROLL : WM_HSCROLL;
  const auto code = [](UINT what, int at) {
    // The position travels in 16 bits, so it is pinned to the ends of that range. Uncut, 70000
    // would arrive as 4464.
    return MAKEWPARAM(what, static_cast<WORD>(std::clamp(at, 0, 0xFFFF)));
  };
  if (message.message == WM_MOUSEMOVE) {
    if (position != drag.position) {
      // Stored before sending, so that a handler which dispatches messages itself does not see the
      // same position as new.
      drag.position = position;
      SendMessageW(window, scroll, code(SB_THUMBTRACK, position), 0);
    }
    return true;
  }
  // The drag is cleared and the capture released before the messages go out, as their handlers may
  // dispatch messages or start another drag. The window's handle was copied above for this reason.
  drag = ThumbDrag{};
  ReleaseCapture();
  SendMessageW(window, scroll, code(SB_THUMBPOSITION, position), 0);
  // The handler of the first message may have destroyed the window.
  if (IsWindow(window)) SendMessageW(window, scroll, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
  return true;
}

// Lets DispatchMessageW tell whether BeginPaint ran during a handler by comparing the count before
// and after. A window that is gone counts as 0.
uint32_t PaintsBegun(HWND window) {
  auto data = FindWindowData(window);
  if (data == nullptr) return 0;
  std::lock_guard<std::mutex> lock(Windows().mutex);
  return data->paints_begun;
}

}  // namespace
}  // namespace platform::window

LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr) return 0;
  // For a timer with a procedure, lParam holds its address, put there by Retrieve. The procedure
  // is called in place of the window's, and this comes before the test for a null window because
  // thread timers have none.
  if (message->message == WM_TIMER && message->lParam != 0) {
    auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
    procedure(message->hwnd, WM_TIMER, message->wParam, static_cast<DWORD>(platform::window::NowMs()));
    return 0;
  }
  if (message->hwnd == nullptr) return 0;
  platform::window::SendSetCursor(*message);
  // Stands before the scroll bar test, so the release that ends a drag is not also taken for a
  // press or release on the bar.
  if (platform::window::FollowThumb(*message)) return 0;
  // A press on a scroll bar (beside the client area) is the bar's.
  if (message->message == WM_LBUTTONDOWN || message->message == WM_LBUTTONDBLCLK ||
      message->message == WM_LBUTTONUP) {
    RECT client{};
    RECT window{};
    const POINT at{GET_X_LPARAM(message->lParam), GET_Y_LPARAM(message->lParam)};
    // Only inside the window: a press beyond it reaches a window that holds the taps.
    const bool within = GetWindowRect(message->hwnd, &window) && at.x < window.right - window.left &&
                        at.y < window.bottom - window.top;
    // In a window 100 wide whose client area is 90 wide, a press at x = 95 is on the vertical bar
    // if the window has that style. The corner where both bars meet goes to the vertical one.
    if (within && GetClientRect(message->hwnd, &client) && (at.x >= client.right || at.y >= client.bottom)) {
      const LONG style = GetWindowLongW(message->hwnd, GWL_STYLE);
      const bool vertical = (style & WS_VSCROLL) != 0 && at.x >= client.right;
      const bool horizontal = (style & WS_HSCROLL) != 0 && at.y >= client.bottom && at.x < client.right;
      if (vertical || horizontal) {
        POINT screen = at;
        ClientToScreen(message->hwnd, &screen);
        // The window's procedure gets the press as a non-client message in screen coordinates and
        // may act on it; DefWindowProcW turns it into scrolling. A double click counts as another
        // press, so quick taps on an arrow each scroll.
        return platform::window::CallProcedure(
            message->hwnd, message->message == WM_LBUTTONUP ? WM_NCLBUTTONUP : WM_NCLBUTTONDOWN,
            vertical ? HTVSCROLL : HTHSCROLL, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
      }
    }
  }
  if (message->message != WM_PAINT) {
    return platform::window::CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
  }
  // A handler that paints without BeginPaint still validates its window; one that
  // called BeginPaint keeps a repaint asked for while it painted (from another
  // thread, or by the handler itself), which a later WM_PAINT draws.
  const uint32_t begun = platform::window::PaintsBegun(message->hwnd);
  LRESULT result = platform::window::CallProcedure(message->hwnd, message->message,
                                                   message->wParam, message->lParam);
  // An equal count means the handler did not call BeginPaint. Without validating here, Retrieve
  // would hand out WM_PAINT for this window over and over. The handler may also have destroyed the
  // window, hence the first test.
  if (IsWindow(message->hwnd) && platform::window::PaintsBegun(message->hwnd) == begun) ValidateRect(message->hwnd, nullptr);
  return result;
}

void PostQuitMessage(int exit_code) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->mutex);
  // Sets a flag in the calling thread's queue, so messages already posted are still retrieved
  // first. A second call before the quit is read replaces the exit code.
  queue->quit_posted = true;
  queue->quit_code = exit_code;
  queue->wake.notify_all();
}

DWORD GetMessagePos() {
  const MSG& last = CurrentQueue()->last_message;
  // Each coordinate is cut to 16 bits, so read them back as signed words to keep negative
  // positions.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(last.pt.x), static_cast<WORD>(last.pt.y)));
}

LONG GetMessageTime() { return static_cast<LONG>(CurrentQueue()->last_message.time); }

DWORD GetQueueStatus(UINT flags) {
  auto queue = CurrentQueue();
  DWORD status = 0;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    // Only looks: nothing is handled or removed, and the flags asked for select what is returned.
    if (!queue->posted.empty()) status |= QS_POSTMESSAGE;
    if (!queue->sent.empty()) status |= QS_SENDMESSAGE;
    uint64_t now = platform::window::NowMs();
    for (const auto& timer : queue->timers) {
      if (timer.due_ms <= now) status |= QS_TIMER;
    }
  }
  return status & flags;
}

// The timer joins the queue of the window's own thread, which need not be the caller's. Setting
// one that already exists for the same window and id changes its period, due time and procedure in
// place.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC procedure) {
  using namespace platform::window;
  std::shared_ptr<ThreadQueue> queue;
  if (window == nullptr) {
    queue = CurrentQueue();
  } else {
    auto data = FindWindowData(window);
    if (data == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    queue = data->queue.lock();
    if (queue == nullptr) return 0;
  }
  std::lock_guard<std::mutex> lock(queue->mutex);
  if (window == nullptr) {
    bool exists = std::any_of(queue->timers.begin(), queue->timers.end(), [&](const Timer& timer) {
      return timer.hwnd == nullptr && timer.id == id;
    });
    // A timer without a window keeps its id only if it names one that exists; otherwise the queue
    // hands out the next number, and the caller must use the returned id to stop it.
    if (id == 0 || !exists) id = queue->next_thread_timer_id++;
  }
  uint64_t due = NowMs() + elapse_ms;
  for (Timer& timer : queue->timers) {
    if (timer.hwnd == window && timer.id == id) {
      timer.period_ms = elapse_ms;
      timer.due_ms = due;
      timer.procedure = procedure;
      queue->wake.notify_all();
      return id != 0 ? id : 1;
    }
  }
  queue->timers.push_back(Timer{window, id, elapse_ms, due, procedure});
  // The sleeper's condition does not look at timers. The flag makes it go round again and work out
  // a new limit, or a short timer set from another thread would wait out the old one.
  queue->woken = true;
  queue->wake.notify_all();
  // 0 means failure, so a window timer with id 0 returns 1. It is stored under 0 all the same, and
  // both WM_TIMER and KillTimer use that 0.
  return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  using namespace platform::window;
  std::shared_ptr<ThreadQueue> queue;
  if (window == nullptr) {
    queue = CurrentQueue();
  } else {
    auto data = FindWindowData(window);
    if (data == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    queue = data->queue.lock();
    if (queue == nullptr) return FALSE;
  }
  // WM_TIMER is made at retrieval and not queued, so after this no new one appears for the timer.
  // One already retrieved can still be dispatched.
  std::lock_guard<std::mutex> lock(queue->mutex);
  auto& timers = queue->timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& timer) { return timer.hwnd == window && timer.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam,
                        LPARAM lparam) {
  if (procedure == nullptr) return 0;
  return procedure(window, message, wparam, lparam);
}

namespace platform::window {
namespace {
PaintHooks& Hooks() {
  // Built on first use, so it is ready even for callers that run during static initialisation.
  static PaintHooks hooks;
  return hooks;
}
}  // namespace
// Assigns without a lock, so the hooks have to be set before any thread paints.
void SetPaintHooks(const PaintHooks& hooks) { Hooks() = hooks; }
const PaintHooks& CurrentPaintHooks() { return Hooks(); }
}  // namespace platform::window

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  auto data = FindWindowData(window);
  if (data == nullptr) return nullptr;
  std::vector<std::shared_ptr<platform::window::ThreadQueue>> wake;
  {
    platform::window::Registry& registry = Windows();
    std::lock_guard<std::mutex> lock(registry.mutex);
    paint->fErase = data->erase ? TRUE : FALSE;
    const SIZE client = platform::window::ClientSizeLocked(*data);
    // The paint rectangle is the whole client area, not just the part that was invalidated.
    paint->rcPaint = RECT{0, 0, client.cx, client.cy};
    // The paint covers the whole area: the children it covers paint after it.
    if ((data->style & WS_CLIPCHILDREN) == 0) {
      platform::window::MarkLocked(registry, *data, nullptr, true, platform::window::ChildPaint::kAll, &wake);
    }
    // Cleared before any drawing, so a repaint asked for while the handler paints sets the flag
    // anew and is not lost.
    data->invalid = false;
    data->erase = false;
    ++data->paints_begun;
  }
  // The queues were collected under the registry's lock and are woken after it is released.
  platform::window::WakeAll(wake);
  const auto& hooks = platform::window::CurrentPaintHooks();
  if (hooks.begin_paint != nullptr) paint->hdc = hooks.begin_paint(window, paint);
  if (paint->hdc != nullptr && paint->fErase) {
    // A nonzero answer means the background has been erased, and fErase is cleared. If it stays
    // TRUE, the painter has to erase the background itself.
    if (SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) != 0) {
      paint->fErase = FALSE;
    }
  }
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  const auto& hooks = platform::window::CurrentPaintHooks();
  // Does not touch the window's invalid flag: BeginPaint has already cleared it, and clearing it
  // here would lose a repaint asked for in between.
  if (hooks.end_paint != nullptr && paint != nullptr) hooks.end_paint(window, paint);
  return TRUE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  using namespace platform::window;
  switch (message) {
    case WM_NCCREATE:
      // Zero would make the creation of the window fail.
      return TRUE;
    case WM_SETTEXT: {
      auto data = FindWindowData(window);
      if (data == nullptr) return FALSE;
      bool top_level;
      {
        std::lock_guard<std::mutex> lock(Windows().mutex);
        // The text is copied, so the caller's buffer may go afterwards; a null pointer sets an
        // empty title.
        data->title = lparam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lparam)) : std::u16string();
        top_level = (data->style & WS_CHILD) == 0;
        data->invalid = true;
      }
      if (top_level) PublishTopLevel(window);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto data = FindWindowData(window);
      auto* buffer = reinterpret_cast<LPWSTR>(lparam);
      if (data == nullptr || buffer == nullptr || wparam == 0) return 0;
      std::lock_guard<std::mutex> lock(Windows().mutex);
      // The size in wparam includes the terminating null. With the title "Hello" and a size of 4,
      // "Hel" and the null are written and 3 is returned. A size of 0 was turned away above, as
      // subtracting 1 from it would wrap.
      size_t count = std::min(data->title.size(), static_cast<size_t>(wparam - 1));
      std::copy_n(data->title.data(), count, buffer);
      buffer[count] = 0;
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
      auto data = FindWindowData(window);
      if (data == nullptr) return 0;
      std::lock_guard<std::mutex> lock(Windows().mutex);
      // Excludes the terminating null, so a buffer for WM_GETTEXT needs one more.
      return static_cast<LRESULT>(data->title.size());
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before comparing, so 0xF063 counts as 0xF060, SC_CLOSE.
      // The window is sent WM_CLOSE and not destroyed directly, which lets its procedure refuse.
      if ((wparam & 0xFFF0) == SC_CLOSE) SendMessageW(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Beginning and ending the paint, even with nothing drawn, clears the invalid flag;
      // otherwise WM_PAINT would keep coming.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_NCLBUTTONDOWN:
      if (wparam == HTVSCROLL || wparam == HTHSCROLL) {
        const bool vertical = wparam == HTVSCROLL;
        const BarPlace place =
            PlaceOnBar(window, vertical, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
        // Along the bar: the arrows at both ends, the thumb between them.
        const platform::window::ScrollThumb thumb = platform::window::ThumbOf(place.info, place.length);
        const int along = place.along;
        // Stands for a press on the thumb until one of the tests below finds another part. With a
        // thumb from 40 to 60, a press past the arrow at 38 pages up, while one at 45 leaves the
        // value alone and takes the thumb with a grab of 5.
        UINT code = SB_ENDSCROLL;
        // The horizontal bar uses the same codes, since SB_LINELEFT and SB_PAGELEFT have the
        // values of SB_LINEUP and SB_PAGEUP.
        if (along < kScrollBarSize) code = SB_LINEUP;
        else if (along >= place.length - kScrollBarSize) code = SB_LINEDOWN;
        else if (along < thumb.start) code = SB_PAGEUP;
        else if (along >= thumb.end) code = SB_PAGEDOWN;
        if (code == SB_ENDSCROLL) {
          // On the thumb: the stylus holds it until it is lifted.
          TakeThumb(window, vertical, along - thumb.start, place.info.nPos);
          return 0;
        }
        const UINT scroll = vertical ? WM_VSCROLL : WM_HSCROLL;
        // One press gives one step and ends the scroll at once; holding the stylus down does not
        // repeat it.
        SendMessageW(window, scroll, MAKEWPARAM(code, 0), 0);
        SendMessageW(window, scroll, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
      }
      return 0;
    case WM_SETFONT:
    case WM_GETFONT:
    case WM_SETICON:
    case WM_GETICON: {
      auto data = FindWindowData(window);
      if (data == nullptr) return 0;
      std::lock_guard<std::mutex> lock(Windows().mutex);
      if (message == WM_SETFONT) {
        data->font = reinterpret_cast<HFONT>(wparam);
        return 0;
      }
      if (message == WM_GETFONT) return reinterpret_cast<LRESULT>(data->font);
      int index = wparam == ICON_BIG ? 1 : 0;
      // Read before the new icon is stored, so WM_SETICON returns the handle it replaces. Only the
      // handle is kept or handed back here; the icon itself is not destroyed.
      HICON old = data->icons[index];
      if (message == WM_SETICON) data->icons[index] = reinterpret_cast<HICON>(lparam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_MOUSEACTIVATE:
      return 1;
    case WM_SETCURSOR: {
      // A parent that sets the cursor decides for its children.
      if ((GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0) {
        HWND parent = GetParent(window);
        // The parent's default handling asks its own parent in turn, so the outermost window is
        // the first to decide. A nonzero answer ends the search.
        if (parent != nullptr && SendMessageW(parent, WM_SETCURSOR, wparam, lparam) != 0) return TRUE;
      }
      // The class cursor applies in the client area only. FALSE tells the asking child that
      // nothing was set, and it then tries its own.
      HCURSOR own = LOWORD(lparam) == HTCLIENT ? ClassCursorOf(window) : nullptr;
      if (own == nullptr) return FALSE;
      SetCursor(own);
      return TRUE;
    }
    default:
      return 0;
  }
}
