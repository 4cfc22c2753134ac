// Events, mutexes (named ones shared between processes), critical sections, the
// framework's CCriticalSection and CSingleLock, and interlocked operations.
#pragma once

#include <pthread.h>

#include <memory>

#include "platform/base/errors.h"
#include "platform/base/threads.h"
#include "platform/base/types.h"
#include "platform/base/waitable.h"

// --- Events -------------------------------------------------------------------------

constexpr DWORD EVENT_PULSE = 1;
constexpr DWORD EVENT_RESET = 2;
constexpr DWORD EVENT_SET = 3;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

namespace platform {

// An event, also usable without a handle by other areas of the layer (the window
// system's message queue keeps one to wake MsgWaitForMultipleObjects). Thread-safe.
class EventObject : public Waitable {
 public:
  EventObject(bool manual_reset, bool initial_state)
      : manual_reset_(manual_reset), signaled_(initial_state) {}

  void Set();
  void Reset();
  // Releases the threads waiting now (all for a manual-reset event, one for an
  // auto-reset event), then leaves the event not signaled.
  void Pulse();
  bool IsSet() const;

  bool IsSignaledLocked(DWORD thread_id) const override;
  void AcquireLocked(DWORD thread_id) override;

 private:
  const bool manual_reset_;
  bool signaled_;  // guarded by WaitLock()
};

}  // namespace platform

// Creates an event; with a name, an event of that name already open in this process
// is returned through a new handle and the last error is ERROR_ALREADY_EXISTS (its
// reset kind and state stay as they are); a new object sets ERROR_SUCCESS. Named
// events are shared within the process. NULL on failure (ERROR_INVALID_HANDLE when
// the name belongs to a mutex, ERROR_FILENAME_EXCED_RANGE for a name longer than
// MAX_PATH).
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                   LPCWSTR name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name);

// A new handle to the named event of this process; NULL with ERROR_FILE_NOT_FOUND
// when none is open.
HANDLE OpenEvent(DWORD desired_access, BOOL inherit, LPCWSTR name);
HANDLE OpenEventW(DWORD desired_access, BOOL inherit, LPCWSTR name);

// FALSE with ERROR_INVALID_HANDLE when the handle is not an event's.
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);
// EVENT_SET, EVENT_RESET or EVENT_PULSE; FALSE with ERROR_INVALID_PARAMETER otherwise.
BOOL EventModify(HANDLE event, DWORD function);

// --- Mutexes ------------------------------------------------------------------------

// Creates a mutex, owned by the calling thread when initial_owner is set. Ownership
// is recursive and belongs to a thread of this process; WaitFor... acquires it,
// ReleaseMutex gives it back (ERROR_NOT_OWNER from a thread that does not own it).
//
// A named mutex exists across processes for as long as any process holds a handle
// to it: the creating call of the first process sets ERROR_SUCCESS, and CreateMutex
// in any process while it exists returns a handle with ERROR_ALREADY_EXISTS (and
// ignores initial_owner). The name lives as a lock file in the device root's run
// folder, held with a shared flock by every process that has the mutex open, so the
// name disappears when its last holder closes it or dies. Ownership itself is not
// shared between processes (no caller waits across processes).
// NULL on failure: ERROR_INVALID_HANDLE when the name belongs to an event,
// ERROR_FILENAME_EXCED_RANGE for a name longer than MAX_PATH, ERROR_ACCESS_DENIED or
// ERROR_PATH_NOT_FOUND when the run folder cannot hold the lock file.
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// --- Critical sections --------------------------------------------------------------

// A recursive lock of one process. InitializeCriticalSection before use,
// DeleteCriticalSection after; the owner thread may enter it again.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
// TRUE when the calling thread now holds the section (also when it held it before).
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// The framework's synchronisation classes.
class CSyncObject {
 public:
  virtual ~CSyncObject() = default;
  virtual BOOL Lock(DWORD timeout_ms = INFINITE) = 0;
  virtual BOOL Unlock() = 0;
};

// A critical section as an object; recursive. Lock with a time-out gives up after
// timeout_ms (0 only tries) and returns FALSE.
class CCriticalSection : public CSyncObject {
 public:
  CCriticalSection();
  ~CCriticalSection() override;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  BOOL Lock();
  BOOL Lock(DWORD timeout_ms) override;
  BOOL Unlock() override;
  operator CRITICAL_SECTION*() { return &m_sect; }

  CRITICAL_SECTION m_sect;
};

// Holds a CSyncObject for a scope: unlocks in its destructor when still locked.
// Used by one thread.
class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initial_lock = FALSE);
  ~CSingleLock();
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  BOOL Lock(DWORD timeout_ms = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return locked_; }

 private:
  CSyncObject* object_;
  BOOL locked_ = FALSE;
};

// --- Interlocked operations (sequentially consistent) --------------------------------

// Return the new value.
LONG InterlockedIncrement(LONG volatile* addend);
LONG InterlockedDecrement(LONG volatile* addend);
// Return the previous value.
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value);
LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange,
                                        PVOID comparand);
