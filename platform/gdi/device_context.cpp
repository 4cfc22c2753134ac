// Device contexts: making and freeing them, their state and their clip.
#include "platform/gdi/device_context.h"

#include <atomic>
#include <initializer_list>

#include "platform/base/errors.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_surface.h"

namespace platform {

namespace {

// Creates and frees the contexts that drawing goes through, and keeps their selected objects,
// colours, clip and viewport. A handle is resolved with LookupDc while GdiMutex() is held, and the
// pointer is good only under that lock. Window contexts get their geometry from the callback
// stored here, which is atomic because it is read without the lock. Origin plus viewport turns
// logical coordinates into target ones, and DeviceClips reduces the drawing area to rectangles on
// the target. Selections are counted per object, so code that stores a handle in a context or
// drops one must adjust the count.
std::atomic<WindowSurfaceQuery> g_surface_query{nullptr};

// Needs GdiMutex() held. Leaves the bitmap null, which suits screen and window contexts;
// CreateCompatibleDC adds one itself.
void InitDefaults(DcObject* dc) {
  dc->brush = static_cast<HBRUSH>(StockObjectLocked(WHITE_BRUSH));
  dc->pen = static_cast<HPEN>(StockObjectLocked(BLACK_PEN));
  dc->font = static_cast<HFONT>(StockObjectLocked(SYSTEM_FONT));
  for (HGDIOBJ h : {static_cast<HGDIOBJ>(dc->brush), static_cast<HGDIOBJ>(dc->pen),
                    static_cast<HGDIOBJ>(dc->font)}) {
    // Counted here because ReleaseSelections takes one off for each of these handles when the
    // context goes; without it the stock objects' counts would drift below zero.
    if (GdiObject* o = LookupGdiObject(h)) ++o->selections;
  }
}

// Handles with no object behind them are skipped, so the null bitmap of a screen or window context
// can be passed along with the rest.
void CountSelections(std::initializer_list<HGDIOBJ> handles, int change) {
  for (HGDIOBJ h : handles) {
    if (GdiObject* o = LookupGdiObject(h)) o->selections += change;
  }
}

// Each saved state holds its own counts on top of the current selection, so a brush that is
// selected and also saved twice gives back three. Clearing the stack keeps those from being given
// back again.
void ReleaseSelections(DcObject* dc) {
  CountSelections({dc->bitmap, dc->brush, dc->pen, dc->font}, -1);
  for (const DcObject::SavedState& s : dc->saved) CountSelections({s.bitmap, s.brush, s.pen, s.font}, -1);
  dc->saved.clear();
}

}  // namespace

// Null only for a memory context whose bitmap handle no longer leads to a bitmap; callers must
// check for it.
Bitmap* DcObject::Target() {
  if (kind != Kind::kMemory) return &ScreenBitmapLocked();
  auto* b = LookupGdiAs<BitmapObject>(bitmap);
  return b == nullptr ? nullptr : b->bitmap.get();
}

std::vector<RECT> DcObject::DeviceClips() {
  std::vector<RECT> result;
  Bitmap* target = Target();
  if (target == nullptr) return result;
  const RECT whole{0, 0, target->width(), target->height()};
  // Stands for "no clip": far larger than a target, so the intersections below leave the other
  // rectangle as it is.
  RECT user{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  // The clip is kept in logical coordinates and moved at each use, so it follows later viewport
  // changes. With origin (100, 50), viewport (10, 0) and clip {0, 0, 20, 20}, the result is {110,
  // 50, 130, 70}.
  if (has_clip) user = OffsetRectClamped(clip, OffsetX(), OffsetY());
  if (kind == Kind::kMemory) {
    const RECT r = IntersectRects(whole, user);
    if (!IsEmptyRect(r)) result.push_back(r);
    return result;
  }
  // Rectangles stay separate rather than merged, so covered parts between them are not painted.
  // Empty ones are dropped, which GetClipBox relies on.
  for (const RECT& v : visible) {
    const RECT r = IntersectRects(IntersectRects(v, whole), user);
    if (!IsEmptyRect(r)) result.push_back(r);
  }
  return result;
}

DcObject* LookupDc(HDC hdc) {
  auto* dc = LookupGdiAs<DcObject>(hdc);
  // Set here so that callers can simply return their own failure value.
  if (dc == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

// Needs GdiMutex() held. On false, *colour is left untouched.
bool BrushColourLocked(HBRUSH brush, COLORREF* colour) {
  auto* b = LookupGdiAs<BrushObject>(brush);
  if (b == nullptr || b->hollow) return false;
  *colour = b->colour;
  return true;
}

// Can still return null if the system font has no instance either.
FontInstance* FontOfLocked(DcObject* dc) {
  auto* f = LookupGdiAs<FontObject>(dc->font);
  if (f != nullptr && f->font != nullptr) return f->font.get();
  auto* system = LookupGdiAs<FontObject>(StockObjectLocked(SYSTEM_FONT));
  return system == nullptr ? nullptr : system->font.get();
}

HDC CreateSurfaceDc(DcObject::Kind kind, HWND hwnd, POINT origin, std::vector<RECT> visible, RECT shown) {
  // The mutex is not recursive, so callers must not hold it already.
  std::lock_guard<std::mutex> lock(GdiMutex());
  auto dc = std::make_unique<DcObject>();
  dc->kind = kind;
  dc->hwnd = hwnd;
  dc->origin = origin;
  dc->visible = std::move(visible);
  dc->shown = shown;
  InitDefaults(dc.get());
  return static_cast<HDC>(AddGdiObject(std::move(dc)));
}

WindowSurfaceQuery SetWindowSurfaceQuery(WindowSurfaceQuery query) { return g_surface_query.exchange(query); }

// Runs the window query without taking GdiMutex(). On failure *bounds is not written.
bool QueryWindowBounds(HWND hwnd, WindowDcArea area, RECT* bounds) {
  WindowSurfaceQuery query = g_surface_query.load();
  WindowSurface surface;
  if (query == nullptr || hwnd == nullptr || !query(hwnd, area, &surface)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *bounds = surface.bounds;
  return true;
}

HDC CreateWindowDc(HWND hwnd, WindowDcArea area, const RECT* limit) {
  WindowSurfaceQuery query = g_surface_query.load();
  WindowSurface surface;
  // Asked before the drawing lock is taken: the window system may lock its own.
  if (query == nullptr || hwnd == nullptr || !query(hwnd, area, &surface)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::vector<RECT> visible;
  for (const RECT& v : surface.visible) {
    RECT r = IntersectRects(v, surface.bounds);
    if (limit != nullptr) {
      // limit is relative to the top-left corner of the area, while visible rectangles are in
      // screen coordinates. For bounds starting at (200, 100), a limit of {0, 0, 50, 20} becomes
      // {200, 100, 250, 120}.
      r = IntersectRects(r, OffsetRectClamped(*limit, surface.bounds.left, surface.bounds.top));
    }
    if (!IsEmptyRect(r)) visible.push_back(r);
  }
  // A fully covered window still gets a valid context; with no visible rectangles, its drawing
  // lands nowhere.
  return CreateSurfaceDc(DcObject::Kind::kWindow, hwnd, POINT{surface.bounds.left, surface.bounds.top},
                         std::move(visible), surface.shown);
}

}  // namespace platform

using platform::DcObject;
using platform::GdiMutex;

HDC CreateCompatibleDC(HDC hdc) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  // A null hdc is accepted. Otherwise the handle is only checked for validity, and nothing is
  // copied from that context.
  if (hdc != nullptr && platform::LookupDc(hdc) == nullptr) return nullptr;
  auto dc = std::make_unique<DcObject>();
  dc->kind = DcObject::Kind::kMemory;
  platform::InitDefaults(dc.get());
  dc->bitmap = static_cast<HBITMAP>(platform::StockObjectLocked(-1));
  // InitDefaults does not count the bitmap, yet DeleteDC will release it, so it is counted here.
  if (auto* b = platform::LookupGdiObject(dc->bitmap)) ++b->selections;
  return static_cast<HDC>(platform::AddGdiObject(std::move(dc)));
}

BOOL DeleteDC(HDC hdc) {
  // Declared before the lock so that it is destroyed after it: the context's destructor then runs
  // with the mutex already released.
  std::unique_ptr<platform::GdiObject> removed;
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  // Must come before the removal, while dc still points to a live object.
  platform::ReleaseSelections(dc);
  removed = platform::RemoveGdiObject(hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (hwnd == nullptr) {
    return platform::CreateSurfaceDc(
        DcObject::Kind::kScreen, nullptr, POINT{0, 0},
        {RECT{0, 0, platform::kScreenWidth, platform::kScreenHeight}},
        RECT{0, 0, platform::kScreenWidth, platform::kScreenHeight});
  }
  return platform::CreateWindowDc(hwnd, platform::WindowDcArea::kClient, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  if (hwnd == nullptr) return GetDC(nullptr);
  return platform::CreateWindowDc(hwnd, platform::WindowDcArea::kWindow, nullptr);
}

// The window argument is ignored; the context alone decides. The inner block ends the lock before
// DeleteDC takes the same non-recursive mutex.
int ReleaseDC(HWND, HDC hdc) {
  {
    std::lock_guard<std::mutex> lock(GdiMutex());
    DcObject* dc = platform::LookupDc(hdc);
    if (dc == nullptr) return 0;
    // Memory contexts are freed by DeleteDC only.
    if (dc->kind == DcObject::Kind::kMemory) return 0;
  }
  return DeleteDC(hdc);
}

// Null for screen and memory contexts as well as for a bad handle.
HWND WindowFromDC(HDC hdc) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  return dc == nullptr ? nullptr : dc->hwnd;
}

int GetDeviceCaps(HDC hdc, int index) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return 0;
  switch (index) {
    case HORZRES: return platform::kScreenWidth;
    case VERTRES: return platform::kScreenHeight;
    case BITSPIXEL: {
      platform::Bitmap* target = dc->Target();
      // 24 is the answer when a memory context has no bitmap to ask.
      return target == nullptr ? 24 : target->bits_per_pixel();
    }
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// Generates a setter that returns the previous value and a matching getter. Both return fail for a
// bad handle, and the setter stores the value unchecked.
#define PLATFORM_DC_ACCESSOR(Type, SetName, GetName, field, fail)   \
  Type SetName(HDC hdc, Type value) {                               \
    std::lock_guard<std::mutex> lock(GdiMutex());                   \
    DcObject* dc = platform::LookupDc(hdc);                         \
    if (dc == nullptr) return fail;                                 \
    Type previous = dc->field;                                      \
    dc->field = value;                                              \
    return previous;                                                \
  }                                                                 \
  Type GetName(HDC hdc) {                                           \
    std::lock_guard<std::mutex> lock(GdiMutex());                   \
    DcObject* dc = platform::LookupDc(hdc);                         \
    return dc == nullptr ? fail : dc->field;                        \
  }

PLATFORM_DC_ACCESSOR(COLORREF, SetTextColor, GetTextColor, text_colour, CLR_INVALID)
PLATFORM_DC_ACCESSOR(COLORREF, SetBkColor, GetBkColor, bk_colour, CLR_INVALID)
PLATFORM_DC_ACCESSOR(UINT, SetTextAlign, GetTextAlign, text_align, 0xFFFFFFFFu)
#undef PLATFORM_DC_ACCESSOR

int SetBkMode(HDC hdc, int mode) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return 0;
  // 0 is neither of the two modes, so it can signal failure without being mistaken for a previous
  // mode.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->bk_mode;
  dc->bk_mode = mode;
  return previous;
}

int GetBkMode(HDC hdc) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  return dc == nullptr ? 0 : dc->bk_mode;
}

int SetStretchBltMode(HDC hdc, int mode) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return 0;
  const int previous = dc->stretch_mode;
  dc->stretch_mode = mode;
  return previous;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* previous) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  // Written before the change, so the caller can pass it back later to undo the move.
  if (previous != nullptr) *previous = dc->viewport;
  dc->viewport = POINT{platform::ClampCoordinate(x), platform::ClampCoordinate(y)};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* origin) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr || origin == nullptr) return FALSE;
  *origin = dc->viewport;
  return TRUE;
}

int SaveDC(HDC hdc) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return 0;
  dc->saved.push_back(DcObject::SavedState{dc->bitmap, dc->brush, dc->pen, dc->font, dc->text_colour,
                                           dc->bk_colour, dc->bk_mode, dc->text_align,
                                           dc->stretch_mode, dc->has_clip, dc->clip, dc->viewport,
                                           dc->current});
  // Saved objects stay selected: they cannot be deleted until restored or gone.
  platform::CountSelections({dc->bitmap, dc->brush, dc->pen, dc->font}, +1);
  // The new depth doubles as the identifier for RestoreDC: the first save returns 1.
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  const int depth = static_cast<int>(dc->saved.size());
  // Negative values count back from the newest save. At depth 3, -1 gives 3 and pops one state,
  // while -3 gives 1 and pops all three. Zero fails the check below.
  const int target = saved < 0 ? depth + saved + 1 : saved;
  if (target < 1 || target > depth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Pops down to the target depth; the state saved there becomes current.
  while (static_cast<int>(dc->saved.size()) >= target) {
    const DcObject::SavedState s = dc->saved.back();
    dc->saved.pop_back();
    // Only the outgoing selection is released. The saved state's counts pass to the current fields
    // along with its handles, so they are not raised again.
    platform::CountSelections({dc->bitmap, dc->brush, dc->pen, dc->font}, -1);
    dc->bitmap = s.bitmap;
    dc->brush = s.brush;
    dc->pen = s.pen;
    dc->font = s.font;
    dc->text_colour = s.text_colour;
    dc->bk_colour = s.bk_colour;
    dc->bk_mode = s.bk_mode;
    dc->text_align = s.text_align;
    dc->stretch_mode = s.stretch_mode;
    dc->has_clip = s.has_clip;
    dc->clip = s.clip;
    dc->viewport = s.viewport;
    dc->current = s.current;
  }
  return TRUE;
}

int GetClipBox(HDC hdc, RECT* rect) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr || rect == nullptr) return ERROR;
  const std::vector<RECT> clips = dc->DeviceClips();
  RECT box{0, 0, 0, 0};
  for (const RECT& r : clips) {
    // An empty box means no rectangle has been taken yet; joining with {0, 0, 0, 0} would wrongly
    // stretch the result to the target's corner.
    if (platform::IsEmptyRect(box)) {
      box = r;
    } else {
      box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                 std::max(box.bottom, r.bottom)};
    }
  }
  if (platform::IsEmptyRect(box)) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  *rect = platform::OffsetRectClamped(box, -dc->OffsetX(), -dc->OffsetY());
  // Judged by the number of rectangles, so two that touch and form one larger rectangle still
  // count as complex.
  return clips.size() > 1 ? COMPLEXREGION : SIMPLEREGION;
}
