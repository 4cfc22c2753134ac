// Threads on POSIX threads: each runs detached and keeps its own object alive until
// it has stored its exit code and signaled its waiters.
#include "platform/base/threads.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>

#include "platform/base/errors.h"

namespace {

class ThreadObject : public platform::Waitable {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE routine, LPVOID parameter)
      : routine_(routine), parameter_(parameter) {}

  bool IsSignaledLocked(DWORD /*thread_id*/) const override { return finished_; }

  void Finish(DWORD exit_code) {
    std::lock_guard<std::mutex> guard(platform::WaitLock());
    if (finished_) return;
    exit_code_ = exit_code;
    finished_ = true;
    SignalChangedLocked();
  }

  DWORD ExitCode() const {
    std::lock_guard<std::mutex> guard(platform::WaitLock());
    return finished_ ? exit_code_ : STILL_ACTIVE;
  }

  void SetId(DWORD id) {
    std::lock_guard<std::mutex> guard(platform::WaitLock());
    id_ = id;
  }
  DWORD Id() const {
    std::lock_guard<std::mutex> guard(platform::WaitLock());
    return id_;
  }

  LPTHREAD_START_ROUTINE routine() const { return routine_; }
  LPVOID parameter() const { return parameter_; }

  // Set by ExitThread just before it unwinds the thread.
  DWORD pending_exit_code = 0;

 private:
  LPTHREAD_START_ROUTINE routine_;
  LPVOID parameter_;
  DWORD id_ = 0;           // guarded by WaitLock()
  bool finished_ = false;  // guarded by WaitLock()
  DWORD exit_code_ = 0;    // guarded by WaitLock()
};

thread_local ThreadObject* t_current = nullptr;

// Stores the exit code when the thread leaves its routine, also when ExitThread
// unwinds it.
class FinishOnExit {
 public:
  explicit FinishOnExit(std::shared_ptr<ThreadObject> thread) : thread_(std::move(thread)) {}
  ~FinishOnExit() { thread_->Finish(thread_->pending_exit_code); }
  FinishOnExit(const FinishOnExit&) = delete;
  FinishOnExit& operator=(const FinishOnExit&) = delete;

 private:
  std::shared_ptr<ThreadObject> thread_;
};

struct StartBlock {
  std::shared_ptr<ThreadObject> thread;
};

void* ThreadMain(void* argument) {
  std::shared_ptr<ThreadObject> thread;
  {
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(argument));
    thread = std::move(start->thread);
  }
  thread->SetId(GetCurrentThreadId());
  t_current = thread.get();
  FinishOnExit finish(thread);
  thread->pending_exit_code = thread->routine()(thread->parameter());
  return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES /*attributes*/, DWORD stack_size,
                    LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD creation_flags,
                    LPDWORD thread_id) {
  if (routine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if ((creation_flags & CREATE_SUSPENDED) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto thread = std::make_shared<ThreadObject>(routine, parameter);
  HANDLE handle = platform::AddHandle(thread);
  if (handle == nullptr) return nullptr;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stack_size >= static_cast<DWORD>(PTHREAD_STACK_MIN)) {
    pthread_attr_setstacksize(&attributes, stack_size);
  }
  auto start = std::make_unique<StartBlock>();
  start->thread = thread;
  pthread_t host_thread;
  int error = pthread_create(&host_thread, &attributes, ThreadMain, start.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    platform::RemoveHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  start.release();  // ThreadMain owns it now.
  if (thread_id != nullptr) {
    // The id is the host id the thread reads itself first thing; wait until it
    // has read it. A thread seen finished has read it too, so the id is read
    // again after the wait (it may have finished between the two reads).
    while (thread->Id() == 0 && thread->ExitCode() == STILL_ACTIVE) sched_yield();
    *thread_id = thread->Id();
  }
  return handle;
}

void ExitThread(DWORD exit_code) {
  if (t_current != nullptr) t_current->pending_exit_code = exit_code;
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code) {
  std::shared_ptr<ThreadObject> object = platform::LookupHandleAs<ThreadObject>(thread);
  if (object == nullptr) return FALSE;
  if (exit_code != nullptr) *exit_code = object->ExitCode();
  return TRUE;
}

namespace {

// Counts forks: a forked child's one thread keeps its parent thread's cached id,
// so the cache is read again after one.
std::atomic<unsigned> g_fork_generation{0};
[[maybe_unused]] const int g_fork_hook = pthread_atfork(nullptr, nullptr, [] { g_fork_generation.fetch_add(1); });

}  // namespace

DWORD GetCurrentThreadId() {
  // The kernel's id, read once per thread (and again after a fork).
  thread_local DWORD id = 0;
  thread_local unsigned generation = ~0u;
  const unsigned now = g_fork_generation.load(std::memory_order_relaxed);
  if (generation != now) {
    id = static_cast<DWORD>(syscall(SYS_gettid));
    generation = now;
  }
  return id;
}

DWORD GetThreadId(HANDLE thread) {
  std::shared_ptr<ThreadObject> object = platform::LookupHandleAs<ThreadObject>(thread);
  return object != nullptr ? object->Id() : 0;
}
