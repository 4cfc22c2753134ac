// Bitmaps of resource modules: the BMP bytes the resource lookups hand out,
// decoded into 24-bit DIB sections.
#include "platform/base/errors.h"
#include "platform/gdi/bmp_decoder.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/resource/resource.h"
#include "platform/window/double_tap.h"

// Finds numbered bitmap and icon resources, decodes BMP bytes and either returns the pixels as a
// DIB section or draws them through a memory context. LoadImageW passes bitmaps on to LoadBitmapW
// and returns icons and cursors as handles; DrawIconEx turns such a handle back into its image and
// decodes it on each call. DrawIcon passes zero sizes, which stand for the picture's own size.
// Failed lookups and failed decoding set the last error.
HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
  const auto id = reinterpret_cast<uintptr_t>(name);
  // Only numbered bitmaps exist in the resource tables.
  if (id == 0 || (id >> 16) != 0) {
    SetLastError(platform::kErrorResourceNameNotFound);
    return nullptr;
  }
  const platform::ResourceSpan<BYTE> bytes = platform::LoadBitmapBytes(module, static_cast<UINT>(id));
  if (bytes.empty()) {
    SetLastError(platform::kErrorResourceNameNotFound);
    return nullptr;
  }
  const std::optional<platform::DecodedBmp> picture = platform::DecodeBmp(bytes.data, bytes.size);
  if (!picture.has_value()) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return platform::CreateDibSectionFromBmp(*picture);
}

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int width, int height, UINT flags) {
  const auto id = reinterpret_cast<uintptr_t>(name);
  // A name is a number when only its low 16 bits are used: 0xFFFF passes, while 0x10000 would be a
  // pointer to text and is refused, as is 0.
  if ((flags & LR_LOADFROMFILE) != 0 || id == 0 || (id >> 16) != 0 || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (type) {
    case IMAGE_BITMAP:
      return LoadBitmapW(module, name);
    case IMAGE_ICON:
    case IMAGE_CURSOR: {
      HICON icon = platform::IconHandleFor(module, static_cast<UINT>(id), type == IMAGE_CURSOR,
                                           width, height);
      if (icon == nullptr) SetLastError(platform::kErrorResourceNameNotFound);
      return icon;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return platform::kScreenWidth;
    case SM_CYSCREEN:
      return platform::kScreenHeight;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 8;  // a stylus drifts a little between two taps
    default:
      return 0;
  }
}

namespace {

// A 24-bit DIB section of rows [first, first + rows) of a picture.
HBITMAP SectionOfRows(const platform::DecodedBmp& picture, int first, int rows) {
  platform::DecodedBmp part;
  part.width = picture.width;
  part.height = rows;
  // Pixels lie row after row, one element each, so a row range is one contiguous run. At width 32,
  // first = 32 and rows = 32 copy elements 1024 up to, but not including, 2048.
  part.pixels.assign(picture.pixels.begin() + static_cast<ptrdiff_t>(first) * picture.width,
                     picture.pixels.begin() + static_cast<ptrdiff_t>(first + rows) * picture.width);
  return platform::CreateDibSectionFromBmp(part);
}

void Blit(HDC dc, int x, int y, int cx, int cy, HBITMAP bitmap, int width, int height, DWORD rop) {
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  StretchBlt(dc, x, y, cx, cy, memory, 0, 0, width, height, rop);
  // The old bitmap goes back in because a selected bitmap cannot be deleted, and the callers
  // delete theirs after this returns.
  SelectObject(memory, old);
  DeleteDC(memory);
}

}  // namespace

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT) {
  const platform::IconImage* image = platform::IconImageOf(icon);
  if (image == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::optional<platform::DecodedBmp> picture = platform::DecodeBmp(image->bmp.data, image->bmp.size);
  if (!picture.has_value()) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // A 1-bit image holds the AND mask (upper half) over the XOR picture.
  const bool masked = image->bits_per_pixel == 1 && picture->height == 2 * image->height && image->height > 0;
  // A 1-bit picture of 32 x 64 whose image height is 32 gives rows = 32: rows 0 to 31 are the mask
  // and rows 32 to 63 the picture.
  const int rows = masked ? picture->height / 2 : picture->height;
  if (width == 0) width = picture->width;
  if (height == 0) height = rows;
  if (!masked) {
    HBITMAP colour = SectionOfRows(*picture, 0, rows);
    if (colour == nullptr) return FALSE;
    Blit(dc, x, y, width, height, colour, picture->width, rows, SRCCOPY);
    DeleteObject(colour);
    return TRUE;
  }
  HBITMAP and_mask = SectionOfRows(*picture, 0, rows);
  HBITMAP xor_picture = SectionOfRows(*picture, rows, rows);
  const BOOL ok = and_mask != nullptr && xor_picture != nullptr;
  if (ok) {
    // The AND has to come first. Mask 0 blackens the target and the XOR then puts the picture's
    // pixel there; mask 1 with picture 0 leaves the target as it was, and mask 1 with picture 1
    // inverts it.
    Blit(dc, x, y, width, height, and_mask, picture->width, rows, SRCAND);
    Blit(dc, x, y, width, height, xor_picture, picture->width, rows, SRCINVERT);
  }
  // One section may exist although the other could not be made, so each is tested by itself.
  if (and_mask != nullptr) DeleteObject(and_mask);
  if (xor_picture != nullptr) DeleteObject(xor_picture);
  return ok;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, 0); }
