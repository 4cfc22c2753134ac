// The framework's drawing classes and their temporary wrappers.
#include "platform/gdi/afx_gdi.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/window/win_app.h"

namespace {

// Temporary wrappers by handle, of the handle's own kind. A wrapper whose handle
// has gone is freed when the table is next pruned; until then it stays valid.
class TemporaryMap {
 public:
  // Created on first use and never destroyed. If it were destroyed at exit, the wrappers'
  // destructors would delete handles that the map only borrows.
  static TemporaryMap& Get() {
    static TemporaryMap* map = new TemporaryMap();
    return *map;
  }

  CGdiObject* Object(HGDIOBJ handle) {
    if (handle == nullptr) return nullptr;
    // The wrapper's class is chosen from the live handle's type. A type outside the switch's cases
    // gives null and stores nothing.
    const DWORD type = ::GetObjectType(handle);
    std::lock_guard<std::mutex> lock(mutex_);
    // Pruning comes before the lookup, so neither an entry found below nor one about to be added
    // can be erased during this call.
    Prune();
    // Handles are never reused, so a wrapper found keeps its kind.
    auto it = objects_.find(handle);
    if (it != objects_.end()) return it->second.get();
    std::unique_ptr<CGdiObject> object;
    switch (type) {
      case OBJ_BITMAP: object = std::make_unique<CBitmap>(); break;
      case OBJ_BRUSH: object = std::make_unique<CBrush>(); break;
      case OBJ_PEN: object = std::make_unique<CPen>(); break;
      case OBJ_FONT: object = std::make_unique<CFont>(); break;
      case OBJ_REGION: object = std::make_unique<CRgn>(); break;
      default: return nullptr;
    }
    object->m_hObject = handle;
    // The plain pointer is taken before the move leaves the unique_ptr empty. The map keeps
    // ownership, so callers must not delete the result.
    CGdiObject* raw = object.get();
    objects_.emplace(handle, std::move(object));
    return raw;
  }

  // Works as Object does, but needs no type switch because every context gets a plain CDC. Both
  // handle fields name the same context.
  CDC* Dc(HDC handle) {
    if (handle == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    Prune();
    auto it = dcs_.find(handle);
    if (it != dcs_.end()) return it->second.get();
    auto dc = std::make_unique<CDC>();
    dc->m_hDC = handle;
    dc->m_hAttribDC = handle;
    CDC* raw = dc.get();
    dcs_.emplace(handle, std::move(dc));
    return raw;
  }

 private:
  // Every 256 new wrappers, drops those whose handles are gone.
  void Prune() {
    // The counter moves on each lookup of a non-null handle, found or new, so a sweep of both
    // tables runs on calls 256, 512 and so on. The caller must already hold mutex_.
    if (++calls_ % 256 != 0) return;
    for (auto it = objects_.begin(); it != objects_.end();) {
      if (::GetObjectType(it->first) == 0) {
        // Cleared before the erase so that the wrapper's destructor finds nothing to delete.
        // Pointers to this wrapper dangle afterwards.
        it->second->m_hObject = nullptr;
        it = objects_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = dcs_.begin(); it != dcs_.end();) {
      if (::GetObjectType(it->first) == 0) {
        it->second->m_hDC = nullptr;
        it = dcs_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mutex_;
  size_t calls_ = 0;
  std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> objects_;
  std::map<HDC, std::unique_ptr<CDC>> dcs_;
};

}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ handle) { return TemporaryMap::Get().Object(handle); }

// Creation methods pass their result straight here, so a failed creation arrives as null, gives
// FALSE and leaves the current handle in place. A handle already held is overwritten without being
// deleted; call DeleteObject or Detach first.
BOOL CGdiObject::Attach(HGDIOBJ handle) {
  if (handle == nullptr) return FALSE;
  m_hObject = handle;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ handle = m_hObject;
  m_hObject = nullptr;
  return handle;
}

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  // On failure the handle is kept, so the call can be repeated, for example once the object is no
  // longer selected into a context.
  if (!::DeleteObject(m_hObject)) return FALSE;
  m_hObject = nullptr;
  return TRUE;
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

CBitmap* CBitmap::FromHandle(HBITMAP handle) {
  // The map builds the wrapper from the handle's real type, so the cast gives null for a handle of
  // another kind instead of a mistyped pointer.
  return dynamic_cast<CBitmap*>(CGdiObject::FromHandle(handle));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc == nullptr ? nullptr : dc->m_hDC, width, height));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bits_per_pixel, bits));
}

BOOL CBitmap::LoadBitmap(UINT id) {
  // The id travels in the pointer argument as an integer resource name. Only its low 16 bits
  // count: 0x10065 would load bitmap 0x65.
  return Attach(::LoadBitmapW(AfxGetResourceHandle(),
                              reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(static_cast<WORD>(id)))));
}

CBrush* CBrush::FromHandle(HBRUSH handle) {
  return dynamic_cast<CBrush*>(CGdiObject::FromHandle(handle));
}

BOOL CBrush::CreateSysColorBrush(int index) { return Attach(::GetSysColorBrush(index)); }

CPen* CPen::FromHandle(HPEN handle) { return dynamic_cast<CPen*>(CGdiObject::FromHandle(handle)); }

CFont* CFont::FromHandle(HFONT handle) { return dynamic_cast<CFont*>(CGdiObject::FromHandle(handle)); }

// The scale is fixed at 96 pixels an inch and the context argument is ignored. For 80 tenths,
// (7680 + 360) / 720 gives 11, so lfHeight is -11.
BOOL CFont::CreatePointFont(int point_tenths, LPCWSTR face_name, CDC*) {
  LOGFONTW lf{};
  // Negative: the character height, rounded as the system does (MulDiv).
  lf.lfHeight = -static_cast<LONG>((static_cast<int64_t>(point_tenths) * 96 + 360) / 720);
  lf.lfWeight = FW_NORMAL;
  // Stops one short of the array, so the zeroed last element still ends a name that is cut. A null
  // name leaves the field empty.
  for (int i = 0; face_name != nullptr && i < LF_FACESIZE - 1 && face_name[i] != 0; ++i)
    lf.lfFaceName[i] = face_name[i];
  return CreateFontIndirect(&lf);
}

CRgn* CRgn::FromHandle(HRGN handle) { return dynamic_cast<CRgn*>(CGdiObject::FromHandle(handle)); }

CDC::~CDC() {
  // Window contexts detach in their own destructors, which run first, so they arrive here with
  // null and are not deleted a second time.
  if (m_hDC != nullptr) ::DeleteDC(Detach());
}

CDC* CDC::FromHandle(HDC handle) { return TemporaryMap::Get().Dc(handle); }

BOOL CDC::Attach(HDC handle) {
  if (handle == nullptr) return FALSE;
  m_hDC = handle;
  m_hAttribDC = handle;
  return TRUE;
}

HDC CDC::Detach() {
  HDC handle = m_hDC;
  m_hDC = nullptr;
  m_hAttribDC = nullptr;
  return handle;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  return Attach(::CreateCompatibleDC(dc == nullptr ? nullptr : dc->m_hDC));
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr) return FALSE;
  // Detach runs first, so the object is empty even when the deletion fails, unlike
  // CGdiObject::DeleteObject.
  return ::DeleteDC(Detach());
}

// A null object leaves the context unchanged. The result wraps the previous handle and may be a
// different C++ object from the one selected earlier; pass it back to restore the old selection.
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  if (object == nullptr) return nullptr;
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (bitmap == nullptr) return nullptr;
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap->m_hObject)));
}

CBrush* CDC::SelectObject(CBrush* brush) {
  if (brush == nullptr) return nullptr;
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush->m_hObject)));
}

CPen* CDC::SelectObject(CPen* pen) {
  if (pen == nullptr) return nullptr;
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen->m_hObject)));
}

CFont* CDC::SelectObject(CFont* font) {
  if (font == nullptr) return nullptr;
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font->m_hObject)));
}

CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CBitmap* CDC::GetCurrentBitmap() const {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

CFont* CDC::GetCurrentFont() const {
  return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT)));
}

POINT CDC::SetViewportOrg(int x, int y) {
  POINT previous{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &previous);
  return previous;
}

POINT CDC::GetViewportOrg() const {
  POINT origin{0, 0};
  ::GetViewportOrgEx(m_hDC, &origin);
  return origin;
}

// Opaque text output with no characters paints just the rectangle in the background colour, so no
// brush is needed.
void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
  ::SetBkColor(m_hDC, colour);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int width, int height, COLORREF colour) {
  // Right and bottom are exclusive: x 10 with width 5 gives right 15 and fills columns 10 to 14.
  const RECT rect{x, y, x + width, y + height};
  FillSolidRect(&rect, colour);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF top_left, COLORREF bottom_right) {
  Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, top_left,
             bottom_right);
}

// The top and left edges stop one pixel short, so the top-right and bottom-left corners take
// bottom_right. For 10 by 6 at the origin, the top edge covers columns 0 to 8 and the right edge
// is column 9, rows 0 to 5. The interior is untouched.
void CDC::Draw3dRect(int x, int y, int width, int height, COLORREF top_left, COLORREF bottom_right) {
  FillSolidRect(x, y, width - 1, 1, top_left);
  FillSolidRect(x, y, 1, height - 1, top_left);
  FillSolidRect(x + width - 1, y, 1, height, bottom_right);
  FillSolidRect(x, y + height - 1, width, 1, bottom_right);
}

POINT CDC::MoveTo(int x, int y) {
  POINT previous{0, 0};
  ::MoveToEx(m_hDC, x, y, &previous);
  return previous;
}

SIZE CDC::GetTextExtent(LPCWSTR text, int count) const {
  SIZE size{0, 0};
  if (!::GetTextExtentPoint32W(m_hDC, text, count, &size)) return SIZE{0, 0};
  return size;
}

BOOL CImageList::Create(int width, int height, UINT flags, int initial, int grow) {
  // The old list goes first, so a failed creation leaves the object empty.
  DeleteImageList();
  m_hImageList = ::ImageList_Create(width, height, flags, initial, grow);
  return m_hImageList != nullptr ? TRUE : FALSE;
}

BOOL CImageList::Create(UINT bitmap_id, int width, int grow, COLORREF mask_colour) {
  CBitmap bitmap;
  // Failing here or at GetBitmap keeps any existing list; from the inner Create onwards the old
  // one is gone.
  if (!bitmap.LoadBitmap(bitmap_id)) return FALSE;
  BITMAP info{};
  if (bitmap.GetBitmap(&info) == 0) return FALSE;
  const bool masked = mask_colour != CLR_NONE;
  // The bitmap is one row of images, each as tall as the bitmap. A 64-pixel strip with width 16
  // reserves 4 images; std::max prevents division by zero.
  if (!Create(width, info.bmHeight, ILC_COLOR24 | (masked ? ILC_MASK : 0), info.bmWidth / std::max(width, 1), grow)) {
    return FALSE;
  }
  const int first = masked ? ::ImageList_AddMasked(m_hImageList, bitmap, mask_colour)
                           : ::ImageList_Add(m_hImageList, bitmap, nullptr);
  if (first < 0) {
    // Drops the new list, so a failed load never leaves an empty one behind.
    DeleteImageList();
    return FALSE;
  }
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  if (m_hImageList == nullptr) return FALSE;
  ::ImageList_Destroy(m_hImageList);
  // Cleared so that a later call, including the destructor's, does not destroy the list twice.
  m_hImageList = nullptr;
  return TRUE;
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
  return ::ImageList_Add(m_hImageList, image != nullptr ? static_cast<HBITMAP>(*image) : nullptr,
                         mask != nullptr ? static_cast<HBITMAP>(*mask) : nullptr);
}

int CImageList::Add(CBitmap* image, COLORREF mask_colour) {
  return ::ImageList_AddMasked(m_hImageList, image != nullptr ? static_cast<HBITMAP>(*image) : nullptr, mask_colour);
}

BOOL CImageList::Draw(CDC* dc, int index, POINT at, UINT style) {
  return dc != nullptr ? ::ImageList_Draw(m_hImageList, index, dc->GetSafeHdc(), at.x, at.y, style) : FALSE;
}
