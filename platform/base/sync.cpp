// Events, mutexes, critical sections and interlocked operations.
#include "platform/base/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "platform/base/device_root.h"
#include "platform/base/errors.h"

namespace platform {

// --- EventObject --------------------------------------------------------------------

void EventObject::Set() {
  // The flag and its notice change under one hold of WaitLock(), so no other holder of the lock
  // finds the event set before the notice has gone out.
  std::lock_guard<std::mutex> guard(WaitLock());
  signaled_ = true;
  SignalChangedLocked();
}

void EventObject::Reset() {
  // Clearing the flag cannot let a wait succeed, so no change is signalled here.
  std::lock_guard<std::mutex> guard(WaitLock());
  signaled_ = false;
}

void EventObject::Pulse() {
  std::lock_guard<std::mutex> guard(WaitLock());
  signaled_ = true;
  SignalChangedLocked();
  // The flag drops again before the lock is released, so IsSet never reports a pulse. Only work
  // done inside SignalChangedLocked can find the event signaled.
  signaled_ = false;
}

bool EventObject::IsSet() const {
  std::lock_guard<std::mutex> guard(WaitLock());
  return signaled_;
}

// The caller must already hold WaitLock(). It is a std::mutex, which one thread may not lock
// twice, so nothing is locked here.
bool EventObject::IsSignaledLocked(DWORD /*thread_id*/) const { return signaled_; }

void EventObject::AcquireLocked(DWORD /*thread_id*/) {
  // Taking an auto-reset event uses up its signal, while a manual-reset event stays signaled until
  // Reset or the end of a Pulse.
  if (!manual_reset_) signaled_ = false;
}

namespace {

// --- Mutexes ------------------------------------------------------------------------

class MutexObject : public Waitable {
 public:
  // lock_fd: the flock'ed lock file of a named mutex, or -1; owned from here on.
  explicit MutexObject(int lock_fd) : lock_fd_(lock_fd) {}
  ~MutexObject() override {
    if (lock_fd_ >= 0) close(lock_fd_);  // Drops the shared flock with it.
  }

  bool IsSignaledLocked(DWORD thread_id) const override {
    // An owner_ of 0 means free. The owner itself also passes, which is what makes the mutex
    // recursive.
    return owner_ == 0 || owner_ == thread_id;
  }
  // Overwrites the owner unchecked, so call it only under WaitLock() and after IsSignaledLocked
  // has returned true for the same thread. Each call adds one level that needs its own Release.
  void AcquireLocked(DWORD thread_id) override {
    owner_ = thread_id;
    ++count_;
  }

  // Skips the ownership test. The create functions use it on a mutex that has no handle yet, so no
  // other thread can own it.
  void AcquireNow(DWORD thread_id) {
    std::lock_guard<std::mutex> guard(WaitLock());
    AcquireLocked(thread_id);
  }

  bool Release(DWORD thread_id) {
    std::lock_guard<std::mutex> guard(WaitLock());
    if (owner_ != thread_id || count_ == 0) return false;
    // Only the last level frees the mutex. If thread 7 acquired it twice, the first Release leaves
    // count_ at 1 and the owner at 7; the second clears the owner and announces the change.
    if (--count_ == 0) {
      owner_ = 0;
      SignalChangedLocked();
    }
    return true;
  }

 private:
  // Keeping this descriptor open is what keeps the name taken for other processes. It is -1 for an
  // unnamed mutex.
  int lock_fd_;
  DWORD owner_ = 0;  // guarded by WaitLock()
  DWORD count_ = 0;  // guarded by WaitLock()
};

// Names of events and mutexes open in this process. Entries die with their object.
struct NameTable {
  std::mutex lock;
  // Events and mutexes share one map, so a name belongs to one kind at a time. The weak pointers
  // leave lifetime to other owners; a dead entry stays until FindNamed next looks up its name.
  std::map<std::u16string, std::weak_ptr<KernelObject>> objects;
};

NameTable& Names() {
  // Never deleted, so calls made while static objects are destroyed at process exit still find the
  // table.
  static NameTable* names = new NameTable;
  return *names;
}

// Checks a name and copies it; false with the last error set when it is too long.
bool ReadName(LPCWSTR name, std::u16string& out) {
  size_t length = 0;
  while (name[length] != 0) {
    // A name of exactly MAX_PATH units passes. The scan stops at the first unit beyond that, so a
    // text without a terminator is not followed further.
    if (++length > MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
  }
  out.assign(name, length);
  return true;
}

// The lock file of a named mutex: printable ASCII letters and digits stay, every other
// code unit is written as "_XXXX"; long names are shortened by a hash.
std::string LockFilePath(const std::u16string& name) {
  std::string encoded;
  for (char16_t unit : name) {
    // "App 1" becomes "App_00201". The underscore itself is escaped, as "_005F", so two different
    // names cannot encode alike, and a slash becomes "_002F", which keeps the file inside the run
    // folder.
    if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
        (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'.') {
      encoded.push_back(static_cast<char>(unit));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "_%04X", static_cast<unsigned>(unit));
      encoded += hex;
    }
  }
  // 32 escaped units make 160 characters and stay; 33 make 165 and are cut to 120 plus "~" and 16
  // hex digits, 137 in all. An unshortened name never contains "~", so the two forms cannot
  // collide.
  if (encoded.size() > 160) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the code units
    // The hash covers the whole name, so long names that share their first 120 encoded characters
    // still get different files unless their hashes match.
    for (char16_t unit : name) {
      hash = (hash ^ static_cast<uint64_t>(unit)) * 1099511628211ull;
    }
    char hex[24];
    std::snprintf(hex, sizeof(hex), "~%016llx", static_cast<unsigned long long>(hash));
    encoded = encoded.substr(0, 120) + hex;
  }
  return DeviceRoot() + "/run/mutex-" + encoded + ".lock";
}

// Errors without a case of their own, such as a full disk or a read-only file system, are reported
// as ERROR_ACCESS_DENIED.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Opens and share-locks the lock file of a named mutex. Sets created when no other
// process holds it. -1 with the last error set on failure.
int OpenNameLock(const std::u16string& name, bool& created) {
  std::string path = LockFilePath(name);
  // The file stays on disk after use; its lock, not its existence, says whether the name is taken.
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the lock
  // after this process closes it.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return -1;
  }
  int result;
  do {
    // A probe that does not wait: the exclusive lock is granted only when nobody holds the file.
    // An interrupted call is repeated, or it would be taken for a name in use.
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  created = result == 0;
  // Other holders keep only shared locks; an exclusive one is a creator's moment
  // between its probe and this conversion, so the blocking wait is short.
  do {
    // Creator and later openers both end up here with a shared lock, which many processes can hold
    // together and which makes the next exclusive probe fail.
    result = flock(fd, LOCK_SH);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // errno is read before close, which may overwrite it.
    SetLastError(ErrorFromErrno(errno));
    close(fd);
    return -1;
  }
  return fd;
}

// Call with names.lock held, since a dead entry is erased. A null result has two meanings: with
// found_other false the name is free, with found_other true it belongs to an object of another
// type.
template <typename T>
std::shared_ptr<T> FindNamed(NameTable& names, const std::u16string& name, bool& found_other) {
  found_other = false;
  auto found = names.objects.find(name);
  if (found == names.objects.end()) return nullptr;
  // The strong reference keeps the object alive from here on, even if its last handle is closed
  // meanwhile.
  std::shared_ptr<KernelObject> object = found->second.lock();
  if (object == nullptr) {
    names.objects.erase(found);
    return nullptr;
  }
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
  found_other = typed == nullptr;
  return typed;
}

std::shared_ptr<EventObject> LookupEvent(HANDLE handle) {
  return LookupHandleAs<EventObject>(handle);
}

}  // namespace
}  // namespace platform

using platform::EventObject;
using platform::MutexObject;

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL manual_reset, BOOL initial_state,
                   LPCWSTR name) {
  if (name == nullptr) {
    return platform::AddHandle(
        std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE));
  }
  std::u16string key;
  if (!platform::ReadName(name, key)) return nullptr;
  platform::NameTable& names = platform::Names();
  // Held from the lookup to the insertion, so when two threads create the same name, one makes the
  // event and the other finds it.
  std::lock_guard<std::mutex> guard(names.lock);
  bool found_other = false;
  std::shared_ptr<EventObject> event = platform::FindNamed<EventObject>(names, key, found_other);
  if (found_other) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (event != nullptr) {
    HANDLE handle = platform::AddHandle(event);
    // Set after AddHandle, and only on success, so a failure keeps whatever error AddHandle left.
    if (handle != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  event = std::make_shared<EventObject>(manual_reset != FALSE, initial_state != FALSE);
  HANDLE handle = platform::AddHandle(event);
  // The name is entered only once a handle exists. On this return the new event is destroyed and
  // the table has no entry for it.
  if (handle == nullptr) return nullptr;
  names.objects[key] = event;
  // Replaces any older error, since callers tell a new event from an existing one by the last
  // error alone.
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name) {
  return CreateEvent(attributes, manual_reset, initial_state, name);
}

HANDLE OpenEvent(DWORD /*desired_access*/, BOOL /*inherit*/, LPCWSTR name) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::u16string key;
  if (!platform::ReadName(name, key)) return nullptr;
  platform::NameTable& names = platform::Names();
  std::lock_guard<std::mutex> guard(names.lock);
  bool found_other = false;
  std::shared_ptr<EventObject> event = platform::FindNamed<EventObject>(names, key, found_other);
  if (found_other) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (event == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return platform::AddHandle(event);
}

HANDLE OpenEventW(DWORD desired_access, BOOL inherit, LPCWSTR name) {
  return OpenEvent(desired_access, inherit, name);
}

BOOL SetEvent(HANDLE event) { return EventModify(event, EVENT_SET); }
BOOL ResetEvent(HANDLE event) { return EventModify(event, EVENT_RESET); }
BOOL PulseEvent(HANDLE event) { return EventModify(event, EVENT_PULSE); }

BOOL EventModify(HANDLE event, DWORD function) {
  // Checked before the handle, so a wrong function code is reported even when the handle is bad
  // too. It also means the final else below can only be EVENT_PULSE.
  if (function != EVENT_SET && function != EVENT_RESET && function != EVENT_PULSE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The shared pointer keeps the event alive through the call if another thread closes the handle.
  std::shared_ptr<EventObject> object = platform::LookupEvent(event);
  if (object == nullptr) return FALSE;
  if (function == EVENT_SET) {
    object->Set();
  } else if (function == EVENT_RESET) {
    object->Reset();
  } else {
    object->Pulse();
  }
  return TRUE;
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL initial_owner, LPCWSTR name) {
  if (name == nullptr) {
    auto mutex = std::make_shared<MutexObject>(-1);
    // Ownership is taken before the handle exists, so no other thread can get in first.
    if (initial_owner != FALSE) mutex->AcquireNow(GetCurrentThreadId());
    return platform::AddHandle(mutex);
  }
  std::u16string key;
  if (!platform::ReadName(name, key)) return nullptr;
  platform::NameTable& names = platform::Names();
  std::lock_guard<std::mutex> guard(names.lock);
  bool found_other = false;
  std::shared_ptr<MutexObject> mutex = platform::FindNamed<MutexObject>(names, key, found_other);
  if (found_other) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (mutex != nullptr) {
    HANDLE handle = platform::AddHandle(mutex);
    if (handle != nullptr) SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  bool created = false;
  // Reached only when this process has no live mutex of that name. flock counts two opens of one
  // file as separate holders even within a process, so a second open would see the first as
  // another process.
  int fd = platform::OpenNameLock(key, created);
  if (fd < 0) return nullptr;
  // The object now owns fd; if AddHandle fails below, its destructor closes the file and gives up
  // the name.
  mutex = std::make_shared<MutexObject>(fd);
  if (created && initial_owner != FALSE) mutex->AcquireNow(GetCurrentThreadId());
  HANDLE handle = platform::AddHandle(mutex);
  if (handle == nullptr) return nullptr;
  names.objects[key] = mutex;
  // The object is new to this process either way; the error tells whether another process already
  // held the name.
  SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return handle;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name) {
  return CreateMutex(attributes, initial_owner, name);
}

BOOL ReleaseMutex(HANDLE mutex) {
  std::shared_ptr<MutexObject> object = platform::LookupHandleAs<MutexObject>(mutex);
  if (object == nullptr) return FALSE;
  // Fails for a free mutex as well as for one that another thread owns.
  if (!object->Release(GetCurrentThreadId())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

// --- Critical sections --------------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Without the recursive type, a thread entering the section a second time could block on itself.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(&section->mutex); }

void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(&section->mutex); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  // Success for a thread that already holds the section adds a level, which needs its own
  // LeaveCriticalSection.
  return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(&section->mutex); }

CCriticalSection::CCriticalSection() { InitializeCriticalSection(&m_sect); }
CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }

BOOL CCriticalSection::Lock() {
  EnterCriticalSection(&m_sect);
  return TRUE;
}

BOOL CCriticalSection::Lock(DWORD timeout_ms) {
  if (timeout_ms == INFINITE) return Lock();
  if (timeout_ms == 0) return TryEnterCriticalSection(&m_sect);
  timespec deadline{};
  // pthread_mutex_timedlock takes an absolute time on the realtime clock, not a duration.
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
  deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  // tv_nsec must stay below one second or the call is rejected. With 2700 ms at 600000000 ns the
  // sum is 1300000000, which becomes one more second and 300000000 ns. Both parts are under a
  // second, so one carry is enough.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_mutex_timedlock(&m_sect.mutex, &deadline) == 0 ? TRUE : FALSE;
}

BOOL CCriticalSection::Unlock() {
  LeaveCriticalSection(&m_sect);
  return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initial_lock) : object_(object) {
  if (initial_lock != FALSE) Lock();
}

CSingleLock::~CSingleLock() {
  if (locked_ != FALSE) Unlock();
}

BOOL CSingleLock::Lock(DWORD timeout_ms) {
  // A second Lock while locked fails without touching the object, so one CSingleLock holds at most
  // one level even of a recursive object.
  if (object_ == nullptr || locked_ != FALSE) return FALSE;
  locked_ = object_->Lock(timeout_ms);
  return locked_;
}

BOOL CSingleLock::Unlock() {
  if (object_ == nullptr || locked_ == FALSE) return FALSE;
  // If the object refuses to unlock, locked_ stays TRUE and the destructor tries again.
  locked_ = object_->Unlock() != FALSE ? FALSE : TRUE;
  return locked_ == FALSE ? TRUE : FALSE;
}

// --- Interlocked operations ---------------------------------------------------------

LONG InterlockedIncrement(LONG volatile* addend) {
  return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(LONG volatile* addend) {
  return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
  return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the value it found into comparand; on a match comparand
  // already equals it. Either way comparand is the previous value. With 5 stored, comparand 3 and
  // exchange 9 store nothing and return 5; comparand 5 stores 9 and also returns 5. The false asks
  // for the strong form, which does not fail without a mismatch.
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange,
                                        PVOID comparand) {
  // As in the LONG version, comparand ends up holding the pointer found before the call.
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}
