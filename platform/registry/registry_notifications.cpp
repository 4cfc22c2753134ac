// Registry change notifications: the watch list and the watcher thread.
#include "platform/registry/registry_notifications.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_change_signal.h"

namespace platform {
namespace {

// Stored by SetRegistryMessagePoster and read from two places: RegistryNotifyWindow refuses a
// watch while it is null, and Deliver loads it on the watcher thread, hence atomic. A poster
// cleared later means window watches stay listed but post nothing.
std::atomic<RegistryMessagePoster> g_poster{nullptr};

// Snapshot of one value, compared as a whole to detect a change. A missing value keeps the
// defaults, so two missing states are equal, while an existing value with no bytes (present, empty
// data) differs from a missing one.
struct ValueState {
  bool present = false;
  DWORD type = 0;
  std::vector<BYTE> data;

  bool operator==(const ValueState& other) const {
    return present == other.present && type == other.type && data == other.data;
  }
};

// Bytes are assembled lowest first: 2C 01 00 00 gives 0x12C = 300. A missing value, another type
// or another size gives 0, which is also what a window message then carries.
DWORD DwordOf(const ValueState& state) {
  if (!state.present || state.type != REG_DWORD || state.data.size() != 4) return 0;
  return static_cast<DWORD>(state.data[0]) | (static_cast<DWORD>(state.data[1]) << 8) |
         (static_cast<DWORD>(state.data[2]) << 16) | (static_cast<DWORD>(state.data[3]) << 24);
}

// Comparison types without a case here, REG_CT_ANYCHANGE among them, land in the default and count
// as met. Text compares by UTF-16 unit, so case matters.
template <typename T>
bool Compare(REG_COMPARISONTYPE type, const T& value, const T& target) {
  switch (type) {
    case REG_CT_EQUAL:
      return value == target;
    case REG_CT_NOT_EQUAL:
      return value != target;
    case REG_CT_GREATER:
      return value > target;
    case REG_CT_GREATER_OR_EQUAL:
      return value >= target;
    case REG_CT_LESS:
      return value < target;
    case REG_CT_LESS_OR_EQUAL:
      return value <= target;
    default:
      return true;
  }
}

// Decodes little-endian UTF-16 up to the first zero unit, so the stored terminator never takes
// part in a comparison: 41 00 42 00 00 00 gives "AB". Writing the bound as i + 1 < size skips an
// odd last byte and avoids underflow on empty data.
std::u16string TextOf(const ValueState& state) {
  std::u16string text;
  for (size_t i = 0; i + 1 < state.data.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(state.data[i] | (state.data[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// One registration with a single target: callback, event or window. It is held by shared_ptr
// because Evaluate works on a copy of the list and may still hold a watch that Remove has just
// unlisted.
struct Watch {
  uint32_t id = 0;
  HKEY root = nullptr;     // predefined root, or the watch's own open key
  bool owns_root = false;  // root is a key handle the watch closes
  std::u16string subkey;   // below a predefined root; empty with an own key
  std::u16string value_name;
  bool has_condition = false;
  REG_COMPARISONTYPE comparison = REG_CT_ANYCHANGE;
  DWORD mask = 0;
  DWORD target_dw = 0;
  bool has_target_text = false;
  std::u16string target_text;
  REGISTRYNOTIFYCALLBACK callback = nullptr;
  HWND window = nullptr;
  UINT message = 0;
  HANDLE event = nullptr;  // the watch's own handle, closed with the watch
  DWORD user_data = 0;
  ValueState last;  // touched only by the watcher thread once the watch is listed

  // Whether the change from `last` to `now` is to be reported.
  bool ShouldReport(const ValueState& now) const {
    // Rewriting the same type and bytes is no change. Since only snapshots are compared, several
    // writes between two looks count as one, and a value changed and put back goes unreported.
    if (now == last) return false;
    if (!has_condition) return true;
    // A deleted value has nothing to compare with the target, so only REG_CT_ANYCHANGE reports the
    // deletion.
    if (!now.present) return comparison == REG_CT_ANYCHANGE;
    if (now.type == REG_DWORD && now.data.size() == 4) {
      // Only bits under the mask count as a change. With mask 0x0F, 0x13 to 0x23 differs by 0x30
      // and is dropped, while 0x12 to 0x13 differs by 0x01 and goes on to the comparison.
      DWORD bits = mask == 0 ? 0xFFFFFFFFu : mask;
      if (((DwordOf(last) ^ DwordOf(now)) & bits) == 0) return false;
      // AddWatch stores a numeric target only with a nonzero mask, so without one there is nothing
      // to compare and each changed number is reported.
      if (mask == 0) return true;
      // Tests the new value, not a crossing: with mask 0xFF, REG_CT_GREATER and target 5, both 3
      // to 7 and then 7 to 8 are reported.
      return Compare(comparison, DwordOf(now) & mask, target_dw);
    }
    if (now.type == REG_SZ || now.type == REG_EXPAND_SZ) {
      // A nonzero mask means the condition holds a number, not a text, so a text value is then
      // reported on each change.
      if (mask != 0 || !has_target_text || comparison == REG_CT_ANYCHANGE) return true;
      std::u16string text = TextOf(now);
      switch (comparison) {
        case REG_CT_CONTAINS:
          return text.find(target_text) != std::u16string::npos;
        case REG_CT_STARTS_WITH:
          return text.starts_with(target_text);
        case REG_CT_ENDS_WITH:
          return text.ends_with(target_text);
        default:
          return Compare(comparison, text, target_text);
      }
    }
    return true;
  }
};

ValueState ReadState(const Watch& watch) {
  ValueState state;
  HKEY key = nullptr;
  // A watch with its own key passes a null subkey, which opens that same key again. Below a
  // predefined root the path is resolved afresh on each read, so the key may be created, deleted
  // or recreated while it is watched.
  const WCHAR* subkey = watch.owns_root ? nullptr : watch.subkey.c_str();
  if (RegOpenKeyExW(watch.root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return state;
  const WCHAR* name = watch.value_name.c_str();
  // Size and data are fetched by separate calls, and another process may enlarge the value in
  // between. ERROR_MORE_DATA then starts over with a new size, for at most four attempts.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    // At least one byte, so that data() is not null: a null buffer would turn the second call into
    // another size query that succeeds without copying anything.
    std::vector<BYTE> data(size == 0 ? 1 : size);
    LONG status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    if (status == ERROR_SUCCESS) {
      // The value may have shrunk since the size query; size now holds the length really copied.
      data.resize(size);
      state.present = true;
      state.type = type;
      state.data = std::move(data);
      break;
    }
    if (status != ERROR_MORE_DATA) break;
  }
  RegCloseKey(key);
  return state;
}

// True on a watcher thread (so a callback that closes a watch does not wait for
// its own delivery to end).
thread_local bool t_on_watcher_thread = false;

// One run of the watcher thread with its descriptors; a new run starts when a
// watch is added after the previous run was stopped.
struct WatcherRun {
  int inotify_fd = -1;
  int wake_fd = -1;
  bool stop = false;  // guarded by Watcher::mutex_

  // Runs when the last shared_ptr goes. The thread's lambda holds one, so the descriptors stay
  // open until that thread has left Run, even after run_ was cleared or replaced.
  ~WatcherRun() {
    if (inotify_fd >= 0) close(inotify_fd);
    if (wake_fd >= 0) close(wake_fd);
  }

  // Adds to the eventfd counter, which makes poll return. Pokes sent before the thread reads the
  // counter merge into one wake-up.
  void Poke() const {
    uint64_t one = 1;
    ssize_t written = write(wake_fd, &one, sizeof(one));
    (void)written;
  }
};

// The watch list and the watcher thread. Lock order: mutex_ is never held while
// the registry's own lock is taken or a callback runs.
class Watcher {
 public:
  static Watcher& Instance() {
    static Watcher watcher;
    return watcher;
  }

  ~Watcher() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Emptied first, so a pass of Evaluate still under way finds its remaining watches unlisted
    // and starts no further delivery.
    watches_.clear();
    if (t_on_watcher_thread) {
      // The process ends from inside a callback: the thread cannot join itself.
      if (run_ != nullptr) run_->stop = true;
      // Destroying a std::thread that is still joinable would terminate the process.
      if (thread_.joinable()) thread_.detach();
      return;
    }
    StopLocked(lock);
  }

  // On failure nothing is listed and *handle is not written; the key and event handles in the
  // watch are left for AddWatch to close.
  HRESULT Add(std::unique_ptr<Watch> watch, HREGNOTIFY* handle) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!StartLocked(lock)) return E_FAIL;
    // Snapshot after the watcher listens, so no change after it goes unseen; the
    // poke below makes the watcher look once more in case one came in between.
    lock.unlock();
    // Read without mutex_, because reading takes the registry's own lock.
    watch->last = ReadState(*watch);
    lock.lock();
    if (!StartLocked(lock)) return E_FAIL;  // stopped meanwhile by a last close
    // Ids start at 1, so a valid handle is never null. The handle is written before the watch is
    // listed and under mutex_, so a first callback cannot run before the caller's variable is set.
    watch->id = next_id_++;
    *handle = reinterpret_cast<HREGNOTIFY>(static_cast<uintptr_t>(watch->id));
    watches_.push_back(std::shared_ptr<Watch>(std::move(watch)));
    run_->Poke();
    return S_OK;
  }

  // Unlists the watch first, then waits for a delivery already running. Outside the watcher
  // thread, the callback is therefore finished when this returns, and the caller may free what
  // dwUserData refers to.
  HRESULT Remove(HREGNOTIFY handle) {
    uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = std::find_if(watches_.begin(), watches_.end(),
                           [id](const std::shared_ptr<Watch>& w) { return w->id == id; });
    // A handle that was already closed is no longer found and gives E_INVALIDARG.
    if (id == 0 || it == watches_.end()) return E_INVALIDARG;
    std::shared_ptr<Watch> watch = *it;
    watches_.erase(it);
    if (!t_on_watcher_thread) {
      // The wait releases mutex_, yet no new delivery for this id can start: Evaluate checks the
      // list under the same mutex before it marks a delivery.
      changed_.wait(lock, [&] { return dispatching_.count(id) == 0; });
      // Checked after the wait, as another thread may have added a watch meanwhile. When the last
      // watch is closed from a callback the thread keeps running, and the next Add uses it again.
      if (watches_.empty()) StopLocked(lock);
    }
    // Released before RegCloseKey, which must not run under mutex_.
    lock.unlock();
    if (watch->owns_root) RegCloseKey(watch->root);
    if (watch->event != nullptr) CloseHandle(watch->event);
    return S_OK;
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return watches_.size();
  }

 private:
  Watcher() = default;

  // Starts a run unless one is going. REQUIRES: mutex_ held.
  bool StartLocked(std::unique_lock<std::mutex>& lock) {
    // StopLocked moves thread_ away, so joinable() doubles as the "a run is going" flag.
    if (thread_.joinable()) return true;
    (void)lock;
    auto run = std::make_shared<WatcherRun>();
    std::string path = RegistryChangeSignalPath();
    // inotify_add_watch fails on a path that does not exist, so the signal file is created here if
    // no change has been published yet.
    int signal = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (signal >= 0) close(signal);
    // Non-blocking, because Run reads until the queue is empty and would otherwise hang in the
    // last read.
    run->inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    run->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (run->inotify_fd < 0 || run->wake_fd < 0 ||
        inotify_add_watch(run->inotify_fd, path.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
      // The local run is the only owner here, so returning closes whichever descriptors were
      // opened.
      return false;
    }
    run_ = run;
    thread_ = std::thread([this, run] { Run(*run); });
    return true;
  }

  // Stops and joins the running thread, if any. REQUIRES: mutex_ held; not on a
  // watcher thread.
  void StopLocked(std::unique_lock<std::mutex>& lock) {
    if (!thread_.joinable()) return;
    // Both members are moved out before the mutex is released. An Add that gets in during the join
    // then sees no thread and starts a new run with its own descriptors and stop flag.
    std::shared_ptr<WatcherRun> run = std::move(run_);
    // Set before the poke, so the woken thread finds it.
    run->stop = true;
    run->Poke();
    std::thread thread = std::move(thread_);
    // The thread takes mutex_ in Run and Evaluate; joining with the mutex held would deadlock.
    lock.unlock();
    thread.join();
    lock.lock();
  }

  void Run(const WatcherRun& run) {
    t_on_watcher_thread = true;
    pthread_setname_np(pthread_self(), "registry-notify");
    for (;;) {
      pollfd fds[2] = {{run.inotify_fd, POLLIN, 0}, {run.wake_fd, POLLIN, 0}};
      // Waits without a timeout. An interrupted poll is treated as a wake-up and costs one extra
      // look at the values.
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      alignas(inotify_event) char events[4096];
      // The events' content does not matter; a burst of them leads to one evaluation. Draining
      // must come before Evaluate: a change signalled during the evaluation then leaves a new
      // event, and the next poll returns at once.
      while (read(run.inotify_fd, events, sizeof(events)) > 0) {
      }
      uint64_t pokes = 0;
      // Reading resets the eventfd counter; otherwise poll would keep returning immediately.
      ssize_t got = read(run.wake_fd, &pokes, sizeof(pokes));
      (void)got;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (run.stop) break;
      }
      Evaluate(run);
    }
  }

  // Reads every watched value and reports what changed.
  void Evaluate(const WatcherRun& run) {
    std::vector<std::shared_ptr<Watch>> watches;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Works on a copy so that registry reads and callbacks run without mutex_. A watch added
      // during this pass is seen in the next one, which its Add has already poked for.
      watches = watches_;
    }
    for (const std::shared_ptr<Watch>& watch : watches) {
      ValueState now = ReadState(*watch);
      bool report = watch->ShouldReport(now);
      // Updated even when the change is not reported, so the next comparison starts from the
      // latest state seen rather than the latest one delivered.
      watch->last = now;
      if (!report) continue;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looked up again because a callback earlier in this pass, or another thread, may have
        // closed the watch. Check and mark share one lock, so Remove either prevents the delivery
        // or waits for it.
        bool listed = std::any_of(watches_.begin(), watches_.end(),
                                  [&](const std::shared_ptr<Watch>& w) { return w == watch; });
        if (!listed || run.stop) continue;
        dispatching_.insert(watch->id);
      }
      Deliver(*watch, now);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Erases a single entry by iterator; erasing by id would also drop the mark of an
        // overlapping run's delivery.
        dispatching_.erase(dispatching_.find(watch->id));
      }
      // Wakes all waiters, since several Remove calls may be waiting for different ids.
      changed_.notify_all();
    }
  }

  static void Deliver(const Watch& watch, ValueState& now) {
    HREGNOTIFY handle = reinterpret_cast<HREGNOTIFY>(static_cast<uintptr_t>(watch.id));
    if (watch.callback != nullptr) {
      // Points into the caller's local snapshot, so the callback may use the data only until it
      // returns. A deleted value and an empty one both arrive as null with size 0.
      BYTE* data = now.present && !now.data.empty() ? now.data.data() : nullptr;
      watch.callback(handle, watch.user_data, data,
                     now.present ? static_cast<UINT>(now.data.size()) : 0);
      return;
    }
    if (watch.event != nullptr) {
      SetEvent(watch.event);
      return;
    }
    // Loaded once, so the null check and the call use the same pointer even if the poster is
    // replaced meanwhile.
    RegistryMessagePoster poster = g_poster.load();
    if (poster != nullptr) {
      poster(watch.window, watch.message, static_cast<WPARAM>(watch.user_data),
             static_cast<LPARAM>(DwordOf(now)));
    }
  }

  // Guards the members below and each run's stop flag.
  std::mutex mutex_;
  // Signalled after each delivery; Remove waits on it together with dispatching_.
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Watch>> watches_;
  uint32_t next_id_ = 1;  // never reused while the process lives
  // Watches whose delivery is running. Runs can overlap for a moment (a new one
  // starts while the last one finishes a callback), so this counts per watch.
  std::multiset<uint32_t> dispatching_;
  std::shared_ptr<WatcherRun> run_;  // the current run, null when stopped
  std::thread thread_;
};

// Null becomes an empty string, which the registry calls treat the same way: the key itself or its
// default value.
std::u16string Text(LPCWSTR text) {
  std::u16string result;
  if (text != nullptr) {
    for (size_t i = 0; text[i] != 0; ++i) result.push_back(text[i]);
  }
  return result;
}

bool IsPredefinedRoot(HKEY key) {
  uintptr_t value = reinterpret_cast<uintptr_t>(key);
  return value >= 0x80000000u && value <= 0x80000003u;
}

// Takes over the watch with its event handle, and closes the handles it holds if the registration
// fails.
HRESULT AddWatch(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                 NOTIFICATIONCONDITION* pCondition, std::unique_ptr<Watch> watch,
                 HREGNOTIFY* phNotify) {
  if (phNotify == nullptr) return E_INVALIDARG;
  if (IsPredefinedRoot(hKey)) {
    watch->root = hKey;
    // Only the path is kept, so the key need not exist yet.
    watch->subkey = Text(pszSubKey);
  } else {
    HKEY own = nullptr;
    // Any other key gets a handle of the watch's own, so the caller may close hKey afterwards.
    // Here the key must already exist, or the open's error is returned as an HRESULT.
    LONG status = RegOpenKeyExW(hKey, pszSubKey, 0, KEY_READ, &own);
    if (status != ERROR_SUCCESS) {
      if (watch->event != nullptr) CloseHandle(watch->event);
      return HRESULT_FROM_WIN32(status);
    }
    watch->root = own;
    watch->owns_root = true;
  }
  watch->value_name = Text(pszValueName);
  if (pCondition != nullptr) {
    watch->has_condition = true;
    watch->comparison = pCondition->ctComparisonType;
    watch->mask = pCondition->dwMask;
    // dwMask decides which member of TargetValue is read: the number when it is nonzero, otherwise
    // the text pointer. The text is copied, so the caller's condition need not outlive the call.
    if (pCondition->dwMask != 0) {
      watch->target_dw = pCondition->TargetValue.dw;
    } else if (pCondition->TargetValue.psz != nullptr) {
      watch->has_target_text = true;
      watch->target_text = Text(pCondition->TargetValue.psz);
    }
  }
  // Noted before the move, because the watch is gone after Add even when it fails.
  HKEY own_root = watch->owns_root ? watch->root : nullptr;
  HANDLE own_event = watch->event;
  HRESULT result = Watcher::Instance().Add(std::move(watch), phNotify);
  if (FAILED(result)) {
    if (own_root != nullptr) RegCloseKey(own_root);
    if (own_event != nullptr) CloseHandle(own_event);
  }
  return result;
}

}  // namespace

HRESULT RegistryNotifyEvent(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HANDLE event,
                            NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify) {
  // Checked before duplicating, so this early return leaves no handle behind.
  if (phNotify == nullptr) return E_INVALIDARG;
  HANDLE own = nullptr;
  // The watch signals its own duplicate, so the caller may close the original event at any time.
  if (event == nullptr || !DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &own, 0,
                                           FALSE, DUPLICATE_SAME_ACCESS)) {
    return E_INVALIDARG;
  }
  auto watch = std::make_unique<Watch>();
  watch->event = own;
  return AddWatch(hKey, pszSubKey, pszValueName, pCondition, std::move(watch), phNotify);
}

void SetRegistryMessagePoster(RegistryMessagePoster poster) { g_poster.store(poster); }

size_t OpenRegistryNotificationCount() { return Watcher::Instance().Count(); }

}  // namespace platform

// The callback runs on the watcher thread, which delivers one watch after another, so a slow
// callback delays the others. It may close its own watch from inside.
HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                               REGISTRYNOTIFYCALLBACK pfnRegistryNotifyCallback, DWORD dwUserData,
                               NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify) {
  if (pfnRegistryNotifyCallback == nullptr) return E_INVALIDARG;
  auto watch = std::make_unique<platform::Watch>();
  watch->callback = pfnRegistryNotifyCallback;
  watch->user_data = dwUserData;
  return platform::AddWatch(hKey, pszSubKey, pszValueName, pCondition, std::move(watch), phNotify);
}

HRESULT RegistryNotifyWindow(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HWND hWnd,
                             UINT msg, DWORD dwUserData, NOTIFICATIONCONDITION* pCondition,
                             HREGNOTIFY* phNotify) {
  if (hWnd == nullptr) return E_INVALIDARG;
  // Without a poster a window watch could never deliver, so it is refused at once.
  if (platform::g_poster.load() == nullptr) return E_FAIL;
  auto watch = std::make_unique<platform::Watch>();
  watch->window = hWnd;
  watch->message = msg;
  watch->user_data = dwUserData;
  return platform::AddWatch(hKey, pszSubKey, pszValueName, pCondition, std::move(watch), phNotify);
}

// Outside a callback this can block until the watch's running callback returns, so the caller must
// not hold a lock which that callback needs.
HRESULT RegistryCloseNotification(HREGNOTIFY hNotify) {
  return platform::Watcher::Instance().Remove(hNotify);
}
