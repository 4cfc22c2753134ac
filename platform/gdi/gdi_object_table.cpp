// The table of drawing objects and the stock objects.
#include "platform/gdi/gdi_object_table.h"

#include <unordered_map>

#include "platform/base/errors.h"

namespace platform {

namespace {

struct Table {
  // The table owns each object. Handles are just these keys turned into pointer-sized values, so
  // they can never be dereferenced.
  std::unordered_map<uint32_t, std::unique_ptr<GdiObject>> objects;
  uint32_t next_id = kFirstGdiHandleId;
  // Handles of stock objects made so far, indexed by the GetStockObject number; null means not
  // made yet.
  HGDIOBJ stock[18] = {};
  HGDIOBJ default_bitmap = nullptr;
};

Table& TheTable() {
  // Allocated once and never destroyed, so objects can still be looked up while other statics are
  // being torn down at exit.
  static Table* table = new Table();
  return *table;
}

uint32_t IdOf(const void* handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// Builds and registers one stock object without caching it; StockObjectLocked stores the handle.
// An index with no case gives null.
HGDIOBJ MakeStock(int index) {
  std::unique_ptr<GdiObject> object;
  auto brush = [](COLORREF c, bool hollow) {
    auto b = std::make_unique<BrushObject>();
    b->colour = c;
    b->hollow = hollow;
    return b;
  };
  auto pen = [](COLORREF c, int style) {
    auto p = std::make_unique<PenObject>();
    p->colour = c;
    p->style = style;
    return p;
  };
  switch (index) {
    case WHITE_BRUSH: object = brush(0xFFFFFF, false); break;
    case LTGRAY_BRUSH: object = brush(0xC0C0C0, false); break;
    case GRAY_BRUSH: object = brush(0x808080, false); break;
    case DKGRAY_BRUSH: object = brush(0x404040, false); break;
    case BLACK_BRUSH: object = brush(0x000000, false); break;
    case NULL_BRUSH: object = brush(0, true); break;
    case WHITE_PEN: object = pen(0xFFFFFF, PS_SOLID); break;
    case BLACK_PEN: object = pen(0x000000, PS_SOLID); break;
    case NULL_PEN: object = pen(0, PS_NULL); break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
      LOGFONTW lf{};
      // A positive height asks for a cell height and a negative one for a character height.
      lf.lfHeight = index == SYSTEM_FONT ? 16 : -12;
      lf.lfWeight = index == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
      const char16_t name[] = u"System";
      // The array size includes the terminator, so seven units are copied for the six letters.
      for (size_t i = 0; i < sizeof(name) / sizeof(name[0]); ++i) lf.lfFaceName[i] = name[i];
      auto f = std::make_unique<FontObject>();
      // The object exists even when its file is missing; text drawn with it is
      // then skipped.
      f->font = FontInstance::Create(lf);
      object = std::move(f);
      break;
    }
    default: return nullptr;
  }
  // Has to be set before the move on the next line, which gives the object to the table.
  object->stock = true;
  return AddGdiObject(std::move(object));
}

}  // namespace

std::mutex& GdiMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

HGDIOBJ AddGdiObject(std::unique_ptr<GdiObject> object) {
  Table& t = TheTable();
  // Besides exhaustion, the lower bound catches a counter that has wrapped round to 0.
  if (object == nullptr || t.next_id > kLastGdiHandleId || t.next_id < kFirstGdiHandleId) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const uint32_t id = t.next_id++;
  t.objects.emplace(id, std::move(object));
  return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(id));
}

// The pointer stays valid until the object is removed: adding others may rehash the map, but the
// objects themselves do not move.
GdiObject* LookupGdiObject(const void* handle) {
  Table& t = TheTable();
  auto it = t.objects.find(IdOf(handle));
  return it == t.objects.end() ? nullptr : it->second.get();
}

std::unique_ptr<GdiObject> RemoveGdiObject(const void* handle) {
  Table& t = TheTable();
  auto it = t.objects.find(IdOf(handle));
  if (it == t.objects.end()) return nullptr;
  // Ownership passes to the caller, who can thus choose when the object is destroyed.
  std::unique_ptr<GdiObject> object = std::move(it->second);
  t.objects.erase(it);
  return object;
}

HGDIOBJ StockObjectLocked(int index) {
  Table& t = TheTable();
  if (index == -1) {
    if (t.default_bitmap == nullptr) {
      auto b = std::make_unique<BitmapObject>();
      b->bitmap = Bitmap::Create(1, 1, Bitmap::Format::kMono);
      b->stock = true;
      t.default_bitmap = AddGdiObject(std::move(b));
    }
    return t.default_bitmap;
  }
  if (index < 0 || index >= static_cast<int>(sizeof(t.stock) / sizeof(t.stock[0]))) return nullptr;
  // Only a non-null handle ends the search, so an index that failed before is tried again on the
  // next call.
  if (t.stock[index] == nullptr) t.stock[index] = MakeStock(index);
  return t.stock[index];
}

// Takes the lock itself, so it must not be called by code that already holds it.
size_t LiveGdiObjectCount() {
  std::lock_guard<std::mutex> lock(GdiMutex());
  size_t count = 0;
  for (const auto& [id, object] : TheTable().objects) {
    if (!object->stock) ++count;
  }
  return count;
}

}  // namespace platform
