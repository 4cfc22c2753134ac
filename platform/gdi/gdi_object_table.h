// The drawing layer's objects (bitmaps, brushes, pens, fonts, regions, device
// contexts), the handles that name them and the one lock that guards them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/font_engine.h"
#include "platform/gdi/gdi_types.h"

namespace platform {

// Handle ids of drawing objects lie in kFirstGdiHandleId .. kLastGdiHandleId (the
// ranges are laid out in platform/base/handles.h). Ids are never reused while the
// process lives.

// The drawing layer's lock: every entry point takes it for its whole call, so
// drawing from the window thread and from a receive thread never interleaves
// inside one call. It is the innermost lock: no callback leaves the layer while
// it is held, and the layer calls the window system only before taking it.
std::mutex& GdiMutex();

class GdiObject {
 public:
  virtual ~GdiObject() = default;
  virtual DWORD Type() const = 0;

  bool stock = false;   // never deleted
  int selections = 0;   // device contexts it is selected into
};

class BitmapObject final : public GdiObject {
 public:
  DWORD Type() const override { return OBJ_BITMAP; }
  std::unique_ptr<Bitmap> bitmap;
  bool dib_section = false;
  BITMAPINFOHEADER info{};  // as given to CreateDIBSection
};

class BrushObject final : public GdiObject {
 public:
  DWORD Type() const override { return OBJ_BRUSH; }
  bool hollow = false;
  COLORREF colour = 0;
};

class PenObject final : public GdiObject {
 public:
  DWORD Type() const override { return OBJ_PEN; }
  int style = PS_SOLID;
  int width = 1;
  COLORREF colour = 0;
};

class FontObject final : public GdiObject {
 public:
  DWORD Type() const override { return OBJ_FONT; }
  std::unique_ptr<FontInstance> font;
};

class RegionObject final : public GdiObject {
 public:
  DWORD Type() const override { return OBJ_REGION; }
  RECT rect{0, 0, 0, 0};
};

// Table operations. REQUIRES: GdiMutex() held.
// Adds the object; null when the id range is exhausted.
HGDIOBJ AddGdiObject(std::unique_ptr<GdiObject> object);
GdiObject* LookupGdiObject(const void* handle);
template <typename T>
T* LookupGdiAs(const void* handle) {
  return dynamic_cast<T*>(LookupGdiObject(handle));
}
// Takes the object out of the table; null when the handle is unknown.
std::unique_ptr<GdiObject> RemoveGdiObject(const void* handle);
// The stock object of a GetStockObject index (made on first use), or null. The
// index -1 gives the 1 x 1 monochrome bitmap every memory context starts with.
HGDIOBJ StockObjectLocked(int index);

// Number of objects that are not stock objects (for tests looking for leaks).
// Takes the lock.
size_t LiveGdiObjectCount();

}  // namespace platform
