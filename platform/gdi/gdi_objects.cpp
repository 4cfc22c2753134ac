// Creating, selecting, describing and deleting drawing objects.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi.h"

using platform::Bitmap;
using platform::BitmapObject;
using platform::BrushObject;
using platform::DcObject;
using platform::FontObject;
using platform::GdiMutex;
using platform::GdiObject;
using platform::PenObject;
using platform::RegionObject;

namespace {

constexpr int kSysColourCount = 27;
// Values are COLORREFs, with red in the lowest byte and blue in the highest of three: 0x800000 is
// dark blue, and 0xE1FFFF is a pale yellow. The order must follow the COLOR_ indexes.
constexpr COLORREF kSysColours[kSysColourCount] = {
    0xC0C0C0,  // COLOR_SCROLLBAR
    0x808000,  // COLOR_BACKGROUND
    0x800000,  // COLOR_ACTIVECAPTION
    0x808080,  // COLOR_INACTIVECAPTION
    0xC0C0C0,  // COLOR_MENU
    0xFFFFFF,  // COLOR_WINDOW
    0x000000,  // COLOR_WINDOWFRAME
    0x000000,  // COLOR_MENUTEXT
    0x000000,  // COLOR_WINDOWTEXT
    0xFFFFFF,  // COLOR_CAPTIONTEXT
    0xC0C0C0,  // COLOR_ACTIVEBORDER
    0xC0C0C0,  // COLOR_INACTIVEBORDER
    0x808080,  // COLOR_APPWORKSPACE
    0x800000,  // COLOR_HIGHLIGHT
    0xFFFFFF,  // COLOR_HIGHLIGHTTEXT
    0xC0C0C0,  // COLOR_BTNFACE
    0x808080,  // COLOR_BTNSHADOW
    0x808080,  // COLOR_GRAYTEXT
    0x000000,  // COLOR_BTNTEXT
    0xC0C0C0,  // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF,  // COLOR_BTNHIGHLIGHT
    0x000000,  // COLOR_3DDKSHADOW
    0xDFDFDF,  // COLOR_3DLIGHT
    0x000000,  // COLOR_INFOTEXT
    0xE1FFFF,  // COLOR_INFOBK
    0xC0C0C0,  // COLOR_STATIC
    0x000000,  // COLOR_STATICTEXT
};
// The handset's system marks system-colour indexes with this flag.
constexpr int kSysColourIndexFlag = 0x40000000;

HGDIOBJ AddLocked(std::unique_ptr<GdiObject> object) { return platform::AddGdiObject(std::move(object)); }

// Wraps a bitmap in a table object and returns its handle. A null bitmap is taken as a failed
// allocation, so a caller may pass the result of Bitmap::Create straight in. The header is copied.
HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap, bool dib, const BITMAPINFOHEADER* info) {
  if (bitmap == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto object = std::make_unique<BitmapObject>();
  object->bitmap = std::move(bitmap);
  object->dib_section = dib;
  if (info != nullptr) object->info = *info;
  return static_cast<HBITMAP>(AddLocked(std::move(object)));
}

// Reorders a palette entry into COLORREF form: red 0x12, green 0x34 and blue 0x56 give 0x563412.
// The reserved byte is ignored.
COLORREF Quad(const RGBQUAD& q) {
  return static_cast<COLORREF>(q.rgbRed) | (static_cast<COLORREF>(q.rgbGreen) << 8) |
         (static_cast<COLORREF>(q.rgbBlue) << 16);
}

// Copies the rectangle into the context, or removes the clip when given null. An empty rectangle
// is still a clip, one that lets nothing through, and is reported as NULLREGION. The caller holds
// the lock.
int SetClipLocked(DcObject* dc, const RECT* rect) {
  if (rect == nullptr) {
    dc->has_clip = false;
  } else {
    dc->has_clip = true;
    dc->clip = *rect;
  }
  if (dc->has_clip && platform::IsEmptyRect(dc->clip)) return NULLREGION;
  return SIMPLEREGION;
}

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE section, DWORD) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  // Cleared before any check, so the caller sees null after every failure.
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || section != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const LONG height = h.biHeight;
  // INT32_MIN is refused because the row count below is found by negating a negative height, and
  // this value has no positive counterpart.
  if (h.biWidth <= 0 || height == 0 || height == INT32_MIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The sign of the height carries the row order: -480 means 480 rows stored top-down, and 480
  // means the same number stored bottom-up.
  const auto order = height < 0 ? Bitmap::RowOrder::kTopDown : Bitmap::RowOrder::kBottomUp;
  const int rows = height < 0 ? -height : height;
  std::unique_ptr<Bitmap> bitmap;
  if (h.biBitCount == 24 && (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS)) {
    bitmap = Bitmap::Create(h.biWidth, rows, Bitmap::Format::kRgb24, order);
  } else if (h.biBitCount == 1 && h.biCompression == BI_RGB) {
    bitmap = Bitmap::Create(h.biWidth, rows, Bitmap::Format::kMono, order);
    if (bitmap != nullptr) {
      // Two palette entries are read, so the caller must supply memory for both, although
      // BITMAPINFO itself declares only one.
      const RGBQUAD* colours = info->bmiColors;
      bitmap->set_palette(Quad(colours[0]), Quad(colours[1]));
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bitmap == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Read before ownership moves on the next line, since the local pointer is null afterwards.
  // Moving the owner leaves the bitmap where it is, so the address still holds.
  uint8_t* memory = bitmap->bits();
  HBITMAP handle = AddBitmap(std::move(bitmap), true, &h);
  // Handed out only when registration worked; otherwise the bitmap has already been freed. The
  // caller borrows this memory, and it lasts as long as the bitmap object.
  if (handle != nullptr && bits != nullptr) *bits = memory;
  return handle;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return nullptr;
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only a memory context can lead to a monochrome result, and it follows the bitmap selected into
  // it. A context still holding its initial 1 x 1 monochrome bitmap therefore yields a monochrome
  // one; other kinds of context give 24-bit colour.
  bool mono = false;
  if (dc->kind == DcObject::Kind::kMemory) {
    const Bitmap* selected = dc->Target();
    mono = selected == nullptr || selected->mono();
  }
  return AddBitmap(Bitmap::Create(width, height, mono ? Bitmap::Format::kMono : Bitmap::Format::kRgb24),
                   false, nullptr);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  // Only one plane is accepted, with 1, 24 or 32 bits per pixel. Both colour depths are stored as
  // 24-bit.
  if (width < 0 || height < 0 || planes != 1 ||
      (bits_per_pixel != 1 && bits_per_pixel != 24 && bits_per_pixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const bool mono = bits_per_pixel == 1;
  auto bitmap = Bitmap::Create(width, height, mono ? Bitmap::Format::kMono : Bitmap::Format::kRgb24);
  if (bitmap == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bits != nullptr) {
    const auto* src = static_cast<const uint8_t*>(bits);
    // Source rows are padded to whole 16-bit words. Ten pixels at 1 bit take 2 bytes; three pixels
    // at 24 bits need 9 bytes and take 10. The arithmetic is in size_t so that a large width does
    // not overflow int.
    const size_t row_bytes = ((static_cast<size_t>(width) * bits_per_pixel + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = src + row_bytes * static_cast<size_t>(y);
      if (mono) {
        // Copies only the bytes that hold pixels, not the word padding: a width of 3 copies 1 byte
        // out of a 2-byte source row.
        std::memcpy(bitmap->Row(y), row, (static_cast<size_t>(width) + 7) / 8);
      } else {
        const size_t step = bits_per_pixel / 8;
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = row + step * static_cast<size_t>(x);
          // Source pixels are stored blue, green, red, so the bytes are swapped into COLORREF
          // order. At 32 bits the step of 4 skips the fourth byte.
          bitmap->SetPixel(x, y, static_cast<COLORREF>(p[2]) | (static_cast<COLORREF>(p[1]) << 8) |
                                     (static_cast<COLORREF>(p[0]) << 16));
        }
      }
    }
  }
  return AddBitmap(std::move(bitmap), false, nullptr);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  auto brush = std::make_unique<BrushObject>();
  // Keeps the three colour bytes and drops whatever flags the caller put in the top one.
  brush->colour = colour & 0xFFFFFF;
  return static_cast<HBRUSH>(AddLocked(std::move(brush)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* logbrush) {
  // Solid and null styles are the only ones accepted. The check touches only the argument, so it
  // runs before the lock is taken.
  if (logbrush == nullptr || (logbrush->lbStyle != BS_SOLID && logbrush->lbStyle != BS_NULL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  auto brush = std::make_unique<BrushObject>();
  brush->colour = logbrush->lbColor & 0xFFFFFF;
  // A null brush is stored as an ordinary brush object marked hollow, which lets it be selected,
  // counted and described like the others.
  brush->hollow = logbrush->lbStyle == BS_NULL;
  return static_cast<HBRUSH>(AddLocked(std::move(brush)));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  auto pen = std::make_unique<PenObject>();
  pen->style = style;
  // Stored as given, without a range check, and reported back by GetObjectW.
  pen->width = width;
  pen->colour = colour & 0xFFFFFF;
  return static_cast<HPEN>(AddLocked(std::move(pen)));
}

HFONT CreateFontIndirectW(const LOGFONTW* logfont) {
  if (logfont == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(GdiMutex());
  auto font = std::make_unique<FontObject>();
  font->font = platform::FontInstance::Create(*logfont);
  // Unlike the stock fonts, which exist even without a font instance, a font requested here fails
  // as a whole, and nothing is added to the table.
  if (font->font == nullptr) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HFONT>(AddLocked(std::move(font)));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCWSTR face_name) {
  // Zeroing the structure also terminates the face name, because the copy below stops before the
  // last element.
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strike_out);
  lf.lfCharSet = static_cast<BYTE>(char_set);
  lf.lfOutPrecision = static_cast<BYTE>(out_precision);
  lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
  // A null name leaves the face empty. Longer names are cut to LF_FACESIZE - 1 units, which keeps
  // room for the terminator.
  for (int i = 0; face_name != nullptr && i < LF_FACESIZE - 1 && face_name[i] != 0; ++i)
    lf.lfFaceName[i] = face_name[i];
  // The lock is taken inside this call, so it must not be held here.
  return CreateFontIndirectW(&lf);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  auto region = std::make_unique<RegionObject>();
  // Corners may be given in any order; the stored rectangle has left <= right and top <= bottom.
  region->rect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                      std::max(top, bottom)};
  return static_cast<HRGN>(AddLocked(std::move(region)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HGDIOBJ GetStockObject(int index) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  // StockObjectLocked uses -1 internally for the default bitmap, so negative indexes are stopped
  // here to keep that bitmap from being fetched this way.
  if (index < 0) return nullptr;
  return platform::StockObjectLocked(index);
}

// Puts an object into the context's slot for its type and returns the handle that was there, which
// callers keep in order to select it back. Regions differ: they set the clip and return a region
// code.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return nullptr;
  GdiObject* object = platform::LookupGdiObject(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto swap = [&](auto& slot) -> HGDIOBJ {
    using Handle = std::remove_reference_t<decltype(slot)>;
    HGDIOBJ previous = slot;
    // Selecting the same object again must leave its count alone, since the context still holds it
    // just once.
    if (previous == handle) return previous;
    // The counts record how many context slots hold an object, and DeleteObject relies on them.
    // The old object loses one as the new one gains one; a handle no longer in the table is passed
    // over.
    if (GdiObject* old = platform::LookupGdiObject(previous)) --old->selections;
    slot = static_cast<Handle>(handle);
    ++object->selections;
    return previous;
  };
  switch (object->Type()) {
    case OBJ_BITMAP:
      // Only memory contexts let their bitmap be exchanged.
      if (dc->kind != DcObject::Kind::kMemory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      // A bitmap lives in one context at a time (the stock 1 x 1 one in many).
      if (dc->bitmap != handle && object->selections > 0 && !object->stock) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      return swap(dc->bitmap);
    case OBJ_BRUSH: return swap(dc->brush);
    case OBJ_PEN: return swap(dc->pen);
    case OBJ_FONT: return swap(dc->font);
    case OBJ_REGION: {
      // The rectangle is copied and the region's count is not raised, so the region can be deleted
      // straight after being selected.
      const RECT r = static_cast<RegionObject*>(object)->rect;
      // The result is a small number such as SIMPLEREGION cast to a handle type. It must not be
      // selected or deleted as an object.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SetClipLocked(dc, &r)));
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ handle) {
  std::unique_ptr<GdiObject> removed;  // freed after the lock is let go
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObject* object = platform::LookupGdiObject(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting a stock object reports success but does nothing, so callers need not know where a
  // handle came from.
  if (object->stock) return TRUE;
  // A selected object is refused because its handle still sits in a context's slot. Contexts are
  // refused too.
  if (object->selections > 0 || object->Type() == OBJ_DC || object->Type() == OBJ_MEMDC) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  removed = platform::RemoveGdiObject(handle);
  return TRUE;
}

// Describes an object in the structure for its type and returns the number of bytes written, or 0
// on failure. With a null buffer it returns the size needed instead.
int GetObjectW(HGDIOBJ handle, int size, void* buffer) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObject* object = platform::LookupGdiObject(handle);
  if (object == nullptr || size < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto give = [&](const void* data, int needed) -> int {
    if (buffer == nullptr) return needed;
    // Descriptions are never cut short: a buffer that is too small gets nothing, while a larger
    // one receives only the needed bytes.
    if (size < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(buffer, data, static_cast<size_t>(needed));
    return needed;
  };
  switch (object->Type()) {
    case OBJ_BITMAP: {
      const auto* b = static_cast<BitmapObject*>(object);
      const Bitmap& bm = *b->bitmap;
      DIBSECTION ds{};
      ds.dsBm.bmType = 0;
      ds.dsBm.bmWidth = bm.width();
      ds.dsBm.bmHeight = bm.height();
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(bm.bits_per_pixel());
      if (b->dib_section) {
        ds.dsBm.bmWidthBytes = static_cast<LONG>(bm.stride());
        // The caller receives the address of the live pixels, not a copy. Bitmaps that are not DIB
        // sections leave this field null.
        ds.dsBm.bmBits = const_cast<uint8_t*>(bm.bits());
        ds.dsBmih = b->info;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(bm.size_bytes());
        // A size query answers with the plain BITMAP size even for a DIB section. The fuller
        // DIBSECTION is given only when the buffer has room for it; a smaller one falls through to
        // the BITMAP part.
        if (buffer == nullptr) return sizeof(BITMAP);
        if (size >= static_cast<int>(sizeof(DIBSECTION))) return give(&ds, sizeof(DIBSECTION));
      } else {
        // Reports rows padded to 16-bit words, the layout CreateBitmap reads, instead of the
        // bitmap's own stride. Ten pixels at 1 bit give 2 bytes.
        ds.dsBm.bmWidthBytes = ((bm.width() * bm.bits_per_pixel() + 15) / 16) * 2;
      }
      return give(&ds.dsBm, sizeof(BITMAP));
    }
    case OBJ_FONT: {
      const auto* f = static_cast<FontObject*>(object);
      LOGFONTW lf{};
      // A stock font may have no font instance, in which case the description stays all zero.
      if (f->font != nullptr) lf = f->font->logfont();
      return give(&lf, sizeof(LOGFONTW));
    }
    case OBJ_PEN: {
      const auto* p = static_cast<PenObject*>(object);
      // The pen width goes into the x member of the POINT, and y is unused.
      LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->colour};
      return give(&lp, sizeof(LOGPEN));
    }
    case OBJ_BRUSH: {
      const auto* b = static_cast<BrushObject*>(object);
      LOGBRUSH lb{b->hollow ? BS_NULL : BS_SOLID, b->colour, 0};
      return give(&lb, sizeof(LOGBRUSH));
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

DWORD GetObjectType(HGDIOBJ handle) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObject* object = platform::LookupGdiObject(handle);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->Type();
}

// Returns the handle in the context's slot without changing selection counts, so the context goes
// on holding the object. Regions have no slot and are refused as an invalid parameter.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return nullptr;
  switch (type) {
    case OBJ_BITMAP: return dc->bitmap;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_PEN: return dc->pen;
    case OBJ_FONT: return dc->font;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

int SelectClipRgn(HDC hdc, HRGN region) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return ERROR;
  // A null region removes the clip, which differs from an empty region, where the clip stays and
  // lets nothing through.
  if (region == nullptr) return SetClipLocked(dc, nullptr);
  auto* r = platform::LookupGdiAs<RegionObject>(region);
  if (r == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  // The context gets a copy of the rectangle, so later changes to the region, or its deletion, do
  // not affect the clip.
  const RECT rect = r->rect;
  return SetClipLocked(dc, &rect);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  DcObject* dc = platform::LookupDc(hdc);
  if (dc == nullptr) return ERROR;
  RECT r{left, top, right, bottom};
  // The clip can only get smaller: 0, 0, 10, 10 met by 5, 5, 20, 20 leaves 5, 5, 10, 10. Without
  // an earlier clip the given rectangle becomes the clip as it is.
  if (dc->has_clip) r = platform::IntersectRects(dc->clip, r);
  // Every empty outcome, including one from reversed edges, is stored as the same zero rectangle.
  // It remains an active clip, so SetClipLocked returns NULLREGION.
  if (platform::IsEmptyRect(r)) r = RECT{0, 0, 0, 0};
  return SetClipLocked(dc, &r);
}

// Reads only constant data and takes no lock, which DrawEdge and ResolveBrush depend on because
// they call it with GdiMutex held. An index outside the table gives 0, the same value as black.
DWORD GetSysColor(int index) {
  index &= ~kSysColourIndexFlag;
  if (index < 0 || index >= kSysColourCount) return 0;
  return kSysColours[index];
}

HBRUSH GetSysColorBrush(int index) {
  index &= ~kSysColourIndexFlag;
  if (index < 0 || index >= kSysColourCount) return nullptr;
  std::lock_guard<std::mutex> lock(GdiMutex());
  // One brush per colour, made on first request and then shared by all callers. The lock taken
  // above guards this array as well as the object table.
  static HBRUSH brushes[kSysColourCount] = {};
  if (brushes[index] == nullptr) {
    auto brush = std::make_unique<BrushObject>();
    brush->colour = kSysColours[index];
    // Marked as stock so that DeleteObject leaves it in place; otherwise one caller's delete would
    // make the cached handle useless for the rest.
    brush->stock = true;
    brushes[index] = static_cast<HBRUSH>(AddLocked(std::move(brush)));
  }
  return brushes[index];
}
