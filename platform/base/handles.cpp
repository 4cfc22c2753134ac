// The kernel-object handle table: one map from id to object under one lock.
#include "platform/base/handles.h"

#include <mutex>
#include <unordered_map>

#include "platform/base/errors.h"

namespace platform {
namespace {

struct HandleTable {
  std::mutex lock;
  uint32_t next_id = kFirstKernelHandleId;
  std::unordered_map<uint32_t, std::shared_ptr<KernelObject>> objects;
};

HandleTable& Table() {
  // Never destroyed: handles may be closed from static destructors of modules.
  static HandleTable* table = new HandleTable;
  return *table;
}

// Only values inside the kernel-object range name table entries; a wider pointer
// value must not alias one through its low 32 bits.
bool InRange(HANDLE handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  return value >= kFirstKernelHandleId && value <= kLastKernelHandleId;
}

}  // namespace

void SetInvalidHandleError() { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.next_id > kLastKernelHandleId) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uint32_t id = table.next_id++;
  table.objects.emplace(id, std::move(object));
  return HandleFromId(id);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  if (InRange(handle)) {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(HandleId(handle));
    if (found != table.objects.end()) return found->second;
  }
  SetInvalidHandleError();
  return nullptr;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  HandleTable& table = Table();
  if (InRange(handle)) {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(HandleId(handle));
    if (found != table.objects.end()) {
      object = std::move(found->second);
      table.objects.erase(found);
    }
  }
  if (object == nullptr) SetInvalidHandleError();
  return object;
}

size_t OpenHandleCount() {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.objects.size();
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
  // The object is released outside the table lock: a file's destructor may block.
  std::shared_ptr<platform::KernelObject> object = platform::RemoveHandle(handle);
  return object != nullptr ? TRUE : FALSE;
}

HANDLE GetCurrentProcess() { return INVALID_HANDLE_VALUE; }

BOOL DuplicateHandle(HANDLE source_process, HANDLE source, HANDLE target_process, HANDLE* target,
                     DWORD /*desired_access*/, BOOL /*inherit*/, DWORD options) {
  auto is_self = [](HANDLE process) {
    return process == nullptr || process == GetCurrentProcess();
  };
  if (!is_self(source_process) || !is_self(target_process) || target == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<platform::KernelObject> object = platform::LookupHandle(source);
  if (object == nullptr) return FALSE;
  HANDLE copy = platform::AddHandle(object);
  if (copy == nullptr) return FALSE;
  if ((options & DUPLICATE_CLOSE_SOURCE) != 0) platform::RemoveHandle(source);
  *target = copy;
  return TRUE;
}
