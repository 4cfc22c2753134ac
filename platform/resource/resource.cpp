// Resource lookups over the tables resource modules export.
#include "platform/resource/resource.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/modules.h"
#include "platform/base/utf.h"

namespace platform {
namespace {

// The kind of record a resource handle (HRSRC) stands for.
enum class RecordKind { kBitmap, kDialog, kMenu, kIconGroup, kCursorGroup, kToolbar, kAccelerators, kVersion };

// The kind tells which type `record` really points to, so the two must be set together:
// LockResource and SizeofResource cast by it.
struct FoundResource {
  RecordKind kind;
  const void* record;
};

// Icon handles and found-resource handles live in the process's handle table, so
// their ids never collide with other handles.
class IconObject : public KernelObject {
 public:
  explicit IconObject(const IconImage* image) : image_(image) {}
  const IconImage* image() const { return image_; }

 private:
  // Not owned. It points into a module's resource table, which must stay in place while the handle
  // is used.
  const IconImage* image_;
};

class ResourceObject : public KernelObject {
 public:
  explicit ResourceObject(FoundResource found) : found_(found) {}
  const FoundResource& found() const { return found_; }

 private:
  FoundResource found_;
};

// Maps a record's address to its handle. Icon images and found resources share this one map, and
// the mutex guards both lookup and insertion.
struct HandleCache {
  std::mutex mutex;
  std::map<const void*, HANDLE> by_record;  // one handle per record, shared
};

// Created on first use and never destroyed, so code that runs during static destruction can still
// reach it.
HandleCache& Cache() {
  static HandleCache* cache = new HandleCache;  // lives for the process
  return *cache;
}

// One handle per record for the life of the process; `make` builds its object.
template <typename Make>
HANDLE SharedHandleFor(const void* record, Make make) {
  HandleCache& cache = Cache();
  // Held across lookup, creation and insertion so that two threads asking for one record get the
  // same handle. `make` runs under this lock and must not call back into SharedHandleFor.
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto found = cache.by_record.find(record);
  if (found != cache.by_record.end()) return found->second;
  HANDLE handle = AddHandle(make());
  // A failed handle is not remembered, so the next request for the record tries again.
  if (handle != nullptr) cache.by_record.emplace(record, handle);
  return handle;
}

// Two sources of tables by module, guarded by one mutex. Tables set by RegisterResourceTable take
// precedence over those obtained from a module's export.
struct TableRegistry {
  std::mutex mutex;
  std::map<HINSTANCE, const ResourceTable*> registered;
  std::map<HINSTANCE, const ResourceTable*> exported;  // remembered module answers
};

TableRegistry& Tables() {
  static TableRegistry* registry = new TableRegistry;  // lives for the process
  return *registry;
}

// Linear search; if an id occurs twice, the first entry wins. The pointer refers to the entry in
// the table itself, not to a copy.
template <typename T, typename Id>
const T* FindById(const ResourceSpan<T>& items, Id id) {
  for (const T& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// The shared path of the Find functions that take an id; `field` selects which list of the table
// to search. Last error tells the two failures apart: ResourceTableOf sets "data not found" when
// there is no table, and a missing id sets "name not found" here.
template <typename T>
const T* Lookup(HINSTANCE module, UINT id, ResourceSpan<T> ResourceTable::*field) {
  const ResourceTable* table = ResourceTableOf(module);
  if (table == nullptr) return nullptr;
  // Ids are compared as 16-bit values, so 0x10065 finds the entry with id 0x65.
  const T* found = FindById(table->*field, static_cast<WORD>(id));
  if (found == nullptr) SetLastError(kErrorResourceNameNotFound);
  return found;
}

// The table a loaded module's entry point returns.
const ResourceTable* ExportedTable(HINSTANCE module) {
  if (module == nullptr) return nullptr;
  FARPROC entry = GetProcAddressA(module, kResourceTableExport);
  if (entry == nullptr) return nullptr;
  return reinterpret_cast<ResourceTableFunction>(entry)();
}

}  // namespace

// Sets or replaces the table for a module; a null table removes it, after which lookups fall back
// to the module's own export. Only the pointer is kept, so the table must outlive its
// registration.
void RegisterResourceTable(HINSTANCE module, const ResourceTable* table) {
  TableRegistry& tables = Tables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  if (table == nullptr) {
    tables.registered.erase(module);
  } else {
    tables.registered[module] = table;
  }
}

// Drops only the remembered export, so the next lookup asks the module again. A registered table
// stays.
void ForgetResourceTable(HINSTANCE module) {
  TableRegistry& tables = Tables();
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.exported.erase(module);
}

// Looks in the registered tables, then in the remembered exports, and only then asks the module.
// Failures are not remembered, so a module without a usable table is asked again each time.
const ResourceTable* ResourceTableOf(HINSTANCE module) {
  TableRegistry& tables = Tables();
  {
    std::lock_guard<std::mutex> lock(tables.mutex);
    auto registered = tables.registered.find(module);
    if (registered != tables.registered.end()) return registered->second;
    auto exported = tables.exported.find(module);
    if (exported != tables.exported.end()) return exported->second;
  }
  // Called with the lock released, because it runs the module's own function: if that function
  // registered a table, the mutex would deadlock. Two threads may both ask, and each then stores
  // its answer.
  const ResourceTable* table = ExportedTable(module);
  // The version is checked before any other field is read, since a table of another version may be
  // laid out differently.
  if (table == nullptr || table->version != kResourceTableVersion) {
    SetLastError(kErrorResourceDataNotFound);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(tables.mutex);
  tables.exported[module] = table;
  return table;
}

const DialogTemplate* FindDialogTemplate(HINSTANCE module, UINT id) {
  return Lookup(module, id, &ResourceTable::dialogs);
}
const MenuTemplate* FindMenuTemplate(HINSTANCE module, UINT id) {
  return Lookup(module, id, &ResourceTable::menus);
}
const BitmapResource* FindBitmapResource(HINSTANCE module, UINT id) {
  return Lookup(module, id, &ResourceTable::bitmaps);
}
const IconGroup* FindIconGroup(HINSTANCE module, UINT id) {
  return Lookup(module, id, &ResourceTable::icons);
}
const IconGroup* FindCursorGroup(HINSTANCE module, UINT id) {
  return Lookup(module, id, &ResourceTable::cursors);
}
const ToolbarResource* FindToolbarResource(HINSTANCE module, UINT id) {
  return Lookup(module, id, &ResourceTable::toolbars);
}
const AcceleratorTable* FindAcceleratorTable(HINSTANCE module, UINT id) {
  return Lookup(module, id, &ResourceTable::accelerators);
}

// A table has at most one version record, so there is no id to search for.
const VersionResource* FindVersionResource(HINSTANCE module) {
  const ResourceTable* table = ResourceTableOf(module);
  if (table == nullptr) return nullptr;
  if (table->version_info == nullptr) SetLastError(kErrorResourceNameNotFound);
  return table->version_info;
}

// Returns a converted copy of the UTF-8 text. No value means the id or table is missing, which
// differs from an entry whose text is empty.
std::optional<std::u16string> LoadResourceString(HINSTANCE module, UINT id) {
  const StringEntry* entry = Lookup(module, id, &ResourceTable::strings);
  if (entry == nullptr) return std::nullopt;
  return FromUtf8(entry->text);
}

ResourceSpan<BYTE> LoadBitmapBytes(HINSTANCE module, UINT id) {
  const BitmapResource* bitmap = FindBitmapResource(module, id);
  return bitmap != nullptr ? bitmap->bmp : ResourceSpan<BYTE>();
}

// Picks the image with the smallest sum of width and height differences. For 40x40 with images of
// 16, 32 and 48 the distances are 48, 16 and 16, and the strict comparison keeps the earlier of
// the two equals. With no positive size given, the first image is taken.
const IconImage* PickIconImage(const IconGroup* group, int width, int height) {
  if (group == nullptr || group->images.empty()) return nullptr;
  if (width <= 0 && height <= 0) return group->images.begin();
  const IconImage* best = nullptr;
  int best_distance = 0;
  for (const IconImage& image : group->images) {
    int distance = std::abs(image.width - width) + std::abs(image.height - height);
    if (best == nullptr || distance < best_distance) {
      best = &image;
      best_distance = distance;
    }
  }
  return best;
}

// Null for a handle that is unknown or of another kind, which is how DestroyIcon tells an icon
// from something else.
const IconImage* IconImageOf(HICON icon) {
  std::shared_ptr<IconObject> object = LookupHandleAs<IconObject>(icon);
  return object != nullptr ? object->image() : nullptr;
}

HICON IconHandleFor(HINSTANCE module, UINT id, bool cursor, int width, int height) {
  const IconGroup* group = cursor ? FindCursorGroup(module, id) : FindIconGroup(module, id);
  const IconImage* image = PickIconImage(group, width, height);
  if (image == nullptr) return nullptr;
  // The handle is shared per image, not per id and size: two requests that settle on the same
  // image get the same handle.
  HANDLE handle = SharedHandleFor(image, [image] { return std::make_shared<IconObject>(image); });
  return static_cast<HICON>(handle);
}

}  // namespace platform

// Copies at most max_chars - 1 characters and always terminates. With room for 5 and a text of 8,
// it copies 4 and returns 4; cutting the text sets no error.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int max_chars) {
  if (buffer == nullptr || max_chars <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Emptied before the lookup, so the caller holds a valid empty string when the id is missing.
  buffer[0] = 0;
  std::optional<std::u16string> text = platform::LoadResourceString(module, id);
  if (!text) return 0;
  size_t count = std::min(text->size(), static_cast<size_t>(max_chars - 1));
  std::copy_n(text->data(), count, buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

// Only numeric ids are supported; a name given as text is reported as not found. The zero sizes
// make PickIconImage take the group's first image.
HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(platform::kErrorResourceNameNotFound);
    return nullptr;
  }
  return platform::IconHandleFor(module, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)),
                                 false, 0, 0);
}

HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) {
    SetLastError(platform::kErrorResourceNameNotFound);
    return nullptr;
  }
  return platform::IconHandleFor(module, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)),
                                 true, 0, 0);
}

BOOL DestroyIcon(HICON icon) {
  // Icons from resources are shared for the life of the process.
  return platform::IconImageOf(icon) != nullptr ? TRUE : FALSE;
}

// Finds the record for a numeric type and id and wraps it in a handle shared per record. The types
// can be compared as plain pointers because the check at the top has ruled out text.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  using platform::RecordKind;
  if (!IS_INTRESOURCE(name) || !IS_INTRESOURCE(type)) {
    SetLastError(platform::kErrorResourceNameNotFound);
    return nullptr;
  }
  UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  platform::FoundResource found{RecordKind::kBitmap, nullptr};
  if (type == RT_BITMAP) {
    found = {RecordKind::kBitmap, platform::FindBitmapResource(module, id)};
  } else if (type == RT_DIALOG) {
    found = {RecordKind::kDialog, platform::FindDialogTemplate(module, id)};
  } else if (type == RT_MENU) {
    // An icon type yields the whole group, whether a single icon or a group was asked for; cursors
    // work the same way.
    found = {RecordKind::kMenu, platform::FindMenuTemplate(module, id)};
  } else if (type == RT_GROUP_ICON || type == RT_ICON) {
    found = {RecordKind::kIconGroup, platform::FindIconGroup(module, id)};
  } else if (type == RT_GROUP_CURSOR || type == RT_CURSOR) {
    found = {RecordKind::kCursorGroup, platform::FindCursorGroup(module, id)};
  } else if (type == RT_TOOLBAR) {
    found = {RecordKind::kToolbar, platform::FindToolbarResource(module, id)};
  } else if (type == RT_ACCELERATOR) {
    found = {RecordKind::kAccelerators, platform::FindAcceleratorTable(module, id)};
  } else if (type == RT_VERSION) {
    // The id plays no part here.
    found = {RecordKind::kVersion, platform::FindVersionResource(module)};
  } else {
    SetLastError(platform::kErrorResourceTypeNotFound);
    return nullptr;
  }
  // The lookup that failed has already set the last error.
  if (found.record == nullptr) return nullptr;
  HANDLE handle = platform::SharedHandleFor(
      found.record, [found] { return std::make_shared<platform::ResourceObject>(found); });
  return static_cast<HRSRC>(handle);
}

// Only checks that the handle is a found resource and passes it on under another type. Nothing is
// loaded or copied, so LockResource can resolve the same handle.
HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  auto object = platform::LookupHandleAs<platform::ResourceObject>(resource);
  if (object == nullptr) return nullptr;
  return static_cast<HGLOBAL>(resource);
}

// For a bitmap this gives the raw bytes of the image; for the other kinds it gives the table's own
// record struct. The const_casts only fit the signature: callers must not write through the
// pointer.
LPVOID LockResource(HGLOBAL data) {
  auto object = platform::LookupHandleAs<platform::ResourceObject>(data);
  if (object == nullptr) return nullptr;
  const platform::FoundResource& found = object->found();
  if (found.kind == platform::RecordKind::kBitmap) {
    auto* bitmap = static_cast<const platform::BitmapResource*>(found.record);
    return const_cast<BYTE*>(bitmap->bmp.data);
  }
  return const_cast<void*>(found.record);
}

// Has to agree with what LockResource returns: the byte count for a bitmap, the size of the record
// struct for the rest. That struct size does not include data the record points to.
DWORD SizeofResource(HMODULE, HRSRC resource) {
  using platform::RecordKind;
  auto object = platform::LookupHandleAs<platform::ResourceObject>(resource);
  if (object == nullptr) return 0;
  const platform::FoundResource& found = object->found();
  switch (found.kind) {
    case RecordKind::kBitmap:
      return static_cast<DWORD>(static_cast<const platform::BitmapResource*>(found.record)->bmp.size);
    case RecordKind::kDialog: return sizeof(platform::DialogTemplate);
    case RecordKind::kMenu: return sizeof(platform::MenuTemplate);
    case RecordKind::kIconGroup:
    case RecordKind::kCursorGroup: return sizeof(platform::IconGroup);
    case RecordKind::kToolbar: return sizeof(platform::ToolbarResource);
    case RecordKind::kAccelerators: return sizeof(platform::AcceleratorTable);
    case RecordKind::kVersion: return sizeof(platform::VersionResource);
  }
  return 0;
}
