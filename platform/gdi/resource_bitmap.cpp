// Bitmaps of resource modules: the BMP bytes the resource lookups hand out,
// decoded into 24-bit DIB sections.
#include "platform/base/errors.h"
#include "platform/gdi/bmp_decoder.h"
#include "platform/gdi/gdi.h"
#include "platform/resource/resource.h"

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
