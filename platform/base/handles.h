// The process's table of kernel objects (threads, events, mutexes, files, find
// handles, modules) and the handles that name them.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/types.h"

namespace platform {

// Handle id ranges. A HANDLE carries a 32-bit id in its pointer value.
//   0                         NULL, never a handle
//   1 .. 0x1FFFFFFF           kernel objects of this process (this table); ids come
//                             from a counter and are never reused while the process
//                             lives
//   0x20000000 .. 0x3FFFFFFF  drawing objects (the drawing layer's own table)
//   0x40000000 .. 0xFFFFFFFE  window handles, allocated by the window system through
//                             the device store so that they are unique across
//                             processes
//   0xFFFFFFFF                INVALID_HANDLE_VALUE (its low 32 bits)
inline constexpr uint32_t kFirstKernelHandleId = 1;
inline constexpr uint32_t kLastKernelHandleId = 0x1FFFFFFF;
inline constexpr uint32_t kFirstGdiHandleId = 0x20000000;
inline constexpr uint32_t kLastGdiHandleId = 0x3FFFFFFF;
inline constexpr uint32_t kFirstWindowHandleId = 0x40000000;

// Base of every object the table holds. Objects are shared: a handle holds one
// reference, and a call that works on an object (a wait, a read) holds another for
// its duration, so CloseHandle on another thread never frees an object in use.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Adds the object and returns a new handle for it; NULL with ERROR_NOT_ENOUGH_MEMORY
// when the id range is exhausted, ERROR_INVALID_PARAMETER for a null object.
// Thread-safe.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);

// The object a handle names, or null when the handle is unknown or closed (the last
// error is then ERROR_INVALID_HANDLE). Thread-safe.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

// Sets the last error to ERROR_INVALID_HANDLE.
void SetInvalidHandleError();

// The object a handle names if it is of type T, else null with ERROR_INVALID_HANDLE.
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  if (typed == nullptr) SetInvalidHandleError();
  return typed;
}

// Removes a handle; returns its object (null with ERROR_INVALID_HANDLE when the
// handle is unknown).
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

// Number of handles currently open in the table (for tests looking for leaks).
size_t OpenHandleCount();

// The 32-bit id a handle carries, and the handle for an id.
inline uint32_t HandleId(const void* handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}
inline HANDLE HandleFromId(uint32_t id) {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(id));
}

}  // namespace platform

// Closes a handle of any kernel object. FALSE with ERROR_INVALID_HANDLE when the
// handle is not open. The object goes away when its last handle is closed and no
// call uses it any more (a running thread keeps running; a file is closed).
BOOL CloseHandle(HANDLE handle);

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x00000001;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x00000002;

// Within this process only: source and target process handles must be
// GetCurrentProcess() (or NULL). Gives a second handle to the same object.
BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, HANDLE* target,
                     DWORD desired_access, BOOL inherit, DWORD options);

// The pseudo handle of the current process (not in the table, never closed).
HANDLE GetCurrentProcess();
